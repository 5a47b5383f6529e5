// The job-modify dialog: pricing and saving.
#include "screens/jobmodify/TFJobMod.h"
#include "screens/jobmodify/TFJobModHelpers.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "model/TNote.h"
#include "model/TQivJob.h"
#include "platform/MessageDialog.h"
#include "screens/common/TDialogFields.h"
#include "screens/jobmodify/ClientJobRules.h"
#include "screens/jobmodify/TClientJobPanel.h"
#include "screens/jobmodify/TStopAddress.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <memory>
#include <utility>

using namespace TFJobModHelpers;

// ---- Pricing ----

void TFJobMod::RunPrice()
{
    if (finished_)
        return;
    // Pricing is only requested here; RepriceTimerTimer does it. The flag goes up at once, so an
    // OK pressed before the timer fires is already held back by LinkFreeToSave. A timer that is
    // running is not restarted, so several calls in quick succession end in one pricing.
    runningPrice = true;
    if (!RepriceTimer.isActive())
        RepriceTimer.start();
}

// Locks the leg buttons and the buttons of the visible stop boxes while a price request runs, so
// that they cannot be used to alter the stops being priced. Each call with true needs its call
// with false.
void TFJobMod::SetPricingBusy(bool busy)
{
    pricingBusy_ = busy;
    LegButtons->setEnabled(!busy);
    for (auto &b : visibleStops)
        for (QToolButton *t : {b->fa, b->ca, b->addToFreq})
            t->setEnabled(!busy);
}

// Does the pricing that RunPrice asked for, then whatever was put off meanwhile. A requested close
// comes first and skips the pricing altogether.
void TFJobMod::RepriceTimerTimer()
{
    if (closeTimer) {
        closeTimer = false;
        RepriceTimer.stop();
        done(QDialog::Rejected);
        return;
    }
    RepriceTimer.stop();
    if (finished_ || !session.myJob)
        return;
    const bool wasProcessing = processExits;
    // LinkFreeToSave sets closeWindow when OK comes during a pricing. It is cleared before the new
    // press, and runningPrice must be false by then, or the OK would only be put off again.
    auto pressOkAgain = [this] {
        if (closeWindow) {
            closeWindow = false;
            Button3Click();
        }
    };
    // With the override ticked the typed amounts stand. runningPrice still has to be cleared,
    // otherwise every later OK would be held in LinkFreeToSave.
    if (man0->isChecked()) {
        runningPrice = false;
        // Wyt's override prices nothing and leaves a pending OK to the despatcher.
        if (variant_.kind != JobModVariantKind::Wyt)
            pressOkAgain();
        return;
    }
    processExits = false;
    // The stop is fixed by number before the request: leg 1 shows the services of stop 2. It is
    // looked up again afterwards, and ShowServices ignores a null stop.
    const int dropIndex = session.currentLeg + 1;
    SetPricingBusy(true);
    ++inRequest_;
    bool priced = false;
    switch (variant_.repriceCall) {
    case JobModVariant::RepriceCall::PriceOmbrelJob:
        priced = session.myJob->PriceOmbrelJob();
        break;
    case JobModVariant::RepriceCall::QuoteWithPay:
        priced = session.myJob->PricePay();
        break;
    case JobModVariant::RepriceCall::PriceJob:
        priced = session.myJob->PriceJob();
        break;
    }
    --inRequest_;
    SetPricingBusy(false);
    // A failed pricing leaves the amounts on screen as they are, but the steps below still run, so
    // a waiting close or OK is not lost.
    if (priced)
        ShowServices(session.StopAt(dropIndex));
    processExits = wasProcessing;
    runningPrice = false;
    // A close waiting in pendingDone_ wins over a waiting OK. Its value is set back to -1 before
    // done runs, so it is used once.
    if (pendingDone_ >= 0) {
        done(std::exchange(pendingDone_, -1));
        return;
    }
    pressOkAgain();
}

// ---- Saving ----

