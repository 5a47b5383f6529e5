/*
 * Lets the user type a new ready time for a job as free text, with a reason. Leaving the entry
 * runs PUTimeExit, which parses the text, checks it against the booking time and keeps the result
 * in newtime, where 0 stands for no time. ChangeReadyTime shows the dialog modally and returns
 * that value. The job itself is not changed here.
 */
#include "screens/jobtimes/TFSetPickupTime.h"

#include "core/Globals.h"
#include "core/NaturalDateTime.h"
#include "core/Preferences.h"
#include "core/Themes.h"
#include "model/TQivJob.h"
#include "model/TStop.h"
#include "platform/Beep.h"
#include "platform/MessageDialog.h"
#include "screens/common/TDialogFields.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QTimer>

TFSetPickupTime::TFSetPickupTime(const TQivJob *job, QWidget *parent)
    : TJobSideDialog(QStringLiteral("Change Ready Time"), QStringLiteral("Change Ready Time"), {}, parent), j(job)
{
    setObjectName(QStringLiteral("FSetPickupTime"));
    OldPuTime = new QLineEdit(this);
    OldPuTime->setObjectName(QStringLiteral("OldPuTime"));
    OldPuTime->setReadOnly(true);
    OldPuTime->setEnabled(false);
    Label12 = new QLabel(this);
    Label12->setObjectName(QStringLiteral("Label12"));
    PUTime = new QLineEdit(this);
    PUTime->setObjectName(QStringLiteral("PUTime"));
    Reason = new QLineEdit(this);
    Reason->setObjectName(QStringLiteral("Reason"));
    Form->addRow(QStringLiteral("Current Pickup Time :"), OldPuTime);
    Form->addRow(Label12);
    Form->addRow(QString(), PUTime);
    Form->addRow(QStringLiteral("Reason :"), Reason);
    setTabOrder(PUTime, Reason);
    setTabOrder(Reason, Button1);
    setTabOrder(Button1, Button2);
    Fields->setExit(PUTime, [this] { return PUTimeExit(); });
    // For a job without stops this stays null, and showEvent then fills in no suburb or address.
    // It points into the job's own list, so those stops must stay in place while the dialog is
    // open.
    if (j && !j->Stops.empty())
        stop = j->Stops.front().get();
    ShowWhole(OldPuTime, j ? TimeStampText(j->timeR, true) : QString());
    Reason->clear();
    keepSize(491, 194);
    ApplyTheme(this);
}

void TFSetPickupTime::showEvent(QShowEvent *event)
{
    TJobSideDialog::showEvent(event);
    // Only a show asked for by the program resets the entry; one from the window system must leave
    // a half-typed time alone.
    if (event->spontaneous())
        return;
    Panel->clearValues();
    if (j) {
        Panel->JobNumber->setText(QString::number(j->book));
        Panel->JobDate->setText(DateTextBlank(j->bday));
    }
    if (stop) {
        Panel->SuburbName->setText(stop->SSuburb);
        TStopDetailsPanel::SetAddress(Panel->AddressDetails, stop->SAddress);
    }
    Label12->setText(UsaSettings ? QStringLiteral("New Pickup Time : HHMM MM/DD/YY")
                                 : QStringLiteral("New Pickup Time : HHMM DDMMYY"));
    PUTime->clear();
    PUTime->setFocus(Qt::OtherFocusReason);
}

bool TFSetPickupTime::PUTimeExit()
{
    const QString text = PUTime->text();
    newtime = text.trimmed().isEmpty() ? 0 : ParseNaturalDateTime(text, false);
    // Unless the preference allows any time, one before the booking is dropped: booked at 10:00
    // and typed as 09:30 the same day, it brings up the message and newtime becomes 0.
    if (!PrefAllowAnyPickupTime && j && j->timeB > newtime) {
        ShowErrorMessage(QStringLiteral("Time cannot be before booking time"));
        newtime = 0;
    }
    // The entry is rewritten from the parsed value, so the user sees how the free text was
    // understood.
    PUTime->setText(newtime > 0 ? TimeStampText(newtime, true) : QString());
    if (newtime == 0) {
        // Back into the entry, yet OK still closes (with no new time).
        Beep();
        // The zero timer waits until the focus change now under way has finished, as it could
        // otherwise take the focus away again. With PUTime as the context object, the call is
        // dropped if the box is destroyed first.
        QTimer::singleShot(0, PUTime, [this] {
            PUTime->setFocus(Qt::OtherFocusReason);
            PUTime->selectAll();
        });
    }
    return true;
}

TDateTime ChangeReadyTime(int left, int top, TQivJob *job, QString &reason)
{
    if (!job)
        return 0;
    TFSetPickupTime dialog(job);
    dialog.move(left, top);
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    reason = dialog.Reason->text();
    return dialog.newtime;
}
