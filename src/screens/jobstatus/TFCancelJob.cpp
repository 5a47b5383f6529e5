/*
 * Asks for a cancellation reason beside the details of the job. Both entry points end in
 * RunCancel, which runs the dialog modally; the list-row one first builds a temporary job and two
 * stops from the row. The dialog keeps bare pointers to the job and stops and reads them when it
 * is shown, so they must stay alive until exec returns.
 */
#include "screens/jobstatus/TFCancelJob.h"

#include "core/DateHelpers.h"
#include "core/Preferences.h"
#include "core/Themes.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"
#include "model/TStop.h"
#include "platform/Beep.h"

#include <QFormLayout>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QShowEvent>

#include <cmath>

TFCancelJob::TFCancelJob(const TQivJob *job, const TStop *pstop_, const TStop *dstop_, QWidget *parent)
    : TJobSideDialog(QStringLiteral("Cancel Job"), QStringLiteral("Cancellation Reason"),
                     {QStringLiteral("Job Details"), QStringLiteral("Pickup Address"), false,
                      QStringLiteral("Deliovery Address")},
                     parent),
      j(job), pstop(pstop_), dstop(dstop_)
{
    setObjectName(QStringLiteral("FCancelJob"));
    Reason = new QPlainTextEdit(this);
    Reason->setObjectName(QStringLiteral("Reason"));
    Reason->setTabChangesFocus(true);
    Form->addRow(QStringLiteral("Reason"), Reason);
    setTabOrder(Reason, Button1);
    setTabOrder(Button1, Button2);
    keepSize(455, 205);
    ApplyTheme(this);
}

// With a work area 1040 high, a dialog of height 205 asked at 900 would end at 1105, so its top
// becomes 835; asked at 800 it ends at 1005 and stays.
int TFCancelJob::LiftedTop(int top, int height, int workAreaHeight)
{
    return top + height > workAreaHeight ? workAreaHeight - height : top;
}

void TFCancelJob::showEvent(QShowEvent *event)
{
    TJobSideDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example on restoring a minimised
    // window. Filling the form again then would wipe the reason being typed.
    if (event->spontaneous())
        return;
    // The point (-1, -1) means that no place was asked for.
    if (askedAt != QPoint(-1, -1)) {
        const QScreen *screen = QGuiApplication::screenAt(askedAt);
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        const int height = frameGeometry().height();
        move(askedAt.x(), screen ? LiftedTop(askedAt.y(), height, screen->availableGeometry().height()) : askedAt.y());
    }
    Panel->clearValues();
    Panel->JobNumber->setText(QString::number(j->book));
    Panel->JobDate->setText(DateTextBlank(j->bday));
    if (pstop) {
        Panel->SuburbName->setText(pstop->SSuburb);
        TStopDetailsPanel::SetAddress(Panel->AddressDetails, pstop->SAddress);
    }
    if (dstop) {
        Panel->DSuburbName->setText(dstop->SSuburb);
        TStopDetailsPanel::SetAddress(Panel->DAddressDetails, dstop->SAddress);
    }
    Reason->clear();
    Reason->setFocus(Qt::OtherFocusReason);
    Reason->selectAll();
}

bool TFCancelJob::accepted()
{
    if (!prefCancelWithoutReason && Reason->toPlainText().isEmpty()) {
        Beep();
        return false;
    }
    return true;
}

namespace {

bool RunCancel(int x, int y, const TQivJob &job, const TStop *pstop, const TStop *dstop, QString &reason)
{
    TFCancelJob dialog(&job, pstop, dstop);
    dialog.move(x, y);
    dialog.PlaceAt(QPoint(x, y));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The caller's string is written on OK alone; a cancelled dialog leaves it as it was.
    reason = dialog.Reason->toPlainText();
    return true;
}

} // namespace

bool GetCancelReason(int x, int y, TQivJob *job, QString &reason)
{
    if (!job)
        return false;
    // A missing stop is passed as null, and showEvent then leaves its fields cleared.
    const TStop *pstop = job->Stops.size() > 0 ? job->Stops[0].get() : nullptr;
    const TStop *dstop = job->Stops.size() > 1 ? job->Stops[1].get() : nullptr;
    return RunCancel(x, y, *job, pstop, dstop, reason);
}

bool GetCancelReasonForListJob(int x, int y, const TListJob *row, QString &reason)
{
    if (!row)
        return false;
    TQivJob job;
    job.book = row->book;
    // The whole part of the booking time is the day, so 45000.75 gives 45000.
    job.bday = std::floor(row->time_b);
    TStop pstop, dstop;
    const QString cr(QLatin1Char('\r'));
    pstop.SSuburb = row->fromsub;
    pstop.SAddress = row->fname.str() + cr + row->faddr.str() + cr + row->finstr.str();
    dstop.SSuburb = row->tosub;
    dstop.SAddress = row->tname.str() + cr + row->taddr.str() + cr + row->tinstr.str();
    return RunCancel(x, y, job, &pstop, &dstop, reason);
}
