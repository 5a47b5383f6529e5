/*
 * Connects the frame to the program that hosts it, through static callbacks for creation, keys,
 * driver and job choice, and focus. Each callback receives a plain QObject and casts it back to
 * the frame. Create registers for job events and links the frame to its page; Destroy undoes both.
 * Between them, SelectDriver refills allocatedList and the grid, and SelectJob opens one row. Grid
 * rows count from 1 and list or model indexes from 0, so row n belongs to index n - 1;
 * oldUnallocRow holds the opened row, or -1 for none.
 */
#include "frames/allallocated/TFrameAllAllocated.h"
#include "frames/allallocated/TFrameAllAllocatedHelpers.h"

// ---------------------------------------------------------------------------
// Hooks

bool TFrameAllAllocated::AllAllocatedCreate(QWidget *form, QObject *obj)
{
    auto *f = qobject_cast<TFrameAllAllocated *>(obj);
    if (!f)
        return false;
    // processExits stays false until the last step of the set-up.
    f->processExits = false;
    f->columns = ColumnTable();
    f->parentForm = PageWindowOf(form);
    f->chosenRule->SetPage(f->parentForm);
    f->hostForm = form;
    f->allocatedList.Clear();
    // AllAllocatedSelectDriver fills the list only while sortorder is 16, so a frame starts in the
    // state that lets a choice of driver through.
    f->sortorder = 16;
    f->reverseSort = 0;
    f->OptionsPanel->setFixedWidth(0);
    f->dontUpdate = false;
    // The colours are first taken from the palette, so that they hold usable values before the
    // settings and the theme are applied.
    f->CLBackground = f->JobList->palette().color(QPalette::Base);
    f->CLText = f->JobList->palette().color(QPalette::Text);
    f->CLHeading = QColor();
    f->DateTimePicker->setDate(ToQDate(ServerToday()));
    f->ShowJobsByDate->setChecked(false);
    f->HideIcons->setChecked(false);
    // Which of the three check buttons appear depends on the two check preferences alone.
    const TCheckButtons b = AllAllocatedCheckButtons(PrefDoubleCheckJobs, PrefSingleCheckJobs);
    f->btnActiveJobs->setVisible(b.active);
    f->btnFirstCheck->setVisible(b.first);
    f->btnSecondCheck->setVisible(b.second);
    f->FixActiveColumns();
    // The created flag keeps a second call from registering the same handler twice.
    if (JobListHandler && !f->created)
        JobListHandler->AddJobListHandler(&TFrameAllAllocated::AllAllocatedJobListEvent, f, true);
    f->created = true;
    f->ShowHeading();
    // Only the frame on the main despatch screen becomes the page's allocated list and receives
    // its focus calls.
    if (f->parentForm && f->parentForm->IsOnMainDespatchScreen(f)) {
        f->parentForm->allocatedData = f;
        f->parentForm->FocusAllocated = &TFrameAllAllocated::AllAllocatedFocus;
    }
    // The settings come after the defaults above, so that stored values win. The columns are then
    // fixed a second time, because the first pass ran before the settings were read.
    f->LoadSettings();
    ApplyTheme(f);
    f->FixActiveColumns();
    f->ThemeChanged();
    f->oldUnallocRow = -1;
    f->dateSelect->setVisible(f->ShowJobsByDate->isChecked());
    f->DateTimePicker->setDate(ToQDate(ServerToday()));
    NoteColumnWidths(f->columns, f->activecolumns, f->JobList);
    f->processExits = true;
    return true;
}

bool TFrameAllAllocated::AllAllocatedDestroy(QObject *obj)
{
    auto *f = qobject_cast<TFrameAllAllocated *>(obj);
    if (!f)
        return false;
    // The handler is removed first, so that no job event reaches the frame while it is being
    // emptied.
    if (JobListHandler && f->created)
        JobListHandler->RemoveJobListHandler(&TFrameAllAllocated::AllAllocatedJobListEvent, f);
    f->created = false;
    // Settings are saved while the columns and the grid are still filled; the model is reset only
    // at the end.
    f->SaveSettings();
    // The page's links are cleared only if they point to this frame; another frame may have taken
    // the place since.
    if (f->parentForm && f->parentForm->allocatedData == f) {
        f->parentForm->allocatedData = nullptr;
        f->parentForm->FocusAllocated = nullptr;
    }
    if (f->ToolbarShown())
        f->ControlPanel->hide();
    f->allocatedList.Clear();
    f->model->Reset(f->activecolumns);
    return true;
}

