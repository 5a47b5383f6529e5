#include "frames/allocated/TFrameAllocated.h"
#include "frames/allocated/TFrameAllocatedHelpers.h"

// ---------------------------------------------------------------------------
// Hooks

bool TFrameAllocated::AllocatedCreate(QWidget *form, QObject *obj)
{
    auto *f = qobject_cast<TFrameAllocated *>(obj);
    if (!f)
        return false;
    f->showDates = false;
    f->runningInDriverDetails = false;
    f->printConnotesButton->hide();
    f->processExits = false;
    f->activecolumns.clear();
    f->hostForm = form;
    f->parentForm = PageWindowOf(form);
    f->allocatedList.clear();
    f->multiallocatedList.clear();
    f->preallocatedList.clear();
    f->advancedList.clear();
    f->sortorder = 3;
    f->reverseSort = 0;
    f->optionsPanelWidth = 484;
    f->OptionsPanel->setFixedWidth(0);
    f->dontUpdate = false;
    f->CLHeading = QColor();
    for (QCheckBox *c : {f->PreAllocatedJobs, f->ShowJobsByDate, f->UseOldIcons, f->HideIcons, f->showMobileNumber,
                         f->optionDriverTray, f->optionDisplayDirectMsgresult, f->DisplayTotals,
                         f->ShowDriverVehicle, f->printPieceLabel, f->ShowUnknownAddresses, f->PrintPUJobs})
        c->setChecked(false);
    f->TotalsPanel->hide();
    for (QLineEdit *e : {f->totalWeight, f->totalPieces, f->TotalCharge, f->daysWorked, f->totalDeadWeight,
                         f->totalDeadWeightOB, f->totalPrice})
        e->clear();
    if (JobListHandler && !f->created)
        JobListHandler->AddJobListHandler(&TFrameAllocated::AllocatedJobListEvent, f, true);
    f->chosenRule->SetPage(f->parentForm);
    f->created = true;
    f->ShowHeading();
    if (f->parentForm && f->parentForm->IsOnMainDespatchScreen(f) && f->parentWidget() != nullptr) {
        f->parentForm->allocatedData = f;
        f->parentForm->FocusAllocated = &TFrameAllocated::AllocatedFocus;
    }
    for (int i = 0; i < f->excelColumns->count(); ++i)
        f->excelColumns->item(i)->setCheckState(Qt::Checked);
    for (int i : {6, 8, 13, 14, 21, 22, 23, 24, 25, 26, 27, 34})
        f->excelColumns->item(i)->setCheckState(Qt::Unchecked);
    f->LoadSettings();
    ApplyTheme(f);
    f->LoadGlobal();
    f->FixActiveColumns();
    f->ThemeChanged();
    f->oldUnallocRow = -1;
    f->DateSelect->setVisible(f->ShowJobsByDate->isChecked());
    if (f->ShowJobsByDate->isChecked()) {
        f->dontUpdate = true;
        f->DateTimePicker->setDate(ToQDate(ServerNow()));
        f->dontUpdate = false;
    }
    NoteColumnWidths(f->columns, f->activecolumns, f->JobList);
    f->processExits = true;
    f->ShowDriverVehicleClick();
    f->btnDropBox->setVisible(!BoxNames.isEmpty() && !f->ShowAllDrivers->isChecked());
    // A list opened in a window of its own after the despatcher chose a
    // driver shows that driver's work, as the main window's list does: the
    // choice went to the frames before this one was there to follow it (and
    // choosing the same driver again chooses nothing). The page keeps its
    // job.
    if (f->parentForm && !f->parentForm->IsOnMainScreen(f) && f->parentForm->selectedDriver > 0) {
        f->refreshingView = true;
        AllocatedSelectDriver(f, f->parentForm->selectedDriver);
        f->refreshingView = false;
    }
    return true;
}

