/*
 * Runs the toolbar buttons of the job list and handles the list's key, mouse, drag and resize
 * events. The button handlers begin with the last chosen job and pass the work to shared commands
 * or screens. Pickup and proof of delivery keep only the job's key (book, bday) while a dialog or
 * menu is open, look the job up again afterwards, report a refusal and then show the job anew.
 * Mouse events on the list's viewport go through eventFilter, which starts a drag of a job or
 * queues the drop of an asset on a row.
 */
#include "frames/allallocated/TFrameAllAllocated.h"
#include "frames/allallocated/TFrameAllAllocatedHelpers.h"

// ---------------------------------------------------------------------------
// Toolbar actions (each on lastJob, found again by its key)

void TFrameAllAllocated::CompleteClick()
{
    TListJob *job = LastJob();
    // A book of 0 is treated like no job at all, so nothing is completed for it.
    if (!job || job->book == 0)
        return;
    // On a check site an unfinished job is first marked finished ("F").
    CompleteJobCopy(CopyOf(*job).get(), PrefDoubleCheckJobs);
}

void TFrameAllAllocated::DeallocateClick()
{
    // This works from the stored key, not from a job pointer; a lastBook of 0 means that no job is
    // chosen.
    if (lastBook)
        AllAllocatedDeallocate(lastBook, lastBday);
}

// Asks for the proof of delivery of one drop and stores it. A job with more than two stops first
// offers a menu of its drops; otherwise drop 0 is taken at once.
void TFrameAllAllocated::PODClick()
{
    TListJob *job = LastJob();
    if (!job)
        return;
    // The key is copied out because the steps may run from a menu, after this method has returned.
    // The lambda therefore captures values and never the job pointer.
    const int book = job->book, bday = job->bday;
    auto steps = [this, book, bday](int drop) {
        TListJob *j = JobOfKey(book, bday);
        if (!j)
            return;
        TDateTime t = 0;
        QString name;
        // A job whose bflags contain 'r' is asked for through GetPodReference, the others through
        // GetPodDetails. Both fill t and name.
        const bool ok = j->bflags.str().contains(QLatin1Char('r')) ? ScreenServices.GetPodReference(j, drop, t, name)
                                                                   : ScreenServices.GetPodDetails(j, drop, t, name);
        // The job is looked up again once the question is answered; if it has gone in the
        // meantime, nothing is stored.
        if (!ok || !(j = JobOfKey(book, bday)))
            return;
        QString why;
        // A blank name stores nothing, yet the steps below still run: the optional query, the page
        // and the recommendation.
        if (!name.trimmed().isEmpty())
            SayIfRefused(DCSetPOD(j, drop, t, name, &why), book, QStringLiteral("given its proof of delivery"), why);
        // DCSetPOD has run since the last lookup, so the job is found by its key once more before
        // it is handed on.
        if (PrefAutoQueryOnPOD && (j = JobOfKey(book, bday)))
            ScreenServices.RaisePodQuery(j, drop, t, name);
        ShowJobKey(book, bday, true);
        Recommend(book, bday);
    };
    const TQivJob *current = parentForm ? parentForm->currentJob : nullptr;
    if (current && current->Stops.size() > 2) {
        PickupMenu->clear();
        // Stop 0 is the pickup and gets no entry. With four stops the menu lists stops 1, 2 and 3.
        for (int i = 1; i < int(current->Stops.size()); ++i) {
            const auto &s = current->Stops[i];
            QString caption = s->SSuburb;
            if (s->SPostcode > 0)
                caption += QLatin1Char(' ') + QString::number(s->SPostcode);
            QAction *a = PickupMenu->addAction(caption);
            // Drops are counted from 0 without the pickup, so stop 1 is drop 0 and stop 3 is drop
            // 2.
            const int drop = i - 1;
            // popup returns at once, so this runs later, when the page may no longer show a job;
            // in that case the choice is ignored.
            connect(a, &QAction::triggered, this, [this, steps, drop] {
                if (parentForm && parentForm->currentJob)
                    steps(drop);
            });
        }
        PickupMenu->popup(SpeedButton4->mapToGlobal(QPoint(0, SpeedButton4->height())));
        return;
    }
    steps(0);
}

