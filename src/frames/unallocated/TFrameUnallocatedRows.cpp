#include "frames/unallocated/TFrameUnallocated.h"
#include "frames/unallocated/TFrameUnallocatedHelpers.h"

#include "core/GridLook.h"
#include "core/TurnSlice.h"
#include "core/WidestText.h"


// ---------------------------------------------------------------------------
// Selection and rows

int TFrameUnallocated::SelectedRow() const
{
    unallocatedList.Settle();
    return GridRowOf(JobList);
}

void TFrameUnallocated::SetSelectedRow(int gridRow)
{
    if (gridRow < 1 || gridRow > int(unallocatedList.size()))
        return;
    // The grid still shows fewer rows than the list holds: it hears of
    // them first.
    if (gridRow > model->rowCount())
        UpdateGrid(RowCount());
    const bool was = dontUpdate;
    dontUpdate = true;
    JobList->setCurrentIndex(model->index(gridRow - 1, std::max(0, JobList->currentIndex().column())));
    dontUpdate = was;
}

void TFrameUnallocated::MoveSelectionDown()
{
    const int r = SelectedRow();
    if (r >= 1 && r + 1 < RowCount())
        SetSelectedRow(r + 1);
}

void TFrameUnallocated::MoveSelectionUp()
{
    const int r = SelectedRow();
    if (r - 1 >= 1)
        SetSelectedRow(r - 1);
}

void TFrameUnallocated::ChooseNoRow()
{
    if (ControlPanel->isVisible())
        ShowToolbar(false, false);
    for (const int r : std::set<int>(m_openRows))
        ExpandRow(r, false);
    oldUnallocRow = -1;
    const bool was = dontUpdate;
    dontUpdate = true;
    ChooseNoGridRow(JobList);
    dontUpdate = was;
}

void TFrameUnallocated::KeepingChoice(const std::function<void()> &change)
{
    const TNotedRow chosen = NoteRow(unallocatedList.Rows(), SelectedRow());
    const TNotedRow opened = NoteRow(unallocatedList.Rows(), oldUnallocRow);
    const bool wasOpen = IsExpanded(oldUnallocRow);
    change();
    if (!chosen.valid)
        return;
    const int now = FindNotedRow(unallocatedList.Rows(), chosen);
    if (now == 0) {
        ChooseNoRow();
        return;
    }
    if (now != SelectedRow())
        SetSelectedRow(now);
    const int open = FindNotedRow(unallocatedList.Rows(), opened);
    if (open != oldUnallocRow) {
        if (IsExpanded(oldUnallocRow))
            ExpandRow(oldUnallocRow, false);
        oldUnallocRow = open > 0 ? open : -1;
        if (open > 0 && wasOpen)
            ExpandRow(open, true);
    }
    if (ControlPanel->isVisible())
        ShowToolbar(true, false);
}

const SJob *TFrameUnallocated::GetCurrentJob() const
{
    const int r = SelectedRow();
    if (r >= 1 && r <= int(unallocatedList.size()))
        return &unallocatedList[size_t(r - 1)];
    return nullptr;
}

TListJob *TFrameUnallocated::CurrentJob() const
{
    const SJob *r = GetCurrentJob();
    return r && !r->group ? r->JobOf() : nullptr;
}

bool TFrameUnallocated::IsExpanded(int gridRow) const
{
    return gridRow >= 1 && gridRow <= model->rowCount() && JobList->rowHeight(gridRow - 1) == JobExpandedHeight;
}

void TFrameUnallocated::ExpandRow(int gridRow, bool expand)
{
    if (gridRow < 1 || gridRow > model->rowCount())
        return;
    JobList->setRowHeight(gridRow - 1, expand ? JobExpandedHeight : defaultRowHeight);
    if (expand) {
        m_expandedRow = gridRow;
        m_openRows.insert(gridRow);
        FitServiceColumn();
    } else {
        m_openRows.erase(gridRow);
        if (m_expandedRow == gridRow)
            m_expandedRow = 0;
    }
}

void TFrameUnallocated::ReapplyHeights()
{
    if (m_expandedRow >= 1 && m_expandedRow <= model->rowCount()) {
        JobList->setRowHeight(m_expandedRow - 1, JobExpandedHeight);
        m_openRows.insert(m_expandedRow);
    } else {
        m_expandedRow = 0;
    }
}

