/*
 * Builds the shared frame and holds the OK sequence and box readers that the derived job dialogs
 * use. A derived dialog adds its rows to Form, registers ReadDateBox or ReadTimeBox as exits in
 * Fields, and may override accepted(). Pressing OK applies the focused box first, then asks
 * accepted(), and only then closes.
 */
#include "screens/jobtimes/TJobSideDialog.h"

#include "core/Themes.h"
#include "core/DateHelpers.h"
#include "platform/MessageDialog.h"
#include "screens/common/TDialogFields.h"
#include "shell/TFQivDespatch.h"

#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

TJobSideDialog::TJobSideDialog(const QString &caption, const QString &heading,
                               const TStopDetailsPanel::Layout &panelLayout, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(caption);
    setModal(true);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(10);
    Panel = new TStopDetailsPanel(panelLayout, this);
    outer->addWidget(Panel, 1);

    auto *right = new QVBoxLayout;
    right->setSpacing(6);
    Heading = new QLabel(heading, this);
    Heading->setObjectName(QStringLiteral("Heading"));
    SetTag(Heading, 14);
    QFont bold = Heading->font();
    bold.setBold(true);
    Heading->setFont(bold);
    right->addWidget(Heading);
    Form = new QFormLayout;
    Form->setLabelAlignment(Qt::AlignRight);
    right->addLayout(Form);
    RightSide = new QVBoxLayout;
    right->addLayout(RightSide);
    right->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button1 = new QPushButton(QStringLiteral("&Ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("&Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    // Keeps Enter on a focused button from clicking it, so the key stays free to move the focus.
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    right->addLayout(buttons);
    outer->addLayout(right, 1);

    Fields = new TDialogFields(this);
    // Tells Fields which button abandons the input, so an unreadable box does not hold the user
    // back from it.
    Fields->setCancelButton(Button2);
    connect(Button1, &QPushButton::clicked, this, &TJobSideDialog::okClick);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

// Call it after the rows are added, since sizeHint counts them. The larger value wins in each
// direction: a hint of 480 x 200 with 461 x 230 asked gives a minimum of 480 x 230.
void TJobSideDialog::keepSize(int width, int height)
{
    resize(width, height);
    setMinimumSize(sizeHint().expandedTo(QSize(width, height)));
}

// Clicking OK may leave the last box unread, so it is applied first; if it is refused, the dialog
// stays open and accepted() is not asked.
void TJobSideDialog::okClick()
{
    if (!Fields->applyFocused())
        return;
    if (accepted())
        accept();
}

void TJobSideDialog::ShowWhole(QLineEdit *box, const QString &text)
{
    box->setText(text);
    // setText leaves the cursor at the end, which would scroll a long text to its tail.
    box->setCursorPosition(0);
    // The text, the box's own margins and frame, and a little room.
    QStyleOptionFrame option;
    option.initFrom(box);
    const int frame = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
    const QMargins margins = box->textMargins();
    // A text 150 wide with a frame of 2 and no margins needs 150 + 4 + 12 = 166. An already larger
    // minimum is kept.
    const int need = box->fontMetrics().horizontalAdvance(text) + 2 * frame + margins.left() + margins.right() + 12;
    box->setMinimumWidth(std::max(box->minimumWidth(), need));
}

bool TJobSideDialog::ReadDateBox(QLineEdit *box, double &date)
{
    const TDateTime d = ParseDateText(box->text());
    // Zero stands for unreadable text; `date` then keeps its last good value.
    if (d == 0) {
        ShowErrorMessage(QStringLiteral("Unknown date format"));
        return false;
    }
    date = std::floor(d);
    return true;
}

bool TJobSideDialog::ReadTimeBox(QLineEdit *box, double &time)
{
    // Parsed into a local first, so a failed read cannot disturb the caller's value.
    TDateTime t = 0;
    if (!ParseTimeText(box, &t, true))
        return false;
    time = t;
    return true;
}

void TJobSideDialog::centreOnMainWindow()
{
    if (!FQivDespatch)
        return;
    // The size must be settled before it is halved: a 461 x 230 dialog over a centre of 960, 540
    // goes to 730, 425.
    adjustSize();
    move(FQivDespatch->frameGeometry().center() - QPoint(width() / 2, height() / 2));
}