bool TFrameAllAllocated::AllAllocatedRefresh(QObject *obj)
{
    return JobListRefreshHook<TFrameAllAllocated>(obj);
}

// Handles a key for the list and returns true if it was taken. A non-zero fkey is a function key
// and is decided in the first switch alone; otherwise the character in key counts. Nothing is
// taken unless the grid has the focus.
bool TFrameAllAllocated::AllAllocatedKeypress(QObject *obj, QChar &key, quint16 &fkey, Qt::KeyboardModifiers)
{
    auto *f = qobject_cast<TFrameAllAllocated *>(obj);
    if (!f || !f->JobList->hasFocus())
        return false;
    const SJob *row = f->GetCurrentJob();
    // A group row has no job, so job stays null and the keys that need one do nothing.
    TListJob *job = row && !row->group ? row->JobOf() : nullptr;
    const int book = job ? job->book : 0, bday = job ? job->bday : 0;
    QString why;
    if (fkey != 0) {
        switch (fkey) {
        case 0x76: // F7
            // The driver keys work through callbacks that the page may not have set; without one
            // the key is passed back untaken.
            if (!f->parentForm || !f->parentForm->selectPrevDriver)
                return false;
            f->parentForm->selectPrevDriver(f->parentForm->selectDriverData);
            return true;
        case 0x77: // F8
            if (!f->parentForm || !f->parentForm->selectNextDriver)
                return false;
            f->parentForm->selectNextDriver(f->parentForm->selectDriverData);
            return true;
        case 0x74: // F5
            if (!job)
                return false;
            SayIfRefused(DCDeallocate(job, &why), book, QStringLiteral("de-allocated"), why);
            return true;
        case 0x72: // F3
            if (!job)
                return false;
            return f->F3Complete(book, bday);
        case 0x7A: // F11
            // A job that already has a second driver is not split from the keyboard.
            if (!job || job->drno2 != 0)
                return false;
            f->SplitClick();
            return true;
        default: return false;
        }
    }
    const char16_t c = key.unicode();
    // Gives the screen position of a cell in the current row, where small windows open. Without a
    // current row the result of 0 - 1 is raised to 0, so the first row is used.
    auto cellPoint = [&](int column) {
        const int r = f->CurrentGridRow() - 1;
        const QRect rc = f->JobList->visualRect(f->model->index(std::max(0, r), column));
        return f->JobList->viewport()->mapToGlobal(rc.topLeft());
    };
    switch (c) {
    case u'^':
    case u'/':
        if (job) {
            // With the toolbar up, the key acts as its pickup button, including the menu of stops
            // and the question about un-pickup. Without it, only stop 0 is marked.
            if (f->ToolbarShown())
                f->PickupClick();
            else
                SayIfRefused(DCPickup(job, 0, &why), book, QStringLiteral("marked picked up"), why);
        }
        // The key counts as taken even when no job is chosen.
        return true;
    case u'V':
    case u'v':
        if (job)
            ScreenServices.ChangeVehicleType(cellPoint(6), job);
        return true;
    case u'D':
    case u'd':
    case u'N':
    case u'n':
        // The despatch note takes the key; the grid's own "d" does not run too.
        if (job)
            ScreenServices.EditDespatchNote(cellPoint(12), job);
        return true;
    case u'C':
    case u'c': {
        // The clear and hold suburbs belong to the driver, not to a job, so these windows open at
        // the heading and need no row.
        const QPoint at = f->Allocheading->mapToGlobal(QPoint(0, 0));
        ScreenServices.SetDriverClearSuburb(f->currentDriver, at.x(), at.y());
        return true;
    }
    case u'H':
    case u'h': {
        const QPoint at = f->Allocheading->mapToGlobal(QPoint(0, 0));
        ScreenServices.SetDriverHoldSuburb(f->currentDriver, at.x(), at.y());
        return true;
    }
    default: return false;
    }
}

bool TFrameAllAllocated::F3Complete(int book, int bday)
{
    return CompleteJobOfKey(book, bday);
}

