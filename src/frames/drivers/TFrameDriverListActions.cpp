/*
 * Turns clicks, drags and drops on the three driver views into selecting, recommending,
 * allocating, moving or splitting. The event filter receives the raw mouse and drag events,
 * TargetAt turns a position into a driver number, and the click, right-click and drop handlers
 * work from that number. Right clicks and drops meet in AllocateToDriver and SplitToDriver.
 * Requests and dialogs can change the job list, so a job is looked up again by book and bday
 * before it is used after one. Button and list clicks share one double-click memory, while each
 * view has its own press point for starting a drag.
 */
#include "frames/drivers/TFrameDriverList.h"
#include "frames/drivers/TFrameDriverListHelpers.h"

namespace {

// Shift and a click offer the selected job to the driver; a refusal is said.
void RecommendSelectedJob(int drno)
{
    // A refusal that comes back without a reason stays silent; a message needs both a false result
    // and some text in `why`.
    QString why;
    if (!DCRecommend(drno, &why) && !why.isEmpty())
        ShowErrorMessage(RefusalText(QStringLiteral("The job was not recommended to driver %1.").arg(drno), why));
}

} // namespace

// ---- clicks --------------------------------------------------------------

void TFrameDriverList::SelectDriverBtnClick(TDriverButton *b, bool shift)
{
    if (!b)
        return;
    const int drno = b->Tag;
    // Set before the colour reset below, which needs the new number to mark the clicked button.
    selectedDr = drno;
    TdriverDetails *d = DriverOf(drno);
    // A driver that can't be found still gets a key for the double-click test, its plain number.
    const QString disp = d ? d->GetDriverDisplayNumber() : QString::number(drno);
    // Every button's colours again, the clicked one marked.
    RecursivebtnColourReset();
    const TDateTime now = ServerNow();
    // Times are in days, so the difference times 86400 is seconds. Rounded down it must be below
    // 2: a second click on the same driver after 1.9 s gives 1 and opens the details, one after
    // 2.5 s gives 2 and counts as a new first click.
    if (dblClickDrTime > 0 && dblClickDrno.compare(disp.left(5), Qt::CaseInsensitive) == 0 &&
        std::floor((now - dblClickDrTime) * 86400.0) < 2) {
        ScreenServices.ShowDriverDetails(drno);
        // Forgetting the pair makes a third quick click a first click again, so the details don't
        // open twice.
        dblClickDrno.clear();
        dblClickDrTime = 0;
    } else {
        dblClickDrno = disp.left(5);
        dblClickDrTime = now;
    }
    selected = RowOfDriver(drno);
    selectedDr = drno;
    // With Shift and a selected job the click ends here, before the driver is selected in the
    // shell. Shift without a selected job goes on as a plain click.
    if (shift && HasSelectedJob()) {
        RecommendSelectedJob(drno);
        return;
    }
    ShellServices.SelectDriver(drno);
    ScreenServices.RecommendForDriver(drno);
}

// `e` is an index into `drivers`. The tile grid can have cells past the last driver (with 7
// drivers in 3 columns, cells 7 and 8), and the range check drops clicks on them. Shift is not
// looked at here because the event filter takes Shift presses on the grid itself.
void TFrameDriverList::GridClick(int e)
{
    if (e < 0 || e >= int(drivers.size()) || !drivers[e]->drv)
        return;
    selected = e;
    DriverGrid->viewport()->update();
    const int drno = drivers[e]->drv->drNumber;
    ShellServices.SelectDriver(drno);
    ScreenServices.RecommendForDriver(drno);
}

void TFrameDriverList::ListClick(int e, bool shift)
{
    if (e < 0 || e >= int(drivers.size()) || !drivers[e]->drv)
        return;
    TdriverDetails *d = drivers[e]->drv;
    const int drno = d->drNumber;
    // The list compares by despno where the buttons use the display number. Both store their key
    // in the same fields, so a click in one view replaces what the other remembered.
    const QString first = d->despno.str().left(5);
    const TDateTime now = ServerNow();
    if (dblClickDrTime > 0 && first.compare(dblClickDrno, Qt::CaseInsensitive) == 0 &&
        std::floor((now - dblClickDrTime) * 86400.0) < 2) {
        ScreenServices.ShowDriverDetails(drno);
        dblClickDrno.clear();
        dblClickDrTime = 0;
    } else {
        dblClickDrno = first;
        dblClickDrTime = now;
    }
    // Looked up by number instead of reusing `e`, which would point at the wrong entry if the rows
    // had been rebuilt while the details were shown.
    selected = RowOfDriver(drno);
    DriverList->viewport()->update();
    if (shift && HasSelectedJob()) {
        RecommendSelectedJob(drno);
        return;
    }
    ShellServices.SelectDriver(drno);
    ScreenServices.RecommendForDriver(drno);
}

