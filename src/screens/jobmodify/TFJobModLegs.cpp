// The job-modify dialog: legs and stops (the address boxes, adding, deleting and moving stops).
#include "screens/jobmodify/TFJobMod.h"
#include "screens/jobmodify/TFJobModHelpers.h"

#include "commands/CommandServices.h"
#include "commands/ScreenServices.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LoginValues.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "model/TAddress.h"
#include "model/TCustomer.h"
#include "model/TNote.h"
#include "model/TQivJob.h"
#include "model/TStop.h"
#include "platform/MessageDialog.h"
#include "screens/jobmodify/TClientJobPanel.h"
#include "screens/jobmodify/TStepAnimation.h"
#include "screens/jobmodify/TStopAddress.h"
#include "screens/notes/TFNote.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <utility>

using namespace TFJobModHelpers;

// ---- Legs and stops ----

TStopAddress *TFJobMod::MakeBox(int index)
{
    // scrollOffset_ is the distance the strip has travelled, so a box made in mid-strip lands
    // where its neighbours expect it. With an offset of one pitch, index 1 sits exactly at
    // firstBoxLeft and index 0 one pitch to its left.
    auto *box = new TStopAddress(variant_.firstBoxLeft + variant_.boxPitch * index - scrollOffset_, ScrollBox, index,
                                 PrefMarkLegPickups && !variant_.quelmRules);
    if (boxHeight_ > 0)
        box->gb->resize(TStopAddress::Width, boxHeight_);
    AttachBox(box);
    return box;
}

// The callbacks hand over the box itself, not its number: inserting, deleting and swapping stops
// shifts the numbers, so each handler looks up the present one with BoxIndex.
void TFJobMod::AttachBox(TStopAddress *box)
{
    box->onSuburbClick = [this](TStopAddress *b) { SuburbClick(b); };
    box->onFrequentSearch = [this](TStopAddress *b) { FrequentSearchClick(b); };
    box->onCustomerAddress = [this](TStopAddress *b) { CustomerAddressClick(b); };
    box->onAddToFrequent = [this](TStopAddress *b) { AddToFrequentClick(b); };
    box->onPickup = [this](TStopAddress *b, bool on) {
        if (TStop *s = session.StopAt(BoxIndex(b)))
            s->isPickup = on;
    };
    for (QToolButton *b : {box->fa, box->ca, box->addToFreq}) {
        // A box made while a price request runs starts with its address buttons disabled, like the
        // boxes already there.
        b->setEnabled(!pricingBusy_);
        // The Ombrel and Quelm boxes have no address buttons.
        b->setVisible(!variant_.plainJobFields);
    }
    if (variant_.quelmRules && box->pickup)
        box->pickup->hide();
}

// Finds a box by comparing pointers without touching the box, so the answer is -1, not a crash,
// for a box that has since been removed.
int TFJobMod::BoxIndex(const TStopAddress *box) const
{
    for (size_t i = 0; i < visibleStops.size(); ++i)
        if (visibleStops[i].get() == box)
            return int(i);
    return -1;
}

// Rebuilds the strip from the session. Box i must stand for stop i from here on; SaveAddress and
// the click handlers rely on the two lists having the same order.
void TFJobMod::InitLegs()
{
    visibleStops.clear();
    const int n = session.StopCount();
    for (int i = 0; i < n; ++i) {
        visibleStops.emplace_back(MakeBox(i));
        visibleStops.back()->SetAddress(*session.StopAt(i), SuburbTitleOf(*session.StopAt(i)), i + 1, n);
    }
}

// Places each box from currentLeg alone, which removes any remainder an animation left. On leg 2,
// box 2 goes to firstBoxLeft, box 3 one pitch to its right, and boxes 0 and 1 to its left.
void TFJobMod::LayoutBoxes()
{
    scrollOffset_ = variant_.boxPitch * session.currentLeg;
    for (size_t i = 0; i < visibleStops.size(); ++i)
        visibleStops[i]->moveTo(variant_.firstBoxLeft + variant_.boxPitch * int(i) - scrollOffset_);
}