// Fills the list with the jobs that belong to a driver. It has two ways: a refresh of the same
// view, which keeps the chosen and opened rows on their jobs, and a true change of driver, which
// closes the old row and opens the first job of the new driver.
bool TFrameAllAllocated::AllAllocatedSelectDriver(QObject *obj, int drno)
{
    auto *f = qobject_cast<TFrameAllAllocated *>(obj);
    // Choosing the same driver again changes nothing. A caller that wants a refill must alter
    // currentDriver first, as AllAllocatedDriversRefresh does.
    if (!f || drno == f->currentDriver || f->sortorder != 16)
        return true;
    f->currentDriver = drno;
    if (f->refreshingView) {
        // The same view filled again (the drivers shown changed): the chosen
        // and the opened row stay on their jobs, the page keeps its job.
        const TNotedRow chosen = f->NoteSelected();
        const TNotedRow opened = NoteRow(f->allocatedList.Rows(), f->oldUnallocRow);
        // The row height is the only record of whether the row stood expanded, so it is read
        // before the list is cleared.
        const bool wasOpen = f->oldUnallocRow > 0 && f->oldUnallocRow <= f->model->rowCount()
            && f->JobList->rowHeight(f->oldUnallocRow - 1) == ExpandedRowHeight;
        f->oldUnallocRow = -1;
        f->allocatedList.Clear();
        if (JobListHandler)
            for (const auto &r : JobListHandler->_activeJobList)
                if (AllAllocatedBelongs(*r, f->currentDriver))
                    f->allocatedList.Put(r->book, r->bday, f->IsVisibleJob(*r) ? SectionShown : SectionHeld);
        f->SortMe();
        f->ShowHeading();
        f->UpdateGrid(int(f->allocatedList.size()) + 1);
        const bool was = f->dontUpdate;
        // While dontUpdate is set, JobListClick returns at once, so moving the choice back to its
        // row does not change the page.
        f->dontUpdate = true;
        const int now = ChooseNotedRow(f->JobList, f->allocatedList.Rows(), chosen);
        f->dontUpdate = was;
        // The opened job may stand in another row after sorting: if it moves from row 3 to row 5,
        // oldUnallocRow becomes 5. If it is gone, the value stays -1.
        const int open = FindNotedRow(f->allocatedList.Rows(), opened);
        if (open > 0) {
            f->oldUnallocRow = open;
            if (wasOpen)
                f->ExpandRow(open, true);
        }
        if (now == 0)
            f->ChooseNoRow();
        else if (f->ToolbarShown())
            f->ShowToolbar(true, false);
        return true;
    }
    f->allocatedList.Clear();
    if (f->oldUnallocRow >= 0 && f->oldUnallocRow <= f->model->rowCount()) {
        f->ExpandRow(f->oldUnallocRow, false);
        f->oldUnallocRow = -1;
        const TQivJob *shown = f->parentForm ? f->parentForm->currentJob : nullptr;
        // The page is emptied only if it still shows the job last opened here; a job shown from
        // elsewhere is left alone.
        if (shown && shown->book == f->lastBook && shown->bday == f->lastBday) {
            f->lastBook = f->lastBday = 0;
            f->parentForm->ShowJob(nullptr, false, false);
        }
    } else {
        f->oldUnallocRow = -1;
    }
    if (f->ToolbarShown())
        f->ControlPanel->hide();
    if (JobListHandler)
        for (const auto &r : JobListHandler->_activeJobList)
            if (AllAllocatedBelongs(*r, f->currentDriver))
                f->allocatedList.Put(r->book, r->bday, f->IsVisibleJob(*r) ? SectionShown : SectionHeld);
    f->SortMe();
    f->ShowHeading();
    f->UpdateGrid(int(f->allocatedList.size()) + 1);
    bool chose = false;
    if (f->currentDriver > 0) {
        for (size_t i = 0; i < f->allocatedList.size(); ++i) {
            const SJob &r = f->allocatedList[i];
            const TListJob *j = r.group ? nullptr : r.JobOf();
            if (j && j->drno == f->currentDriver) {
                // The list is scrolled so that the row above the job comes first. For index 5,
                // model row 4 goes to the top and grid row 6 is chosen.
                f->JobList->scrollTo(f->model->index(i == 0 ? 0 : int(i) - 1, 0), QAbstractItemView::PositionAtTop);
                f->SetCurrentGridRow(int(i) + 1);
                // oldUnallocRow is -1 by now, so the click handler treats the row as newly chosen
                // and opens it.
                f->JobListClick();
                chose = true;
                break;
            }
        }
    }
    // The rows were filled anew: no row stays chosen by its place.
    if (!chose && f->parentForm)
        f->ChooseNoRow();
    return true;
}