// The rows changed under the view: the grid hears of the rows that came,
// went and changed (all of them again after a change of order); the
// selected grid row number and the expanded row stay as they were, every
// other row is one line high.
void TFrameUnallocated::UpdateGrid(int rowCount)
{
    (void)rowCount;
    const int cur = SelectedRow();
    const int col = std::max(0, JobList->currentIndex().column());
    std::vector<int> widths;
    for (int s = 0; s < model->columnCount(); ++s)
        widths.push_back(JobList->columnWidth(s));
    for (int r : m_openRows)
        if (r >= 1 && r <= model->rowCount())
            JobList->setRowHeight(r - 1, defaultRowHeight);
    m_openRows.clear();
    const bool was = dontUpdate;
    dontUpdate = true;
    const bool reordered = m_gridOrder != std::pair{sortorder, reverseSort};
    m_gridOrder = {sortorder, reverseSort};
    bool reset = true;
    if (reordered) {
        model->RowsChanged();
    } else {
        // Only the rows changed since the grid last took them are compared.
        const TJobEntries::TRowsAlike alike = unallocatedList.AlikeSinceSeen();
        reset = model->ApplyRows(64, alike.head, alike.tail);
    }
    unallocatedList.RowsSeen();
    for (int s = 0; s < int(widths.size()); ++s)
        JobList->setColumnWidth(s, widths[size_t(s)]);
    // Group rows kept took their spans with them.
    groupSpans.Apply(JobList, model->Rows(), !reset);
    if (cur >= 1 && cur <= model->rowCount()) {
        const QModelIndex at = model->index(cur - 1, col);
        const bool moved = JobList->currentIndex() != at;
        JobList->setCurrentIndex(at);
        // As a grid reset would: the selected row is brought into view.
        if (!reset && !moved && JobList->hasAutoScroll() && JobList->isVisible())
            JobList->scrollTo(at);
    } else {
        // No row chosen, nor one the grid's focus would choose by itself.
        ChooseNoGridRow(JobList);
    }
    dontUpdate = was;
    ReapplyHeights();
    FitServiceColumn();
    WidenUnstoredColumns();
    JobList->viewport()->update();
}

void TFrameUnallocated::WidenUnstoredColumns()
{
    if (unstoredColumns.Empty())
        return;
    const auto [first, end] = RowsInView(JobList);
    const TDateTime now = PaintNow();
    unstoredColumns.Widen(JobList, activecolumns, model->Rows(),
                          [now](int id, const SJob &row) { return UnallocJobText(id, row.JobOf(), false, now); },
                          first, end);
}

void TFrameUnallocated::FitServiceColumn()
{
    if (!PrefAllowMultiDriver)
        return;
    int serv = -1;
    for (int c = 0; c < model->columnCount() && serv < 0; ++c)
        if (model->ColumnId(c) == 8)
            serv = c;
    constexpr int Most = 200;
    if (serv < 0 || ColumnSizedByHand(JobList, serv) || !MayWidenToTexts(JobList, serv, Most))
        return;
    // The lines an opened row draws in the cell: the service (bold where the
    // service's highlight says) with the driver, each extra service with its.
    // Only the opened rows are read (the column never narrows): a big day's
    // thousands of pre-allocated rows read at every change cost a frame.
    QFont bold = JobList->font();
    bold.setBold(true);
    const QFontMetrics fb(bold), fp(JobList->font());
    TRowState opened;
    opened.expanded = true;
    const TUnallocPaintOptions options = PaintOptions();
    const TDateTime now = PaintNow();
    TWidestText widest(JobList->font(), Most);
    for (const int gridRow : m_openRows) {
        if (gridRow < 1 || size_t(gridRow) > unallocatedList.size())
            continue;
        const SJob &row = unallocatedList[size_t(gridRow - 1)];
        const TListJob *job = row.group ? nullptr : row.JobOf();
        if (!job || job->drno <= 0)
            continue;
        const TCellStyle st = UnallocCellStyle(job, 8, opened, options, now);
        if (!st.rightText.isEmpty())
            widest.AddWidth(WidthForTextBesideRight(fb, st.text, st.rightText));
        for (int i = 0; i < st.lines.size(); ++i)
            if (!st.rightLines.value(i).isEmpty())
                widest.AddWidth(WidthForTextBesideRight(fp, st.lines[i], st.rightLines.value(i)));
    }
    WidenToWidest(JobList, serv, Most, widest);
}

// ---------------------------------------------------------------------------
// Pushed job list changes: rows come, change and go