// Makes legno current and fills what depends on it; the boxes are not moved, so callers scroll the
// strip or call LayoutBoxes themselves. Leg n runs from stop n to stop n + 1.
void TFJobMod::ShowLeg(int legno)
{
    session.currentLeg = legno;
    const int n = session.StopCount();
    const TStop *left = session.StopAt(legno);
    TStop *drop = session.StopAt(legno + 1);
    // Without both ends there is no leg to show: moving and deleting are shut off and the method
    // stops before the service lines and the panel's times are touched.
    if (!drop || !left) {
        Button1->setEnabled(false);
        Button2->setEnabled(false);
        Button8->hide();
        Button9->hide();
        PickupTime->clear();
        return;
    }
    PickupTime->setText(TextOrEmpty(left->StopDone));
    if (clientPanel)
        clientPanel->ShowLegTimes(legno);
    Button1->setEnabled(legno > 0);
    // The last leg starts at the last stop but one. With 4 stops that is leg 2, so the button
    // works on legs 0 and 1.
    Button2->setEnabled(legno < n - 2);
    ShowServices(drop);
    // A job opened from a docket with timeC set keeps its stops, even where the session would let
    // them be deleted.
    const bool canDelete = session.CanDeleteStops() && !(session.myJob->timeC > 0 && fromDocket);
    Button8->setVisible(canDelete);
    Button9->setVisible(canDelete);
}

// Copies the typed lines of box i to stop i. It must not run between a change to the session's
// stops and the matching change to visibleStops, or addresses land on the wrong stops.
void TFJobMod::SaveAddress()
{
    for (size_t i = 0; i < visibleStops.size(); ++i)
        session.SaveAddress(int(i), visibleStops[i]->Lines());
}

void TFJobMod::RenumberStops()
{
    const int n = int(visibleStops.size());
    for (int i = 0; i < n; ++i)
        visibleStops[size_t(i)]->SetNumber(i + 1, n);
}

// Enables or disables the stop buttons despite its name; showing and hiding the two delete buttons
// is left to ShowLeg.
void TFJobMod::SetButtonVisible(bool vis)
{
    for (QWidget *b : std::initializer_list<QWidget *>{Button7, Button8, SpeedButton1, Button5, SpeedButton2, Button9,
                                                       Button6})
        b->setEnabled(vis);
    // Button11 follows the number of stops and ignores vis: it is enabled with two stops and
    // disabled from three on.
    Button11->setEnabled(session.StopCount() < 3);
}

// stopOpRunning_ covers the whole operation, including the moments between two animations when
// neither anim_ nor anim2_ is running.
bool TFJobMod::Animating() const { return anim_->running() || anim2_->running() || stopOpRunning_; }

void TFJobMod::FocusCode0()
{
    Code[0]->setFocus();
    Code[0]->selectAll();
}

// Moves the whole strip and keeps scrollOffset_ in step: a step of -10 shifts the boxes ten pixels
// left and raises the offset by ten. Negative steps therefore lead to later legs.
void TFJobMod::ScrollStrip(const AnimationTable &table, std::function<void()> then)
{
    anim_->run(
        table,
        [this](int px) {
            scrollOffset_ -= px;
            for (auto &b : visibleStops)
                b->moveBy(px);
        },
        std::move(then));
}

// Slides some boxes against the rest, so scrollOffset_ stays as it is. Indices outside the strip
// are dropped.
void TFJobMod::MoveBoxes(std::vector<int> indices, const AnimationTable &table, std::function<void()> then)
{
    // The frames are held by QPointer because the animation outlives this call; a frame deleted
    // meanwhile reads as null and is skipped.
    std::vector<QPointer<QGroupBox>> boxes;
    for (int i : indices)
        if (i >= 0 && i < int(visibleStops.size()))
            boxes.emplace_back(visibleStops[size_t(i)]->gb);
    anim_->run(
        table,
        [boxes](int px) {
            for (const auto &b : boxes)
                if (b)
                    b->move(b->x() + px, b->y());
        },
        std::move(then));
}

