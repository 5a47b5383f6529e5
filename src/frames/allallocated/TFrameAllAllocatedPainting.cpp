/*
 * Keeps the grid, the page and the floating toolbar in step, and handles the options panel, the
 * date picker and the colours. JobListClick is the centre: it compares the current row with
 * oldUnallocRow, folds the old row, opens the new one, shows its job on the page and then places
 * the toolbar. The flag dontUpdate is shared by the methods that change the grid or the date from
 * code; while it is set, the click and date handlers return at once.
 */
#include "frames/allallocated/TFrameAllAllocated.h"
#include "frames/allallocated/TFrameAllAllocatedHelpers.h"
#include "platform/LoopWait.h"

// ---------------------------------------------------------------------------
// Grid

int TFrameAllAllocated::CurrentGridRow() const
{
    allocatedList.Settle();
    return GridRowOf(JobList);
}

void TFrameAllAllocated::ShowJobKey(int book, int bday, bool force)
{
    if (!parentForm)
        return;
    // A book of 0 asks for no job, and the page is then shown empty.
    TListJob *job = book ? JobOfKey(book, bday) : nullptr;
    parentForm->ShowJob(job, force, false);
}

void TFrameAllAllocated::Recommend(int book, int bday)
{
    if (TListJob *job = JobOfKey(book, bday))
        ScreenServices.RecommendForJob(job);
}

void TFrameAllAllocated::OpenProjectWindow(int book, int bday)
{
    const TDateTime date = DayNumberToDate(bday);
    if (ProjectInfo2)
        ScreenServices.ShowProjectInfo2(book, date);
    else
        ScreenServices.ShowProjectInfo(book, date);
}

// Acts on the current row in one of three ways: the row is already open, another row has been
// chosen, or there is no row. A group row is remembered as open too, but has no job to show.
void TFrameAllAllocated::JobListClick()
{
    if (dontUpdate)
        return;
    const int cur = CurrentGridRow();
    const SJob *p = RowAt(cur);
    if (p && model->rowCount() > 0 && cur == oldUnallocRow) {
        // The key and the group flag are copied before the row is expanded and the toolbar shown,
        // so the later calls do not depend on p.
        const int book = p->book, bday = p->bday;
        const bool group = p->group;
        TListJob *job = group ? nullptr : p->JobOf();
        if (!group && JobList->rowHeight(cur - 1) != ExpandedRowHeight && PrefShowAddr)
            ExpandRow(cur, true);
        if (!ToolbarShown() && job && job->time_a > 0) {
            ShowToolbar(true, false);
            SetCurrentGridRow(cur);
        }
        if (!group) {
            ShowJobKey(book, bday);
            Recommend(book, bday);
            return;
        }
    } else if (cur > 0) {
        // The old row is folded first; expanding the new one and placing the toolbar depend on the
        // final row positions.
        if (oldUnallocRow > 0 && oldUnallocRow <= model->rowCount())
            ExpandRow(oldUnallocRow, false);
        if (!p)
            return;
        const int book = p->book, bday = p->bday;
        TListJob *job = p->group ? nullptr : p->JobOf();
        // Only a job with time_a above 0 is expanded and gets the toolbar.
        const bool allocated = job && job->time_a > 0;
        const bool project = job && job->isProjectJob;
        if (job) {
            const bool expand = PrefShowAddr && allocated;
            if (expand)
                ExpandRow(cur, true);
            oldUnallocRow = cur;
            ShowJobKey(book, bday);
            if (prefShowProjectScreenOnSelect && project)
                OpenProjectWindow(book, bday);
            Recommend(book, bday);
            // The key is stored for the toolbar's buttons, which act on the last chosen job.
            lastBook = book;
            lastBday = bday;
            if (expand) {
                const QRect r = JobList->visualRect(model->index(cur - 1, 0));
                // If the expanded row would reach below the viewport, the list scrolls on by two
                // steps. With a height of 60, a row top at 250 ends at 310 and overruns a viewport
                // of 300.
                if (r.top() + ExpandedRowHeight > JobList->viewport()->height())
                    JobList->verticalScrollBar()->setValue(JobList->verticalScrollBar()->value() + 2);
            }
        } else {
            oldUnallocRow = cur;
            ShowJobKey(0, 0);
            lastBook = lastBday = 0;
        }
        // The job is looked up once more, because the page, the project window and the
        // recommendation have run since the pointer was read.
        if (allocated && JobOfKey(book, bday))
            ShowToolbar(true, false);
        else if (ToolbarShown())
            ShowToolbar(false, false);
        return;
    } else {
        if (oldUnallocRow > 0 && oldUnallocRow <= model->rowCount()) {
            if (PrefShowAddr && JobList->rowHeight(oldUnallocRow - 1) == ExpandedRowHeight)
                ShowToolbar(false, false);
            ExpandRow(oldUnallocRow, false);
        }
        oldUnallocRow = -1;
    }
    // Reached with no current row, or by a click on a group row that is already open; the page is
    // emptied.
    ShowJobKey(0, 0);
}