bool TFrameUnallocated::UnallocatedJobListEvent(int code, void *obj, int book, int bday, TListJob *job)
{
    auto *f = static_cast<TFrameUnallocated *>(obj);
    // A change that cannot move the selection waits for one re-sort at the
    // end of this event-loop turn; any other first brings the rows up to date.
    f->deferral.Begin(f->unallocatedList.RawRows(), f->unallocatedList.Turn(), GridRowOf(f->JobList), {book, bday},
                      true, code == 0 || code == 1 || code == 5);
    if (!f->deferral.deferring)
        f->unallocatedList.Settle();
    struct Done {
        TTurnDeferral &d;
        ~Done() { d.End(); }
    } done{f->deferral};
    // A selected job row that the change is not about stays selected,
    // wherever the new order puts it and whatever group rows come or go.
    // The change of the chosen job itself is noted: should the job leave
    // the shown rows, the list's rule hands the choice to the job in its
    // place only where the page follows it there (PageChoice.h).
    TNotedRow keep;
    bool chosenChanges = false;
    if (!f->deferral.deferring) {
        keep = NoteRow(f->unallocatedList.RawRows(), GridRowOf(f->JobList));
        chosenChanges = keep.valid && !keep.group && keep.key == TJobKey{book, bday};
        if (keep.group || keep.key == TJobKey{book, bday})
            keep = {};
    }
    switch (code) {
    case 0: {
        if (!job || !UnallocEligible(*job))
            return true;
        if (!f->GetChannelsSelected(job->company, UnallocSa(*job) - 1))
            return true;
        if (!f->IsVisibleJob(*job)) {
            f->unallocatedList.Put(book, bday, SectionHeld);
            return true;
        }
        f->unallocatedList.Put(book, bday, SectionShown);
        if (f->NewJobSound->isChecked() && !f->replaying)
            Beep();
        // The replay sorts once, at its end.
        if (f->replaying)
            return true;
        if (f->deferral.deferring)
            break;
        f->SortMe();
        const int i = f->unallocatedList.IndexOf(book, bday);
        if (i >= 0 && i < f->SelectedRow())
            f->MoveSelectionDown();
        break;
    }
    case 1: {
        const int sel = f->deferral.deferring ? 0 : f->SelectedRow();
        if (f->unallocatedList.SectionOf(book, bday) == SectionShown) {
            const int i = f->unallocatedList.Remove(book, bday);
            // The row was the selected one or lay above it: the job above is selected.
            if (i >= 0 && i < sel && sel - 1 >= 1)
                f->SetSelectedRow(sel - 1);
        } else if (f->unallocatedList.SectionOf(book, bday) == SectionHeld) {
            f->unallocatedList.Remove(book, bday);
        } else {
            return true;
        }
        if (f->lastJob == TJobKey{book, bday})
            f->lastJob = {};
        break;
    }
    case 2:
        f->unallocatedList.Clear();
        if (f->replaying)
            return true;
        break;
    case 3:
        f->replaying = true;
        break;
    case 4:
        f->replaying = false;
        f->SortMe();
        break;
    case 5:
        if (!job || !f->ModifyJob(book, bday, *job))
            return true;
        break;
    default:
        return true;
    }
    if (f->deferral.deferring) {
        f->unallocatedList.SettleLater();
        return true;
    }
    if (keep.valid) {
        const int r = FindNotedRow(f->unallocatedList.RawRows(), keep);
        if (r > 0 && r != f->SelectedRow())
            f->SetSelectedRow(r);
    }
    // The chosen job left the shown rows (allocated, held back, gone). While
    // the despatcher works down the list (it has the focus and the page
    // showed the job: F2 allocated it) the job in its place takes the choice
    // and the page follows; otherwise, and for a job the despatcher dragged
    // out onto a driver, the list chooses no job in its place behind the
    // page's back and the page keeps the job (its new driver shows there).
    const TJobKey changed{book, bday};
    const bool chosenLeft = chosenChanges && f->unallocatedList.SectionOf(book, bday) != SectionShown;
    const bool follows = chosenLeft && f->draggedOut != changed
        && ChoiceFollowsLeavingJob(f->parentForm, changed, f->JobList->hasFocus());
    if (chosenLeft && !follows)
        f->ChooseNoRow();
    if (chosenLeft && f->draggedOut == changed)
        f->draggedOut = {};
    f->CommonTail();
    if (follows && f->parentForm) {
        if (TListJob *j = f->CurrentJob())
            f->parentForm->ShowJob(j, false, false);
        else
            f->ChooseNoRow();
    }
    return true;
}

// The end-of-turn re-sort: the rows are sorted and grouped, the grid shows
// them and the noted job stays selected.
void TFrameUnallocated::SettleRows()
{
    const bool was = deferral.deferring;
    deferral.deferring = false;
    const int now = GridRowOf(JobList);
    const TNotedRow keep = deferral.Selection(unallocatedList.RawRows(), now);
    SortMe();
    TailFor(keep, now, false);
    deferral.deferring = was;
}

void TFrameUnallocated::CommonTail()
{
    const int sel = SelectedRow();
    TailFor(NoteRow(unallocatedList.Rows(), sel), sel, true);
}