// Opens a gap at box legno: the far boxes jump, the near ones slide.
void TFJobMod::ShuffleRight(int legno, std::function<void()> then)
{
    // Runs before the new box is in visibleStops, so last is the last old box. With 6 boxes and
    // legno 1, b is 4: box 5 jumps a whole pitch at once and boxes 1 to 4 slide.
    const int last = int(visibleStops.size()) - 1;
    const int b = std::min(legno + 3, last);
    for (int i = b + 1; i <= last; ++i)
        visibleStops[size_t(i)]->moveBy(variant_.boxPitch);
    std::vector<int> near;
    for (int i = legno; i <= b; ++i)
        near.push_back(i);
    MoveBoxes(near, variant_.shuffleRight, std::move(then));
}

// Closes the gap at box `index` after a deletion: the near boxes slide, then
// the far ones close up one at a time.
void TFJobMod::ShuffleLeft(int index, std::function<void()> then)
{
    // The deleted box has already left visibleStops, so index names the box that followed it. With
    // 7 boxes remaining and index 2, boxes 2 to 4 slide together, then far is 6 - 5 + 1 = 2 for
    // boxes 5 and 6.
    const int last = int(visibleStops.size()) - 1;
    std::vector<int> near;
    for (int i = index; i <= std::min(index + 2, last); ++i)
        near.push_back(i);
    MoveBoxes(near, variant_.shuffleLeft, [this, index, last, then = std::move(then)]() mutable {
        const int far = last - (index + 3) + 1;
        // With no far boxes there is nothing for anim2_ to step through, so the continuation is
        // called directly.
        if (far <= 0) {
            then();
            return;
        }
        // Each step of anim2_ moves a different box by a full pitch. The counter is held through a
        // pointer so that the step callback can advance it from one call to the next.
        auto next = std::make_shared<int>(index + 3);
        anim2_->run(
            {{-variant_.boxPitch, far, variant_.shuffleLeftEachMs}},
            [this, next](int px) {
                if (*next < int(visibleStops.size()))
                    visibleStops[size_t(*next)]->moveBy(px);
                ++*next;
            },
            std::move(then));
    });
}

// Stop operations change the session and the strip together, so a new one may not begin during
// another, during a leg move, while pricing is busy or once the dialog has finished.
bool TFJobMod::StopOperationsBlocked() const
{
    return stopOpRunning_ || movingLeft || movingRight || pricingBusy_ || finished_;
}

// Must be paired with EndStopOp on every path, refusals included; otherwise stopOpRunning_ stays
// set and StopOperationsBlocked refuses all later operations. processExits goes off first, since
// disabling a focused button moves the focus.
void TFJobMod::BeginStopOp()
{
    processExits = false;
    stopOpRunning_ = true;
    SetButtonVisible(false);
}

// Called once the session and visibleStops agree again. The boxes snap to their exact places
// before the reprice, and ResumeOk comes last so that it sees whether a price run has started and
// finds the operation over.
void TFJobMod::EndStopOp(bool reprice)
{
    LayoutBoxes();
    RenumberStops();
    SetButtonVisible(true);
    if (reprice)
        RunPrice();
    processExits = true;
    stopOpRunning_ = false;
    ResumeOk();
}

// An OK that waited for a stop operation or a leg move: pressed again now, or
// by the reprice that the operation asked for.
void TFJobMod::ResumeOk()
{
    if (!okWaiting_)
        return;
    // Cleared before going on, so one waiting OK is carried out once.
    okWaiting_ = false;
    // During a price run the OK is passed on through closeWindow. Otherwise it is pressed from the
    // event loop, after the animation callback that led here has returned.
    if (runningPrice)
        closeWindow = true;
    else
        QTimer::singleShot(0, this, &TFJobMod::Button3Click);
}