void TFJobMod::Button3Click()
{
    if (finished_ || saving_ || !session.myJob)
        return;
    // Boxes and stops are out of step while a stop operation or leg move runs:
    // OK waits for its end.
    if (stopOpRunning_ || movingLeft || movingRight) {
        okWaiting_ = true;
        return;
    }
    // OK can be pressed with the focus still in an edited box, so that box's exit rule runs here
    // and a refusal stops the save. The exit may call RunPrice, for instance after a changed
    // quantity; LinkFreeToSave then holds this OK until the pricing ends.
    if (!fields_->applyFocused())
        return;
    if (IsClientSite()) {
        ClientSave();
        return;
    }
    if (!reqlbl1->isHidden()) {
        bool failed = false;
        const std::pair<QWidget *, QLabel *> reqs[] = {
            {REF1, ref1Req}, {REF2, ref2Req}, {Caller, callerReq}, {OWNNO, ownnoreq}};
        for (const auto &[field, mark] : reqs) {
            // Only fields whose mark is showing are required. The loop goes on after the first
            // empty one, so all of them turn yellow in one press.
            if (mark->isHidden())
                continue;
            const QString text = field == Caller ? Caller->text() : static_cast<QComboBox *>(field)->currentText();
            // A filled field takes the theme's input colours back (white in
            // Classic): a fixed white would stand out in Dark Mode, its list
            // with it.
            Paint(field, text.isEmpty() ? QColor(Qt::yellow) : QColor());
            failed = failed || text.isEmpty();
        }
        // A new job never passes with an empty required field. An existing job does when
        // PrefNoRequiredOnMod is set, though the field is still painted yellow.
        if (failed && (NewJob || !PrefNoRequiredOnMod))
            return;
    }
    // Quelm takes this way for new and existing jobs alike. SaveQuelm saves the address itself, so
    // ReadyToSave is not used.
    if (variant_.quelmRules) {
        if (LinkFreeToSave())
            SaveQuelm();
        return;
    }
    if (!ReadyToSave())
        return;
    TQivJob &job = *session.myJob;
    JobEditSession::Verdict verdict;
    if (NewJob) {
        FQivP->InitXML(QStringLiteral("qiv"));
        session.BuildBookingRequest(FQivP->xml.document_element(), OperatorName, OverrideOn());
        saving_ = true;
        const bool replied = Exchange(QStringLiteral("booking"), 60);
        saving_ = false;
        verdict = JobEditSession::JudgeBooking(replied, FQivP->xml.document_element(), FailedRequestReason(FQivP));
        if (verdict.ok) {
            // The note is filed under the number the server has just given, so this must come
            // before AddQivPNote. A refused note does not undo the booking: the verdict stays ok
            // and the dialog closes as accepted after the message.
            job.book = verdict.book;
            bool noteKept = true;
            QString why;
            if (session.usernote) {
                saving_ = true;
                ++inRequest_;
                // The notes module answers for itself (the link's own rule).
                noteKept = FQivP->AddQivPNote(job.book, DayNumber(job.bday), session.usernote.get());
                if (!noteKept)
                    why = NoteRefusalOf(FQivP);
                --inRequest_;
                saving_ = false;
            }
            ShowInformationMessage(QStringLiteral("Job Booked Job number ") + QString::number(job.book));
            if (!noteKept)
                ShowErrorMessage(
                    RefusalText(QStringLiteral("The note was not added to job %1.").arg(job.book), why));
        }
    } else {
        session.CheckForChanges(OperatorName, ServerNow());
        FQivP->InitXML(QStringLiteral("qiv"));
        if (variant_.saveBuilder == JobModVariant::SaveBuilder::OmbrelReplace)
            session.BuildPricedReplaceRequest(FQivP->xml.document_element(), OperatorName, OverrideOn());
        else
            session.BuildReplaceRequest(FQivP->xml.document_element(), OperatorName, OverrideOn());
        const TSentSections sent = RequestSent(FQivP->xml);
        saving_ = true;
        const bool replied = Exchange(sent, QStringLiteral("despatch"), 60);
        saving_ = false;
        verdict = JobEditSession::JudgeReplace(replied, sent, FQivP->xml.document_element(),
                                               FailedRequestReason(FQivP));
    }
    EndSave(verdict);
}