void TFrameUnallocated::TailFor(const TNotedRow &noted, int sel, bool sort)
{
    if (noted.valid && !noted.group) {
        if (sort)
            SortMe();
        const int i = unallocatedList.IndexOf(noted.key.book, noted.key.bday);
        UpdateGrid(unallocatedList.empty() ? 0 : RowCount());
        if (i >= 0) {
            if (i + 1 <= int(unallocatedList.size()))
                SetSelectedRow(i + 1);
            if (oldUnallocRow > 0 && oldUnallocRow < RowCount())
                ExpandRow(oldUnallocRow, false);
            if (PrefShowAddr && ControlPanel->isVisible() && SelectedRow() > 0)
                ExpandRow(SelectedRow(), true);
            oldUnallocRow = SelectedRow();
        }
    } else if (noted.valid && noted.group) {
        if (FindNotedRow(unallocatedList.Rows(), noted) > 0) {
            if (oldUnallocRow > 0 && oldUnallocRow < RowCount())
                ExpandRow(oldUnallocRow, false);
            oldUnallocRow = sel;
        }
        SortMe();
        UpdateGrid(unallocatedList.empty() ? 0 : RowCount());
    } else {
        UpdateGrid(unallocatedList.empty() ? 0 : RowCount());
    }
    if (ControlPanel->isVisible())
        ShowToolbar(true, false);
    const int r = SelectedRow();
    if (r > 0 && IsExpanded(r)) {
        const QRect rect = JobList->visualRect(model->index(r - 1, 0));
        const int sb = JobList->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        if (rect.top() + JobExpandedHeight > JobList->viewport()->height()) {
            const int rows = (JobExpandedHeight - (JobList->viewport()->height() - rect.top() - sb)) / defaultRowHeight;
            JobList->verticalScrollBar()->setValue(JobList->verticalScrollBar()->value() + rows * defaultRowHeight);
        }
    }
}

bool TFrameUnallocated::ModifyJob(int book, int bday, const TListJob &lj)
{
    const int sa = UnallocSa(lj);
    const bool boxed = lj.time_a > 0 && NoBoxUseServArea && lj.boxstat.str() == QLatin1String("B");
    const bool channel = GetChannelsSelected(lj.company, sa - 1);
    const bool belongs = UnallocEligible(lj) && (boxed || channel);
    const int section = unallocatedList.SectionOf(book, bday);
    // The shown row goes; the selection stays on its job.
    auto removeShown = [&] {
        const int sel = deferral.deferring ? 0 : SelectedRow();
        const int i = unallocatedList.Remove(book, bday);
        if (i >= 0 && i < sel - 1 && sel - 1 >= 1)
            SetSelectedRow(sel - 1);
    };
    // The job takes a shown row; the selection stays on its job.
    auto putShown = [&] {
        unallocatedList.Put(book, bday, SectionShown);
        if (deferral.deferring)
            return;
        SortMe();
        const int i = unallocatedList.IndexOf(book, bday);
        if (i >= 0 && i < SelectedRow())
            MoveSelectionDown();
    };
    if (!belongs) {
        if (section == SectionShown) {
            removeShown();
            return true;
        }
        if (section == SectionHeld) {
            unallocatedList.Remove(book, bday);
            return true;
        }
        return false;
    }
    if (section == SectionShown) {
        // The handler's row takes the new values itself; the view keeps the key.
        if (!channel) {
            removeShown();
            return true;
        }
        unallocatedList.Touch(book, bday);
        if (deferral.deferring) {
            if (!IsVisibleJob(lj))
                unallocatedList.Put(book, bday, SectionHeld);
            return true;
        }
        const int sel = SelectedRow();
        SortMe();
        // Where the job stands now, after its new values took their place.
        const int before = unallocatedList.IndexOf(book, bday);
        if (!IsVisibleJob(lj)) {
            unallocatedList.Put(book, bday, SectionHeld);
            if (before >= 0 && before < sel)
                MoveSelectionUp();
        }
        return true;
    }
    if (section == SectionHeld) {
        if (!channel) {
            unallocatedList.Remove(book, bday);
            return true;
        }
        if (IsVisibleJob(lj))
            putShown();
        return true;
    }
    if (!channel)
        return false;
    if (IsVisibleJob(lj)) {
        putShown();
        return true;
    }
    unallocatedList.Put(book, bday, SectionHeld);
    return false;
}