// The session gets its new stop at once, while the box is made only when the animation has opened
// a place for it. Until then the two lists differ by one, which is why other stop operations stay
// blocked.
void TFJobMod::AddStopClick(JobEditSession::AddStopKind kind)
{
    using Kind = JobEditSession::AddStopKind;
    using R = JobEditSession::StopOpResult;
    if (StopOperationsBlocked())
        return;
    const int n = session.StopCount();
    if (n >= session.stopCap || (kind == Kind::AfterRight && n < 2))
        return;
    const int leg = session.currentLeg;
    // Taken before AddStop changes the count: if the right stop was the last, no boxes behind it
    // need to make room.
    const bool rightWasLast = leg + 1 == n - 1;
    BeginStopOp();
    // A refused stop ends the operation without a reprice, since the job has not changed.
    const R r = session.AddStop(kind);
    if (r == R::NeedsService) {
        EndStopOp(false);
        ShowErrorMessage(QStringLiteral("You must have a service assigned to the job before adding an additional leg"));
        FocusCode0();
        return;
    }
    if (r != R::Done) {
        EndStopOp(false);
        return;
    }
    // The index of the new stop. From leg 1, BeforeLeft gives 1, BeforeRight gives 2, and
    // AfterRight or Return gives 3.
    const int at = kind == Kind::BeforeLeft ? leg : kind == Kind::BeforeRight ? leg + 1 : leg + 2;
    auto finish = [this, at, kind] {
        const int count = session.StopCount();
        // MakeBox reads scrollOffset_ as it stands after the animation, so the new box appears in
        // the gap just opened.
        auto box = std::unique_ptr<TStopAddress>(MakeBox(at));
        box->SetAddress(*session.StopAt(at), SuburbTitleOf(*session.StopAt(at)), at + 1, count);
        visibleStops.insert(visibleStops.begin() + at, std::move(box));
        ShowLeg(session.currentLeg);
        // Once a return exists, or follow-ons are on and the job no longer has just two stops,
        // Button11 goes. DeleteStopClick brings it back when follow-ons are on and two stops
        // remain.
        if (kind == Kind::Return || (FollowOnsGenerated && count != 2))
            Button11->hide();
        EndStopOp(true);
    };
    if (kind == Kind::BeforeLeft || kind == Kind::BeforeRight) {
        ShuffleRight(at, finish);
        return;
    }
    // A stop behind the leg on view would appear outside it, so the strip scrolls on by one leg,
    // after the boxes further right have made room.
    auto moveOn = [this, finish] { ScrollStrip(variant_.moveRight, finish); };
    if (!rightWasLast)
        ShuffleRight(at, moveOn);
    else
        moveOn();
}

void TFJobMod::AddReturn()
{
    if (session.StopCount() >= session.stopCap)
        return;
    AddStopClick(JobEditSession::AddStopKind::Return);
}

void TFJobMod::DeleteStopClick(bool leftStop)
{
    if (StopOperationsBlocked() || !session.CanDeleteStops())
        return;
    const int leg = session.currentLeg;
    const int n = session.StopCount();
    // These three are worked out from the count before the deletion. With 4 stops on leg 2,
    // deleting the left stop removes index 2 and deleting the right one removes index 3, the last
    // box.
    const int removed = leftStop ? leg : leg + 1;
    const bool legWasLast = leg == n - 2;
    const bool boxWasLast = removed == n - 1;
    BeginStopOp();
    if (session.DeleteStop(leftStop) != JobEditSession::StopOpResult::Done) {
        EndStopOp(false);
        return;
    }
    // The box goes before the animation, leaving a gap; ShuffleLeft counts on the remaining boxes
    // already having their new indices.
    visibleStops.erase(visibleStops.begin() + removed);
    auto finish = [this] {
        ShowLeg(session.currentLeg);
        if (FollowOnsGenerated && session.StopCount() == 2)
            Button11->show();
        // Whether a deletion is repriced depends on the variant, while adding and swapping ask for
        // a price in every dialog.
        EndStopOp(variant_.repriceAfterDelete);
    };
    if (leftStop) {
        // On the last leg, closing the gap leaves the right-hand place empty, so the strip then
        // scrolls back one leg. With 4 stops on leg 2, stops 0, 1 and 3 remain and the last two
        // come into view.
        ShuffleLeft(leg, [this, legWasLast, finish] {
            if (legWasLast)
                ScrollStrip(variant_.moveLeft, finish);
            else
                finish();
        });
    } else if (boxWasLast) {
        // Nothing stands to the right of the last box, so there is no gap to close and scrolling
        // back is enough.
        ScrollStrip(variant_.moveLeft, finish);
    } else {
        ShuffleLeft(leg + 1, finish);
    }
}

