/*
 * Changes the ready time of a job-list row and sends the change to the server itself. The dialog's
 * OK path goes through accepted(), which has PickedMomentAccepted check the pickers before Send
 * runs; "Ready Now" skips that check and sends the server's current time. Both paths build the
 * request in the document of the shared FQivP link, from the dialog's copy of the row.
 * ChangeReadyTimeV2 returns nothing, so the caller does not learn the outcome from it.
 */
#include "screens/jobtimes/TFSetPickupTimeV2.h"

#include "core/ReplyJudgement.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "model/TListJob.h"
#include "platform/MessageDialog.h"
#include "screens/common/TDialogFields.h"
#include "screens/jobtimes/JobTimeRules.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTimeEdit>

TFSetPickupTimeV2::TFSetPickupTimeV2(const TListJob &row, QWidget *parent)
    : TJobSideDialog(QStringLiteral("Change Ready Time"), QStringLiteral("Change Ready Time"), {}, parent),
      j(std::make_unique<TListJob>())
{
    setObjectName(QStringLiteral("FSetPickupTimeV2"));
    j->Assign(row);
    OldPuTime = new QLineEdit(this);
    OldPuTime->setObjectName(QStringLiteral("OldPuTime"));
    OldPuTime->setReadOnly(true);
    OldPuTime->setEnabled(false);
    DateTimePicker1 = new QDateEdit(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDisplayFormat(UsaSettings ? QStringLiteral("MM/dd/yyyy") : QStringLiteral("dd/MM/yyyy"));
    DateTimePicker2 = new QTimeEdit(this);
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    DateTimePicker2->setDisplayFormat(QStringLiteral("HH:mm"));
    auto *pickers = new QHBoxLayout;
    pickers->addWidget(DateTimePicker1);
    pickers->addWidget(DateTimePicker2);
    Reason = new QLineEdit(this);
    Reason->setObjectName(QStringLiteral("Reason"));
    Form->addRow(QStringLiteral("Current Pickup Time :"), OldPuTime);
    Form->addRow(QStringLiteral("New time :"), pickers);
    Form->addRow(QStringLiteral("Reason :"), Reason);
    Button3 = new QPushButton(QStringLiteral("Ready Now"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    // Push buttons in a QDialog are auto-default unless told otherwise, so Enter could press this
    // one and send the current time at once.
    Button3->setAutoDefault(false);
    auto *now = new QHBoxLayout;
    now->addStretch(1);
    now->addWidget(Button3);
    RightSide->addLayout(now);
    setTabOrder(DateTimePicker1, DateTimePicker2);
    setTabOrder(DateTimePicker2, Reason);
    setTabOrder(Reason, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    connect(Button3, &QPushButton::clicked, this, &TFSetPickupTimeV2::Button3Click);
    ShowWhole(OldPuTime, TimeStampText(j->time, true));
    Reason->clear();
    SetPickers();
    keepSize(491, 194);
    ApplyTheme(this);
}

// Defined here because unique_ptr needs the complete TListJob to delete it, and the header only
// forward-declares that type.
TFSetPickupTimeV2::~TFSetPickupTimeV2() = default;

void TFSetPickupTimeV2::SetPickers()
{
    DateTimePicker1->setDate(ToQDate(j->time));
    DateTimePicker2->setTime(ToQTime(j->time));
}

void TFSetPickupTimeV2::showEvent(QShowEvent *event)
{
    TJobSideDialog::showEvent(event);
    if (event->spontaneous())
        return;
    Panel->clearValues();
    Panel->JobNumber->setText(QString::number(j->book));
    // The row holds its day as a number, which has to be converted before it can be formatted;
    // zero or less is passed on as 0.
    Panel->JobDate->setText(DateTextBlank(j->bday > 0 ? DayNumberToDate(j->bday) : 0));
    // A row without stops leaves the stop labels empty.
    if (!j->stops.empty()) {
        const TListJobStop &stop = *j->stops.front();
        Panel->SuburbName->setText(stop.sub);
        // The name and both address lines are joined first and then cut to 95 characters,
        // separators included: parts of 40, 40 and 30 make 112 with the two returns, and the last
        // 17 are lost.
        TStopDetailsPanel::SetAddress(Panel->AddressDetails,
                                      (stop.name.str() + QLatin1Char('\r') + stop.addr.str() + QLatin1Char('\r') +
                                       stop.addr2.str()).left(95));
    }
    // Each program-made show puts the pickers back to the row's own time, dropping an earlier
    // choice.
    SetPickers();
    DateTimePicker2->setFocus(Qt::OtherFocusReason);
}

bool PickedMomentAccepted(QDateEdit *date, QTimeEdit *time, QPushButton *wait, double *chosen)
{
    wait->setEnabled(false);
    *chosen = FromQDate(date->date()) + FromQTime(time->time());
    // The date gives whole days and the time a fraction of one, so 18:00 adds 0.75. An empty
    // refusal text means the moment is accepted, and `wait` then stays disabled while the caller
    // goes on to send.
    const QString refusal = ChosenMomentRefusal(*chosen, Now());
    if (refusal.isEmpty())
        return true;
    ShowErrorMessage(refusal);
    date->setFocus(Qt::OtherFocusReason);
    wait->setEnabled(true);
    return false;
}

// The check comes first, so a refused moment returns false with no request made.
bool TFSetPickupTimeV2::accepted()
{
    double chosen = 0;
    if (!PickedMomentAccepted(DateTimePicker1, DateTimePicker2, Button2, &chosen))
        return false;
    Send(chosen, false);
    return true;
}

void TFSetPickupTimeV2::Button3Click()
{
    // Disabled before the request goes out, so that a second click cannot start another one.
    Button3->setEnabled(false);
    // The server's clock is used here, whereas a picked moment is checked against the
    // workstation's.
    Send(ServerNow(), true);
    accept();
}

void TFSetPickupTimeV2::Send(double newtime, bool now)
{
    if (!FQivP) {
        ShowErrorMessage(RefusalText(QStringLiteral("failed to contact server"), FailedRequestReason(FQivP)));
        return;
    }
    // The document must be set up first, because the job element is appended to its root.
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node e = FQivP->xml.document_element().append_child("job");
    SetAttr(e, "command", "setreqtime");
    SetAttr(e, "optr", OperatorName.trimmed());
    SetAttr(e, "book", IntToAttr(j->book));
    SetAttr(e, "bday", DayNumberToDateAttr(j->bday));
    SetAttr(e, "newtime", DateTimeToAttr(newtime));
    // The time is sent in both cases; this extra mark is added only for "Ready Now".
    if (now)
        SetAttr(e, "now", "true");
    SetAttr(e, "reason", Reason->text().trimmed());
    SetAttr(e, "area", IntToAttr(j->servarea));
    // This local `j` hides the member of the same name, so whatever the request needs from the row
    // has to be read above this line.
    const TReplyJudgement j = SendAndJudge(*FQivP, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
    // A failure with a negative index is shown as not reaching the server; other failures are
    // shown below as a ready time that was not changed, with the reason from the judgement.
    if (!j && j.index < 0) {
        ShowErrorMessage(RefusalText(QStringLiteral("failed to contact server"), j.reason));
        return;
    }
    if (!j)
        ShowErrorMessage(QStringLiteral("Failed to change the ready time") + QLatin1Char('\r') + j.reason);
}

void ChangeReadyTimeV2(int x, int y, TListJob *job)
{
    if (!job)
        return;
    TFSetPickupTimeV2 dialog(*job);
    dialog.move(x, y);
    dialog.exec();
}
