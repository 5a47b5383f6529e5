// The job-modify dialog: opening a job or a booking and filling the form.
#include "screens/jobmodify/TFJobMod.h"
#include "screens/jobmodify/TFJobModHelpers.h"

#include "commands/ScreenServices.h"
#include "core/DateHelpers.h"
#include "core/GridLook.h"
#include "core/Globals.h"
#include "core/LoginValues.h"
#include "core/Preferences.h"
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "model/TCustomer.h"
#include "model/TQivJob.h"
#include "model/TStop.h"
#include "platform/MessageDialog.h"
#include "screens/assets/TFAssetSearch.h"
#include "screens/jobmodify/TClientJobPanel.h"
#include "screens/jobmodify/TStepAnimation.h"
#include "screens/jobmodify/TStopAddress.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMoveEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>

#include <utility>

using namespace TFJobModHelpers;

// ---- Opening ----

bool TFJobMod::LoadJobByJobNo(int book, int bday)
{
    // Without a connection object nothing is requested and the session is left as it was.
    if (!FQivP)
        return false;
    // Counts the requests now waiting. While it is above zero, done() only notes the result and
    // leaves the dialog open. It is a counter so that requests can nest, and each increase needs
    // its decrease, or the dialog could no longer close.
    ++inRequest_;
    const bool ok = session.LoadJobByJobNo(*FQivP, book, bday);
    --inRequest_;
    return ok;
}

// Sets the dialog up to change a job that is already loaded; session.myJob must be there. The
// new-job flag is held both here and in the session, and the two must agree.
void TFJobMod::PrepareModify()
{
    NewJob = false;
    session.NewJob = false;
    // Taken while the job is still as loaded, before the form can change it.
    session.KeepLoadedCopy();
    session.usernote.reset();
    session.autonote.reset();
    ++inRequest_;
    session.SetCustomer(GetCustomer(QString(session.myJob->clno)));
    --inRequest_;
    setReqs();
}

// Serves a blank booking and one copied from a loaded job. The dialog and session flags are set
// first, then the job is made or kept, and then it is reset as a new booking. With copied false,
// keepResetCopy has no effect.
void TFJobMod::PrepareBooking(bool copied, bool keepResetCopy, const QString &caption)
{
    setWindowTitle(caption);
    NewJob = true;
    session.NewJob = true;
    // The place of this call decides what the kept copy holds: here the job as it was loaded,
    // further down the job as it stands after the reset.
    if (copied && !keepResetCopy)
        session.KeepLoadedCopy();
    if (!copied) {
        // The empty oldjob matters later: with no customer code either, it tells FormActivate that
        // this booking still has to ask for its customer.
        session.MakeBlankJob();
        session.oldjob.reset();
    }
    session.ResetAsNewBooking(ServerNow(), OperatorName);
    if (copied && keepResetCopy)
        session.KeepLoadedCopy();
    session.usernote.reset();
    session.autonote.reset();
    // Only a copied job has a customer to look up by now. A blank booking gets one in
    // FormActivate, which then calls setReqs again.
    if (copied) {
        ++inRequest_;
        session.SetCustomer(GetCustomer(QString(session.myJob->clno)));
        --inRequest_;
    }
    setReqs();
    Button3->setText(QStringLiteral("Book Job"));
}

// Applies the customer's field settings: N hides a field with its label, Y shows its mark and the
// legend, and other values change nothing. It does not bring back what an earlier call hid.
void TFJobMod::setReqs()
{
    const TCustomer *c = session.customer;
    if (!c || variant_.plainJobFields)
        return;
    auto is = [](const QString &v, const char *t) { return QString::compare(v.trimmed(), QLatin1String(t), Qt::CaseInsensitive) == 0; };
    // The value is a reference into the customer record, so the table is good only while that
    // record stays in place.
    struct Req {
        const QString &value;
        QWidget *label;
        QWidget *field;
        QLabel *mark;
        bool keepOnN;
    };
    // For this client an N on OWNNO does not hide the field; it stays on the form without a mark.
    const bool yom = QString::compare(ClientCode, QStringLiteral("yom"), Qt::CaseInsensitive) == 0;
    const Req reqs[] = {{c->reqRef1, Ref1Label, REF1, ref1Req, false},
                        {c->reqref2, Ref2Label, REF2, ref2Req, false},
                        {c->reqCaller, CallerLabel, Caller, callerReq, false},
                        {c->reqOwnno, OwnnoLabel, OWNNO, ownnoreq, yom}};
    for (const Req &r : reqs) {
        if (is(r.value, "N") && !r.keepOnN) {
            r.label->hide();
            r.field->hide();
        } else if (is(r.value, "Y")) {
            r.mark->show();
            reqlbl1->show();
            reqlbl2->show();
        }
    }
    // isHidden tells whether the label itself was hidden. isVisible would be false for each child
    // until the dialog is on screen, and the customer's own names would then be skipped.
    if (!Ref1Label->isHidden() && !c->ref1name.isEmpty())
        Ref1Label->setText(c->ref1name + QStringLiteral(" :"));
    if (!Ref2Label->isHidden() && !c->ref2name.isEmpty())
        Ref2Label->setText(c->ref2name + QStringLiteral(" :"));
}