void TFJobMod::SwapStopsClick(bool leftStop)
{
    if (StopOperationsBlocked())
        return;
    const int leg = session.currentLeg;
    const int n = session.StopCount();
    if (leg + 1 >= n)
        return;
    BeginStopOp();
    TStopAddress *l = visibleStops[size_t(leg)].get();
    TStopAddress *r = visibleStops[size_t(leg + 1)].get();
    (leftStop ? l : r)->raise();
    QPointer<QGroupBox> lg = l->gb, rg = r->gb;
    // Unlike adding and deleting, a swap changes the session only after the animation, together
    // with the boxes, so box i and stop i match throughout.
    auto finish = [this, leftStop, leg] {
        session.SwapStops(leftStop);
        std::swap(visibleStops[size_t(leg)], visibleStops[size_t(leg + 1)]);
        ShowLeg(session.currentLeg);
        EndStopOp(true);
    };
    // The left frame moves by px and the right one by -px, so they cross and change places; the
    // frame of the stop being moved was raised to pass in front.
    anim_->run(
        variant_.flip,
        [lg, rg](int px) {
            if (lg)
                lg->move(lg->x() + px, lg->y());
            if (rg)
                rg->move(rg->x() - px, rg->y());
        },
        [this, leftStop, leg, n, finish] {
            // The view follows the moved stop. With 3 stops on leg 0, moving the left stop right
            // makes it stop 1, and the strip scrolls on to show stops 1 and 2.
            if (leftStop && leg + 1 < n - 1)
                ScrollStrip(variant_.moveRight, finish);
            else if (!leftStop && leg > 0)
                ScrollStrip(variant_.moveLeft, finish);
            else
                finish();
        });
}

void TFJobMod::Button2Click()
{
    if (stopOpRunning_ || pricingBusy_ || finished_)
        return;
    const int n = session.StopCount();
    if (movingLeft || movingRight) {
        // A second click while the strip moves: on at once.
        if (session.currentLeg + 2 >= n - 1)
            return;
        scrollOffset_ += variant_.boxPitch;
        for (auto &b : visibleStops)
            b->moveBy(-variant_.boxPitch);
        ShowLeg(session.currentLeg + 1);
        return;
    }
    if (session.currentLeg + 2 >= n)
        return;
    movingRight = true;
    processExits = false;
    // The typed addresses are saved before the next leg is shown. The focus moves while
    // processExits is still off, and movingRight is cleared before a waiting OK is resumed.
    ScrollStrip(variant_.moveRight, [this] {
        SaveAddress();
        ShowLeg(std::min(session.currentLeg + 1, session.StopCount() - 2));
        LayoutBoxes();
        FocusCode0();
        movingRight = false;
        processExits = true;
        ResumeOk();
    });
}

void TFJobMod::Button1Click()
{
    if (stopOpRunning_ || pricingBusy_ || finished_)
        return;
    if (movingLeft || movingRight) {
        // The running move will take off one leg itself, so from leg 1 there is none left for a
        // second click. From leg 2, the click shows leg 1 and the end of the scroll shows leg 0.
        if (session.currentLeg <= 1)
            return;
        scrollOffset_ -= variant_.boxPitch;
        for (auto &b : visibleStops)
            b->moveBy(variant_.boxPitch);
        ShowLeg(session.currentLeg - 1);
        return;
    }
    if (session.currentLeg <= 0)
        return;
    movingLeft = true;
    processExits = false;
    ScrollStrip(variant_.moveLeft, [this] {
        // Clamped at leg 0, because further clicks may have changed currentLeg while the strip was
        // moving.
        ShowLeg(std::max(session.currentLeg - 1, 0));
        LayoutBoxes();
        FocusCode0();
        processExits = true;
        movingLeft = false;
        ResumeOk();
    });
}