// Chooses between split, nothing and allocation by the job's present driver. For a job with driver
// 12 and time_a set, a right click on driver 15 opens the split dialog; with PrefNoSplitRightClick
// set the same click does nothing, since 12 is not 15, while a click on 12 itself goes on to
// AllocateToDriver.
void TFrameDriverList::RightClickAllocate(int target)
{
    int book, bday;
    // `book` and `bday` have no value until SelectedJob returns true, so nothing may read them
    // before this test has passed.
    if (PrefDisableRightClickAllocate || !ShellServices.SelectedJob(book, bday))
        return;
    TListJob *job = FindJob(book, bday);
    if (!job)
        return;
    if (job->drno > 0 && job->time_a > 0 && !PrefNoSplitRightClick) {
        SplitToDriver(target, job, book, bday, ScrollBox1->mapToGlobal(QPoint(0, 0)));
        return;
    }
    if (job->drno != 0 && job->drno != target)
        return;
    AllocateToDriver(target, job, book, bday);
}

// The allocation of a job not yet allocated elsewhere, by a drop or a right
// click: pre-allocated to `target` when it has no driver, its times asked for
// when the booking wants them, then confirmed. The job is found again after
// each request (the link pumps events).
void TFrameDriverList::AllocateToDriver(int target, TListJob *job, int book, int bday)
{
    // A job that already has a driver skips the pre-allocation and goes straight to the times and
    // the confirmation.
    if (job->drno <= 0) {
        if (!DCPreallocate(target, job))
            return;
        job = FindJob(book, bday);
        if (!job)
            return;
        // Written into the freshly found row so that the row handed to DCConfirm already carries
        // its driver.
        job->drno = target;
    }
    if (PrefConfirmTimesOnAlloc && ContainsT(job->bflags)) {
        TDateTime from = 0, to = 0;
        // Refusing the times stops before the confirmation; a pre-allocation made in the step
        // above is not undone here. `from` and `to` are not read afterwards, just the dialog's
        // answer.
        if (!ScreenServices.ShowSetTime(job, from, to, false))
            return;
        job = FindJob(book, bday);
        if (!job)
            return;
    }
    DCConfirm(job, false);
}

// The split dialog (the advanced one when set) for an allocated job brought to
// `target`, shown at `at`: the job is moved or split to the driver it gives.
void TFrameDriverList::SplitToDriver(int target, TListJob *job, int book, int bday, QPoint at)
{
    TdriverDetails *dd = DriverOf(target);
    if (!dd)
        return;
    int perc = 0;
    bool move = false;
    // Both dialogs return a driver number, which may differ from `target`, and fill in `perc` and
    // `move`.
    const int r = AdvancedSplit ? ScreenServices.AdvancedSplitDialog(at, job, perc, move, dd->despno, dd->drNumber)
                                : ScreenServices.SplitJobDialog(at, job, perc, move, dd->despno, dd->drNumber);
    job = FindJob(book, bday);
    // Zero or less means no driver was given, and the job's present driver means there is nothing
    // to change. For a job of driver 12, an answer of 15 with `move` false and `perc` 40 becomes
    // DCSplitJob(15, job, 40); `perc` plays no part in a move.
    if (!job || r <= 0 || r == job->drno)
        return;
    QString why;
    if (move)
        SayIfRefused(DCMoveJob(r, job, &why), book, QStringLiteral("moved"), why);
    else
        SayIfRefused(DCSplitJob(r, job, perc, &why), book, QStringLiteral("split"), why);
}

// ---- drops ---------------------------------------------------------------

int TFrameDriverList::TargetAt(int view, QWidget *w, QPoint pos) const
{
    // For a button the driver comes from its Tag and `pos` is ignored. The result is 0 wherever
    // there is no driver, so callers test for a number above 0.
    if (view == 0) {
        auto *b = qobject_cast<TDriverButton *>(w);
        return b ? b->Tag : 0;
    }
    int entry = -1;
    // Tiles fill row by row: with 3 columns, row 2 and column 1 give entry 2 x 3 + 1 = 7.
    if (view == 1) {
        const QModelIndex i = DriverGrid->indexAt(pos);
        if (i.isValid())
            entry = i.row() * tileModel->cols + i.column();
    } else {
        const QModelIndex i = DriverList->indexAt(pos);
        if (i.isValid())
            entry = i.row();
    }
    if (entry < 0 || entry >= int(drivers.size()) || !drivers[entry]->drv)
        return 0;
    return drivers[entry]->drv->drNumber;
}