bool TFrameUnallocated::UnallocatedRefresh(QObject *obj)
{
    auto *f = qobject_cast<TFrameUnallocated *>(obj);
    if (!f)
        return true;
    f->JobList->setUpdatesEnabled(false);
    // Settings may have changed what the order reads (area positions,
    // zones, groupings): the rows are sorted as a whole again.
    f->unallocatedList.StopKeepingOrder();
    f->RefigureChannelSelect();
    // The chosen row stays on its job through the refresh (noted before any
    // row moves).
    f->KeepingChoice([f] {
        if (JobListHandler) {
            const bool was = f->dontsort;
            f->dontsort = true;
            for (const auto &row : JobListHandler->_activeJobList)
                if (row && UnallocEligible(*row))
                    f->ModifyJob(row->book, row->bday, *row);
            f->dontsort = was;
        }
        f->SortMe();
        f->UpdateGrid(f->unallocatedList.empty() ? 0 : f->RowCount());
    });
    if (f->ControlPanel->isVisible())
        f->ShowToolbar(true, false);
    f->JobList->setUpdatesEnabled(true);
    f->JobList->viewport()->update();
    return true;
}

bool TFrameUnallocated::UnallocatedSelectJob(QObject *obj, int book, int bday)
{
    auto *f = qobject_cast<TFrameUnallocated *>(obj);
    if (!f)
        return true;
    if (f->ScrollChannels->isChecked() && JobListHandler) {
        const TListJob *job = nullptr;
        for (const auto &row : JobListHandler->_activeJobList)
            if (row && row->book == book && row->bday == bday) {
                job = row.get();
                break;
            }
        if (job) {
            const int c = job->company, sa = UnallocSa(*job) - 1;
            const bool covered = c >= 0 && c < 16 && sa >= 0 && sa <= 200 && MyChannelServAreas[c][sa];
            if (!covered || job->time_a > 0) {
                if (f->oldUnallocRow > 0 && f->oldUnallocRow < f->RowCount())
                    f->ExpandRow(f->oldUnallocRow, false);
                f->oldUnallocRow = -1;
                f->JobList->viewport()->update();
                return true;
            }
            for (int i = 0; i < f->chooserChannels.size(); ++i) {
                const int ch = f->chooserChannels[i];
                const TRadioChannel *rc = PrefDespatchChannel.object(ch).get();
                if (!rc || c >= rc->companies.size() || job->servarea - 1 < 0
                    || job->servarea - 1 >= rc->servarea.size())
                    break;
                if (rc->companies[c] && rc->servarea[job->servarea - 1]) {
                    f->ChannelSelect->setCurrentIndex(i);
                    f->ChannelSelectChange();
                    break;
                }
            }
        }
    }
    const int i = f->unallocatedList.IndexOf(book, bday);
    if (i >= 0) {
        f->SetSelectedRow(i + 1);
        f->JobListClick();
        f->JobList->setFocus();
    } else if (f->parentForm) {
        // The job chosen elsewhere has no row here: no other job stays
        // chosen here beside the page's.
        f->ChooseNoRow();
    }
    return true;
}

void TFrameUnallocated::UnallocatedFormMoved(QObject *obj)
{
    if (auto *f = qobject_cast<TFrameUnallocated *>(obj))
        if (f->ControlPanel->isVisible())
            f->ShowToolbar(true, false);
}

bool TFrameUnallocated::UnallocatedDateChange(QObject *obj, TDateTime date)
{
    auto *f = qobject_cast<TFrameUnallocated *>(obj);
    if (!f)
        return true;
    const bool was = f->dontUpdate;
    f->dontUpdate = true;
    if (date > 0)
        f->DateTimePicker1->setDate(ToQDate(date));
    f->dontUpdate = was;
    f->RefreshAdvancedWork();
    return true;
}

void TFrameUnallocated::UnallocatedFocus(QObject *obj)
{
    auto *f = qobject_cast<TFrameUnallocated *>(obj);
    if (!f)
        return;
    // The grid's first row is taken when none is chosen, as the arrow keys
    // would take it.
    if (f->SelectedRow() == 0 && !f->unallocatedList.empty())
        f->SetSelectedRow(1);
    // The page shows the row's job before the grid takes the focus (which
    // keeps no row chosen on a job the page does not show).
    f->JobListClick();
    f->JobList->setFocus();
    if (f->model->rowCount() > 0 && !f->unallocatedList.empty()) {
        const SJob *r = f->GetCurrentJob();
        if (r && !r->group && f->parentForm)
            f->parentForm->ShowJob(r->JobOf(), true, false);
    }
}

// ---------------------------------------------------------------------------
// Visibility, channels and advanced work

TUnallocVisibility TFrameUnallocated::Visibility() const
{
    TUnallocVisibility v;
    v.readyFilter = ReadyTimeFilterEnabled->isChecked();
    // Read as the despatcher types it ("1030" too); an empty or unreadable
    // text filters nothing.
    if (v.readyFilter)
        v.readyBefore = TextToTime(readytimefilter->text());
    v.showAdvanced = ShowAdvanced->isChecked();
    v.advanceOption = GetAdvanceOption();
    v.horizon = TrackBar1->value();
    v.onlyAdvanced = CheckBox1->isChecked();
    v.pickedDate = FromQDate(DateTimePicker1->date());
    return v;
}

