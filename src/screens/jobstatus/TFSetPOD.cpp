#include "screens/jobstatus/TFSetPOD.h"

#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "model/TListJob.h"
#include "platform/MessageDialog.h"
#include "screens/common/TDialogFields.h"
#include "screens/jobtimes/JobTimeRules.h"
#include "shell/TFQivDespatch.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QShowEvent>

#include <cmath>

TFSetPOD::TFSetPOD(const TListJob &row, int drop, TDateTime podDateTime, const QString &podName, QWidget *parent)
    : TJobSideDialog(QStringLiteral("Set POD"), QStringLiteral("Set POD Information"),
                     TStopDetailsPanel::Layout{QStringLiteral("Stop Details"), QStringLiteral("Stop Address"), true, {}},
                     parent),
      stopno(drop), j(std::make_unique<TListJob>())
{
    setObjectName(QStringLiteral("FSetPOD"));
    setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint | Qt::WindowTitleHint);
    j->Assign(row);
    const TPodStart start = PodStart(podDateTime, podName, *j, ServerNow());
    _podDate = start.date;
    _podTime = start.time;
    _podName = start.name;
    PODDate = new QLineEdit(this);
    PODDate->setObjectName(QStringLiteral("PODDate"));
    PODTime = new QLineEdit(this);
    PODTime->setObjectName(QStringLiteral("PODTime"));
    PODName = new QLineEdit(this);
    PODName->setObjectName(QStringLiteral("PODName"));
    Form->addRow(QStringLiteral("Date :"), PODDate);
    Form->addRow(QStringLiteral("Time :"), PODTime);
    Form->addRow(QStringLiteral("Name :"), PODName);
    setTabOrder(PODDate, PODTime);
    setTabOrder(PODTime, PODName);
    setTabOrder(PODName, Button1);
    setTabOrder(Button1, Button2);
    Fields->setExit(PODDate, [this] { return ReadDateBox(PODDate, _podDate); });
    Fields->setExit(PODTime, [this] { return ReadTimeBox(PODTime, _podTime); });
    Fields->setExit(PODName, [this] {
        _podName = PODName->text();
        return true;
    });
    keepSize(461, 182);
    ApplyTheme(this);
}

TFSetPOD::~TFSetPOD() = default;

void TFSetPOD::showEvent(QShowEvent *event)
{
    TJobSideDialog::showEvent(event);
    if (event->spontaneous())
        return;
    PODDate->setText(DateTextBlank(_podDate));
    PODTime->setText(TimeText(_podTime));
    Panel->clearValues();
    Panel->JobNumber->setText(QString::number(j->book));
    Panel->JobDate->setText(DayNumberShortText(j->bday));
    Panel->StopNumber->setText(QStringLiteral("%1 of %2").arg(stopno + 1).arg(qsizetype(j->stops.size()) - 1));
    const size_t index = size_t(stopno) + 1;
    if (stopno >= 0 && index < j->stops.size()) {
        Panel->SuburbName->setText(j->stops[index]->sub);
        TStopDetailsPanel::SetAddress(Panel->AddressDetails, j->stops[index]->name);
    }
    PODName->setText(PrefDefaultPODName && _podName.isEmpty() ? OperatorName : _podName);
    PODName->setFocus(Qt::OtherFocusReason);
    PODName->selectAll();
}


namespace {

bool RunPod(TListJob *job, int drop, TDateTime &podDateTime, QString &podName, bool reference)
{
    TFSetPOD dialog(*job, drop, podDateTime, podName, FQivDespatch);
    if (reference)
        dialog.Heading->setText(QStringLiteral("Customer Reference Info"));
    dialog.centreOnMainWindow();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    podDateTime = dialog._podDate + dialog._podTime;
    podName = dialog._podName;
    return true;
}

bool HasDrop(const TListJob *job, int drop)
{
    return drop >= 0 && size_t(drop) + 1 < job->stops.size();
}

} // namespace

bool GetPodDetails(TListJob *job, int drop, TDateTime &podDateTime, QString &podName)
{
    if (!job || !HasDrop(job, drop))
        return true;
    return RunPod(job, drop, podDateTime, podName, false);
}

bool GetPodReference(TListJob *job, int drop, TDateTime &podDateTime, QString &podName)
{
    // A drop the row does not have is answered as the POD dialog answers it.
    if (!job || !HasDrop(job, drop))
        return true;
    return RunPod(job, drop, podDateTime, podName, true);
}

void RaisePodQuery(TListJob *job, TDateTime podDateTime, const QString &podName)
{
    if (!job || podName.trimmed().isEmpty() || !FQivP)
        return;
    const int book = job->book;
    const int bday = job->bday;
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node q = FQivP->xml.document_element().append_child("query");
    SetAttr(q, "command", "newquery");
    SetAttr(q, "book", IntToAttr(book));
    SetAttr(q, "bday", IntToAttr(bday));
    SetAttr(q, "status", "1");
    SetAttr(q, "tooptr", "");
    SetAttr(q, "fromoptr", OperatorName.trimmed());
    SetAttr(q, "raised", "2");
    SetAttr(q, "destination", "1");
    SetAttr(q, "msg", QStringLiteral("POD Taken, please notify customer. Signed for by %1 at %2")
                          .arg(podName, TimeText(podDateTime))
                          .trimmed());
    if (!FQivP->MessageQiv(QStringLiteral("despatch"), 1, 1, 60) ||
        !SectionRefusal(FQivP->xml.document_element(), "query").isNull())
        ShowErrorMessage(QStringLiteral("Failed to raise the POD query"));
}
