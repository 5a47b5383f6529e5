/*
 * Holds a grid of jobs as four row lists: allocated, multi-allocated, pre-allocated and hidden.
 * Job list events and refreshes sort jobs into those lists; SortMe then orders them and adds group
 * headings, and UpdateGrid copies them through Compose into rows, which is what the view shows.
 * Between a change to a list and the next UpdateGrid the lists and rows disagree, so the sort and
 * the grid update follow in that order. Selection and the opened row are carried across resets by
 * job, not by row number, and dontUpdate is raised while code moves the selection or date itself.
 */
#include "frames/allocated/TFrameAllocated.h"
#include "frames/allocated/TFrameAllocatedHelpers.h"

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------
// Rows

TAllocatedView TFrameAllocated::View() const
{
    // Takes one snapshot of the controls, so that a whole pass over the lists judges its jobs by
    // the same settings. Take it again after anything that can change a check box or the picked
    // date.
    TAllocatedView v;
    v.currentDriver = currentDriver;
    v.allDrivers = ShowAllDrivers->isChecked();
    v.hideFinished = HideFinishedWork->isChecked();
    v.byDate = ShowJobsByDate->isChecked();
    v.inDriverDetails = runningInDriverDetails;
    v.picked = FromQDate(DateTimePicker->date());
    return v;
}

bool TFrameAllocated::IsVisibleJob(const TListJob &job) const { return AllocatedVisibleJob(job, View()); }
bool TFrameAllocated::IsPreallocDriver(const TListJob &job) const
{
    return AllocatedPreallocDriver(job, currentDriver);
}

void TFrameAllocated::PlaceRow(const TListJob &job, TAllocatedPlace place)
{
    // Rows are appended without regard to order, so the caller has to run SortMe before the list
    // is shown. None drops the job without a row, and no case looks for a row the job may already
    // have.
    switch (place) {
    case TAllocatedPlace::Allocated: allocatedList.push_back(MakeJobRow(job)); break;
    case TAllocatedPlace::Hidden: advancedList.push_back(MakeJobRow(job)); break;
    case TAllocatedPlace::Prealloc: preallocatedList.push_back(MakeJobRow(job)); break;
    case TAllocatedPlace::Multi: multiallocatedList.push_back(MakeJobRow(job)); break;
    case TAllocatedPlace::None: break;
    }
}

void TFrameAllocated::RemoveKey(TJobRows &list, int book, int bday)
{
    // A negative index means the job has no row in this list, which is normal: a removed job is
    // tried against every list. One call takes out one row.
    const int i = FindJobRow(list, book, bday);
    if (i >= 0)
        list.erase(list.begin() + i);
}

int TFrameAllocated::RowCountRule() const
{
    // Gives the rows plus one, or 0 when there are none. With 3 allocated and 2 multi-allocated
    // rows and the pre-allocated box clear the result is 6. Group headings sitting in the lists
    // count as rows.
    int n = 0;
    for (const SJob &r : allocatedList)
        (void)r, ++n;
    n += int(multiallocatedList.size());
    if (PreAllocatedJobs->isChecked())
        n += int(preallocatedList.size());
    return n > 0 ? n + 1 : 0;
}

void TFrameAllocated::Compose()
{
    // The order allocated, multi-allocated, pre-allocated must match the arithmetic in RowAt, or a
    // click would pick a different job from the one drawn. The rows are copies, so later changes
    // to the lists don't show until this runs again.
    rows.clear();
    rows.reserve(allocatedList.size() + multiallocatedList.size() + preallocatedList.size());
    rows.insert(rows.end(), allocatedList.begin(), allocatedList.end());
    rows.insert(rows.end(), multiallocatedList.begin(), multiallocatedList.end());
    if (PreAllocatedJobs->isChecked())
        rows.insert(rows.end(), preallocatedList.begin(), preallocatedList.end());
}

const SJob *TFrameAllocated::RowAt(int gridRow) const
{
    // A re-sort still waiting from a deferred event has to run before the sizes are read, since it
    // can move rows and add headings.
    settle.Settle();
    // Grid rows count from 1, the lists from 0. With a = 3, m = 2 and p = 4, row 5 is
    // multiallocatedList[1] and row 6 is preallocatedList[0]; row 0 and row 10 give null. The
    // pointer leads into a vector, so it dies as soon as that list is changed.
    const int a = int(allocatedList.size()), m = int(multiallocatedList.size());
    const int p = PreAllocatedJobs->isChecked() ? int(preallocatedList.size()) : 0;
    if (gridRow < 1)
        return nullptr;
    if (gridRow <= a)
        return &allocatedList[size_t(gridRow - 1)];
    if (gridRow <= a + m)
        return &multiallocatedList[size_t(gridRow - a - 1)];
    if (gridRow <= a + m + p)
        return &preallocatedList[size_t(gridRow - a - m - 1)];
    return nullptr;
}

