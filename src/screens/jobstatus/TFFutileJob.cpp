/*
 * Shows a row's pick-up details, takes a futile number from the server and hands number and reason
 * back, leaving the row itself unchanged. GetFutileReason runs the dialog modally; showEvent fills
 * the panel and starts TakeFutileNumber, which keeps the number in futileno. OK is then let
 * through by accepted once both that field and the reason are filled.
 */
#include "screens/jobstatus/TFFutileJob.h"

#include "core/ReplyJudgement.h"
#include "core/DateHelpers.h"
#include "core/TFQivP.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "model/TListJob.h"
#include "platform/Beep.h"
#include "platform/DialogOpening.h"
#include "platform/MessageDialog.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPointer>
#include <QShowEvent>

TFFutileJob::TFFutileJob(const TListJob &row, QWidget *parent)
    : TJobSideDialog(QStringLiteral("Futile Reason"), QStringLiteral("Futile Details"), {}, parent),
      j(std::make_unique<TListJob>())
{
    setObjectName(QStringLiteral("FFutileJob"));
    // The dialog reads this copy from here on, not the caller's row.
    j->Assign(row);
    FutileNumber = new QLineEdit(this);
    FutileNumber->setObjectName(QStringLiteral("FutileNumber"));
    FutileNumber->setReadOnly(true);
    Reason = new QLineEdit(this);
    Reason->setObjectName(QStringLiteral("Reason"));
    Form->addRow(QStringLiteral("Futile Number :"), FutileNumber);
    Form->addRow(QStringLiteral("Futile Reason"), Reason);
    setTabOrder(Reason, Button1);
    setTabOrder(Button1, Button2);
    keepSize(455, 204);
}

TFFutileJob::~TFFutileJob() = default;

int TFFutileJob::AllocateFutileNumber()
{
    if (!FQivP)
        return 0;
    FQivP->InitXML(QStringLiteral("qiv"));
    SetAttr(FQivP->xml.document_element().append_child("job"), "command", "futileno");
    // A refused or failed request gives -1 and a missing FQivP gives 0; TakeFutileNumber treats
    // both as no number.
    if (!SendAndJudge(*FQivP, QStringLiteral("despatch")))
        return -1;
    return GetAttrInt(TFQivP::GetFirstNode(QStringLiteral("job"), FQivP->xml.document_element()), "failno");
}

void TFFutileJob::showEvent(QShowEvent *event)
{
    TJobSideDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as a restore after minimising. It must
    // not clear the reason or take a second number.
    if (event->spontaneous())
        return;
    ApplyTheme(this);
    FutileNumber->clear();
    futileno = 0;
    Panel->clearValues();
    Panel->JobNumber->setText(QString::number(j->book));
    Panel->JobDate->setText(DateTextBlank(j->bday > 0 ? DayNumberToDate(j->bday) : 0));
    Panel->SuburbName->setText(j->fromsub);
    const QString cr(QLatin1Char('\r'));
    TStopDetailsPanel::SetAddress(Panel->AddressDetails, j->fname.str() + cr + j->faddr.str() + cr + j->finstr.str());
    Reason->clear();
    Reason->setFocus(Qt::OtherFocusReason);
    RunOpeningWork(this, [this] { TakeFutileNumber(); });
}

void TFFutileJob::TakeFutileNumber()
{
    // The dialog can be gone when the server call returns. The guarded pointer tells, so members
    // are touched only after the check.
    QPointer<TFFutileJob> self(this);
    const int number = AllocateFutileNumber();
    // Closed meanwhile, the futile is not made: nothing to say.
    if (!StillOpen(self))
        return;
    // A number of 0 or less is no number allocated.
    if (number > 0) {
        futileno = number;
        FutileNumber->setText(QString::number(number));
        return;
    }
    ShowErrorMessage(QStringLiteral("Failed to allocate a futile number"));
    // Checked again because the dialog may also go while the message is up.
    if (self)
        reject();
}

bool TFFutileJob::accepted()
{
    // No futile without its number: OK while the number is still coming
    // waits for it.
    if (Reason->text().isEmpty() || futileno <= 0) {
        Beep();
        return false;
    }
    return true;
}

bool GetFutileReason(int x, int y, TListJob *job, int &futileNumber, QString &reason)
{
    if (!job)
        return false;
    TFFutileJob dialog(*job);
    dialog.move(x, y);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Written only after OK, so a cancel leaves the caller's variables as they were.
    reason = dialog.Reason->text();
    futileNumber = dialog.futileno;
    return true;
}
