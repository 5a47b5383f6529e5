/*
 * Keeps the rows of the allocated job list in step with the jobs. AllAllocatedJobListEvent
 * receives each change as a code and moves the job between the shown section, the held section and
 * no row at all; then it either leaves the sorting for later or runs RefreshTail, which sorts,
 * rebuilds the grid and puts the choice back on its job. RefreshAdvancedWork does the same for the
 * whole list at once. Grid rows count from 1 and list entries from 0, and dontUpdate is set around
 * selection moves made by code.
 */
#include "frames/allallocated/TFrameAllAllocated.h"
#include "frames/allallocated/TFrameAllAllocatedHelpers.h"
#include "core/GridLook.h"

#include <QHeaderView>

#include <algorithm>

// ---------------------------------------------------------------------------
// List events

TNotedRow TFrameAllAllocated::NoteSelected() const { return NoteRow(allocatedList.Rows(), CurrentGridRow()); }

bool TFrameAllAllocated::AllAllocatedJobListEvent(int code, void *obj, int book, int bday, TListJob *job)
{
    auto *f = static_cast<TFrameAllAllocated *>(obj);
    // Between code 3 and code 4 an added job takes this short way: it is judged with the view and
    // clock stored at code 3, and heading, selection and order are left alone. So 500 jobs cost
    // one sort instead of 500.
    if (f->replaying && code == 0) {
        // The replay places the rows and sorts once at its end (code 4).
        if (job && job->drno != 0 && AllAllocatedAllocated(*job) && !AllAllocatedInBox(*job)
            && AllAllocatedInView(*job, f->currentDriver))
            f->allocatedList.Put(job->book, job->bday,
                                 AllAllocatedIsVisible(*job, f->replayView, f->replayNow) ? SectionShown : SectionHeld);
        return true;
    }
    // A change waits for one re-sort at the end of the event-loop turn while
    // nothing is selected or opened (this list keeps the selection by row).
    f->deferral.Begin(f->allocatedList.RawRows(), f->allocatedList.Turn(), GridRowOf(f->JobList), {book, bday}, false,
                      (code == 0 || code == 1 || code == 5) && f->oldUnallocRow <= 0 && !f->ToolbarShown());
    // The destructor ends the deferral on every way out, the early returns in the switch included,
    // so no Begin stays without its End.
    struct Done {
        TTurnDeferral &d;
        ~Done() { d.End(); }
    } done{f->deferral};
    // The choice has to be noted before the switch changes any row, because RefreshTail finds the
    // row again by this note. A deferred change takes no note here; SettleRows makes its own.
    const TNotedRow noted = f->deferral.deferring ? TNotedRow() : f->NoteSelected();
    switch (code) {
    case 0:
        if (!job || job->drno == 0 || !AllAllocatedInView(*job, f->currentDriver))
            return true;
        if (AllAllocatedAllocated(*job) && !AllAllocatedInBox(*job))
            f->allocatedList.Put(job->book, job->bday, f->IsVisibleJob(*job) ? SectionShown : SectionHeld);
        f->ShowHeading();
        break;
    case 1:
        f->allocatedList.Remove(book, bday);
        f->ShowHeading();
        break;
    case 2:
        f->allocatedList.Clear();
        f->ShowHeading();
        break;
    case 3:
        f->replaying = true;
        f->replayView = f->View();
        f->replayNow = ServerNow();
        break;
    case 4:
        // The flag falls before the tail runs, since RefreshTail returns at once while it is set.
        // Code 3 ends there for that reason, and code 4 brings the one sort.
        f->replaying = false;
        f->ShowHeading();
        break;
    case 5: {
        if (!job)
            return true;
        const int section = f->allocatedList.SectionOf(book, bday);
        if (!AllAllocatedAllocated(*job) || AllAllocatedInBox(*job)) {
            // A job that stops belonging loses its row, shown or hidden.
            if (section == -1)
                return true;
            const int index = f->allocatedList.Remove(book, bday);
            if (section == SectionShown) {
                const int sel = f->deferral.deferring ? 0 : f->CurrentGridRow();
                // True when the removed row stood above the chosen one or was the chosen one.
                // Removing index 2 (grid row 3) with row 5 chosen moves the choice to row 4. Row 1
                // has none above it and stays; while deferring, sel is 0 and nothing moves.
                if (index >= 0 && index + 1 <= sel && sel > 1) {
                    f->dontUpdate = true;
                    f->SetCurrentGridRow(sel - 1);
                    f->dontUpdate = false;
                }
                f->ShowHeading();
            }
            break;
        }
        // Set when the row already stands in its right section. A shown job now hidden, or a held
        // job now visible, first loses its row and is put into the other section below; a job
        // without a row comes in the same way. One that has no driver or fails AllAllocatedInView
        // is not put back.
        bool handled = false;
        const bool visible = f->IsVisibleJob(*job);
        if (section == SectionShown) {
            if (visible) {
                f->ShowHeading();
                handled = true;
            } else {
                f->allocatedList.Remove(book, bday);
            }
        } else if (section == SectionHeld) {
            // The hidden row is looked up whatever the options (one row per job).
            if (visible)
                f->allocatedList.Remove(book, bday);
            else
                handled = true;
        }
        if (!handled && job->drno != 0 && AllAllocatedInView(*job, f->currentDriver)) {
            f->allocatedList.Put(book, bday, visible ? SectionShown : SectionHeld);
            f->ShowHeading();
        }
        break;
    }
    default: return true;
    }
    if (f->deferral.deferring) {
        f->allocatedList.SettleLater();
        return true;
    }
    f->RefreshTail(noted);
    return true;
}