const SJob *TFrameAllocated::GetCurrentJob() const { return RowAt(CurrentGridRow()); }

TListJob *TFrameAllocated::LastJob() const { return JobOfKey(lastBook, lastBday); }

std::vector<const TListJob *> TFrameAllocated::AllocatedJobs() const
{
    // Headings are left out, and so are rows whose job can no longer be found. The pointers are
    // borrowed from the jobs' owner and are meant for use at once, as ShowHeading does for its
    // sums.
    std::vector<const TListJob *> out;
    for (const SJob &r : allocatedList)
        if (!r.group)
            if (const TListJob *j = r.JobOf())
                out.push_back(j);
    return out;
}

void TFrameAllocated::SortMe()
{
    // With dontsort set the lists keep their order and their old headings.
    if (dontsort)
        return;
    // Headings from the last sort must go first, or they would be sorted among the jobs and a
    // second set added beside them.
    RemoveGroups(allocatedList);
    RemoveGroups(preallocatedList);
    const bool rev = reverseSort == 1;
    // Pre-allocated rows are sorted and grouped just for sort order 3. In other orders they keep
    // the order in which they were placed, without headings.
    if (sortorder == 3) {
        const bool dates = showDates;
        SortAndGroup(
            preallocatedList, 3, rev, [](const TListJob &a, const TListJob &b, int) { return ManifestOrder(a, b); },
            [dates](const TListJob &j, int k) { return AllocatedGroupCaption(k, j, dates, true); });
    }
    // With all drivers shown the order is by driver whatever sortorder says; reverseSort still
    // applies. In both branches jobCount is taken before headings go in, so it counts jobs alone.
    if (ShowAllDrivers->isChecked()) {
        SortByDriver(rev);
        jobCount = int(allocatedList.size());
        AddDriverGroups();
    } else {
        jobCount = int(allocatedList.size());
        const bool dates = showDates;
        SortAndGroup(allocatedList, sortorder, rev, &AllocatedCompare, [dates](const TListJob &j, int k) {
            return AllocatedGroupCaption(k, j, dates, false);
        });
    }
}

namespace {

// Numbers ordered as the values they stand for.
quint64 Biased(int v)
{
    // Flipping the sign bit makes an unsigned comparison agree with the signed one: -1 becomes
    // 0x7FFFFFFF, 0 becomes 0x80000000 and 1 becomes 0x80000001. This lets two ints be packed into
    // one quint64 and compared together.
    return quint64(quint32(v) ^ 0x80000000u);
}

quint64 TimeOrder(double t)
{
    t += 0.0;  // -0 as 0
    quint64 b;
    std::memcpy(&b, &t, sizeof b);
    // For IEEE doubles the bits of positive numbers already rise with the value, so setting the
    // top bit just puts them above the negatives. Negative bits rise with magnitude, so they are
    // inverted: -1.0 gives 0x400FFFFFFFFFFFFF, below 1.0 at 0xBFF0000000000000.
    return (b >> 63) ? ~b : (b | (quint64(1) << 63));
}

// A job row's place in the driver order: driver, then the manifest order
// (jobs on no manifest, by ready time, first), then the job's key.
struct TDriverPlace {
    quint64 driver;  // driver number, then manifest (0 none; a manifest is above 0)
    quint64 within;  // on a manifest its sequence then day, else the ready time
    quint64 tie;     // book, bday
    quint32 index;   // the row's index in the list
};

// Each field is tested for inequality before the result is flipped by Reverse. Without that, equal
// places would compare as less in both directions when reversed, which breaks the strict ordering
// std::sort depends on.
template <bool Reverse>
struct TDriverPlaceLess {
    bool operator()(const TDriverPlace &a, const TDriverPlace &b) const
    {
        if (a.driver != b.driver)
            return (a.driver < b.driver) != Reverse;
        if (a.within != b.within)
            return (a.within < b.within) != Reverse;
        return a.tie != b.tie && (a.tie < b.tie) != Reverse;
    }
};

void SortPlaces(std::vector<TDriverPlace> &places, bool reverse)
{
    // The direction is chosen once here rather than at each comparison. std::sort isn't stable, so
    // it is the tie field that gives jobs with equal driver and time a repeatable order.
    if (reverse)
        std::sort(places.begin(), places.end(), TDriverPlaceLess<true>{});
    else
        std::sort(places.begin(), places.end(), TDriverPlaceLess<false>{});
}

}  // namespace