// Marks a pickup, or takes it back. A job with at most two stops, or with no job on the page, is
// toggled directly by time_p; a longer one gets a menu with an entry for each stop that can be a
// pickup.
void TFrameAllAllocated::PickupClick()
{
    TListJob *job = LastJob();
    if (!job)
        return;
    const int book = job->book, bday = job->bday;
    const TQivJob *current = parentForm ? parentForm->currentJob : nullptr;
    if (!current || current->Stops.size() <= 2) {
        if (job->time_p > 0) {
            if (MessageDialog(MsgKind::Confirmation,
                              QStringLiteral("Job has already been marked as picked up. Would you like to un-pickup the job?"),
                              MsgButtons::YesNo) != MsgResult::Yes)
                return;
            QString why;
            // The dialog waits for an answer, so the job is found again by its key before it is
            // changed.
            if (TListJob *j = JobOfKey(book, bday))
                SayIfRefused(DCUnpickup(j, 0, &why), book, QStringLiteral("un-picked up"), why);
        } else {
            QString why;
            SayIfRefused(DCPickup(job, 0, &why), book, QStringLiteral("marked picked up"), why);
        }
        // The page is forced to show the job again, because its key is the same as before and only
        // its state has changed.
        ShowJobKey(book, bday, true);
        Recommend(book, bday);
        return;
    }
    PickupMenu->clear();
    // The last stop is left out, as nothing is picked up there. With four stops the menu offers 0,
    // 1 and 2, and the index goes to DCPickup unchanged, unlike the drop number in PODClick.
    for (int i = 0; i + 1 < int(current->Stops.size()); ++i) {
        const auto &s = current->Stops[i];
        QString caption = s->SSuburb;
        if (s->SPostcode > 0)
            caption += QLatin1Char(' ') + QString::number(s->SPostcode);
        QAction *a = PickupMenu->addAction(caption);
        a->setCheckable(true);
        // The first stop also counts as done when the job itself has a pickup time; later stops
        // rely on StopDone alone.
        a->setChecked((i == 0 && job->time_p > 0) || s->StopDone > 0);
        connect(a, &QAction::triggered, this, [this, book, bday, i] {
            if (!parentForm || !parentForm->currentJob)
                return;
            QString why;
            if (TListJob *j = JobOfKey(book, bday))
                SayIfRefused(DCPickup(j, i, &why), book, QStringLiteral("marked picked up"), why);
            ShowJobKey(book, bday, true);
            Recommend(book, bday);
        });
    }
    PickupMenu->popup(SpeedButton4->mapToGlobal(QPoint(0, SpeedButton4->height())));
}

void TFrameAllAllocated::ChangeVehicleClick()
{
    if (TListJob *job = LastJob())
        ScreenServices.ChangeVehicleType(SpeedButton6->mapToGlobal(QPoint(0, 0)), job);
}

void TFrameAllAllocated::SplitClick()
{
    TListJob *job = LastJob();
    if (!job)
        return;
    // The advanced split's driver takes a move only.
    SplitJobCopy(CopyOf(*job).get(), SpeedButton7->mapToGlobal(QPoint(0, 0)), false);
}

void TFrameAllAllocated::DirectDriverClick()
{
    TListJob *job = LastJob();
    if (!job)
        return;
    // The call needs a bool to refer to; its value is not read afterwards.
    bool flag = false;
    ScreenServices.ShowDirectDriver(job->drno, nullptr, SpeedButton8->mapToGlobal(QPoint(0, 0)), flag);
}

void TFrameAllAllocated::FutileClick()
{
    if (!PrefEnableFutile)
        return;
    TListJob *job = LastJob();
    if (!job)
        return;
    MarkJobFutile(*job, SpeedButton18->mapToGlobal(QPoint(0, 0)));
}

void TFrameAllAllocated::FeesClick()
{
    if (TListJob *job = LastJob())
        ScreenServices.ModifyListJob(job, false, false);
}

// ---------------------------------------------------------------------------
// Events