// A failed save leaves the dialog open for another try, unless a close was already waiting. A good
// save drops that waiting result, so the dialog ends as Accepted.
void TFJobMod::EndSave(const JobEditSession::Verdict &verdict)
{
    if (!verdict.ok) {
        ShowErrorMessage(verdict.message);
        if (pendingDone_ >= 0)
            done(std::exchange(pendingDone_, -1));
        return;
    }
    pendingDone_ = -1;
    done(QDialog::Accepted);
}

// False tells the caller to give up this press. During a pricing or on a busy link the OK is
// remembered, in closeWindow or okWaiting_; without a link it is simply dropped.
bool TFJobMod::LinkFreeToSave()
{
    if (runningPrice) {
        closeWindow = true;
        return false;
    }
    if (!FQivP)
        return false;
    if (FQivP->busy) {
        okWaiting_ = true;
        linkWait_.start();
        return false;
    }
    return true;
}

bool TFJobMod::ReadyToSave()
{
    if (!LinkFreeToSave())
        return false;
    SaveAddress();
    // A result of 0 means that no stop lacks its service; otherwise it is the stop number shown in
    // the message.
    if (const int missing = session.MissingServiceStop()) {
        ShowErrorMessage(QStringLiteral("Service on stop %1 is missing. Cannot update the job").arg(missing));
        return false;
    }
    return true;
}

// Saves in three steps: the panel's work before the replace, the replace itself, and the panel's
// work after it. saving_ is up during each step, so a second OK is ignored.
void TFJobMod::ClientSave()
{
    if (!ReadyToSave())
        return;
    saving_ = true;
    ++inRequest_;
    const bool goOn = clientPanel->BeforeReplace(completeJob);
    --inRequest_;
    saving_ = false;
    // The state is checked again because the dialog may have finished or lost its job while
    // BeforeReplace ran.
    if (!goOn || finished_ || !session.myJob) {
        if (pendingDone_ >= 0)
            done(std::exchange(pendingDone_, -1));
        return;
    }
    const bool wyt = variant_.kind == JobModVariantKind::Wyt;
    TQivJob &job = *session.myJob;
    session.autonote = std::make_unique<TNote>();
    session.autonote->optr = OperatorName.left(20);
    session.autonote->created = ServerNow();
    session.autonote->note = session.oldjob ? ClientJobRules::ChangeNoteText(*session.oldjob, job)
                                            : QStringLiteral("Job modified from trevalo\r");
    FQivP->InitXML(QStringLiteral("qiv"));
    pugi::xml_node root = FQivP->xml.document_element();
    // Wyt passes true for the pay flag and sends its override box. The other client sites follow
    // PrefTimeModPays and pass false for the override.
    ClientJobRules::BuildReplace(root, job, OperatorName, wyt || PrefTimeModPays, wyt && OverrideOn(), wyt,
                                 *session.autonote);
    clientPanel->AddToReplace(root);
    const TSentSections sent = RequestSent(FQivP->xml);
    saving_ = true;
    const bool replied = Exchange(sent, QStringLiteral("despatch"), 60);
    saving_ = false;
    const JobEditSession::Verdict verdict =
        JobEditSession::JudgeReplace(replied, sent, FQivP->xml.document_element(), FailedRequestReason(FQivP));
    // Only a job the server did not take ends here. One that was saved with something else refused
    // goes on to AfterReplace, and its message is shown after that.
    if (!verdict.ok && !verdict.jobSaved) {
        ShowErrorMessage(verdict.message);
        if (pendingDone_ >= 0)
            done(std::exchange(pendingDone_, -1));
        return;
    }
    // Stop times go only with a job the server took (also when its job
    // times were refused: the job stands).
    saving_ = true;
    ++inRequest_;
    const bool timesKept = clientPanel->AfterReplace();
    --inRequest_;
    saving_ = false;
    if (!verdict.ok)
        ShowErrorMessage(verdict.message);
    // Accepted needs both a clean verdict and kept stop times. Otherwise the dialog stays open,
    // even though the job itself is already saved, unless a close was waiting.
    if (!timesKept || !verdict.ok) {
        if (pendingDone_ >= 0)
            done(std::exchange(pendingDone_, -1));
        return;
    }
    pendingDone_ = -1;
    done(QDialog::Accepted);
}