TFrameAllocated::TDriverKey TFrameAllocated::DriverOrderKey(const TListJob &j)
{
    // Driver 7 on manifest 12 gives a driver key of 0x800000070000000C; without a manifest the low
    // half is 0, which puts those jobs ahead of the driver's manifests. The second value holds
    // either sequence and day or a time, and the two kinds are never compared, because the low
    // halves of their driver keys differ.
    const bool man = j.manid > 0;
    return {Biased(j.drno) << 32 | (man ? quint32(j.manid) : 0u),
            man ? Biased(j.manseq) << 32 | Biased(j.bday) : TimeOrder(j.time)};
}

void TFrameAllocated::SortByDriver(bool rev)
{
    // The jobs are found first (or taken as the rebuild just placed them),
    // each one's fields fetched as it is found, so the keys are read from
    // memory already at hand; reversal mirrors the whole order. Jobs gone
    // meanwhile go last (by key, mirrored too).
    static thread_local std::vector<const TListJob *> found;
    // These buffers keep their memory from one sort to the next. They are shared by all frames on
    // the thread, so nothing called from here may start another driver sort.
    static thread_local std::vector<TDriverPlace> places;
    static thread_local std::vector<TDriverPlace> gone;
    static thread_local TJobRows sorted;
    const size_t n = allocatedList.size();
    // What a rebuild left behind is used when its length equals the list's; entry i must then
    // belong to row i. The keys are used just when both jobs and keys fit, otherwise they are
    // worked out from each job.
    const bool keyed = placedJobs && placedJobs->size() == n && placedKeys && placedKeys->size() == n;
    if (placedJobs && placedJobs->size() == n) {
        found = *placedJobs;
    } else {
        found.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const TListJob *j = allocatedList[i].JobOf();
            if (j) {
                __builtin_prefetch(&j->drno);
                __builtin_prefetch(&j->manid);
            }
            found[i] = j;
        }
    }
    places.clear();
    gone.clear();
    places.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const SJob &r = allocatedList[i];
        const quint64 tie = Biased(r.book) << 32 | Biased(r.bday);
        const TListJob *j = found[i];
        // Rows without a job have no driver to sort by. They are kept apart so that they come
        // after the others in reverse order too, where a zero driver key among the rest would not
        // ensure it.
        if (!j) {
            gone.push_back({0, 0, tie, quint32(i)});
            continue;
        }
        const TDriverKey k = keyed ? (*placedKeys)[i] : DriverOrderKey(*j);
        places.push_back({k.driver, k.within, tie, quint32(i)});
    }
    SortPlaces(places, rev);
    SortPlaces(gone, rev);
    sorted.clear();
    sorted.reserve(n);
    sortedJobs.clear();
    sortedJobs.reserve(n);
    sortedDrivers.clear();
    sortedDrivers.reserve(n);
    // Rows are moved, not copied, which is sound because each index stands in just one of the two
    // vectors. sortedJobs and sortedDrivers are filled in step with sorted, so entry i of each
    // describes row i for AddDriverGroups.
    for (const auto *list : {&places, &gone})
        for (const TDriverPlace &p : *list) {
            sorted.push_back(std::move(allocatedList[p.index]));
            sortedJobs.push_back(found[p.index]);
            // Undoes Biased on the high half: 0x80000007 becomes 7 again. A row without a job gets
            // a meaningless number here, and AddDriverGroups uses 0 for it instead.
            sortedDrivers.push_back(int(quint32(p.driver >> 32) ^ 0x80000000u));
        }
    // After the swap sorted holds the moved-out rows, which are of no more use; clearing drops
    // them but keeps the capacity.
    allocatedList.swap(sorted);
    sorted.clear();
}