// The order of the cases decides: an unallocated job is allocated, then a box job is
// box-allocated, and what remains is a job dragged from a driver, which is moved at once or
// offered for splitting. It runs after the drop event has ended, so the job may have gone by then
// and is looked up first.
void TFrameDriverList::DropJob(int view, int target, int book, int bday, bool fromUnalloc, bool fromBox,
                               const QList<TMultijob> &multiple, QWidget *dropControl)
{
    TListJob *job = FindJob(book, bday);
    if (!job)
        return;
    if (fromUnalloc) {
        AllocateToDriver(target, job, book, bday);
        return;
    }
    if (fromBox) {
        // drno2 is the driver the job is pre-allocated to. A box job held for someone else is
        // refused with a message; one held for `target` itself goes on.
        if (job->drno2 > 0 && job->drno2 != target) {
            MessageDialog(MsgKind::Error,
                          QStringLiteral("Job is preallocated to driver %1, \rif you want to allocate it to this "
                                         "driver deallocate it first")
                              .arg(job->despno2.str()),
                          MsgButtons::Ok);
            return;
        }
        int perc = 0;
        bool move = false;
        if (!PrefNoSplitHub) {
            // Dropping the job on the driver it already has leaves nothing to divide, so it is
            // allocated without the dialog and with a percentage of 0.
            if (target == job->drno) {
                QString why;
                SayIfRefused(DCBoxAllocate(target, book, bday, false, 0, &why), book, QStringLiteral("allocated"), why);
                return;
            }
            const QPoint at = (view == 2 ? static_cast<QWidget *>(DriverList) : static_cast<QWidget *>(DriverGrid))
                                  ->mapToGlobal(QPoint(0, 0));
            TdriverDetails *dd = DriverOf(target);
            const QString despno = dd ? dd->despno.str() : QString();
            int r;
            if (AdvancedSplit)
                r = ScreenServices.AdvancedSplitDialog(at, job, perc, move,
                                                       view == 0 ? despno : QString::number(target), target);
            else
                r = ScreenServices.SplitJobDialog(at, job, perc, move, despno, target);
            // Cancelling the dialog leaves before any request is sent.
            if (r <= 0)
                return;
        }
        // The jobs not allocated are said once, each with its reason.
        TActionRefusals refusals(QStringLiteral("allocated"));
        QString why;
        // The split dialog handles one job, so the whole dragged set is allocated just when
        // PrefNoSplitHub skips that dialog; `perc` is 0 on that path.
        if (PrefNoSplitHub && !multiple.isEmpty()) {
            for (const TMultijob &m : multiple)
                refusals.Note(DCBoxAllocate(target, m.book, m.bday, false, 0, &why), m.book, why);
        } else
            refusals.Note(DCBoxAllocate(target, book, bday, false, perc, &why), book, why);
        return;
    }
    if (PrefMoveOnAllocateDrag) {
        QString why;
        SayIfRefused(DCMoveJob(target, job, &why), book, QStringLiteral("moved"), why);
        return;
    }
    // A job that also has a pre-allocated driver can be split by the advanced dialog alone;
    // without it the drop changes nothing.
    if (job->drno2 > 0 && !AdvancedSplit)
        return;
    // `dropControl` is null when the button was deleted between the drop and this call, and the
    // grid then gives the horizontal position. The vertical one comes from the scroll box in
    // either case.
    QWidget *ctl = dropControl ? dropControl : static_cast<QWidget *>(DriverGrid);
    SplitToDriver(target, job, book, bday,
                  QPoint(ctl->mapToGlobal(QPoint(0, 0)).x(), ScrollBox1->mapToGlobal(QPoint(0, 0)).y()));
}