bool TFrameAllocated::AllocatedDestroy(QObject *obj)
{
    auto *f = qobject_cast<TFrameAllocated *>(obj);
    if (!f)
        return false;
    if (JobListHandler && f->created)
        JobListHandler->RemoveJobListHandler(&TFrameAllocated::AllocatedJobListEvent, f);
    f->created = false;
    const bool onMain = f->parentForm ? f->parentForm->IsOnMainScreen(f) : false;
    if (onMain)
        f->SaveSettings();
    if (f->parentForm && f->parentForm->allocatedData == f) {
        f->parentForm->allocatedData = nullptr;
        f->parentForm->FocusAllocated = nullptr;
    }
    f->ShowToolbar(false, false);
    if (onMain)
        f->SaveGlobal();
    f->allocatedList.clear();
    f->multiallocatedList.clear();
    f->preallocatedList.clear();
    f->advancedList.clear();
    f->Compose();
    f->model->Reset(f->activecolumns);
    return true;
}

bool TFrameAllocated::AllocatedRefresh(QObject *obj)
{
    return JobListRefreshHook<TFrameAllocated>(obj);
}

bool TFrameAllocated::AllocatedSelectDriver(QObject *obj, int drno)
{
    auto *f = qobject_cast<TFrameAllocated *>(obj);
    if (!f || drno == f->currentDriver)
        return true;
    f->SpeedButton22->setVisible(PrefBulkCompleteAllocated && drno > 0
                                 && HasPermission(QStringLiteral("manifestAllocatedWork")));
    f->ManifestButton->setVisible(PrefAllowManifestAllocatedWork && HUBRouteEnabled);
    f->currentDriver = drno;
    if (f->refreshingView) {
        // The same view filled again (the drivers shown changed): the
        // chosen and the opened row stay on their jobs, the page keeps its
        // job.
        f->Rebuild();
        return true;
    }
    if (f->oldUnallocRow > 0 && f->oldUnallocRow <= int(f->rows.size())) {
        f->ExpandRow(f->oldUnallocRow, false);
        f->oldUnallocRow = -1;
        int sb = 0, sd = 0;
        if (f->lastBook && ShellServices.SelectedJob(sb, sd) && sb == f->lastBook && sd == f->lastBday) {
            f->lastBook = f->lastBday = 0;
            if (f->parentForm)
                f->parentForm->ShowJob(nullptr, false, false);
        }
    }
    f->oldUnallocRow = -1;
    f->ShowToolbar(false, false);
    f->Rebuild();
    return true;
}

void TFrameAllocated::Rebuild()
{
    allocatedList.clear();
    multiallocatedList.clear();
    preallocatedList.clear();
    advancedList.clear();
    int firstBook = 0, firstBday = 0;
    const TAllocatedView v = View();
    // The jobs of the allocated rows as they are placed, for the sort that
    // follows (nothing can change them in between).
    std::vector<const TListJob *> placed;
    std::vector<TDriverKey> keys;
    if (JobListHandler) {
        placed.reserve(JobListHandler->_activeJobList.size());
        if (v.allDrivers)
            keys.reserve(JobListHandler->_activeJobList.size());
        // The in-view test once per driver number (0 unknown, 1 out, 2 in).
        std::vector<quint8> inView(size_t(DriverTableSize), 0);
        for (const auto &row : JobListHandler->_activeJobList) {
            bool in = false;
            if (row->drno > 0 && row->drno < DriverTableSize) {
                quint8 &known = inView[size_t(row->drno)];
                if (!known)
                    known = AllocatedJobInView(*row, v, DriverListHandler) ? 2 : 1;
                in = known == 2;
            }
            const TAllocatedPlace p = AllocatedRebuildPlace(*row, v, in);
            PlaceRow(*row, p);
            if (p == TAllocatedPlace::Allocated) {
                placed.push_back(row.get());
                if (v.allDrivers)
                    keys.push_back(DriverOrderKey(*row));
            }
            if (!firstBook && (p == TAllocatedPlace::Allocated || p == TAllocatedPlace::Prealloc)) {
                firstBook = row->book;
                firstBday = row->bday;
            }
        }
    }
    placedJobs = &placed;
    placedKeys = v.allDrivers ? &keys : nullptr;
    SortMe();
    placedJobs = nullptr;
    placedKeys = nullptr;
    ShowHeading();
    ShowDriverPanel(ShowAllDrivers->isChecked() ? nullptr : Driver(currentDriver));
    // A job chosen before that the new rows still hold stays chosen
    // (UpdateGrid); any other choice went with the old rows.
    UpdateGrid(RowCountRule());
    if (refreshingView) {
        if (CurrentGridRow() == 0)
            ChooseNoRow();
        else if (ToolbarShown())
            ShowToolbar(true, false);
        // A page showing no job yet (the start of the day) shows the first.
        if (parentForm && parentForm->selectedBook == 0)
            ShowJobKey(firstBook, firstBday);
        return;
    }
    if (ShowAllDrivers->isChecked() && currentDriver > 0) {
        for (size_t i = 0; i < allocatedList.size(); ++i) {
            const SJob &r = allocatedList[i];
            const TListJob *j = r.group ? nullptr : r.JobOf();
            if (j && j->drno == currentDriver) {
                SetCurrentGridRow(int(i) + 1);
                JobList->scrollTo(model->index(std::max(0, int(i) - 1), 0), QAbstractItemView::PositionAtTop);
                JobListClick();
                break;
            }
        }
    }
    // The page shows the list's chosen job (the driver's row the click
    // chose, or the job kept chosen), else the first job placed, which no
    // row is chosen on: never one job on the page and another chosen.
    if (const SJob *c = GetCurrentJob(); c && !c->group)
        ShowJobKey(c->book, c->bday);
    else
        ShowJobKey(firstBook, firstBday);
}