void TFrameAllocated::AddDriverGroups()
{
    // sortedJobs: the job of each row, as the driver sort found it.
    static thread_local TJobRows out;
    // Rows must arrive in driver order, since a heading is added wherever the driver differs from
    // the row before; unsorted rows would give one driver several headings.
    out.clear();
    const TVacantWalk walk = DriverListHandler ? AllocatedVacantWalk(*DriverListHandler, Now()) : TVacantWalk();
    out.reserve(allocatedList.size() + walk.entries.size() + 1);
    int previous = -1;
    for (size_t i = 0; i < allocatedList.size(); ++i) {
        // The driver as the sort read it (the job is not read again).
        const bool sortedRow = i < sortedJobs.size() && i < sortedDrivers.size();
        const TListJob *j = sortedRow ? sortedJobs[i] : allocatedList[i].JobOf();
        const int drno = !j ? 0 : sortedRow ? sortedDrivers[i] : j->drno;
        // Going from driver 4 to driver 7 first adds the captions AllocatedVacantCaptions returns
        // for that pair, then the heading for 7. No such captions come before the first driver or
        // after driver 0, as previous isn't above 0 there. A row without a job starts no heading
        // and stays under the last one.
        if (j && drno != previous) {
            if (previous > 0)
                for (QString &cap : AllocatedVacantCaptions(previous, drno, walk)) {
                    SJob g;
                    g.group = true;
                    g.caption = std::move(cap);
                    out.push_back(std::move(g));
                }
            SJob g;
            g.group = true;
            g.caption = AllocatedDriverCaption(Driver(drno));
            out.push_back(std::move(g));
            previous = drno;
        }
        out.push_back(std::move(allocatedList[i]));
    }
    allocatedList.swap(out);
    out.clear();
    // The notes fit just this one order of rows. Left in place, they could be matched by index to
    // different rows at a later call.
    sortedJobs.clear();
    sortedDrivers.clear();
}

void TFrameAllocated::UpdateGrid(int rowCount)
{
    (void)rowCount;  // the view's rows follow the lists
    // Widths are read back from the view before the reset, so that columns the user has dragged
    // keep their size. The model may still have fewer columns than activecolumns, hence both
    // limits.
    for (int s = 0; s < int(activecolumns.size()) && s < model->columnCount(); ++s)
        activecolumns[size_t(s)].width = JobList->columnWidth(s);
    ResetGrid();
    for (int s = 0; s < int(activecolumns.size()); ++s)
        JobList->setColumnWidth(s, activecolumns[size_t(s)].width);
    ResetSpans();
    WidenUnstoredColumns();
    // The heading counts the rows as they now stand.
    if (const TdriverDetails *d = ShowAllDrivers->isChecked() ? nullptr : Driver(currentDriver))
        ShowDriverName(*d);
    JobList->viewport()->update();
}

void TFrameAllocated::ResetGrid()
{
    // The chosen and the opened row stay on their jobs (a heading on its
    // caption) wherever the new rows put them, never on the row that comes
    // to stand at their place; a job gone takes its choice with it. A reset
    // forgets row heights: the opened row is opened again.
    const bool wasOpen = oldUnallocRow >= 1 && oldUnallocRow <= model->rowCount()
        && JobList->rowHeight(oldUnallocRow - 1) == ExpandedHeight;
    // The rows have to be noted before Compose overwrites them, as the old row numbers mean
    // nothing against the new list.
    TSelectionKeeper keep;
    keep.Note(rows, CurrentGridRow(), oldUnallocRow);
    Compose();
    model->Reset(activecolumns);
    // The old value is put back rather than false, because a caller may already have raised the
    // flag for a longer stretch.
    const bool was = dontUpdate;
    dontUpdate = true;
    ChooseNotedRow(JobList, rows, keep.selected);
    dontUpdate = was;
    // The row number is renewed even if the row wasn't at its expanded height; the height is set
    // again just when it was. A job that is gone leaves -1, which reads as no opened row.
    if (oldUnallocRow > 0) {
        const int opened = keep.OpenedNow(rows);
        oldUnallocRow = opened > 0 ? opened : -1;
        if (wasOpen && opened > 0)
            JobList->setRowHeight(opened - 1, ExpandedHeight);
    }
}

void TFrameAllocated::ResetSpans()
{
    // The grid's rows are only ever reset, which keeps their spans: only the
    // heading rows that moved are spanned again.
    groupSpans.Apply(JobList, rows);
}

QString TFrameAllocated::GetSortDescription() const { return AllocatedSortDescription(sortorder, reverseSort); }