void TFrameAllAllocated::SettleRows()
{
    RefreshTail(NoteRow(allocatedList.RawRows(), GridRowOf(JobList)));
}

// The order counts: collapse, sort, rebuild, choose, expand, then the toolbar and the page.
// Choosing and expanding go by row position and must follow the sort, while an old opened row is
// collapsed before it, when its position still points at it.
void TFrameAllAllocated::RefreshTail(const TNotedRow &noted)
{
    // The replay sorts once, at its end.
    if (replaying)
        return;
    const int sel = CurrentGridRow();
    if (oldUnallocRow > 0 && oldUnallocRow <= model->rowCount() && oldUnallocRow != sel) {
        ExpandRow(oldUnallocRow, false);
        oldUnallocRow = -1;
    }
    // The opened row is the chosen one: it opens again where its job goes.
    const bool chosenOpen = oldUnallocRow > 0 && oldUnallocRow == sel && noted.valid;
    // UpdateGrid gives the expanded height to whichever row stands at oldUnallocRow, so the
    // position is dropped until the job's new row is known.
    if (chosenOpen)
        oldUnallocRow = -1;
    // Whether the despatcher works in the list on the page's job: then a
    // chosen job that leaves hands the choice to the row the change left
    // chosen (the one above), and the page follows it there.
    const bool follows = noted.valid && !noted.group && ChoiceFollowsLeavingJob(parentForm, noted.key, GridActive());
    SortMe();
    UpdateGrid(allocatedList.empty() ? 0 : int(allocatedList.size()) + 1);
    // The chosen row stays on its job (a heading on its caption) wherever
    // the new order puts it, never on the row that comes to its place.
    bool left = false;
    if (noted.valid) {
        const int now = FindNotedRow(allocatedList.Rows(), noted);
        if (now > 0) {
            const bool was = dontUpdate;
            dontUpdate = true;
            SetCurrentGridRow(now);
            dontUpdate = was;
            if (chosenOpen) {
                ExpandRow(now, true);
                oldUnallocRow = now;
            }
        } else if (!noted.group) {
            // The job has no row any more. The choice stays on the grid's present row only when
            // the page follows it; otherwise, or with no current row, nothing is chosen.
            left = true;
            if (!follows || CurrentGridRow() == 0)
                ChooseNoRow();
        }
    }
    const int now = CurrentGridRow();
    if (now > 0 && now != oldUnallocRow && now <= int(allocatedList.size()) && ToolbarShown()) {
        ExpandRow(now, true);
        oldUnallocRow = now;
    }
    if (ToolbarShown())
        ShowToolbar(true, false);
    if (GridActive() && parentForm) {
        const SJob *took = left && follows ? GetCurrentJob() : nullptr;
        if (took && !took->group) {
            ShowJobKey(took->book, took->bday);
            Recommend(took->book, took->bday);
        } else if (noted.valid && !noted.group) {
            TListJob *j = JobOfKey(noted.key.book, noted.key.bday);
            parentForm->ShowJob(j, false, false);
            if (TListJob *again = JobOfKey(noted.key.book, noted.key.bday))
                ScreenServices.RecommendForJob(again);
        } else {
            parentForm->ShowJob(nullptr, false, false);
        }
    }
}

// ---------------------------------------------------------------------------
// Rows