void TFJobMod::Button11Click()
{
    // Where follow-ons are generated, outside the Ombrel rules, a return is a real extra stop.
    // Elsewhere it is a mark on the job that each click turns on or off.
    if (FollowOnsGenerated && !variant_.ombrelRules) {
        AddReturn();
        return;
    }
    // The label itself holds the state of the toggle. isHidden asks about the label alone, whereas
    // isVisible would also be false whenever a parent is not shown.
    const bool on = ReturnFlag->isHidden();
    ReturnFlag->setVisible(on);
    session.myJob->ReturnJob = on;
    Button11->setText(on ? QStringLiteral("Unset Return") : QStringLiteral("Set Return"));
    RunPrice();
}

void TFJobMod::Button12Click()
{
    TQivJob &job = *session.myJob;
    // The first click makes the note; later clicks open that same note.
    if (!session.usernote) {
        // If no note comes back, usernote stays empty and the next click starts a new one again.
        if (auto note = CommandServices.AddJobNote(job.book, QString(job.cname), QString()))
            session.usernote = std::move(note);
        return;
    }
    ShowNoteDialog(job.book, *session.usernote, QString(job.cname), QString());
}

void TFJobMod::Button10Click()
{
    if (pricingBusy_ || !session.myJob)
        return;
    TQivJob &job = *session.myJob;
    const QPoint at = Button10->mapToGlobal(QPoint(0, 0));
    QString reason;
    const TDateTime t = ScreenServices.ChangeReadyTime(at.x(), at.y(), &job, reason);
    // Cancelled: the job, its addresses and its price stay as they were.
    if (t <= 0 || !session.myJob)
        return;
    MarkReadyTimeChanged();
    ReadyTime->setText(TimeStampText(t));
    job.timeR = t;
    job.reqTimeChanged = t;
    job.reqTimeChangeReason = reason;
    // The boxes' typing is kept before the note is rewritten in the address.
    SaveAddress();
    // The session gives the index of the stop whose note it rewrote, and that box is refilled from
    // it; a negative index means no box needs refreshing.
    const int i = session.RewritePickupNote(t, IsClientSite());
    if (i >= 0 && size_t(i) < visibleStops.size()) {
        const TStop &stop = *session.StopAt(i);
        visibleStops[size_t(i)]->SetAddress(stop, SuburbTitleOf(stop), i + 1, session.StopCount());
    }
    RunPrice();
}

void TFJobMod::SpeedButton4Click()
{
    if (pricingBusy_ || !session.myJob)
        return;
    QString clno = CustomerCode->text(), name = CustomerName->text();
    if (!ScreenServices.SearchCustomer(nullptr, clno, name, 117) || !session.myJob)
        return;
    TQivJob &job = *session.myJob;
    // Choosing the same account again, whatever its case or surrounding spaces, changes nothing
    // and costs no request.
    if (clno.trimmed().compare(QString(job.clno).trimmed(), Qt::CaseInsensitive) == 0)
        return;
    // While the count is raised, Settled reports that the dialog is still waiting on a request.
    ++inRequest_;
    std::unique_ptr<TCustomer> c = GetCustomer(clno.trimmed());
    --inRequest_;
    if (!c) {
        ShowErrorMessage(QStringLiteral("Customer %1 could not be loaded").arg(clno.trimmed()));
        return;
    }
    // The booking's account check: a refused account keeps the old customer.
    const QString refusal = JobEditSession::CreditStatusText(QString(c->crstat));
    if (!refusal.isEmpty()) {
        ShowErrorMessage(QStringLiteral("You can not book jobs for this account\r") + refusal);
        return;
    }
    // The job is changed only after the customer has loaded and passed the account check. The code
    // is cut to 10 characters and the name to 30, and the labels show these shortened values.
    job.clno = clno.trimmed().left(10);
    job.cname = name.left(30);
    job.company = GetCompanyIndex(QString(c->company));
    CustomerCode->setText(QString(job.clno));
    CustomerName->setText(QString(job.cname));
    // Ownership passes to the session here, so c must not be read after this line.
    session.SetCustomer(std::move(c));
    setReqs();
}