void TFrameAllocated::ShowHeading()
{
    jobCount = int(allocatedList.size()) + (PreAllocatedJobs->isChecked() ? int(preallocatedList.size()) : 0);
    const TdriverDetails *d = ShowAllDrivers->isChecked() ? nullptr : Driver(currentDriver);
    // No single driver to show, either because all are shown or because the current one isn't
    // found: the labels are emptied and the buttons that act on one driver are hidden.
    if (!d) {
        for (QLabel *l : {DriverName, VehicleRego, TrailerRego})
            l->clear();
        SpeedButton19->hide();
        btnSMS->hide();
    } else {
        ShowDriverName(*d);
        if (!PrefDisableVehicleChange)
            SpeedButton19->show();
        // A mobile number shorter than 7 characters hides the SMS button.
        btnSMS->setVisible(d->drmobile.str().length() >= 7);
    }
    AllocHeading->setText(
        AllocatedHeadingCaption(currentDriver > 0 || ShowAllDrivers->isChecked(), sortorder, reverseSort));
    // isHidden tells whether the panel itself was hidden, so the sums are still worked out while a
    // parent widget isn't on screen yet. They cover the jobs in allocatedList; multi-allocated,
    // pre-allocated and hidden rows add nothing.
    if (!TotalsPanel->isHidden()) {
        const TAllocatedTotals t = AllocatedSumTotals(AllocatedJobs());
        totalWeight->setText(QString::number(t.weight));
        totalPieces->setText(QString::number(t.pieces));
        totalPrice->setText(MoneyText(t.charge));
        totalDeadWeight->setText(KilogramText(t.deadWeight));
        totalDeadWeightOB->setText(KilogramText(t.deadWeightOB));
        const TdriverDetails *rec = Driver(currentDriver);
        if (rec) {
            TotalCharge->setText(MoneyText(rec->drCharge));
            SetDaysWorked(rec->drDaysWorked);
        } else {
            TotalCharge->clear();
            SetDaysWorked(0);
        }
    }
}

void TFrameAllocated::DisplayTotalsClick()
{
    TotalsPanel->setVisible(DisplayTotals->isChecked());
    for (QLineEdit *e : {totalWeight, totalPieces, totalDeadWeight, totalDeadWeightOB})
        e->clear();
    if (DisplayTotals->isChecked())
        ShowHeading();  // the same sums as every rebuild
}

void TFrameAllocated::SetDaysWorked(int days)
{
    QPalette p = daysWorked->palette();
    if (days <= 0) {
        // No stale count from the previous driver.
        daysWorked->clear();
        daysWorked->setPalette(QPalette());
        ApplyThemeToControl(daysWorked);
        return;
    }
    QColor box, font;
    // Without special colours for this count the palette goes back to the default and the theme is
    // applied again, or the colours of the previous driver's count would stay.
    if (DaysWorkedColours(days, box, font)) {
        p.setColor(QPalette::Base, box);
        p.setColor(QPalette::Text, font);
        daysWorked->setPalette(p);
    } else {
        daysWorked->setPalette(QPalette());
        ApplyThemeToControl(daysWorked);
    }
    daysWorked->setText(QString::number(days));
}

void TFrameAllocated::ShowDriverVehicleClick()
{
    const bool on = ShowDriverVehicle->isChecked();
    DriverVehicleInfo->setVisible(on);
    if (processExits)
        JobList->viewport()->update();
}

void TFrameAllocated::ShowJobsByDateClick()
{
    DateSelect->setVisible(ShowJobsByDate->isChecked());
    if (ShowJobsByDate->isChecked()) {
        DriverName->hide();
        DriverName->setVisible(!ShowAllDrivers->isChecked());
    }
    RefreshAdvancedWork();
}

void TFrameAllocated::DateTimePickerChange()
{
    // Setting the date below can raise the change signal again; the flag stops that second pass.
    if (dontUpdate)
        return;
    // A date before today by the server's clock is moved up to today, so a wrong clock on this
    // machine doesn't decide what counts as past.
    if (DateTimePicker->date() < ToQDate(ServerNow())) {
        dontUpdate = true;
        DateTimePicker->setDate(ToQDate(ServerNow()));
        dontUpdate = false;
    }
    dontUpdate = true;
    if (parentForm && parentForm->IsOnMainDespatchScreen(this))
        parentForm->SetAllocatedDate(FromQDate(DateTimePicker->date()));
    RefreshAdvancedWork();
    dontUpdate = false;
}

