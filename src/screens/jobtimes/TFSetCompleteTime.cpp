#include "screens/jobtimes/TFSetCompleteTime.h"

#include "core/Themes.h"
#include "model/TListJob.h"
#include "screens/common/TDialogFields.h"
#include "screens/jobtimes/JobTimeRules.h"
#include "shell/TFQivDespatch.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QShowEvent>

#include <cmath>

TFSetCompleteTime::TFSetCompleteTime(const TListJob &row, TDateTime start, QWidget *parent)
    : TJobSideDialog(QStringLiteral("Set Complete Time"), QStringLiteral("Set Completed Time"),
                     TStopDetailsPanel::Layout{QStringLiteral("Stop Details"), QStringLiteral("Stop Address"), true, {}},
                     parent),
      j(std::make_unique<TListJob>())
{
    setObjectName(QStringLiteral("FSetCompleteTime"));
    setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    j->Assign(row);
    _podDate = std::floor(start);
    _podTime = start - _podDate;
    PODDate = new QLineEdit(this);
    PODDate->setObjectName(QStringLiteral("PODDate"));
    PODTime = new QLineEdit(this);
    PODTime->setObjectName(QStringLiteral("PODTime"));
    Form->addRow(QStringLiteral("Date :"), PODDate);
    Form->addRow(QStringLiteral("Time :"), PODTime);
    setTabOrder(PODDate, PODTime);
    setTabOrder(PODTime, Button1);
    setTabOrder(Button1, Button2);
    Fields->setExit(PODDate, [this] { return ReadDateBox(PODDate, _podDate); });
    Fields->setExit(PODTime, [this] { return ReadTimeBox(PODTime, _podTime); });
    keepSize(461, 173);
    ApplyTheme(this);
}

TFSetCompleteTime::~TFSetCompleteTime() = default;

void TFSetCompleteTime::showEvent(QShowEvent *event)
{
    TJobSideDialog::showEvent(event);
    if (event->spontaneous())
        return;
    PODDate->setText(DateTextBlank(_podDate));
    PODTime->setText(TimeText(_podTime));
    Panel->clearValues();
    Panel->JobNumber->setText(QString::number(j->book));
    Panel->JobDate->setText(DayNumberShortText(j->bday));
    Panel->StopNumber->setText(QStringLiteral("%1 of %2").arg(1).arg(j->stops.size()));
    // The drop shown is the second stop; a row without one leaves it empty.
    if (j->stops.size() >= 2) {
        Panel->SuburbName->setText(j->stops[1]->sub);
        TStopDetailsPanel::SetAddress(Panel->AddressDetails, j->stops[1]->name);
    }
    PODTime->setFocus(Qt::OtherFocusReason);
    PODTime->selectAll();
}


bool GetCompleteTime(const TListJob *row, TDateTime &when)
{
    if (!row)
        return true;
    TFSetCompleteTime dialog(*row, CompleteTimeStart(when, *row, ServerNow()), FQivDespatch);
    dialog.centreOnMainWindow();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    when = dialog._podDate + dialog._podTime;
    return true;
}