bool TFrameUnallocated::IsVisibleJob(const TListJob &lj) const
{
    return UnallocVisible(lj, Visibility(), ServerNow());
}

bool TFrameUnallocated::GetChannelsSelected(int c, int sa) const
{
    return UnallocChannelSelected(c, sa, ScrollChannels->isChecked(), SpecialChannelsSelected);
}

struct TFrameUnallocated::TAdvancedPass {
    TUnallocVisibility visibility;
    TDateTime now = 0;
    std::vector<TJobKey> shown, held;
    size_t next = 0;
    std::vector<TJobKey> hide, show;  // the rows found to change
};

void TFrameUnallocated::TimedRefreshAdvancedWork()
{
    if (advancedPass)
        return;
    ShowPickedDay();
    auto pass = std::make_shared<TAdvancedPass>();
    pass->visibility = Visibility();
    pass->now = ServerNow();
    for (const SJob &r : unallocatedList)
        if (!r.group)
            pass->shown.push_back(r.Key());
    pass->held = unallocatedList.Held(SectionHeld);
    advancedPass = std::move(pass);
    AdvancedPassSlice();
}

void TFrameUnallocated::AdvancedPassSlice()
{
    if (!advancedPass)
        return;
    TAdvancedPass &p = *advancedPass;
    const size_t count = p.shown.size() + p.held.size();
    // The turn's other slices count too; at least 64 rows a slice.
    TTurnSlice slice(AdvancedPassSliceNs);
    while (p.next < count) {
        if (slice.Over()) {
            TTurnSlice::NextTurn(this, [this] { AdvancedPassSlice(); });
            return;
        }
        const size_t end = std::min(count, p.next + 64);
        for (; p.next < end; ++p.next) {
            const bool wasShown = p.next < p.shown.size();
            const TJobKey &k = wasShown ? p.shown[p.next] : p.held[p.next - p.shown.size()];
            const TListJob *j = JobOfKey(k.book, k.bday);
            if (j && UnallocVisible(*j, p.visibility, p.now) != wasShown)
                (wasShown ? p.hide : p.show).push_back(k);
        }
    }
    // The rows found to change go at once, each as it stands now (a change
    // meanwhile placed it itself); the chosen row stays on its job.
    const std::shared_ptr<TAdvancedPass> done = std::move(advancedPass);
    KeepingChoice([&] { ApplyAdvancedPass(*done); });
}

void TFrameUnallocated::ApplyAdvancedPass(const TAdvancedPass &pass)
{
    const TUnallocVisibility visibility = Visibility();
    const TDateTime now = ServerNow();
    for (const TJobKey &k : pass.hide) {
        if (unallocatedList.SectionOf(k.book, k.bday) != SectionShown)
            continue;
        TListJob *j = JobOfKey(k.book, k.bday);
        if (!j || UnallocVisible(*j, visibility, now))
            continue;
        HoldShownRow(k);
    }
    for (const TJobKey &k : pass.show) {
        if (unallocatedList.SectionOf(k.book, k.bday) != SectionHeld)
            continue;
        TListJob *j = JobOfKey(k.book, k.bday);
        if (j && UnallocVisible(*j, visibility, now))
            unallocatedList.Put(k.book, k.bday, SectionShown);
    }
    CommonTail();
}

void TFrameUnallocated::HoldShownRow(const TJobKey &k)
{
    const int sel = SelectedRow();
    const int i = unallocatedList.IndexOf(k.book, k.bday);
    unallocatedList.Put(k.book, k.bday, SectionHeld);
    // Only rows strictly above the selection move it up: the job below takes the place.
    if (i >= 0 && i < sel - 1)
        MoveSelectionUp();
}

void TFrameUnallocated::RefreshAdvancedWork()
{
    // The chosen row stays on its job, wherever the rows coming and going
    // put it; a chosen job held back takes its choice with it.
    KeepingChoice([this] { RefreshAdvancedRows(); });
}

void TFrameUnallocated::ShowPickedDay()
{
    if (DateTimePicker1->isHidden())
        return;
    // Today or an earlier day picked reads "Current Work" (the list then
    // holds the work of every day up to today, overdue work included), a
    // later day its date. The words stand for the earliest day the picker
    // offers, so that earliest day is the one picked while it is today or
    // earlier (over midnight, or the main window's date), else today.
    const QDate today = ToQDate(ServerToday());
    const bool was = dontUpdate;
    dontUpdate = true;
    DateTimePicker1->setSpecialValueText(QStringLiteral("Current Work"));
    DateTimePicker1->setMinimumDate(std::min(DateTimePicker1->date(), today));
    dontUpdate = was;
}