void TFJobMod::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Show events can come again, for instance after the dialog was hidden. FormShow resizes and
    // moves widgets by relative amounts, so a second run would shift them twice.
    if (shown_)
        return;
    shown_ = true;
    FormShow();
    // Activation may not be reported (no window manager): the first
    // activation's work is queued here too, and runs once.
    QTimer::singleShot(0, this, [this] {
        if (!activatedOnce_)
            FormActivate();
    });
}

bool TFJobMod::event(QEvent *event)
{
    // Queued, so that the activation event is finished before FormActivate possibly opens the
    // customer search. Activations before the first show are ignored.
    if (event->type() == QEvent::WindowActivate && shown_)
        QTimer::singleShot(0, this, [this] { FormActivate(); });
    // A theme switch colours the window: the stop boxes follow it.
    if (event->type() == QEvent::PaletteChange) {
        for (const auto &box : visibleStops)
            box->TakeTheme();
        // Once the theme has coloured the panels too (they follow the window).
        if (readyTimeChanged_)
            QTimer::singleShot(0, this, [this] { MarkReadyTimeChanged(); });
    }
    return QDialog::event(event);
}

// Colours the ready time red against the ground it stands on. The flag makes each later palette
// change repeat this, since the colour was worked out for the old ground.
void TFJobMod::MarkReadyTimeChanged()
{
    readyTimeChanged_ = true;
    // The ground the label is drawn on: the nearest panel filling its own.
    QColor ground = palette().color(QPalette::Window);
    // Stops at the first parent that fills its background. If none does before the dialog is
    // reached, the dialog's own window colour is used.
    for (const QWidget *w = ReadyTime->parentWidget(); w && w != this; w = w->parentWidget())
        if (w->autoFillBackground()) {
            ground = w->palette().color(QPalette::Window);
            break;
        }
    const QColor red = LegibleVariant(ground, QColor(255, 0, 0));
    ReadyTime->setStyleSheet(QStringLiteral("color: %1;").arg(red.name()));
}

// Passes each move of the dialog on to the search windows that exist, so they can follow it.
void TFJobMod::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    if (rateSearch)
        rateSearch->Move(false);
    if (clientPanel && clientPanel->AssetSearch())
        clientPanel->AssetSearch()->Move(false);
}

// Outside the USA settings the title is the plain suburb; with them the session builds it from the
// suburb and its code.
QString TFJobMod::SuburbTitleOf(const TStop &s) const
{
    if (!UsaSettings)
        return s.SSuburb;
    return session.SuburbTitle(s.SSuburb, s.SCode);
}

