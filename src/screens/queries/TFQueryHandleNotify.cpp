/*
 * Builds and runs the dialog in which the despatcher enters a job's extra charges and sends them
 * to the query store as a new query. Both entry functions construct it from the job's key and an
 * optional row and go through Run, which fills, places and then executes it. A confirmed request
 * ends accepted only when its reply is judged good, "&No Extras" ends accepted without a request,
 * and Cancel or a refused reply ends rejected. The row's values are copied, so the dialog does not
 * depend on the row staying in the job list.
 */
#include "screens/queries/TFQueryHandleNotify.h"

#include "commands/DespatchRequest.h"
#include "core/Globals.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "frames/queries/QueryRequests.h"
#include "frames/queries/TQuery.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "platform/Beep.h"
#include "platform/LoopWait.h"
#include "platform/MessageDialog.h"
#include "screens/common/TDialogFields.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

TFQueryHandleNotify::TFQueryHandleNotify(int book_, int bday_, const TListJob *row, QWidget *parent)
    : QDialog(parent), book(book_), bday(bday_)
{
    setWindowTitle(QStringLiteral("Notify Customer of Extra Charges"));
    setObjectName(QStringLiteral("FQueryHandleNotify"));
    // The pointer is read here and not kept. With a null row hasRow stays false, and the address
    // and driver labels stay blank unless FormShow finds the job in the live list.
    if (row) {
        hasRow = true;
        fromsub = row->fromsub.str();
        faddr = row->faddr.str();
        tosub = row->tosub.str();
        taddr = row->taddr.str();
        drno = row->drno;
    }
    auto *outer = new QHBoxLayout(this);
    auto *left = new QGroupBox(QStringLiteral("Job Details"), this);
    // Captions and values in a grid: each value as tall as its wrapped text
    // (FitSize), no row drawn over the next.
    auto *details = new QGridLayout(left);
    details->setColumnStretch(1, 1);
    int rowAt = 0;
    // Puts a caption and its value label on the next grid row and stores the new label through the
    // reference. It shares rowAt with heading, so the order of the calls below is the order on
    // screen.
    const auto label = [&](QLabel *&l, const char *name, const char *caption, bool wrap = false) {
        auto *c = new QLabel(QString::fromLatin1(caption), left);
        l = new QLabel(left);
        l->setObjectName(QString::fromLatin1(name));
        l->setWordWrap(wrap);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        details->addWidget(c, rowAt, 0, Qt::AlignLeft | Qt::AlignTop);
        details->addWidget(l, rowAt++, 1);
    };
    const auto heading = [&](const char *caption) {
        details->addWidget(new QLabel(QString::fromLatin1(caption), left), rowAt++, 0, 1, 2);
    };
    label(JobNumber, "JobNumber", "Job Number :");
    label(JobDate, "JobDate", "Job Date :");
    label(DriverNo, "DriverNo", "Driver No :");
    heading("Pickup Address");
    label(SuburbName, "SuburbName", "Suburb :", true);
    label(AddressDetails, "AddressDetails", "Address :", true);
    heading("Deliovery Address");
    label(DSuburbName, "DSuburbName", "Suburb :", true);
    label(DAddressDetails, "DAddressDetails", "Address :", true);
    // By now rowAt is one past the last row used, so spare height gathers under the addresses
    // instead of spreading between the lines.
    details->setRowStretch(rowAt, 1);
    outer->addWidget(left, 1);
    outer->addSpacing(4);

    auto *right = new QVBoxLayout;
    auto *extrasHeading = new QLabel(QStringLiteral("Extra Charges"), this);
    QFont bold = extrasHeading->font();
    bold.setBold(true);
    extrasHeading->setFont(bold);
    right->addWidget(extrasHeading);
    auto *extras = new QFormLayout;
    const auto edit = [&](QLineEdit *&e, const char *name, const char *caption) {
        e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        extras->addRow(QString::fromLatin1(caption), e);
    };
    edit(ExtraWeight, "ExtraWeight", "Extra Weight :");
    edit(WaitingPickup, "WaitingPickup", "Waiting Time at Pickup :");
    edit(WaitingDelivery, "WaitingDelivery", "Waiting Time at Delivery :");
    right->addLayout(extras);
    // The details box under its caption, across the column: beside the
    // captions of the boxes above it would pass the window's right edge.
    right->addWidget(new QLabel(QStringLiteral("Extra Details :"), this));
    query = new QPlainTextEdit(this);
    query->setObjectName(QStringLiteral("query"));
    query->setMinimumSize(337, 41);
    query->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Two lines of text plus the frame and 8 pixels, but at least 41: with a frame of 1, a line
    // spacing of 16 gives 32 + 2 + 8 = 42, while 14 gives 38 and is raised to 41.
    query->setFixedHeight(std::max(41, 2 * query->fontMetrics().lineSpacing() + 2 * query->frameWidth() + 8));
    right->addWidget(query);
    right->addStretch();
    auto *buttons = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("&Confirm Extras"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button3 = new QPushButton(QStringLiteral("&No Extras"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button2 = new QPushButton(QStringLiteral("&Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    for (QPushButton *b : {Button1, Button3, Button2}) {
        // Otherwise QDialog would let Enter in one of the boxes press a button.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    right->addLayout(buttons);
    outer->addLayout(right, 0);
    // The labels are still empty here; FormShow calls this again once the job's texts are in, as
    // they decide the wrapped heights.
    FitSize();

    m_fields = std::make_unique<TDialogFields>(this);
    m_fields->setCancelButton(Button2);
    for (QLineEdit *e : {ExtraWeight, WaitingPickup, WaitingDelivery})
        m_fields->setExit(e, [this, e] {
            ExtraWeightExit(e);
            return true;
        });
    connect(Button1, &QPushButton::clicked, this, [this] {
        // The box that still has the focus is applied first, because Button1Click reads the boxes'
        // text as it stands.
        m_fields->applyFocused();
        Button1Click();
    });
    // No request goes out, yet the dialog ends accepted, so the Show functions return true here
    // just as after a confirmed send.
    connect(Button3, &QPushButton::clicked, this, [this] {
        sent = true;
        accept();
    });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TFQueryHandleNotify::~TFQueryHandleNotify() = default;

// Width and height depend on each other: the window's size gives the labels their width, the width
// gives the wrapped heights, and taller labels may need a larger window. So it lays out, measures
// and raises the minimum heights for up to three passes, and stops as soon as no label has grown.
void TFQueryHandleNotify::FitSize()
{
    // A fixed border: the window's own size, larger where the workstation's
    // text needs more room for the boxes, their captions and the job's
    // suburbs and addresses (wrapped onto the lines their width gives them).
    for (QPushButton *b : {Button1, Button3, Button2})
        b->setMinimumWidth(b->sizeHint().width());
    QLabel *const wrapped[] = {SuburbName, AddressDetails, DSuburbName, DAddressDetails};
    QSize size(650, 263);
    for (int pass = 0; pass < 3; ++pass) {
        layout()->activate();
        // The size grows from 650 by 263 in each direction separately: a layout minimum of 640 by
        // 300 gives 650 by 300.
        size = size.expandedTo(layout()->totalMinimumSize());
        setFixedSize(size);
        layout()->activate();
        bool grown = false;
        // The panel's own grid lays out only when shown or asked.
        QLayout *panel = SuburbName->parentWidget()->layout();
        panel->invalidate();
        panel->activate();
        for (QLabel *l : wrapped) {
            const int need = l->heightForWidth(l->width());
            if (need > l->minimumHeight()) {
                l->setMinimumHeight(need);
                grown = true;
            }
        }
        if (!grown)
            break;
    }
    // The last pass may have raised a label after the size was set, so the layout's minimum is
    // taken in once more.
    layout()->activate();
    setFixedSize(size.expandedTo(layout()->totalMinimumSize()));
}

void TFQueryHandleNotify::Place(int x, int y)
{
    QRect screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->geometry() : QRect(0, 0, 1600, 1000);
    if (x != 0 || y != 0) {
        move(x, y);
        // A point on no screen leaves the primary screen's bounds as the limits.
        if (QScreen *s = QApplication::screenAt(QPoint(x, y)))
            screen = s->geometry();
    } else {
        Button2->setText(QStringLiteral("&Not Now"));
        QWidget *over = FQivDespatch ? static_cast<QWidget *>(FQivDespatch) : nullptr;
        // With the main window absent or hidden, the dialog is centred on the screen instead.
        const QRect area = over && over->isVisible() ? over->frameGeometry() : screen;
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    QPoint pos = this->pos();
    // QRect::bottom() is the last pixel inside, hence the + 1. On a screen 1000 high starting at
    // 0, a dialog 263 high may start no lower than 1000 - 263 - 30 = 707.
    if (pos.y() + height() > screen.bottom() + 1 - 30)
        pos.setY(screen.bottom() + 1 - height() - 30);
    if (pos.x() + width() > screen.right() + 1)
        pos.setX(screen.right() + 1 - width());
    move(pos);
}

// Has to run before Place, which centres and limits the dialog by the size that FitSize settles
// here from the job's texts.
void TFQueryHandleNotify::FormShow()
{
    ApplyTheme(this);
    for (QLabel *l : {JobNumber, JobDate, DriverNo, SuburbName, AddressDetails, DSuburbName, DAddressDetails})
        l->clear();
    for (QLineEdit *e : {ExtraWeight, WaitingPickup, WaitingDelivery})
        e->clear();
    query->clear();
    JobNumber->setText(QString::number(book));
    JobDate->setText(DayNumberShortText(bday));
    // The row as it is now, else the values it had at opening.
    const TListJob *j = JobListHandler ? JobListHandler->GetJob(book, bday) : nullptr;
    if (j) {
        fromsub = j->fromsub.str();
        faddr = j->faddr.str();
        tosub = j->tosub.str();
        taddr = j->taddr.str();
        drno = j->drno;
        hasRow = true;
    }
    if (hasRow) {
        SuburbName->setText(fromsub);
        AddressDetails->setText(faddr);
        DSuburbName->setText(tosub);
        DAddressDetails->setText(taddr);
        DriverNo->setText(QString::number(drno));
    }
    FitSize();
}

void TFQueryHandleNotify::ExtraWeightExit(QLineEdit *box)
{
    const QString t = box->text().trimmed();
    if (t.isEmpty())
        return;
    bool ok = false;
    int v = t.toInt(&ok);
    if (!ok) {
        v = 0;
        Beep();
    }
    // " 007 " comes back as "7", "0" as an empty box, and "abc" beeps and empties the box, since v
    // is then 0 as well.
    box->setText(v != 0 ? QString::number(v) : QString());
}

// An empty box adds no line. With only a weight of 20 and the details "Tail lift", the text is the
// heading, "Extra Weight: 20", an empty line and "Tail lift". Blank lines within the details are
// kept, because split keeps empty parts.
QString TFQueryHandleNotify::ExtrasMessageText() const
{
    const QChar cr(13);
    QString s = QStringLiteral("Notify Customer of Additional Charges") + cr;
    if (!ExtraWeight->text().isEmpty())
        s += QStringLiteral("Extra Weight: ") + ExtraWeight->text() + cr;
    if (!WaitingPickup->text().isEmpty())
        s += QStringLiteral("Waiting time at pickup: ") + WaitingPickup->text() + cr;
    if (!WaitingDelivery->text().isEmpty())
        s += QStringLiteral("Waiting time at delivery: ") + WaitingDelivery->text() + cr;
    s += cr;
    const QString details = query->toPlainText();
    if (!details.isEmpty())
        for (const QString &line : details.split(QLatin1Char('\n')))
            s += line + QStringLiteral("\r\n");
    return s;
}

// The pending events run at once, so the change can take effect before the caller goes on to its
// request.
void TFQueryHandleNotify::DisableButtons(bool disable)
{
    for (QPushButton *b : {Button1, Button3, Button2})
        b->setEnabled(!disable);
    RunPendingEvents();
}

void TFQueryHandleNotify::Button1Click()
{
    // The buttons stay off while the request waits, so that a second click cannot raise a second
    // query.
    DisableButtons(true);
    TDCRequest r("query", QStringLiteral("newquery"));
    // The three quantities travel twice: as fields of their own, sent even when empty, and as
    // words within msg.
    r.Add("detail", "extras").Add("book", book).Add("bday", bday).Add("status", 1).Add("tooptr", QString())
        .Add("weight", ExtraWeight->text()).Add("pwait", WaitingPickup->text()).Add("dwait", WaitingDelivery->text())
        .Add("fromoptr", OperatorName).Add("raised", 2).Add("destination", 1).Add("msg", ExtrasMessageText());
    // The dialog can be destroyed while Send waits, so members are touched afterwards only if this
    // guard still holds.
    QPointer<TFQueryHandleNotify> self(this);
    r.Send();
    if (!self)
        return;
    DisableButtons(false);
    // A failed send keeps the reminder: the caller is told the extras were
    // not passed on.
    if (!ReportQueryReply(r)) {
        reject();
        return;
    }
    sent = true;
    accept();
}

namespace {

bool Run(TFQueryHandleNotify &dialog, int x, int y)
{
    dialog.FormShow();
    dialog.Place(x, y);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

bool ShowQueryHandleNotify(int x, int y, const TQuery &query)
{
    // The job number and day together are the key of the row. Without a list, or without a match,
    // the constructor gets null, which it accepts.
    const TListJob *row = JobListHandler ? JobListHandler->GetJob(query.jobno, query.date) : nullptr;
    TFQueryHandleNotify dialog(query.jobno, query.date, row, FQivDespatch);
    return Run(dialog, x, y);
}

bool ShowQueryHandleNotifyForJob(int x, int y, const TListJob &job)
{
    TFQueryHandleNotify dialog(job.book, job.bday, &job, FQivDespatch);
    return Run(dialog, x, y);
}