void TFrameDriverList::HandleDragOver(QObject *watched, QEvent *event)
{
    auto *e = static_cast<QDragMoveEvent *>(event);
    // The cast gives null for data dragged in from another application, so the tests on `dd` below
    // fail for it.
    const auto *dd = qobject_cast<const TDragDrop *>(e->mimeData());
    bool accept = false;
    if (watched == ScrollContent || watched == ScrollBox1->viewport()) {
        accept = dd && (dd->fromUnalloc || dd->fromBox);
    } else if (auto *b = qobject_cast<TDriverButton *>(watched)) {
        (void)b;
        accept = dd && dd->HasLj();
    } else if (watched == DriverGrid->viewport()) {
        // Grid and list ask here just for a driver under the pointer; whether the data carry a job
        // is checked at the drop.
        accept = e->mimeData() && TargetAt(1, DriverGrid, e->position().toPoint()) > 0;
    } else if (watched == DriverList->viewport()) {
        accept = e->mimeData() && TargetAt(2, DriverList, e->position().toPoint()) > 0;
        if (accept) {
            // A list row is also the entry index, so the highlight can follow the pointer during
            // the drag.
            selected = DriverList->indexAt(e->position().toPoint()).row();
            DriverList->viewport()->update();
        }
    }
    if (accept)
        e->acceptProposedAction();
    else
        e->ignore();
}

void TFrameDriverList::HandleDrop(QObject *watched, QEvent *event)
{
    auto *e = static_cast<QDropEvent *>(event);
    const auto *dd = qobject_cast<const TDragDrop *>(e->mimeData());
    if (!dd || !dd->HasLj() || !JobListHandler) {
        e->ignore();
        return;
    }
    int view = -1;
    QWidget *ctl = nullptr;
    if (auto *b = qobject_cast<TDriverButton *>(watched)) {
        view = 0;
        ctl = b;
    } else if (watched == DriverGrid->viewport()) {
        view = 1;
        ctl = DriverGrid;
    } else if (watched == DriverList->viewport()) {
        view = 2;
        ctl = DriverList;
    }
    if (view < 0) {
        e->ignore();
        return;
    }
    const int target = TargetAt(view, view == 0 ? ctl : nullptr, e->position().toPoint());
    if (target <= 0) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    // Copied out now because the mime data belong to the drag and may be deleted before the queued
    // call runs.
    const TMultijob key = dd->LjKey();
    const bool fromUnalloc = dd->fromUnalloc, fromBox = dd->fromBox;
    const QList<TMultijob> multiple = dd->MultipleKeys();
    // The lambda keeps this hold alive across the wait in the event queue and lets it go once
    // DropJob has returned.
    auto hold = std::make_shared<TDespatchBusyHold>();
    QPointer<QWidget> control = ctl;
    // Queued so that the drop event and the drag's own event loop can finish before DropJob opens
    // dialogs or sends requests. With `this` as context, Qt discards the call if the frame is
    // destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, hold, view, target, key, fromUnalloc, fromBox, multiple, control]() mutable {
            DropJob(view, target, key.book, key.bday, fromUnalloc, fromBox, multiple, control.data());
            hold.reset();
        },
        Qt::QueuedConnection);
}

bool TFrameDriverList::CanStartDriverDrag(Qt::KeyboardModifiers mods) const
{
    // Shift is kept for recommending a job, so it doesn't start a drag.
    return !DespatchBusy && !(mods & Qt::ShiftModifier) && !PrefNoDragDrop;
}

void TFrameDriverList::StartDriverDrag(int drno)
{
    const int row = RowOfDriver(drno);
    if (row < 0 || !drivers[row]->drv)
        return;
    // Qt takes over both objects: the drag owns its mime data and is itself deleted by Qt after
    // the drag. exec doesn't return until the drag has ended.
    auto *data = new TDragDrop;
    data->drv = drivers[row]->drv;
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction | Qt::CopyAction);
}

// Sets the face from hover or selection first, then lets the driver's state override it. The first
// match wins: failed compliance, map colour as text, map colour as face, BFM text, then the
// default.
void TFrameDriverList::HoverColours(TDriverButton *b, bool enter)
{
    TdriverDetails *d = DriverOf(b->Tag);
    if (enter)
        b->face = ThemeColour(TemplateTag + 6);
    else if (b->Tag == selectedDr)
        b->face = ThemeColour(TemplateTag + 4);
    else
        b->face = ThemeColour(TemplateTag);
    const QColor def = enter ? QColor(Qt::black) : ThemeColour(TemplateTag + (b->Tag == selectedDr ? 5 : 1));
    const TColor over = d ? d->GetDriverOverRideColour() : clNone;
    // An empty current compliance turns this check off, whatever the driver's own state.
    if (d && !ShellServices.currentCompliance().isEmpty() && !d->CheckCompliance())
        b->textColour = ThemeColour(108);
    else if (d && showDriverMapColour->isChecked() && over != clNone)
        b->textColour = ColorToQColor(over);
    else if (d && HighlightDriverMapColour->isChecked() && over != clNone) {
        // Replaces the hover face set above too, so a button highlighted in its map colour looks
        // the same with the mouse over it.
        b->face = ColorToQColor(over);
        b->textColour = ColorToQColor(d->getDriverOverRideFontColour());
    } else if (d && d->isBFM && PrefDrvBFMFont != clNone) {
        b->textColour = ColorToQColor(PrefDrvBFMFont);
        b->bold = true;
    } else
        b->textColour = def;
    b->update();
}