// Fills the whole form from session.myJob, which must exist. General visibility comes first, then
// the variant's own changes, then the legs and the focus. A later setVisible overrides an earlier
// one, so the order of the blocks matters.
void TFJobMod::FormShow()
{
    TQivJob &job = *session.myJob;
    // Exit handling stays off until the last line, so that filling fields and moving the focus
    // does not store or price anything.
    processExits = false;
    runningPrice = false;
    man0->setChecked(false);
    man0->setVisible(variant_.kind == JobModVariantKind::Wyt || (PrefAllowPriceOverride && variant_.overrideBox) ||
                     variant_.ombrelRules);
    VehicleLabel->setVisible(PrefVehicleCodeOnJobMod);
    vehicleCode->setVisible(PrefVehicleCodeOnJobMod);
    vehicleCode->clear();

    // The ready date and time are filled in although they are hidden, so they already hold the
    // present moment if they are shown later.
    if (NewJob) {
        newReadyTime->setText(TimeText(ServerNow()));
        newReadyDate->setDate(QDate::currentDate());
        Button10->hide();
        for (QWidget *w : {static_cast<QWidget *>(ReadyDateLabel), static_cast<QWidget *>(ReadyTimeLabel),
                           static_cast<QWidget *>(newReadyTime), static_cast<QWidget *>(newReadyDate)})
            w->hide();
        deliveryWindow->clear();
    } else {
        advancedBooking->hide();
        Button10->setVisible(!variant_.quelmRules);
        for (QWidget *w : {static_cast<QWidget *>(ReadyDateLabel), static_cast<QWidget *>(ReadyTimeLabel),
                           static_cast<QWidget *>(newReadyTime), static_cast<QWidget *>(newReadyDate),
                           static_cast<QWidget *>(deliveryWindow), static_cast<QWidget *>(DeliveryWindowLabel)})
            w->hide();
    }
    if (!PrefChangeCustomerCode || variant_.ombrelRules)
        SpeedButton4->hide();
    // Ombrel locks every completed job, docket or not.
    const bool docketLocked = job.timeC > 0 && (fromDocket || variant_.plainJobFields);
    // A completed job's stops stay as they are in the client dialogs.
    if (docketLocked || (IsClientSite() && job.timeC > 0)) {
        for (QWidget *w : std::initializer_list<QWidget *>{Button10, Button11, Button7, Button8, SpeedButton1, Button5,
                                                           SpeedButton2, Button9, Button6, SpeedButton4})
            w->hide();
    }
    if (UsaSettings && !variant_.quelmRules) {
        for (QWidget *w : std::initializer_list<QWidget *>{IncHeading, TOtherInc, TotalInc, TFuelInc})
            w->hide();
    }
    if (FollowOnsGenerated && !variant_.plainJobFields) {
        // A docket's return stays as it is.
        Button11->setVisible(session.StopCount() == 2 && !docketLocked);
    } else {
        ReturnFlag->setVisible(job.ReturnJob);
        Button11->setText(job.ReturnJob ? QStringLiteral("Unset Return") : QStringLiteral("Set Return"));
    }
    if (NewJob) {
        JobNumber->setText(QStringLiteral("NEW JOB"));
        BarcodeLabel->setVisible(PrefallowBarcodeEntryOnNewJobs);
        barcode->setVisible(PrefallowBarcodeEntryOnNewJobs);
        barcode->clear();
    } else {
        BarcodeLabel->hide();
        barcode->hide();
        JobNumber->setText(JobEditSession::JobNumberText(job.book, QString(job.ownno), PrefShowOwnNo));
    }
    JobDate->setText(DateText(job.bday));
    CustomerCode->setText(QString(job.clno));
    CustomerName->setText(QString(job.cname));
    Caller->setText(QString(job.caller));
    vehicleCode->setText(QString(job.vehicle));
    REF1->setEditText(QString(job.ref1));
    REF2->setEditText(QString(job.ref2));
    OWNNO->setEditText(QString(job.ownno));
    Pieces->setText(QString::number(job.pieces));
    Weight->setText(QString::number(job.weight));
    // With two stops the button can be used; from three on it is disabled.
    Button11->setEnabled(session.StopCount() < 3);

    TotalEx->clear();
    TotalInc->clear();
    if (variant_.ombrelRules) {
        CallerText->setText(QString(job.caller));
        VehicleText->setText(QString(job.vehicle));
        // No allocation, no driver pay.
        for (QWidget *w : std::initializer_list<QWidget *>{PayHeading, PayRule, TOtherPay, TotalPay})
            w->setVisible(job.timeA > 0);
        for (QLineEdit *e : DAmountEx)
            e->setVisible(job.timeA > 0);
    } else if (variant_.quelmRules) {
        CallerText->setText(QString(job.caller));
    } else if (!IncludeLevy) {
        FuelLabel->hide();
        TFuelEx->hide();
        TFuelInc->hide();
        // The totals close the gap left by the fuel row. With a field 21 pixels high they move up
        // by 26.
        const int up = TFuelInc->height() + 5;
        for (QWidget *w : std::initializer_list<QWidget *>{TotalLabel, TotalEx, TotalInc})
            w->move(w->x(), w->y() - up);
    }
    BookedTime->setText(TextOrEmpty(job.timeB));
    BookedBy->setText(QStringLiteral("by ") + QString(job.optrB));
    ReadyTime->setText(TextOrEmpty(job.timeR));
    AllocatedTime->setText(TextOrEmpty(job.timeA));
    AllocatedBy->setText(job.timeA > 0 ? QStringLiteral("by ") + QString(job.optrA) : QString());
    ETDTime->setText(TextOrEmpty(job.timeE));

    // Set before InitLegs, so the height is known when the legs are set up. Without the pick-up
    // box the area shrinks by 10 pixels and the leg buttons move up by the same amount.
    boxHeight_ = PrefMarkLegPickups ? TStopAddress::HeightWithPickup : TStopAddress::HeightWithoutPickup;
    if (!PrefMarkLegPickups) {
        ScrollBox->resize(ScrollBox->width(), ScrollBox->height() - 10);
        LegButtons->move(LegButtons->x(), LegButtons->y() - 10);
    }
    InitLegs();
    if (clientPanel) {
        // No return toggle or note button here; only Wyt changes the ready time.
        Button10->setVisible(variant_.kind == JobModVariantKind::Wyt);
        Button11->hide();
        Button12->hide();
        PlaceClientTotals();
        clientPanel->FormShow();
    }
    // The first leg is shown before the focus is chosen, because the branches below focus fields
    // that belong to it.
    ShowLeg(0);
    // Only one branch runs. The last one sets no focus but ticks the first pick-up, so it applies
    // only to new bookings in dialogs that none of the earlier branches claimed.
    if (variant_.quelmRules) {
        drArriveTime->setFocus();
        drArriveTime->selectAll();
    } else if (variant_.ombrelRules) {
        SetOmbrelTabOrder();
        // The first enabled control of the tab order takes the focus.
        QWidget *first = Button1->isEnabled() ? static_cast<QWidget *>(Button1)
                         : Button2->isEnabled() ? static_cast<QWidget *>(Button2)
                                                : static_cast<QWidget *>(Code[0]);
        first->setFocus();
    } else if (clientPanel && clientPanel->Edit11) {
        clientPanel->Edit11->setFocus();
        clientPanel->Edit11->selectAll();
    } else if (!NewJob) {
        FocusCode0();
    } else if (PrefMarkLegPickups && PrefMarkFirstLegAsPickup && !visibleStops.empty() &&
               visibleStops.front()->pickup) {
        // The tick and the stop's flag are both set here, so that form and job agree from the
        // start.
        visibleStops.front()->pickup->setChecked(true);
        job.Stops[0]->isPickup = true;
    }
    // Clearing a combo box also empties its list; FillReferenceLists fills it again on activation.
    REF1->clear();
    REF2->clear();
    OWNNO->clear();
    // These replace the job's references put in earlier: the drop stop of the leg shown has its
    // own. Without a drop stop the job's values are used again.
    REF1->setEditText(session.DropStop() ? QString(session.DropStop()->ref1) : QString(job.ref1));
    REF2->setEditText(session.DropStop() ? QString(session.DropStop()->ref2) : QString(job.ref2));
    OWNNO->setEditText(session.DropStop() ? QString(session.DropStop()->ownno) : QString(job.ownno));
    processExits = true;
}