void TFrameAllocated::RefreshAdvancedWork()
{
    // Calls that come before the frame is fully set up do nothing.
    if (!created)
        return;
    if (!DateSelect->isHidden() && !runningInDriverDetails) {
        // Today (the earliest date that can be picked) reads "Current Work".
        const QDate today = ToQDate(ServerNow());
        const bool was = dontUpdate;
        dontUpdate = true;
        DateTimePicker->setMinimumDate(today);
        DateTimePicker->setSpecialValueText(DateTimePicker->date() <= today ? QStringLiteral("Current Work")
                                                                             : QString());
        dontUpdate = was;
    }
    // Taken after the minimum date is set, because Qt moves the picker's date up when it lies
    // below a new minimum.
    const TAllocatedView v = View();
    // Rows that no longer pass move to the hidden rows.
    for (size_t i = 0; i < allocatedList.size();) {
        const SJob &r = allocatedList[i];
        const TListJob *j = r.group ? nullptr : r.JobOf();
        if (j && !AllocatedVisibleJob(*j, v)) {
            advancedList.push_back(r);
            allocatedList.erase(allocatedList.begin() + long(i));
            continue;
        }
        ++i;
    }
    // Hidden rows that pass move back, each followed by a sort.
    for (size_t i = 0; i < advancedList.size();) {
        const TListJob *j = advancedList[i].JobOf();
        if (j && AllocatedVisibleJob(*j, v)) {
            // The row is copied before the erase destroys it. SortMe rearranges allocatedList and
            // leaves advancedList alone, so the index of this loop stays good.
            const SJob r = advancedList[i];
            advancedList.erase(advancedList.begin() + long(i));
            allocatedList.push_back(r);
            SortMe();
            continue;
        }
        ++i;
    }
    // Both lists are built afresh from the active jobs, and just for a single driver; with all
    // drivers shown they stay empty.
    multiallocatedList.clear();
    preallocatedList.clear();
    if (!v.allDrivers && JobListHandler)
        for (const auto &row : JobListHandler->_activeJobList)
            PlaceRow(*row, AllocatedRefreshPlace(*row, v));
    SortMe();
    // The chosen row stays on its job (UpdateGrid); a job hidden now takes
    // its choice, and its strip, with it.
    UpdateGrid(RowCountRule());
    if (ToolbarShown())
        ShowToolbar(true, false);
}

// ---------------------------------------------------------------------------
// Observer