void TFrameAllAllocated::JobListDblClick()
{
    JobListRowDoubleClick(*this);
}

// isHidden tells whether the panel itself was hidden, so the toolbar still counts as shown while a
// parent window is not visible.
bool TFrameAllAllocated::ToolbarShown() const { return ControlPanel && !ControlPanel->isHidden(); }

// Places the toolbar at the current row and fits its buttons to the job. With HideIcons ticked it
// stays hidden whatever is asked.
void TFrameAllAllocated::ShowToolbar(bool vis, bool loosefocus)
{
    if (HideIcons->isChecked()) {
        ControlPanel->hide();
        return;
    }
    const QColor colour = ColourOr(PrefSelectedJobColour, QColor(0x3D, 0x94, 0xFF));
    if (vis) {
        LMDSpeedButton4->setVisible(!PrefDisableMods);
        PaintRowToolbar(ControlPanel, colour);
    }
    const int sel = JobListToolbarRow(*this, vis, loosefocus);
    // A row of 0 means there is nowhere to place the toolbar, so the call ends here.
    if (sel == 0)
        return;
    const SJob *row = RowAt(sel);
    if (sel > model->rowCount())
        return;
    // Under the row as it stands: inside it when it is opened, else below
    // (or above) it.
    const QPoint pos = RowStripPoint(JobList, sel, JobList->horizontalHeader()->logicalIndexAt(0),
                                     ControlPanel->height(), ExpandedRowHeight, 3);
    const TListJob *job = row && !row->group ? row->JobOf() : nullptr;
    if (!job) {
        ControlPanel->hide();
        return;
    }
    ControlPanel->move(pos);
    ControlPanel->show();
    ControlPanel->raise();
    // SetButtons also stores the job's key, so the buttons act on the job beside which the toolbar
    // stands.
    SetButtons(job);
    PaintRowToolbar(ControlPanel, colour);
}

// Leaves the list without a chosen or opened row. The page is not touched.
void TFrameAllAllocated::ChooseNoRow()
{
    if (oldUnallocRow > 0 && oldUnallocRow <= model->rowCount())
        ExpandRow(oldUnallocRow, false);
    oldUnallocRow = -1;
    ControlPanel->hide();
    // The earlier value is kept and put back, so a caller that had already set the flag does not
    // lose it.
    const bool was = dontUpdate;
    dontUpdate = true;
    ChooseNoGridRow(JobList);
    dontUpdate = was;
}