// Runs on each activation, so it must not lose what the user typed: the text is saved, the list
// replaced and the text put back. Filling an empty combo box would otherwise select its first
// entry.
void TFJobMod::FillReferenceLists()
{
    const TCustomer *c = session.customer;
    if (!c || variant_.plainJobFields)
        return;
    const std::pair<QComboBox *, const QStringList *> lists[] = {
        {REF1, &c->references}, {REF2, &c->references2}, {OWNNO, &c->references3}};
    for (const auto &[box, items] : lists) {
        const QString text = box->currentText();
        box->clear();
        box->addItems(*items);
        box->setEditText(text);
    }
}

// Runs each time the window becomes active. Mostly it just refreshes the reference lists; for a
// blank booking it asks for the customer, checks the account and fills in the first stop.
void TFJobMod::FormActivate()
{
    // The search window gives the activation back when it closes, which would start this again
    // while the first run is still waiting. The flag must therefore be cleared on each way out.
    if (activating_ || finished_ || !session.myJob)
        return;
    activatedOnce_ = true;
    activating_ = true;
    TQivJob &job = *session.myJob;
    // A job being changed, a copied booking or one whose customer is already chosen needs no
    // search. Once the code is stored below, later activations end here.
    if (!NewJob || session.oldjob || !QString(job.clno).trimmed().isEmpty()) {
        FillReferenceLists();
        activating_ = false;
        return;
    }
    QString clno, name;
    const bool chosen = ScreenServices.SearchCustomer(nullptr, clno, name, 117);
    // A booking cannot go on without a customer, so closing the search or choosing a blank code
    // ends the dialog.
    if (!chosen || clno.trimmed().isEmpty()) {
        activating_ = false;
        EndAsCancelled();
        return;
    }
    // The job keeps at most ten characters of the code and thirty of the name. The lookup below
    // uses the stored code, so a code of twelve characters is looked up by its first ten.
    job.clno = clno.left(10);
    job.cname = name.left(30);
    CustomerCode->setText(QString(job.clno));
    CustomerName->setText(QString(job.cname));
    ++inRequest_;
    session.SetCustomer(GetCustomer(QString(job.clno)));
    --inRequest_;
    setReqs();
    FillReferenceLists();
    const TCustomer *c = session.customer;
    // An empty text means the account may book. If the lookup gave no customer, this check and the
    // filling of the first stop are skipped and the booking goes on.
    const QString refusal = c ? JobEditSession::CreditStatusText(QString(c->crstat)) : QString();
    if (!refusal.isEmpty()) {
        ShowErrorMessage(QStringLiteral("You can not book jobs for this account\r") + refusal);
        activating_ = false;
        EndAsCancelled();
        return;
    }
    if (c) {
        job.company = GetCompanyIndex(QString(c->company));
        // The first stop starts out with the customer's own suburb, and its box takes the same
        // title so that both match.
        TStop *first = session.StopAt(0);
        first->SSuburb = session.SuburbTitle(c->dsuburb, c->dsubno);
        first->SCode = c->dsubno;
        if (!visibleStops.empty())
            visibleStops.front()->SetTitle(first->SSuburb);
    }
    if (!visibleStops.empty())
        visibleStops.front()->edit[0]->setFocus();
    processExits = true;
    activating_ = false;
}