bool TFrameAllocated::AllocatedJobListEvent(int code, void *obj, int book, int bday, TListJob *job)
{
    // Codes 0, 1 and 5 handle a job added, removed and changed, 2 empties all lists, and 3 and 4
    // go straight to the closing refresh. Other codes are ignored. The result is true on every
    // path.
    auto *f = static_cast<TFrameAllocated *>(obj);
    // A change waits for one re-sort at the end of the event-loop turn when
    // that cannot move the selection (nothing or another job row selected,
    // found again by key) and no row is opened, no toolbar shown and the
    // grid has not the focus.
    f->deferral.Begin(f->rows, f->settle, GridRowOf(f->JobList), {book, bday}, true,
                      (code == 0 || code == 1 || code == 5) && f->oldUnallocRow <= 0 && !f->ToolbarShown()
                          && !f->JobList->hasFocus());
    // Ends the deferral on every way out, including the early returns below.
    struct Done {
        TTurnDeferral &d;
        ~Done() { d.End(); }
    } done{f->deferral};
    if (!f->deferral.deferring)
        f->settle.Settle();
    // The row under the selection, noted before anything moves.
    const SJob *noted = f->deferral.deferring ? nullptr : f->GetCurrentJob();
    // The key is copied out now because the pointer leads into a list that the cases below may
    // erase from or clear.
    const int selBook = noted ? noted->book : 0, selBday = noted ? noted->bday : 0;
    const bool selGroup = noted ? noted->group : false;
    const TAllocatedView v = f->View();
    bool tail = true;
    switch (code) {
    case 0: {
        if (!job)
            break;
        const TAllocatedPlace p = AllocatedAddedPlace(*job, v, DriverListHandler);
        if (p == TAllocatedPlace::Multi) {
            f->PlaceRow(*job, p);
            tail = false;  // shows from the next refresh
        } else if (job->drno != 0 && AllocatedJobInView(*job, v, DriverListHandler)) {
            f->PlaceRow(*job, p);
            f->ShowHeading();
        } else {
            tail = false;
        }
        break;
    }
    case 1:
        f->RemoveKey(f->allocatedList, book, bday);
        f->ShowHeading();
        f->RemoveKey(f->preallocatedList, book, bday);
        f->RemoveKey(f->multiallocatedList, book, bday);
        f->RemoveKey(f->advancedList, book, bday);
        // The remembered job is forgotten with its row, so that LastJob doesn't go on looking for
        // a key that has been removed.
        if (f->lastBook == book && f->lastBday == bday)
            f->lastBook = f->lastBday = 0;
        break;
    case 2:
        f->allocatedList.clear();
        f->preallocatedList.clear();
        f->multiallocatedList.clear();
        f->advancedList.clear();
        f->lastBook = f->lastBday = 0;
        f->ShowHeading();
        break;
    case 3:
    case 4:
        break;
    case 5: {
        if (!job)
            return true;
        const bool single = !v.allDrivers;
        // Here shown means the job belongs in the allocated rows of this page, by allocation and
        // driver. Whether the present filter lets it be seen is a separate question, asked by
        // IsVisibleJob.
        const bool shown = AllocatedJobAllocated(*job) && !AllocatedJobInBox(*job)
            && (v.allDrivers || job->drno == f->currentDriver);
        bool handled = false;
        if (!shown) {
            const int at = FindJobRow(f->allocatedList, book, bday);
            if (at >= 0) {
                f->allocatedList.erase(f->allocatedList.begin() + at);
                handled = true;
                f->ShowHeading();
            }
            if (single) {
                const int m = FindJobRow(f->multiallocatedList, book, bday);
                if (m >= 0) {
                    if (!(AllocatedJobAllocated(*job) && job->MultiDriverAlloc(f->currentDriver)))
                        f->multiallocatedList.erase(f->multiallocatedList.begin() + m);
                    // Counts as handled even when the row stays, because the job's details may
                    // have changed and the closing refresh has to redraw it.
                    handled = true;
                }
                const int p = FindJobRow(f->preallocatedList, book, bday);
                if (p >= 0) {
                    if (!f->IsPreallocDriver(*job))
                        f->preallocatedList.erase(f->preallocatedList.begin() + p);
                    handled = true;
                } else if (f->IsPreallocDriver(*job)) {
                    f->preallocatedList.push_back(MakeJobRow(*job));
                    handled = true;
                }
            }
            // A hidden row of a job that left the view goes too.
            f->RemoveKey(f->advancedList, book, bday);
            // The change touched no row that matters here, so the re-sort and the grid reset are
            // spared.
            if (!handled)
                return true;
        } else {
            if (single)
                f->RemoveKey(f->preallocatedList, book, bday);
            const int at = FindJobRow(f->allocatedList, book, bday);
            if (at >= 0) {
                // A row that is still visible stays and is marked handled, which keeps the code
                // below from adding it twice. One that the filter now rejects is erased without
                // the mark, so that it can be placed among the hidden rows further down.
                if (f->IsVisibleJob(*job)) {
                    handled = true;
                    f->ShowHeading();
                } else {
                    f->allocatedList.erase(f->allocatedList.begin() + at);
                }
            }
            if (v.byDate && !v.inDriverDetails) {
                const int h = FindJobRow(f->advancedList, book, bday);
                if (h >= 0) {
                    // A hidden row that may now be seen is erased and left unhandled, so the step
                    // below adds it to the allocated rows. One still filtered out stays where it
                    // is.
                    if (f->IsVisibleJob(*job))
                        f->advancedList.erase(f->advancedList.begin() + h);
                    else
                        handled = true;
                }
            }
            if (!handled && job->drno != 0 && AllocatedJobInView(*job, v, DriverListHandler)) {
                if (f->IsVisibleJob(*job))
                    f->allocatedList.push_back(MakeJobRow(*job));
                else
                    f->advancedList.push_back(MakeJobRow(*job));
                f->ShowHeading();
            }
        }
        break;
    }
    default:
        return true;
    }
    if (tail && f->deferral.deferring)
        f->settle.SettleLater();
    else if (tail)
        f->RefreshTail(selBook, selBday, selGroup);
    return true;
}

void TFrameAllocated::SettleRows()
{
    // The selected job is found again as it stands when the wait ends. Zeros stand for no job, and
    // a heading is passed on by its flag alone.
    const TNotedRow keep = deferral.Selection(rows, GridRowOf(JobList));
    RefreshTail(keep.valid && !keep.group ? keep.key.book : 0, keep.valid && !keep.group ? keep.key.bday : 0,
                keep.valid && keep.group);
}