void TFrameUnallocated::RefreshAdvancedRows()
{
    ShowPickedDay();
    // The options and the clock are read once for the pass.
    const TUnallocVisibility visibility = Visibility();
    const TDateTime now = ServerNow();
    // Shown rows that stop passing go back; held rows that pass come in.
    std::vector<TJobKey> shown;
    for (const SJob &r : unallocatedList)
        if (!r.group)
            shown.push_back(r.Key());
    for (const TJobKey &k : shown) {
        TListJob *j = JobOfKey(k.book, k.bday);
        if (!j || UnallocVisible(*j, visibility, now))
            continue;
        HoldShownRow(k);
    }
    for (const TJobKey &k : unallocatedList.Held(SectionHeld)) {
        TListJob *j = JobOfKey(k.book, k.bday);
        if (j && UnallocVisible(*j, visibility, now))
            unallocatedList.Put(k.book, k.bday, SectionShown);
    }
    CommonTail();
}

void TFrameUnallocated::RefigureChannelSelect()
{
    const QList<int> checked = CheckedChannels();
    // Rebuilt whenever the entries differ, surplus entries included.
    if (checked == chooserChannels && ChannelSelect->count() == checked.size())
        return;
    ChannelSelect->clear();
    chooserChannels = checked;
    for (int i : checked)
        ChannelSelect->addItem(PrefDespatchChannel.text(i));
    if (!checked.isEmpty())
        ChannelSelect->setCurrentIndex(0);
}

void TFrameUnallocated::turnOffChannels()
{
    for (auto &c : SpecialChannelsSelected)
        c.fill(false);
}

void TFrameUnallocated::ScrollChannelsClick()
{
    if (ScrollChannels->isChecked()) {
        RefigureChannelSelect();
        if (ChannelSelect->count() > 0)
            ChannelSelect->setCurrentIndex(0);
        ChannelSelect->show();
        currentChannelLabel->show();
        ChannelSelectChange();
    } else {
        ChannelSelect->hide();
        currentChannelLabel->hide();
        UnallocatedRefresh(this);
    }
}

void TFrameUnallocated::ChannelSelectChange()
{
    if (!ScrollChannels->isChecked() || ChannelSelect->currentIndex() < 0
        || ChannelSelect->currentIndex() >= chooserChannels.size())
        return;
    turnOffChannels();
    FillChannelAreas(SpecialChannelsSelected, chooserChannels[ChannelSelect->currentIndex()]);
    if (IsExpanded(oldUnallocRow)) {
        ShowToolbar(false, false);
        ExpandRow(oldUnallocRow, false);
    }
    // Rows of areas the channel no longer covers leave; the rebuild brings the others.
    std::vector<TJobKey> keys;
    for (const SJob &r : unallocatedList)
        if (!r.group)
            keys.push_back(r.Key());
    for (const TJobKey &k : unallocatedList.Held(SectionHeld))
        keys.push_back(k);
    for (const TJobKey &k : keys) {
        TListJob *j = JobOfKey(k.book, k.bday);
        if (!j || !GetChannelsSelected(j->company, UnallocSa(*j) - 1))
            unallocatedList.Remove(k.book, k.bday);
    }
    UnallocatedRefresh(this);
}

void TFrameUnallocated::ShowAdvancedChange()
{
    const bool on = ShowAdvanced->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{RadioButton2, RadioButton5, TrackBar1, CheckBox1})
        w->setEnabled(on);
    if (on && !RadioButton2->isChecked() && !RadioButton5->isChecked()) {
        RadioButton2->setChecked(true);
        RadioButton5Click();
    }
    const bool dates = on && RadioButton5->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{Label5, SpeedButton7, DateTimePicker1, SpeedButton8, exportExcel})
        w->setVisible(dates);
    RefreshAdvancedWork();
}

void TFrameUnallocated::RadioButton5Click()
{
    const bool dates = RadioButton5->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{Label5, SpeedButton7, DateTimePicker1, SpeedButton8, exportExcel})
        w->setVisible(dates);
    const bool was = dontUpdate;
    dontUpdate = true;
    DateTimePicker1->setDate(ToQDate(ServerToday()));
    CheckBox1->setEnabled(!dates && ShowAdvanced->isChecked());
    if (parentForm)
        parentForm->SetAllocatedDate(dates ? FromQDate(DateTimePicker1->date()) : 0);
    dontUpdate = was;
}