TAllAllocatedView TFrameAllAllocated::View() const
{
    TAllAllocatedView v;
    v.doubleCheck = PrefDoubleCheckJobs;
    v.singleCheck = PrefSingleCheckJobs;
    v.view = btnFirstCheck->isChecked()    ? TCheckView::FirstCheck
        : btnSecondCheck->isChecked()      ? TCheckView::SecondCheck
                                           : TCheckView::Active;
    v.hideFinished = HideFinishedJobs->isChecked();
    v.onlyFinished = ShowOnlyFinishedJobs->isChecked();
    v.byDate = ShowJobsByDate->isChecked();
    v.picked = FromQDate(DateTimePicker->date());
    return v;
}

bool TFrameAllAllocated::IsVisibleJob(const TListJob &job) const
{
    return AllAllocatedIsVisible(job, View(), ServerNow());
}

bool TFrameAllAllocated::IsPreallocDriver(const TListJob &job) const
{
    return JobOfDriver(job, currentDriver);
}

// Judges every shown and held job again under the present options and moves those whose answer
// changed. Painting is off and dontUpdate is set from here to the end, so a return added in
// between would leave the grid frozen.
void TFrameAllAllocated::RefreshAdvancedWork()
{
    JobList->setUpdatesEnabled(false);
    dontUpdate = true;
    if (oldUnallocRow > 0 && oldUnallocRow <= model->rowCount()) {
        if (PrefShowAddr && JobList->rowHeight(oldUnallocRow - 1) == ExpandedRowHeight)
            ShowToolbar(false, false);
        ExpandRow(oldUnallocRow, false);
    }
    oldUnallocRow = -1;
    if (ToolbarShown())
        ShowToolbar(false, false);
    if (dateSelect->isVisible() || ShowJobsByDate->isChecked()) {
        // Today and earlier read "Current Work"; earlier dates cannot be picked.
        const bool was = dontUpdate;
        dontUpdate = true;
        const QDate today = ToQDate(ServerToday());
        // Qt shows the special text when the date equals the minimum, so today has to be the
        // minimum for it to appear.
        DateTimePicker->setMinimumDate(today);
        DateTimePicker->setSpecialValueText(QStringLiteral("Current Work"));
        if (DateTimePicker->date() < today)
            DateTimePicker->setDate(today);
        dontUpdate = was;
    }
    const TNotedRow noted = NoteSelected();
    const int sel = CurrentGridRow();
    // The keys are gathered first and the rows moved afterwards, because Put changes the very list
    // these loops walk through.
    std::vector<TJobKey> leave, enter;
    for (const SJob &r : allocatedList)
        if (!r.group) {
            const TListJob *j = r.JobOf();
            if (!j || !IsVisibleJob(*j))
                leave.push_back(r.Key());
        }
    for (const TJobKey &k : allocatedList.Held(SectionHeld))
        if (const TListJob *j = JobOfKey(k.book, k.bday); j && IsVisibleJob(*j))
            enter.push_back(k);
    int above = 0;
    for (const TJobKey &k : leave) {
        const int index = allocatedList.Put(k.book, k.bday, SectionHeld);
        (void)index;
    }
    for (const TJobKey &k : enter)
        allocatedList.Put(k.book, k.bday, SectionShown);
    // One sort at the end; the selected job keeps the selection when it stays.
    SortMe();
    UpdateGrid(allocatedList.empty() ? 0 : int(allocatedList.size()) + 1);
    int target = FindNotedRow(allocatedList.Rows(), noted);
    // A chosen job hidden now takes its choice with it where a page would
    // show another job than the row standing in its place.
    if (target == 0 && sel > 0 && !parentForm)
        target = std::min(sel - above, int(allocatedList.size()));
    if (target > 0)
        SetCurrentGridRow(target);
    else if (noted.valid)
        ChooseNoRow();
    dontUpdate = false;
    JobList->setUpdatesEnabled(true);
    JobList->viewport()->update();
    ShowHeading();
}

void TFrameAllAllocated::SortMe(const TListJob *fresh)
{
    if (dontsort)
        return;
    // One clock reading serves the whole sort. Read at each comparison, it could make the same two
    // jobs compare differently within one sort.
    const TDateTime now = ServerNow();
    allocatedList.Sort(
        sortorder, reverseSort == 1,
        [now](const TListJob &a, const TListJob &b, int key) {
            const int c = AllAllocatedCompare(a, b, key, now);
            return c == AllAllocatedNoComparison ? NoComparison : c;
        },
        sortorder == 16 ? TJobGroupOf() : GroupOfKey(&AllAllocatedGroupText), fresh);
    jobCount = 0;
    for (const SJob &r : allocatedList)
        jobCount += !r.group;
}