// Returning true keeps an event from the button. Presses and left releases return false, because
// the button needs both to produce its click.
bool TFrameDriverList::ButtonMouse(TDriverButton *b, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *m = static_cast<QMouseEvent *>(event);
        // A null point means that no left press is pending, which is how DriverDragMove knows
        // there is nothing to drag.
        downpos = m->button() == Qt::LeftButton ? m->position().toPoint() : QPoint();
        return false;
    }
    case QEvent::MouseMove:
        return DriverDragMove(0, b, static_cast<QMouseEvent *>(event), downpos);
    case QEvent::MouseButtonRelease: {
        auto *m = static_cast<QMouseEvent *>(event);
        downpos = QPoint();
        if (m->button() == Qt::RightButton) {
            RightClickAllocate(b->Tag);
            return true;
        }
        return false;
    }
    case QEvent::Enter:
        HoverColours(b, true);
        return false;
    case QEvent::Leave:
        HoverColours(b, false);
        return false;
    default:
        return false;
    }
}

// The one drag start of the three views: a move with the left button held
// that has gone 50 pixels from where the button went down drags the driver
// under that point. True when the move was taken as the drag's start.
bool TFrameDriverList::DriverDragMove(int view, QWidget *w, QMouseEvent *m, QPoint &downPos)
{
    // The distance is the sum of the horizontal and vertical parts: 30 across and 20 down make 50
    // and start the drag, 30 and 19 don't.
    if (!(m->buttons() & Qt::LeftButton) || downPos.isNull() ||
        (m->position().toPoint() - downPos).manhattanLength() < 50)
        return false;
    const int target = TargetAt(view, w, downPos);
    // `downPos` is the caller's own field. Clearing it before the drag allows one attempt per
    // press, even when CanStartDriverDrag then refuses.
    downPos = QPoint();
    if (target > 0 && CanStartDriverDrag(m->modifiers()))
        StartDriverDrag(target);
    return true;
}

void TFrameDriverList::MouseWheel(int delta)
{
    QScrollBar *bar = ScrollBox1->verticalScrollBar();
    // Turning the wheel away from the user gives a positive delta, which lowers the value and
    // scrolls up. The scroll bar itself keeps the value within its range.
    bar->setValue(bar->value() - delta);
}

