/*
 * Asks when a drop was delivered and who signed for it, and separately raises a query announcing
 * the delivery. GetPodDetails and GetPodReference both run the dialog through RunPod and differ
 * only in the heading. The constructor takes its starting values from PodStart, the name box
 * stores its text in _podName when it is left, and RunPod copies the results out after OK.
 * RaisePodQuery does not use the dialog and sends its own request.
 */
#include "screens/jobstatus/TFSetPOD.h"

#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ReplyJudgement.h"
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

// Drops count from 0 and one entry of stops is not a drop: for a row with four stops, drop 0 is
// passed on as 1 with the text "1 of 3".
TFSetPOD::TFSetPOD(const TListJob &row, int drop, TDateTime podDateTime, const QString &podName, QWidget *parent)
    : TPodTimeDialog({QStringLiteral("Set POD"), QStringLiteral("Set POD Information"), drop + 1,
                      QStringLiteral("%1 of %2").arg(drop + 1).arg(qsizetype(row.stops.size()) - 1), 182},
                     row, 0, parent),
      stopno(drop)
{
    setObjectName(QStringLiteral("FSetPOD"));
    const TPodStart start = PodStart(podDateTime, podName, row, ServerNow());
    _podDate = start.date;
    _podTime = start.time;
    _podName = start.name;
    PODName = new QLineEdit(this);
    PODName->setObjectName(QStringLiteral("PODName"));
    Form->addRow(QStringLiteral("Name :"), PODName);
    setTabOrder(PODTime, PODName);
    setTabOrder(PODName, Button1);
    // RunPod reads _podName and not the box, so the text counts once this handler has run. It
    // returns true whatever was typed, so a blank name is let through.
    Fields->setExit(PODName, [this] {
        _podName = PODName->text();
        return true;
    });
    // The name is the last box: Enter there, or on OK, presses OK (the
    // name read, then the dialog closed), as a despatcher expects; Enter in
    // the date or time box moves on to the next box.
    Fields->pressOnEnter(PODName, Button1);
    Fields->pressOnEnter(Button1, Button1);
}

// With no name yet and PrefDefaultPODName on, the box offers the operator's name; _podName itself
// stays empty until the box is left.
void TFSetPOD::showEvent(QShowEvent *event)
{
    // The name box shows before the base focuses it.
    if (!event->spontaneous())
        PODName->setText(PrefDefaultPODName && _podName.isEmpty() ? OperatorName : _podName);
    TPodTimeDialog::showEvent(event);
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
    // Date and time of day are held apart in the dialog and joined by adding. Both results are
    // written only after OK.
    podDateTime = dialog._podDate + dialog._podTime;
    podName = dialog._podName;
    return true;
}

// With three stops, drops 0 and 1 exist. Adding 1 to the drop avoids subtracting from an unsigned
// size, which would wrap round for a row without stops. The test for a negative drop must come
// before the cast.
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
    // The outer trim drops the blank after "at" should the time text be empty.
    SetAttr(q, "msg", QStringLiteral("POD Taken, please notify customer. Signed for by %1 at %2")
                          .arg(podName, TimeText(podDateTime))
                          .trimmed());
    // A failure is only shown to the user; the caller gets no result to act on.
    const TReplyJudgement j = SendAndJudge(*FQivP, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
    if (!j)
        ShowErrorMessage(RefusalText(QStringLiteral("Failed to raise the POD query"), j.reason));
}