// The argument is not used. Resetting the model makes the view forget its current index, so widths
// and current row are read first and put back after. The row comes back by position only; callers
// that must keep the job choose its row afterwards.
void TFrameAllAllocated::UpdateGrid(int)
{
    for (int s = 0; s < int(activecolumns.size()) && s < model->columnCount(); ++s)
        activecolumns[size_t(s)].width = JobList->columnWidth(s);
    const int cur = JobList->currentIndex().row();
    std::vector<int> heights;
    model->Reset(activecolumns);
    for (int s = 0; s < int(activecolumns.size()); ++s)
        JobList->setColumnWidth(s, activecolumns[size_t(s)].width);
    ResetSpans();
    if (cur >= 0 && cur < model->rowCount()) {
        const bool was = dontUpdate;
        dontUpdate = true;
        JobList->setCurrentIndex(model->index(cur, 0));
        dontUpdate = was;
    }
    // The expanded height belongs to a position and is set again after the reset. Since
    // oldUnallocRow counts from 1, a value of 4 is view row 3.
    if (oldUnallocRow > 0 && oldUnallocRow <= model->rowCount())
        JobList->setRowHeight(oldUnallocRow - 1, ExpandedRowHeight);
    WidenUnstoredColumns();
    JobList->viewport()->update();
}

void TFrameAllAllocated::ResetSpans()
{
    SpanGroupRows(JobList, allocatedList.Rows());
}

QString TFrameAllAllocated::GetSortDescription() const { return AllAllocatedSortDescription(sortorder, reverseSort); }

void TFrameAllAllocated::ShowHeading()
{
    jobCount = int(allocatedList.RawRows().size());
    Allocheading->setText(AllAllocatedHeading(sortorder, reverseSort));
}

// Unlike UpdateGrid, this takes the widths from columns, so widths dragged in the grid but not
// copied there are replaced.
void TFrameAllAllocated::FixActiveColumns()
{
    activecolumns = ActiveColumns(columns);
    model->Reset(activecolumns);
    for (int s = 0; s < int(activecolumns.size()); ++s)
        JobList->setColumnWidth(s, activecolumns[size_t(s)].width);
    ResetSpans();
    WidenUnstoredColumns();
}

void TFrameAllAllocated::WidenUnstoredColumns()
{
    // The cells' texts as the grid shows them, the clock read once for all
    // of them (not once a cell).
    const TDateTime now = ServerNow();
    unstoredColumns.Widen(JobList, activecolumns, allocatedList.Rows(),
                          [now](int id, const SJob &row) { return AllAllocatedJobText(id, row.JobOf(), now); }, 0,
                          int(allocatedList.size()));
}

void TFrameAllAllocated::HeadingClick(int columnId)
{
    if (oldUnallocRow > 0 && oldUnallocRow <= model->rowCount()
        && JobList->rowHeight(oldUnallocRow - 1) == ExpandedRowHeight) {
        ShowToolbar(false, false);
        ExpandRow(oldUnallocRow, false);
        // The grid is rebuilt below: the collapsed row must not be expanded again.
        oldUnallocRow = -1;
    }
    AllAllocatedHeaderClick(columnId, sortorder, reverseSort);
    // The chosen row stays on its job in the new order.
    const TNotedRow chosen = NoteSelected();
    SortMe();
    UpdateGrid(allocatedList.empty() ? 0 : int(allocatedList.size()) + 1);
    const bool was = dontUpdate;
    dontUpdate = true;
    ChooseNotedRow(JobList, allocatedList.Rows(), chosen);
    dontUpdate = was;
    if (ToolbarShown())
        ShowToolbar(true, false);
    JobList->horizontalHeader()->viewport()->update();
    ShowHeading();
}

void TFrameAllAllocated::SetDetailSize(int size)
{
    defaultRowHeight = AllAllocatedRowHeight(size);
    SetJobGridDetail(JobList, size, defaultRowHeight, true);
    JobList->viewport()->update();
    ShowToolbar(false, false);
}

// Turns a grid row into its list entry: row 3 gives allocatedList[2]. Row 0 and rows past the end
// give null. The pointer leads into the list, so it must not be kept over a change or a sort.
const SJob *TFrameAllAllocated::RowAt(int gridRow) const
{
    return gridRow >= 1 && gridRow <= int(allocatedList.size()) ? &allocatedList[size_t(gridRow - 1)] : nullptr;
}

const SJob *TFrameAllAllocated::GetCurrentJob() const { return RowAt(CurrentGridRow()); }

TListJob *TFrameAllAllocated::LastJob() const { return lastBook ? JobOfKey(lastBook, lastBday) : nullptr; }