bool TFrameDriverList::eventFilter(QObject *watched, QEvent *event)
{
    // Whether and where these two buttons show affects the room for the heading. The event isn't
    // consumed and carries on below.
    if ((watched == LMDButton2 || watched == MessageAll)
        && (event->type() == QEvent::Move || event->type() == QEvent::Show || event->type() == QEvent::Hide))
        FitHeadingCaption();
    // Filters are installed while the components are made; events that arrive
    // before the last view exists are left alone.
    if (!ScrollBox1 || !DriverGrid || !DriverList)
        return QFrame::eventFilter(watched, event);
    const QEvent::Type t = event->type();
    // Tested before the button branch below, which returns for each event it gets and would
    // otherwise swallow drags over a button.
    if (t == QEvent::DragEnter || t == QEvent::DragMove) {
        HandleDragOver(watched, event);
        return true;
    }
    if (t == QEvent::Drop) {
        HandleDrop(watched, event);
        return true;
    }
    if (auto *b = qobject_cast<TDriverButton *>(watched))
        return ButtonMouse(b, event);
    if (watched == ScrollBox1->viewport() && t == QEvent::Wheel) {
        auto *w = static_cast<QWheelEvent *>(event);
        MouseWheel(w->angleDelta().y());
        return true;
    }
    // The layout is queued so that it runs after the resize has been handled. Before `running` is
    // set, resizes are passed on without a refresh.
    if (watched == ScrollBox1->viewport() && t == QEvent::Resize && running) {
        ClearGroupDecorations();
        QMetaObject::invokeMethod(this, [this] { RefreshDrivers(); }, Qt::QueuedConnection);
        return false;
    }
    if (watched == DriverGrid->viewport()) {
        if (t == QEvent::MouseButtonPress) {
            auto *m = static_cast<QMouseEvent *>(event);
            const int target = TargetAt(1, DriverGrid, m->position().toPoint());
            // A Shift press is consumed before `gridDownPos` is set, so it neither selects a cell
            // nor begins a drag.
            if (m->modifiers() & Qt::ShiftModifier) {
                if (target > 0 && HasSelectedJob())
                    RecommendSelectedJob(target);
                return true;
            }
            gridDownPos = m->button() == Qt::LeftButton ? m->position().toPoint() : QPoint();
            return false;
        }
        if (t == QEvent::MouseMove)
            return DriverDragMove(1, DriverGrid, static_cast<QMouseEvent *>(event), gridDownPos);
        if (t == QEvent::MouseButtonRelease) {
            auto *m = static_cast<QMouseEvent *>(event);
            gridDownPos = QPoint();
            if (m->button() == Qt::RightButton) {
                const QModelIndex i = DriverGrid->indexAt(m->position().toPoint());
                const int target = TargetAt(1, DriverGrid, m->position().toPoint());
                if (target > 0) {
                    selected = i.row() * tileModel->cols + i.column();
                    DriverGrid->viewport()->update();
                    RightClickAllocate(target);
                    // The allocation may have shown dialogs and let the entries change, so the
                    // driver's place is found again by number. Entry 7 in 3 columns becomes row 2,
                    // column 1.
                    const int row = RowOfDriver(target);
                    if (row >= 0) {
                        DriverGrid->setCurrentIndex(tileModel->index(row / tileModel->cols, row % tileModel->cols));
                        GridClick(row);
                    }
                }
                return true;
            }
            return false;
        }
    }
    if (watched == DriverList->viewport()) {
        if (t == QEvent::MouseButtonPress) {
            auto *m = static_cast<QMouseEvent *>(event);
            const int target = TargetAt(2, DriverList, m->position().toPoint());
            if (m->button() != Qt::LeftButton || target <= 0)
                return false;
            // The driver is selected on the press, ahead of any drag or recommendation, unless the
            // main window already has this driver selected.
            if (!FQivDespatch || FQivDespatch->selectedDriver != target)
                ShellServices.SelectDriver(target);
            if (m->modifiers() & Qt::ShiftModifier) {
                if (HasSelectedJob())
                    RecommendSelectedJob(target);
                return true;
            }
            listDownPos = m->position().toPoint();
            return false;
        }
        if (t == QEvent::MouseMove)
            return DriverDragMove(2, DriverList, static_cast<QMouseEvent *>(event), listDownPos);
        if (t == QEvent::MouseButtonRelease) {
            auto *m = static_cast<QMouseEvent *>(event);
            listDownPos = QPoint();
            if (m->button() == Qt::RightButton) {
                const int target = TargetAt(2, DriverList, m->position().toPoint());
                if (target > 0)
                    RightClickAllocate(target);
                return true;
            }
            return false;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void TFrameDriverList::ShowDriverNameAsHintChange()
{
    for (auto &c : drivers) {
        if (!c->btn)
            continue;
        TdriverDetails *d = DriverOf(c->btn->Tag);
        // An unticked box or an unknown driver gives an empty hint, which removes the earlier one.
        c->btn->SetHint(ShowDriverNameAsHint->isChecked() && d ? d->drname.str() : QString());
    }
}

void TFrameDriverList::VacantDriversFirstChange(QObject *box)
{
    // The three detail boxes depend on the suburb box and are greyed while it is off. Any other
    // box goes straight to the refresh.
    if (box == groupedShowSuburb) {
        const bool on = groupedShowSuburb->isChecked();
        groupedShowGPSSuburb->setEnabled(on);
        groupedShowDestinationSuburb->setEnabled(on);
        groupedShowDestinationState->setEnabled(on);
    }
    RequestRefresh();
}

// Raises a side below 10 pixels to 12. The resize brings resizeEvent back here, and since 12
// passes both tests the repetition ends there.
void TFrameDriverList::FrameResizeCheck()
{
    if (height() < 10)
        resize(width(), 12);
    if (width() < 10)
        resize(12, height());
}

void TFrameDriverList::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    FrameResizeCheck();
    // Page 1 is the tile grid, which is laid out again for the new size. `running` is tested
    // first, so PageControl1 isn't touched while it is false.
    if (running && PageControl1->currentIndex() == 1)
        RefreshDetailedDriverList();
}
