/*
 * Builds a framed two-column grid of captions and value labels for a job and its one or two stops.
 * The constructor decides from the layout which rows exist, and the labels of rows left out stay
 * null. The value labels start empty; the code holding the panel writes to them through the public
 * pointers, using SetAddress for text with line breaks.
 */
#include "screens/jobtimes/TStopDetailsPanel.h"

#include <algorithm>

#include "core/Themes.h"

#include <QFont>
#include <QGridLayout>
#include <QLabel>

namespace {

constexpr int LabelTag = 14;
constexpr int ShapeTag = 48;

QLabel *NewLabel(const QString &text, QWidget *parent, const QString &name)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    SetTag(l, LabelTag);
    return l;
}

} // namespace

TStopDetailsPanel::TStopDetailsPanel(const Layout &layout, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("StopPanel"));
    setFrameShape(QFrame::Box);
    SetTag(this, ShapeTag);
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(8, 6, 8, 8);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    // The next free grid row. The pair lambda captures it by reference and advances it, so the
    // order of the calls below is the order on screen.
    int row = 0;
    QLabel *title = NewLabel(layout.title, this, QStringLiteral("PanelTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    grid->addWidget(title, row++, 0, 1, 2);

    auto pair = [&](const QString &caption, const QString &name, bool wrap = false) {
        QLabel *c = NewLabel(caption, this, name + QStringLiteral("Caption"));
        QLabel *v = NewLabel(QString(), this, name);
        v->setWordWrap(wrap);
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (wrap) {
            v->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            // Reserves three text lines plus 4 pixels, so a one-line address takes the same height
            // as a three-line one.
            v->setMinimumHeight(v->fontMetrics().lineSpacing() * 3 + 4);
        }
        grid->addWidget(c, row, 0, Qt::AlignRight | Qt::AlignTop);
        grid->addWidget(v, row++, 1);
        return v;
    };
    JobNumber = pair(QStringLiteral("Job Number :"), QStringLiteral("JobNumber"));
    JobDate = pair(QStringLiteral("Job Date :"), QStringLiteral("JobDate"));
    if (layout.stopNumber)
        StopNumber = pair(QStringLiteral("Stop Number :"), QStringLiteral("StopNumber"));
    grid->addWidget(NewLabel(layout.stopHeading, this, QStringLiteral("StopHeading")), row++, 0, 1, 2);
    SuburbName = pair(QStringLiteral("Suburb :"), QStringLiteral("SuburbName"));
    AddressDetails = pair(QStringLiteral("Address :"), QStringLiteral("AddressDetails"), true);
    if (!layout.deliveryHeading.isEmpty()) {
        grid->addWidget(NewLabel(layout.deliveryHeading, this, QStringLiteral("DeliveryHeading")), row++, 0, 1, 2);
        DSuburbName = pair(QStringLiteral("Suburb :"), QStringLiteral("DSuburbName"));
        DAddressDetails = pair(QStringLiteral("Address :"), QStringLiteral("DAddressDetails"), true);
    }
    grid->setColumnStretch(1, 1);
    // Here row is one past the last row used; this empty row takes the spare height and keeps the
    // others together at the top.
    grid->setRowStretch(row, 1);
}

QSize TStopDetailsPanel::minimumSizeHint() const
{
    // The base hint comes from the grid, so content needing 180 gives 230 and content needing 310
    // gives 310.
    const QSize content = QFrame::minimumSizeHint();
    return QSize(std::max(230, content.width()), content.height());
}

void TStopDetailsPanel::clearValues()
{
    // Captions and headings keep their text. Labels of rows the layout left out are null and are
    // skipped.
    for (QLabel *l : {JobNumber, JobDate, StopNumber, SuburbName, AddressDetails, DSuburbName, DAddressDetails})
        if (l)
            l->clear();
}

void TStopDetailsPanel::SetAddress(QLabel *label, const QString &text)
{
    if (!label)
        return;
    QString shown = text;
    // CR LF pairs must go first: replacing single CRs first would turn each pair into two line
    // breaks.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    label->setText(shown);
}