void TFJobMod::SpeedButton3Click()
{
    if (!session.myJob)
        return;
    session.BuildCubics();
    TStop *drop = session.DropStop();
    if (!drop)
        return;
    const QString rate = drop->SServices.empty() || !drop->SServices.front() ? QString()
                                                                             : QString(drop->SServices.front()->Code);
    // The dimensions dialog works on copies, so the stop keeps its weight and pieces if the dialog
    // is cancelled.
    int weight = drop->weight, pieces = drop->pieces;
    const int leg = session.currentLeg;
    if (!ScreenServices.ShowCubicDimensions(session.cubicnotes, QString(session.myJob->clno), rate, session.cubics,
                                            weight, pieces))
        return;
    // The leg on view may not have changed meanwhile; the stop is found again.
    if (session.currentLeg != leg || !(drop = session.DropStop()))
        return;
    drop->weight = weight;
    drop->pieces = pieces;
    Weight->setText(QString::number(weight));
    Pieces->setText(QString::number(pieces));
}

void TFJobMod::advancedBookingClick()
{
    if (!session.myJob)
        return;
    TQivJob &job = *session.myJob;
    const bool on = advancedBooking->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(ReadyDateLabel), static_cast<QWidget *>(ReadyTimeLabel),
                       static_cast<QWidget *>(newReadyTime), static_cast<QWidget *>(newReadyDate)})
        w->setVisible(on);
    const TDateTime now = ServerNow();
    // A TDateTime counts days, with the time as the fraction. With the preference on, a booking
    // made on day D at 15:30 becomes ready on day D + 1 at 08:00; otherwise it is ready now.
    const TDateTime ready = PrefBookAdvancedTomorrow ? DateOf(now) + 1 + EncodeTime(8, 0) : now;
    newReadyDate->setDate(ToQDate(PrefBookAdvancedTomorrow ? ready : now));
    newReadyTime->setText(TimeText(ready));
    // Unticking clears both times, so a ready time entered earlier does not stay on the job behind
    // the hidden boxes.
    if (!on) {
        job.timeR = 0;
        job.reqTimeChanged = 0;
        return;
    }
    job.timeR = ready;
    job.reqTimeChanged = ready;
    newReadyTime->setFocus();
}

bool TFJobMod::newReadyDateExit()
{
    if (!session.myJob)
        return true;
    TQivJob &job = *session.myJob;
    // Only the day is replaced: a job ready at 14:00 stays at 14:00 on the new date.
    job.timeR = FromQDate(newReadyDate->date()) + TimeOf(job.timeR);
    job.reqTimeChanged = job.timeR;
    return true;
}

bool TFJobMod::newReadyTimeExit()
{
    if (!session.myJob)
        return true;
    TDateTime t = 0;
    // Text that is not a time is selected for retyping, and false is returned with the job's ready
    // time unchanged.
    if (!ParseTimeText(newReadyTime, &t, true)) {
        newReadyTime->selectAll();
        return false;
    }
    TQivJob &job = *session.myJob;
    // The day comes from the date box and only the time of day from the typed text, so the two
    // exits can run in either order.
    job.timeR = FromQDate(newReadyDate->date()) + TimeOf(t);
    job.reqTimeChanged = job.timeR;
    return true;
}