void TFrameUnallocated::TrackBar1Change()
{
    RadioButton2->setText(HorizonCaption(TrackBar1->value()));
}

void TFrameUnallocated::SetAdvanceOption(int num)
{
    if (num == 2) {
        RadioButton5->setChecked(false);
        RadioButton2->setChecked(true);
    } else if (num == 5) {
        RadioButton2->setChecked(false);
        RadioButton5->setChecked(true);
    }
    RadioButton5Click();
}

int TFrameUnallocated::GetAdvanceOption() const
{
    if (RadioButton2->isChecked())
        return 2;
    if (RadioButton5->isChecked())
        return 5;
    return 1;
}

void TFrameUnallocated::DateTimePicker1Change()
{
    if (dontUpdate)
        return;
    const TDateTime today = ServerToday();
    if (FromQDate(DateTimePicker1->date()) < today) {
        DateTimePicker1->blockSignals(true);
        DateTimePicker1->setDate(ToQDate(today));
        DateTimePicker1->blockSignals(false);
    }
    RefreshAdvancedWork();
    dontUpdate = true;
    if (parentForm)
        parentForm->SetAllocatedDate(FromQDate(DateTimePicker1->date()));
    dontUpdate = false;
}

void TFrameUnallocated::ReadyTimeFilterEnabledClick()
{
    readytimefilter->setEnabled(ReadyTimeFilterEnabled->isChecked());
    UnallocatedRefresh(this);
    RefreshAdvancedWork();
}

void TFrameUnallocated::ReadyTimeFilterExit()
{
    // A text that does not read is said (the box keeps the focus, its text
    // selected) and the rows stay as they are; a time is written back in
    // the workstation's form and the rows are built again by it.
    TDateTime t = 0;
    if (!ParseTimeText(readytimefilter, &t, true)) {
        // The click that took the focus away, still on its way to the
        // control it reached, goes no further (the focus is back in the
        // box, or will be once the window is active again after the
        // message); this turn of the event loop only.
        readyLeavingRefused = true;
        QMetaObject::invokeMethod(this, [this] { readyLeavingRefused = false; }, Qt::QueuedConnection);
        return;
    }
    UnallocatedRefresh(this);
    RefreshAdvancedWork();
}

// ---------------------------------------------------------------------------
// Sorting and columns

void TFrameUnallocated::SortMe()
{
    if (dontsort || deferral.deferring)
        return;
    ++sorts;
    // Rows kept in order since the last sort (each change put in its place
    // as it came) need no sort.
    if (!unallocatedList.KeptInOrder(sortorder, reverseSort == 1)) {
        const TDateTime now = ServerNow();
        TRowOrder o;
        o.key = sortorder;
        o.reverse = reverseSort == 1;
        o.keyOf = [now](const TListJob &j, int k, TSortKey &key) { return UnallocSortKey(j, k, now, key); };
        o.compare = [now](const TListJob &a, const TListJob &b, int k) { return UnallocCompare(a, b, k, now); };
        o.groupOf = [now](const TListJob &j, int k) { return UnallocGroup(j, k, now); };
        unallocatedList.SortKeyed(o.key, o.reverse, o.keyOf, o.compare, o.groupOf, nullptr, TGroupRuns::EveryRow,
                                  nullptr, &UnallocSameGroup);
        // Overdue Time and Ready Time (its bands) move with the clock: those
        // orders sort as a whole every time.
        if (sortorder != 0 && sortorder != 3)
            unallocatedList.KeepInOrder(o);
    }
    jobCount = unallocatedList.ShownJobs();
    UnallocHeading->setText(QStringLiteral("        Unallocated Work by ") + GetSortDescription()
                            + QString::asprintf(": %d Jobs", jobCount));
}

void TFrameUnallocated::HeadingClick(int columnId)
{
    UnallocHeadingClick(columnId, sortorder, reverseSort);
    // The chosen and the opened row stay on their jobs in the new order.
    KeepingChoice([this] {
        SortMe();
        UpdateGrid(RowCount());
    });
    JobList->horizontalHeader()->viewport()->update();
}

void TFrameUnallocated::FixActiveColumns()
{
    activecolumns = ActiveColumns(columns);
    model->Reset(activecolumns);
    for (int s = 0; s < int(activecolumns.size()); ++s)
        JobList->setColumnWidth(s, activecolumns[size_t(s)].width);
    UpdateGrid(RowCount());
}

void TFrameUnallocated::SetDetailSize(int size)
{
    defaultRowHeight = JobListRowHeight(size);
    SetJobGridDetail(JobList, size, defaultRowHeight, false);
    m_openRows.clear();
    ReapplyHeights();
    JobList->viewport()->update();
    ShowToolbar(false, false);
}
