/*
 * Sets up the shared value dialog for a despatch note and opens it for a list row or a job record.
 * Each entry point fills the job's details and the box, then sets apply to the despatch command
 * that matches its kind of job. All of this comes before exec, which blocks until the dialog
 * closes.
 */
#include "screens/jobstatus/TFDespatchNote.h"

#include "commands/DespatchCommands.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"
#include "model/TStop.h"
#include "shell/TFQivDespatch.h"

#include <QLabel>
#include <QLineEdit>

namespace {

TJobValueDialog::Config NoteConfig()
{
    TJobValueDialog::Config c;
    c.caption = QStringLiteral("Despatch Note");
    c.heading = QStringLiteral("Change Despatch Note");
    c.boxLabel = QStringLiteral("Despatch Note");
    c.maxLength = 60;
    c.client = QSize(506, 157);
    c.theme = false;
    c.failure = QStringLiteral("Failed to change the despatch note");
    return c;
}

} // namespace

TFDespatchNote::TFDespatchNote(QWidget *parent) : TJobValueDialog(NoteConfig(), parent)
{
    setObjectName(QStringLiteral("FDespatchNote"));
    // This is a second name for the base dialog's own box, not another edit.
    DespatchNote = Value;
    DespatchNote->setObjectName(QStringLiteral("DespatchNote"));
}

void EditDespatchNote(QPoint pt, TListJob *row)
{
    if (!row)
        return;
    auto copy = std::make_shared<TListJob>();
    copy->Assign(*row);
    TFDespatchNote form(FQivDespatch);
    form.JobNumber->setText(QString::number(copy->book));
    form.CustomerName->setText(copy->CustName);
    form.ServiceCode->setText(copy->rate);
    form.PickupSuburb->setText(copy->fromsub);
    form.DeliverySuburb->setText(copy->tosub);
    form.DespatchNote->setText(copy->despnote);
    // The lambda holds the shared pointer by value, so the copied row lives as long as apply does.
    form.apply = [copy](const QString &text) { return DCSetDespatchNote(copy.get(), text); };
    form.PlaceAt(pt);
    form.exec();
}

void EditDespatchNoteForJob(QPoint pt, TQivJob *job)
{
    if (!job)
        return;
    TFDespatchNote form(FQivDespatch);
    form.JobNumber->setText(QString::number(job->book));
    form.CustomerName->setText(job->cname);
    form.ServiceCode->setText(job->GetPrimaryServiceCode());
    if (job->Stops.size() > 0)
        form.PickupSuburb->setText(job->Stops[0]->SSuburb);
    if (job->Stops.size() > 1)
        form.DeliverySuburb->setText(job->Stops[1]->SSuburb);
    form.DespatchNote->setText(job->despnote);
    // No copy is taken here: the job record must stay alive until exec returns.
    form.apply = [job](const QString &text) { return DCSetJobDespatchNote(job, text); };
    form.PlaceAt(pt);
    form.exec();
}