// The flag and the timer are set before done(). With no request waiting, done() stops the timer
// again; with one waiting it returns early and the timer keeps running.
void TFJobMod::EndAsCancelled()
{
    closeTimer = true;
    RepriceTimer.start();
    done(QDialog::Rejected);
}

void TFJobMod::done(int r)
{
    // Returning without QDialog::done keeps the dialog and its members alive for the request that
    // is still using them. If it is ended several times meanwhile, the last result is the one
    // kept.
    if (inRequest_ > 0) {
        // Ended while a request waits: the dialog ends when it returns.
        pendingDone_ = r;
        return;
    }
    // Set first, so that a FormActivate still queued does nothing. Timers and animations are then
    // stopped, so none of them acts on a dialog that has ended.
    finished_ = true;
    RepriceTimer.stop();
    NextFieldTimer.stop();
    linkWait_.stop();
    anim_->finish();
    anim2_->finish();
    if (rateSearch) {
        rateSearch->HideSearch();
        delete rateSearch.data();
    }
    QDialog::done(r);
}

// Sends a module request and tells whether a reply came. FQivP is used without a test, so the
// caller must have a connection.
bool TFJobMod::Exchange(const QString &module, int timeout)
{
    ++inRequest_;
    const bool replied = FQivP->MessageQiv(module, 1, 1, timeout);
    --inRequest_;
    return replied;
}

// The same counting for a request that carries sections, which goes through SendForJudgement. A
// return added between the two counter lines would leave done() putting off the close for good.
bool TFJobMod::Exchange(const TSentSections &sent, const QString &module, int timeout)
{
    ++inRequest_;
    const bool replied = SendForJudgement(*FQivP, sent, module, timeout);
    --inRequest_;
    return replied;
}