void TFJobMod::SuburbClick(TStopAddress *box)
{
    if (pricingBusy_ || StopOperationsBlocked())
        return;
    TStop *stop = session.StopAt(BoxIndex(box));
    if (!stop)
        return;
    const QPoint at = box->gb->mapToGlobal(QPoint(0, 0));
    // The picker writes its choice into the stop itself; when it reports no choice, neither the
    // title nor the price is touched.
    if (!ScreenServices.PickStopSuburb(session.myJob.get(), stop, at.x(), at.y()))
        return;
    box->SetTitle(SuburbTitleOf(*stop));
    RunPrice();
}

void TFJobMod::FrequentSearchClick(TStopAddress *box)
{
    const int i = BoxIndex(box);
    if (pricingBusy_ || i < 0)
        return;
    const auto address = ScreenServices.SearchFrequentAddress(QString(session.myJob->clno));
    // The box may have been moved or removed while the search was open, so its index is checked
    // again before the address goes to stop i.
    if (!address || BoxIndex(box) != i)
        return;
    box->SetLines(session.FillFrequentAddress(i, *address));
    box->SetTitle(session.StopAt(i)->SSuburb);
    RunPrice();
}

void TFJobMod::CustomerAddressClick(TStopAddress *box)
{
    const int i = BoxIndex(box);
    const TCustomer *c = session.customer;
    if (pricingBusy_ || i < 0 || !c)
        return;
    // The first address line decides whether the despatcher is asked before the address is
    // replaced.
    if (!box->edit[0]->text().isEmpty()) {
        const QString text = QStringLiteral("Are you sure you want to overwrite the address with the customers address\r\r") +
                             QString(c->name) + QLatin1Char('\r') + c->daddr[0] + QLatin1Char('\r') + c->daddr[1] +
                             QLatin1Char('\r') + c->daddr[2] + QLatin1Char('\r') + c->dsuburb;
        if (MessageDialog(MsgKind::Confirmation, text, MsgButtons::YesNo) != MsgResult::Yes)
            return;
    }
    box->SetLines(session.FillCustomerAddress(i));
    box->SetTitle(session.StopAt(i)->SSuburb);
    RunPrice();
}

void TFJobMod::AddToFrequentClick(TStopAddress *box)
{
    const int i = BoxIndex(box);
    if (pricingBusy_ || i < 0 || !FQivP)
        return;
    const QStringList lines = box->Lines();
    const QString problem = JobEditSession::FrequentAddressProblem(box->Title(), lines);
    if (!problem.isEmpty()) {
        ShowErrorMessage(problem);
        return;
    }
    QString ask;
    for (const QString &l : lines)
        ask += l + QLatin1Char('\r');
    ask += QStringLiteral("Are you sure you would like to add this address to the frequent addresses for customer '") +
           CustomerCode->text() + QStringLiteral("' ?");
    if (MessageDialog(MsgKind::Confirmation, ask, MsgButtons::YesNo) != MsgResult::Yes)
        return;
    // The request is built in the document that FQivP holds, so it must be started afresh before
    // anything is added. The reply is read from that same document after Exchange.
    FQivP->InitXML(QStringLiteral("common"));
    JobEditSession::BuildFrequentAddressRequest(FQivP->xml.document_element(), QString(session.myJob->clno), lines,
                                                session.StopAt(i)->SCode);
    const bool replied = Exchange(QStringLiteral("FrequentAddressMaintenance"), 60);
    QString message;
    // A message can come with success as well as failure; ok decides which kind of box shows it.
    const bool ok = JobEditSession::JudgeFrequentAddress(replied, FQivP->xml.document_element(), &message,
                                                         FailedRequestReason(FQivP));
    if (!message.isEmpty()) {
        if (ok)
            ShowInformationMessage(message);
        else
            ShowErrorMessage(message);
    }
    // A close asked for during the request was held back in pendingDone_. It is carried out last,
    // and the value is reset to -1 first so that it cannot run twice.
    if (pendingDone_ >= 0)
        done(std::exchange(pendingDone_, -1));
}