bool TFrameAllAllocated::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == JobList && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        // The typed text is compared, not the key code, so both letter cases have to be listed.
        const QString t = k->text();
        if (t == QLatin1String("q") || t == QLatin1String("Q")) {
            if (TListJob *job = LastJob()) {
                // The query gets a job built for it, which this block owns and deletes once
                // ShowQueryJob has returned.
                std::unique_ptr<TQivJob> q = job->CreateQivJob();
                const QPoint pt = JobList->mapToGlobal(QPoint(100, JobList->height() / 2 - 145));
                ScreenServices.ShowQueryJob(pt.x(), pt.y(), q.get(), nullptr);
            }
            // Returning false lets the grid handle the key as well; the "d" branch below returns
            // true and so ends the key's way here.
            return false;
        }
        if (t == QLatin1String("d") || t == QLatin1String("D")) {
            // One window for "d": the key hook's despatch note takes the key
            // (the main window hands it to the hook before the grid sees it;
            // elsewhere the grid hands it on here) and nothing else opens.
            QChar ch = t.at(0);
            quint16 code = 0;
            AllAllocatedKeypress(this, ch, code, k->modifiers());
            return true;
        }
    }
    if (watched == JobList->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // The press position is the origin from which MouseMove measures whether a drag has
            // begun.
            pressAt = static_cast<QMouseEvent *>(event)->pos();
            break;
        case QEvent::MouseMove: {
            auto *m = static_cast<QMouseEvent *>(event);
            // Sideways and downward movement are added up: with a start distance of 10, a move of
            // 6 across and 4 down is enough. The event is consumed only if StartDrag did start a
            // drag.
            if ((m->buttons() & Qt::LeftButton)
                && (m->pos() - pressAt).manhattanLength() >= QApplication::startDragDistance() && StartDrag())
                return true;
            break;
        }
        default: break;
        }
        auto accepts = [this](const QMimeData *data) { return AcceptsDrop(data); };
        auto drop = [this](const QMimeData *data, QPoint pos) {
            // The drop runs after the drag's own loop has returned.
            TAsset *asset = qobject_cast<const TDragDrop *>(data)->asset;
            QMetaObject::invokeMethod(this, [this, asset, pos] { DropAsset(asset, pos); }, Qt::QueuedConnection);
            return true;
        };
        if (HandleListDragEvent(event, accepts, drop))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Starts dragging the current job and tells whether it did. Group rows, and jobs whose time_a is
// not above 0, cannot be dragged.
bool TFrameAllAllocated::StartDrag()
{
    if (!JobDragAllowed())
        return false;
    const SJob *r = GetCurrentJob();
    const TListJob *j = r && !r->group ? r->JobOf() : nullptr;
    if (!j || !(j->time_a > 0))
        return false;
    auto *dd = new TDragDrop;
    // These flags tell the receiving list where the drag came from; AcceptsDrop tests the same
    // kind of flags for drags that arrive here.
    dd->fromUnalloc = false;
    dd->fromBox = false;
    dd->fromAlloc = true;
    dd->SetLj(j);
    dd->fromRow = CurrentGridRow();
    ExecJobDrag(JobList, dd);
    return true;
}

// Only a drag that carries an asset is taken, and not one that is also marked as coming from the
// unallocated list or a box. Other mime data fails the cast and is refused.
bool TFrameAllAllocated::AcceptsDrop(const QMimeData *data) const
{
    const auto *dd = qobject_cast<const TDragDrop *>(data);
    return dd && dd->fromAsset && !dd->fromUnalloc && !dd->fromBox;
}

// Gives the asset to the job under the drop point. A drop below the last row or on a group row
// does nothing.
void TFrameAllAllocated::DropAsset(TAsset *asset, const QPoint &pos)
{
    TDespatchBusyHold busy;
    const QModelIndex i = JobList->indexAt(pos);
    if (!i.isValid() || !asset)
        return;
    const SJob *r = model->RowAt(i.row());
    if (!r || r->group)
        return;
    if (TListJob *j = r->JobOf()) {
        // The number is read before the command runs, so that the message can name the job
        // whatever the command does to it.
        const int book = j->book;
        QString why;
        SayIfRefused(DCAddJobAsset(j, asset, &why), book, QStringLiteral("given the asset"), why);
    }
}

void TFrameAllAllocated::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The base class and the frame's own layout go first, since the toolbar is then placed anew
    // from the row's position in the resized list.
    KeepFrameUsable(this);
    if (ToolbarShown())
        ShowToolbar(true, false);
}