void TFrameAllAllocated::SetButtons(const TListJob *job)
{
    if (!job)
        return;
    SpeedButton1->setEnabled(true);
    const TAllAllocatedHints h = AllAllocatedButtons(*job, PrefDoubleCheckJobs, PrefSingleCheckJobs, AdvancedSplit);
    // The old tooltip stays unless the rules supply a new one; the split button's state below
    // works the same way.
    if (h.setCompleteHint)
        SpeedButton1->setToolTip(h.completeHint);
    SpeedButton1->setEnabled(h.completeEnabled);
    SpeedButton3->setToolTip(h.deallocateHint);
    if (h.setSplitEnabled)
        SpeedButton7->setEnabled(h.splitEnabled);
    lastBook = job->book;
    lastBday = job->bday;
}

void TFrameAllAllocated::OptionsToggle()
{
    if (ToolbarShown())
        ShowToolbar(false, false);
    const bool open = OptionsPanel->width() != 0;
    const int target = open ? 0 : optionsPanelWidth;
    SpeedButton2->setChecked(!open);
    if (open) {
        // The panel slides in steps of 40, with events run between them so that each step is
        // painted. Closing from 100 passes 60 and 20; opening to 100 passes 0, 40 and 80. The last
        // line sets the exact width.
        for (int w = OptionsPanel->width() - 40; w > target; w -= 40) {
            OptionsPanel->setFixedWidth(std::max(0, w));
            RunPendingEvents();
        }
    } else {
        for (int w = 0; w < target; w += 40) {
            OptionsPanel->setFixedWidth(w);
            RunPendingEvents();
        }
    }
    OptionsPanel->setFixedWidth(target);
}

void TFrameAllAllocated::FinishedBoxClick(QCheckBox *ticked, QCheckBox *other)
{
    // The two boxes exclude each other; the other box's handler runs too.
    if (ticked->isChecked() && other->isChecked())
        other->setChecked(false);
    RefreshAdvancedWork();
}

void TFrameAllAllocated::DateStep(int days)
{
    const bool was = dontUpdate;
    // The flag silences the change handler while the date is set, so the handler's work is done
    // once, by the explicit call below.
    dontUpdate = true;
    DateTimePicker->setDate(DateTimePicker->date().addDays(days));
    dontUpdate = was;
    RefreshAdvancedWork();
    DateTimePickerChange();
}

// Keeps the chosen date from lying in the past and passes it to the page. Stepping back from today
// gives yesterday, which is set to today again.
void TFrameAllAllocated::DateTimePickerChange()
{
    if (dontUpdate)
        return;
    // Correcting the date may call this handler again; the flag stops that second run.
    dontUpdate = true;
    if (FromQDate(DateTimePicker->date()) < ServerToday())
        DateTimePicker->setDate(ToQDate(ServerToday()));
    if (parentForm)
        parentForm->SetAllocatedDate(FromQDate(DateTimePicker->date()));
    dontUpdate = false;
    RefreshAdvancedWork();
}

bool TFrameAllAllocated::GridActive() const { return JobList->hasFocus(); }

void TFrameAllAllocated::ThemeChanged()
{
    // The lists' design colour is cream; Dark Mode has its own.
    CLBackground = FollowThemeColour(CLBackground, ThemeTagGrid, QColor(255, 251, 240));
    CLText = FollowThemeColour(CLText, ThemeTagGrid + 1);
    // The new colours reach the grid only here, so this must follow the two assignments above.
    ApplyColours();
    RepaintRowToolbar(ControlPanel);
}

void TFrameAllAllocated::ApplyColours()
{
    QPalette gp = JobList->palette();
    gp.setColor(QPalette::Base, CLBackground);
    gp.setColor(QPalette::Text, CLText);
    JobList->setPalette(gp);
    // Each button shows the colour it stands for. An unset colour is invalid and appears as "None"
    // on white.
    for (const auto &[button, colour] : colourButtons) {
        button->setStyleSheet(colour->isValid() ? QStringLiteral("background: %1;").arg(colour->name())
                                                : QStringLiteral("background: white; color: black;"));
        button->setText(colour->isValid() ? QString() : QStringLiteral("None"));
    }
    JobList->viewport()->update();
}