void TFrameAllocated::ShowDriverName(const TdriverDetails &d)
{
    // The heading over the driver's rows counts the jobs they show (the
    // driver's own count leaves out jobs finished on his device and those
    // only pre-allocated, which the list shows all the same).
    int shown = int(multiallocatedList.size());
    for (const TJobRows *list : {&allocatedList, &preallocatedList})
        if (list != &preallocatedList || PreAllocatedJobs->isChecked())
            for (const SJob &r : *list)
                shown += r.group ? 0 : 1;
    QString caption = d.GetDriverDescription(shown);
    if (showMobileNumber->isChecked())
        caption += d.drmobile.str();
    if (optionDriverTray->isChecked())
        caption = TrayPrefix(d.drTrayW, d.drTrayL, d.drTrayH) + caption;
    DriverName->setText(caption);
    VehicleRego->setText(d.drrego);
    TrailerRego->setText(d.drtrego);
}

void TFrameAllocated::ShowDriverPanel(const TdriverDetails *d)
{
    DriverName->setVisible(!ShowAllDrivers->isChecked());
    printConnotesButton->hide();
    if (!d) {
        for (QLabel *l : {DriverName, VehicleRego, vehicleType, VehiclePayload, GVMTare, TrailerRego})
            l->clear();
        SpeedButton19->hide();
        btnSMS->hide();
        return;
    }
    ShowDriverName(*d);
    vehicleType->setText(d->drclass);
    printConnotesButton->setVisible(ZTLPrintConnotes);
    VehiclePayload->setText(d->gvm > 0 && d->tare > 0 ? QStringLiteral("%1 kgs").arg(d->gvm - d->tare) : QString());
    GVMTare->setText(d->gvm > 0 || d->tare > 0 ? QStringLiteral("%1 / %2").arg(d->gvm).arg(d->tare) : QString());
    SpeedButton19->setVisible(!PrefDisableVehicleChange);
    btnSMS->setVisible(d->drmobile.str().length() > 6);
}

bool TFrameAllocated::AllocatedSelectJob(QObject *obj, int book, int bday)
{
    auto *f = qobject_cast<TFrameAllocated *>(obj);
    if (!f)
        return true;
    // Changes still waiting for their re-sort are sorted in first: the row
    // numbers below are those of the grid only once the rows are settled.
    f->settle.Settle();
    auto find = [&](const TJobRows &list, int offset) {
        for (size_t i = 0; i < list.size(); ++i)
            if (!list[i].group && list[i].book == book && list[i].bday == bday)
                return offset + int(i) + 1;
        return -1;
    };
    const int a = int(f->allocatedList.size()), m = int(f->multiallocatedList.size());
    int row = find(f->allocatedList, 0);
    if (row < 0)
        row = find(f->multiallocatedList, a);
    if (row < 0 && f->PreAllocatedJobs->isChecked())
        row = find(f->preallocatedList, a + m);
    if (row < 1 || row > int(f->rows.size())) {
        // The job chosen elsewhere has no row here: no other job stays
        // chosen here beside the page's.
        if (f->parentForm)
            f->ChooseNoRow();
        return true;
    }
    // The job's row is chosen and opened as a click opens it, the row
    // opened before closed: the strip stands in it. The page shows the job
    // before the grid takes the focus (which opens no strip on a job the
    // page does not show).
    if (f->oldUnallocRow > 0 && f->oldUnallocRow != row)
        f->ExpandRow(f->oldUnallocRow, false);
    f->SetCurrentGridRow(row);
    const SJob *s = f->RowAt(row);
    const TListJob *j = s ? s->JobOf() : nullptr;
    if (PrefShowAddr && j && j->time_a > 0)
        f->ExpandRow(row, true);
    f->oldUnallocRow = row;
    f->JobList->scrollTo(f->model->index(row - 1, 0));
    f->ShowJobKey(book, bday);
    f->JobList->setFocus();
    f->ShowToolbar(true, true);
    return true;
}