// Chooses a job by its key on behalf of another part of the program.
bool TFrameAllAllocated::AllAllocatedSelectJob(QObject *obj, int book, int bday)
{
    auto *f = qobject_cast<TFrameAllAllocated *>(obj);
    if (!f)
        return true;
    const int i = f->allocatedList.IndexOf(book, bday);
    if (i < 0 || i + 1 > f->model->rowCount()) {
        // The job chosen elsewhere has no row here: no other job stays
        // chosen here beside the page's.
        if (f->parentForm)
            f->ChooseNoRow();
        return true;
    }
    // The job's row is chosen and opened as a click opens it, the row
    // opened before closed: the strip stands in it. The page shows the job
    // before the grid takes the focus.
    const int row = i + 1;
    // A row is closed only if it differs from the new one, so choosing the open job again does not
    // fold it up first.
    if (f->oldUnallocRow > 0 && f->oldUnallocRow != row)
        f->ExpandRow(f->oldUnallocRow, false);
    f->SetCurrentGridRow(row);
    const TListJob *j = f->allocatedList[size_t(i)].JobOf();
    if (PrefShowAddr && j && j->time_a > 0)
        f->ExpandRow(row, true);
    f->oldUnallocRow = row;
    f->JobList->scrollTo(f->model->index(i, 0));
    f->ShowJobKey(book, bday);
    f->JobList->setFocus();
    f->ShowToolbar(true, true);
    return true;
}

bool TFrameAllAllocated::AllAllocatedDriversRefresh(QObject *obj, int count)
{
    auto *f = qobject_cast<TFrameAllAllocated *>(obj);
    if (!f || count == f->oldDriverCount)
        return true;
    // A change of the drivers shown is no choice of the despatcher's: it
    // moves neither the page nor the list's chosen row.
    const bool first = f->oldDriverCount < 0;
    f->oldDriverCount = count;
    const int previous = f->currentDriver;
    // A driver of -1 makes the value differ, so that the call below is not turned away as the same
    // driver. With driver 7 shown, it goes to -1 and SelectDriver is called with 7.
    f->currentDriver = -1;
    // On the first count, when oldDriverCount is still negative, there is no view to keep, so the
    // full change of driver runs instead.
    f->refreshingView = !first;
    AllAllocatedSelectDriver(f, previous);
    f->refreshingView = false;
    return true;
}

bool TFrameAllAllocated::AllAllocatedDateChange(QObject *obj, TDateTime date)
{
    return JobListDateChangeHook<TFrameAllAllocated>(obj, date);
}

void TFrameAllAllocated::AllAllocatedFocus(QObject *obj)
{
    auto *f = qobject_cast<TFrameAllAllocated *>(obj);
    if (!f)
        return;
    f->JobList->setFocus();
    if (f->model->rowCount() > 0 && !f->allocatedList.empty()) {
        // A group row cannot be shown on the page, so the choice moves to row 2 if the list starts
        // with one.
        if (!f->allocatedList[0].group)
            f->SetCurrentGridRow(1);
        else if (f->model->rowCount() >= 2)
            f->SetCurrentGridRow(2);
    }
    f->JobList->viewport()->update();
    const SJob *row = f->GetCurrentJob();
    if (row && !row->group && f->parentForm)
        f->ShowJobKey(row->book, row->bday, true);
}

// ---------------------------------------------------------------------------
// Registration

const TCallbackRegister &TFrameAllAllocated::Hooks()
{
    // The table is built on the first call and the same object is returned from then on. The entry
    // for a moved form is a function that does nothing.
    static const TCallbackRegister hooks{
        .pCreate = &AllAllocatedCreate,
        .pDestroy = &AllAllocatedDestroy,
        .pRefresh = &AllAllocatedRefresh,
        .pKeypress = &AllAllocatedKeypress,
        .pSelectDriver = &AllAllocatedSelectDriver,
        .pSelectJob = &AllAllocatedSelectJob,
        .pFormMoved = [](QObject *) {},
        .pDrivAvailableRefresh = &AllAllocatedDriversRefresh,
        .pAllocateDateChange = &AllAllocatedDateChange,
    };
    return hooks;
}

void TFrameAllAllocated::RegisterFrame()
{
    // The frame is made by this name, and MakeWithHooks ties the new object to the table above.
    FrameRegistry.Register(QStringLiteral("allallocated"), &MakeWithHooks<TFrameAllAllocated>);
}