void TFrameAllocated::RefreshTail(int selBook, int selBday, bool selGroup)
{
    // Both row numbers refer to the rows as still displayed, so the old opened row has to be
    // closed before the sort renumbers them.
    const int selBefore = CurrentGridRow();
    if (oldUnallocRow > 0 && oldUnallocRow <= int(rows.size()) && oldUnallocRow != selBefore) {
        ExpandRow(oldUnallocRow, false);
        oldUnallocRow = -1;
    }
    // Whether the despatcher works in the list on the page's job: then a
    // chosen job that leaves hands the choice to the row above, and the
    // page follows it there.
    const TJobKey chosen{selBook, selBday};
    const bool follows = !selGroup && ChoiceFollowsLeavingJob(parentForm, chosen, JobList->hasFocus());
    SortMe();
    // The selection stays on its job, wherever the new order puts it
    // (UpdateGrid finds it again by key).
    UpdateGrid(RowCountRule());
    bool left = false;
    if (selBook && !selGroup && CurrentGridRow() == 0) {
        left = true;
        dontUpdate = true;
        // If row 5 leaves, row 4 is chosen; if row 1 leaves, the new row 1 is. The list must not
        // be empty, as std::clamp needs its lower bound of 1 not to exceed the upper one.
        if (follows && !rows.empty())
            SetCurrentGridRow(std::clamp(selBefore - 1, 1, int(rows.size())));
        dontUpdate = false;
        if (CurrentGridRow() == 0) {
            // No other job is chosen behind the page's back: the opened row
            // and the strip go with the job.
            if (oldUnallocRow > 0)
                ExpandRow(oldUnallocRow, false);
            oldUnallocRow = -1;
            ShowToolbar(false, false);
        }
    }
    const int sel = CurrentGridRow();
    // While the toolbar is shown, the selected row is the opened one, so a selection that has
    // moved is expanded and remembered.
    if (sel > 0 && sel != oldUnallocRow && sel <= int(rows.size()) && ToolbarShown()) {
        JobList->setRowHeight(sel - 1, ExpandedHeight);
        oldUnallocRow = sel;
    }
    if (ToolbarShown())
        ShowToolbar(true, false);
    // The page follows the selection just while the list has the focus, so a change arriving while
    // the user works elsewhere doesn't switch the job there. If the chosen job has just left, the
    // page isn't blanked.
    if (JobList->hasFocus()) {
        const SJob *r = GetCurrentJob();
        if (r && !r->group) {
            ShowJobKey(r->book, r->bday);
            Recommend(r->book, r->bday);
        } else if (parentForm && !left) {
            parentForm->ShowJob(nullptr, false, false);
        }
    }
}

// ---------------------------------------------------------------------------
// Columns

void TFrameAllocated::configureColumns()
{
    columns = AllocatedConfigureColumns(OptionMoveManSeqToFirst->isChecked(), activecolumns);
}

void TFrameAllocated::FixActiveColumns()
{
    // The widths come from the column setup here; unlike in UpdateGrid they aren't read from the
    // view, whose columns may still be the former ones.
    activecolumns = ActiveColumns(columns);
    ResetGrid();
    for (int s = 0; s < int(activecolumns.size()); ++s)
        JobList->setColumnWidth(s, activecolumns[size_t(s)].width);
    ResetSpans();
    WidenUnstoredColumns();
}

void TFrameAllocated::WidenUnstoredColumns()
{
    // Limiting the measuring to the rows in view keeps the cost independent of the length of the
    // list.
    const auto [first, end] = RowsInView(JobList);
    unstoredColumns.Widen(JobList, activecolumns, rows,
                          [](int id, const SJob &row) { return AllocatedJobText(id, row.JobOf()); }, first, end);
}

void TFrameAllocated::HeadingClick(int columnId)
{
    AllocatedHeadingClick(columnId, sortorder, reverseSort);
    SortMe();
    UpdateGrid(RowCountRule());
    JobList->horizontalHeader()->viewport()->update();
    ShowHeading();
}

void TFrameAllocated::SetDetailSize(int size)
{
    defaultRowHeight = AllocatedRowHeight(size);
    SetJobGridDetail(JobList, size, defaultRowHeight, true);
    JobList->viewport()->update();
}

void TFrameAllocated::ThemeChanged()
{
    // The lists' design colour is cream; Dark Mode has its own.
    CLBackground = FollowThemeColour(CLBackground, ThemeTagGrid, QColor(255, 251, 240));
    CLText = FollowThemeColour(CLText, ThemeTagGrid + 1);
    ApplyColours();
    RepaintRowToolbar(ControlPanel);
    JobList->viewport()->update();
}

void TFrameAllocated::ApplyColours()
{
    QPalette p = JobList->palette();
    p.setColor(QPalette::Base, CLBackground);
    p.setColor(QPalette::Text, CLText);
    JobList->setPalette(p);
    // The list holds pointers to the colours, so the buttons pick up new values without being
    // registered again. An invalid colour clears the style sheet and with it the previous
    // background.
    for (const auto &[button, colour] : colourButtons)
        button->setStyleSheet(colour->isValid() ? QStringLiteral("background-color: %1").arg(colour->name())
                                                : QString());
}

void TFrameAllocated::ColourChanged(bool shared)
{
    ApplyColours();
    JobList->viewport()->update();
    if (shared && processExits)
        SaveGlobal();
}