void TFrameAllocated::ChooseNoRow()
{
    if (oldUnallocRow > 0)
        ExpandRow(oldUnallocRow, false);
    oldUnallocRow = -1;
    ShowToolbar(false, false);
    const bool was = dontUpdate;
    dontUpdate = true;
    ChooseNoGridRow(JobList);
    dontUpdate = was;
}

bool TFrameAllocated::AllocatedDriversRefresh(QObject *obj, int nvisible)
{
    auto *f = qobject_cast<TFrameAllocated *>(obj);
    if (!f)
        return true;
    if (f->ShowAllDrivers->isChecked() != f->oldCheckedState || nvisible != f->oldDriverCount) {
        // The view of the same driver filled again: a change of the drivers
        // shown is no choice of the despatcher's, and moves neither the page
        // nor the list's chosen row.
        const bool sameView = f->ShowAllDrivers->isChecked() == f->oldCheckedState;
        f->oldCheckedState = f->ShowAllDrivers->isChecked();
        f->oldDriverCount = nvisible;
        const int previous = f->currentDriver;
        f->currentDriver = -1;
        f->refreshingView = sameView && previous != -1;
        AllocatedSelectDriver(f, previous);
        f->refreshingView = false;
    }
    return true;
}

bool TFrameAllocated::AllocatedDateChange(QObject *obj, TDateTime date)
{
    return JobListDateChangeHook<TFrameAllocated>(obj, date);
}

void TFrameAllocated::AllocatedFocus(QObject *obj)
{
    auto *f = qobject_cast<TFrameAllocated *>(obj);
    if (!f)
        return;
    f->JobList->setFocus();
    if (!f->rows.empty() && !f->allocatedList.empty()) {
        const int r = f->allocatedList.front().group && f->rows.size() >= 2 ? 2 : 1;
        f->SetCurrentGridRow(r);
    }
    f->JobList->viewport()->update();
    const int cur = f->CurrentGridRow();
    if (cur >= 1 && cur <= int(f->allocatedList.size()) && !f->allocatedList[size_t(cur - 1)].group)
        f->ShowJobKey(f->allocatedList[size_t(cur - 1)].book, f->allocatedList[size_t(cur - 1)].bday, true);
}

void TFrameAllocated::ShowAllDriversClick()
{
    if (!processExits)
        return;
    const int previous = currentDriver;
    currentDriver = -1;
    DriverName->setVisible(!ShowAllDrivers->isChecked());
    AllocatedSelectDriver(this, previous);
    SaveGlobal();
    btnDropBox->setVisible(!ShowAllDrivers->isChecked() && !BoxNames.isEmpty());
}

// ---------------------------------------------------------------------------
// Registration

const TCallbackRegister &TFrameAllocated::Hooks()
{
    static const TCallbackRegister hooks{
        .pCreate = &AllocatedCreate,
        .pDestroy = &AllocatedDestroy,
        .pRefresh = &AllocatedRefresh,
        .pKeypress = &AllocatedKeypress,
        .pSelectDriver = &AllocatedSelectDriver,
        .pSelectJob = &AllocatedSelectJob,
        .pFormMoved = [](QObject *) {},
        .pDrivAvailableRefresh = &AllocatedDriversRefresh,
        .pAllocateDateChange = &AllocatedDateChange,
    };
    return hooks;
}

void TFrameAllocated::RegisterFrame()
{
    FrameRegistry.Register(QStringLiteral("allocated"), &MakeWithHooks<TFrameAllocated>);
}
