/*
 * Collects a new ETD and a reason for a job in a modal dialog and hands them back through
 * reference arguments. Leaving the new-time box parses its text into selectedTime, an empty reason
 * is turned down, and GetNewETD then works out the full ETD and the minutes from that time of day.
 * The dialog keeps a plain pointer to the job and only reads it, so the job must outlive it.
 */
#include "screens/jobtimes/TFSetJobETD.h"

#include "core/Themes.h"
#include "model/TQivJob.h"
#include "model/TStop.h"
#include "platform/Beep.h"
#include "screens/common/TDialogFields.h"
#include "screens/jobtimes/JobTimeRules.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>

TFSetJobETD::TFSetJobETD(const TQivJob *job, QWidget *parent)
    : TJobSideDialog(QStringLiteral("Change ETD Time"), QStringLiteral("Job ETD"), {}, parent), j(job)
{
    setObjectName(QStringLiteral("FSetJobETD"));
    currentETDTime = new QLineEdit(this);
    currentETDTime->setObjectName(QStringLiteral("currentETDTime"));
    currentETDTime->setReadOnly(true);
    newtime = new QLineEdit(this);
    newtime->setObjectName(QStringLiteral("newtime"));
    Reason = new QLineEdit(this);
    Reason->setObjectName(QStringLiteral("Reason"));
    Form->addRow(QStringLiteral("Current ETD Time :"), currentETDTime);
    Form->addRow(QStringLiteral("New ETD Time :"), newtime);
    Form->addRow(new QLabel(QStringLiteral("Reason for Change"), this));
    Form->addRow(Reason);
    setTabOrder(currentETDTime, newtime);
    setTabOrder(newtime, Reason);
    setTabOrder(Reason, Button1);
    setTabOrder(Button1, Button2);
    Fields->setExit(newtime, [this] { return newtimeExit(); });
    keepSize(455, 173);
    ApplyTheme(this);
}

void TFSetJobETD::showEvent(QShowEvent *event)
{
    TJobSideDialog::showEvent(event);
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored. Refilling the fields then would wipe what the user has typed.
    if (event->spontaneous())
        return;
    Panel->clearValues();
    Panel->JobNumber->setText(QString::number(j->book));
    Panel->JobDate->setText(DateTextBlank(j->bday));
    if (!j->Stops.empty()) {
        Panel->SuburbName->setText(j->Stops.front()->SSuburb);
        TStopDetailsPanel::SetAddress(Panel->AddressDetails, j->Stops.front()->SAddress);
    }
    newtime->clear();
    Reason->clear();
    currentETDTime->setText(j->timeE > 0 ? TimeText(j->timeE) : QStringLiteral("NOT SET"));
    newtime->setFocus(Qt::OtherFocusReason);
}

bool TFSetJobETD::newtimeExit()
{
    TDateTime t = 0;
    const bool ok = ParseTimeText(newtime, &t, true);
    // A failed parse puts the time back to 0, so a value from an earlier good entry does not
    // linger behind a text that no longer reads.
    selectedTime = ok ? t : 0;
    return ok;
}

bool TFSetJobETD::accepted()
{
    if (Reason->text().isEmpty()) {
        Beep();
        return false;
    }
    return true;
}

bool GetNewETD(int x, int y, TQivJob *job, int &minutes, QString &reason, TDateTime &newETD)
{
    if (!job || job->Stops.size() < 2)
        return false;
    TFSetJobETD dialog(job);
    dialog.move(x, y);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The dialog is a local object, so its fields can still be read here after exec() has closed
    // it.
    reason = dialog.Reason->text();
    const TNewETD etd = NewETD(dialog.selectedTime, job->timeR, job->timeB, ServerToday());
    newETD = etd.etd;
    minutes = etd.minutes;
    return true;
}
