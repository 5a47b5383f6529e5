/*
 * Builds the list of jobs the grid shows and keeps it current. In the Open view the jobs come from
 * finishedJobs, which Observe maintains from the job list's notifications; in the Closed view
 * worker readers fetch them span by span into CompleteJobs, with CompleteByKey pointing into it.
 * Both end in refreshfilteredlist, which filters and sorts, and refreshGrid, which resets the
 * model and then restores the current cell, the selection and the details panel.
 * UpdatefilteredList starts over after a view or filter change and must stop the readers and
 * timers before it clears anything.
 */
#include "screens/pricing/TFPricingSummaryPardo2.h"
#include "screens/pricing/TFPricingSummaryPardo2Helpers.h"

#include <QItemSelectionModel>

// ---------------------------------------------------------------------------
// Lists

bool TFPricingSummaryPardo2::filtered(const TListJob &row) const
{
    return Passes(CurrentFilter(), row);
}

TFPricingSummaryPardo2::TRowFilter TFPricingSummaryPardo2::CurrentFilter() const
{
    TRowFilter f;
    f.closed = ClosedView();
    f.anyCompany = psCompany->currentIndex() <= 0;
    f.company = psCompany->currentData().toInt();
    f.customer = psCustCode->text();
    f.driver = psDriver->text().trimmed();
    // driverIsNumber tells a real number from text that is none: "12" gives 12 and true, "AB1"
    // gives 0 and false. Without it such text would match rows whose drno is 0.
    f.driverNumber = f.driver.toInt(&f.driverIsNumber);
    f.fromSet = !DateBlank(fromdate);
    f.toSet = !DateBlank(toDate);
    f.from = fromdate->date();
    f.to = toDate->date();
    return f;
}

bool TFPricingSummaryPardo2::Passes(const TRowFilter &f, const TListJob &row)
{
    if (!f.closed && row.mobstat != QLatin1Char('F'))
        return false;
    if (!f.anyCompany && row.company != f.company)
        return false;
    if (!f.customer.isEmpty() && f.customer.compare(row.client, Qt::CaseInsensitive) != 0)
        return false;
    // A driver fits by display number or by drno, so 12 finds a row with despno 12 as well as one
    // with drno 12.
    if (!f.driver.isEmpty() && f.driver.compare(row.despno.trimmed(), Qt::CaseInsensitive) != 0 &&
        (!f.driverIsNumber || f.driverNumber != row.drno))
        return false;
    // The Closed view keys on the booking day, the day its read ranges over.
    const QDate day = f.closed ? ToQDate(DayNumberToDate(row.bday)) : ToQDate(row.time);
    if (f.fromSet && day < f.from)
        return false;
    if (f.toSet && day > f.to)
        return false;
    return true;
}

void TFPricingSummaryPardo2::UpdatefilteredList()
{
    // The timers and readers stop before anything is cleared, so that no late notes, hand-over or
    // rebuild works on the emptied view.
    loadNotesTimer->stop();
    closedJobsThreadManager->stop();
    terminateCloseJobThreads();
    currentRow.row = -1;
    currentRow.open = false;
    rowDetails->hide();
    filteredList.clear();
    m_selectedJobs.clear();  // another view or filter starts with nothing selected
    model->Reset();
    resultCount->setText(QStringLiteral("0"));
    // During a refresh the Open view stays empty here; Observe fills it when code 4 arrives.
    if (ClosedView())
        StartClosedRead();
    else if (!runningRefresh)
        refreshfilteredlist();
}

void TFPricingSummaryPardo2::refreshfilteredlist()
{
    ++rebuilds;
    const TRowFilter filter = CurrentFilter();
    QList<TListJob *> rows;
    if (filter.closed) {
        rows.reserve(qsizetype(CompleteJobs.size()));
        for (const auto &row : CompleteJobs)
            if (Passes(filter, *row))
                rows.append(row.get());
    } else {
        for (TListJob *row : finishedJobs)
            if (row && Passes(filter, *row))
                rows.append(row);
    }
    SortSummaryRows(rows, sortint, sortAscending);
    // The Closed view's rows are the window's own; the Open view's are
    // found in the live list at each use.
    filteredList.SetRows(rows, ClosedView());
    refreshGrid();
}

void TFPricingSummaryPardo2::refreshGrid()
{
    const bool opened = currentRow.open;
    // Resetting the model drops the grid's selection, yet m_selectedJobs has to survive until
    // SelectNotedJobs has put it back. The flag spans exactly that stretch.
    m_keepingSelection = true;
    model->Reset();
    resultCount->setText(QString::number(filteredList.size()));
    // The reset forgets the current cell: the opened job's row becomes current again.
    if (opened) {
        if (const qsizetype n = filteredList.IndexOf(currentRow.book, currentRow.bday); n >= 0) {
            const QModelIndex at = model->index(int(n), 0);
            // In multi-select mode the view's own setCurrentIndex would select the row too and so
            // add the opened job to the despatcher's choice; NoUpdate moves only the current cell.
            if (MultiSelect())
                ps_grid->selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
            else
                ps_grid->setCurrentIndex(at);
        }
    }
    // And the selection: a pushed change while the despatcher picks rows for
    // the menu leaves the same jobs selected.
    SelectNotedJobs();
    m_keepingSelection = false;
    NoteSelectedJobs();
    refreshRowDetails();
}

void TFPricingSummaryPardo2::NoteSelectedJobs()
{
    m_selectedJobs.clear();
    for (int r : SelectedRows())
        if (r >= 1 && r <= filteredList.size())
            m_selectedJobs.insert(TSummaryRows::KeyOf(filteredList.Book(r - 1), filteredList.Bday(r - 1)));
}

void TFPricingSummaryPardo2::SelectNotedJobs()
{
    if (!MultiSelect() || m_selectedJobs.isEmpty() || model->columnCount() == 0)
        return;
    QItemSelection rows;
    for (int i = 0; i < filteredList.size(); ++i)
        if (m_selectedJobs.contains(TSummaryRows::KeyOf(filteredList.Book(i), filteredList.Bday(i))))
            rows.select(model->index(i, 0), model->index(i, model->columnCount() - 1));
    ps_grid->selectionModel()->select(rows, QItemSelectionModel::Select);
}

// Contains comes first, so a job that still exists but is filtered out gives null.
TListJob *TFPricingSummaryPardo2::FindShown(int book, int bday) const
{
    return filteredList.Contains(book, bday) ? RowOfView(book, bday) : nullptr;
}

// Closed rows belong to CompleteJobs and stay until the next read; open ones come from the live
// job list, where a push may replace them. Fetch the pointer again after anything that pumps
// events instead of keeping it.
TListJob *TFPricingSummaryPardo2::RowOfView(int book, int bday) const
{
    if (psJobStatus && ClosedView()) {
        const auto it = CompleteByKey.find(TSummaryRows::KeyOf(book, bday));
        return it == CompleteByKey.end() ? nullptr : it->second;
    }
    return JobListHandler ? JobListHandler->GetActiveJob(book, bday) : nullptr;
}

TListJob *TFPricingSummaryPardo2::OpenedJob() const
{
    return currentRow.open ? FindShown(currentRow.book, currentRow.bday) : nullptr;
}

std::unique_ptr<TListJob> TFPricingSummaryPardo2::CopyOf(const TListJob &row) const
{
    auto copy = std::make_unique<TListJob>();
    copy->Assign(row);
    return copy;
}

void TFPricingSummaryPardo2::FillDisplayNumbers(TListJob &row) const
{
    if (DriverListHandler && row.drno > 0)
        row.despno = DriverListHandler->GetDriverDisplayNumber(row.drno);
}

// The panel closes first, while its row number still matches the grid. The model is not reset
// here; that is left to the caller.
void TFPricingSummaryPardo2::DropFromShown(int book, int bday)
{
    if (currentRow.open && currentRow.book == book && currentRow.bday == bday)
        CloseDetails();
    filteredList.Remove(book, bday);
}

bool TFPricingSummaryPardo2::SummaryJobListObserver(int code, void *frame, int book, int bday, TListJob *job)
{
    if (auto *w = static_cast<TFPricingSummaryPardo2 *>(frame))
        w->Observe(code, book, bday, job);
    return true;
}

// Codes 0 and 5 bring a changed job, 1 removes one, 2 empties the list, 3 empties it and holds
// rebuilds back, and 4 ends that hold with a single rebuild. finishedJobs is kept up in both
// views; filteredList is changed here only in the Open view.
void TFPricingSummaryPardo2::Observe(int code, int book, int bday, TListJob *job)
{
    // The jobs are kept by key: each row is read from the list when it is
    // drawn, so a change needs no copy, only the order and the filters
    // looked at again.
    switch (code) {
    case 0:
    case 5: {
        if (!job)
            return;
        const int b = job->book, d = job->bday;
        const bool awaiting = IsAwaitingClose(*job);
        const bool known = finishedJobs.Contains(b, d);
        if (awaiting)
            finishedJobs.Append(b, d);
        else if (known)
            finishedJobs.Remove(b, d);
        // Stops here during a refresh, since code 4 rebuilds the list for all jobs at once, and
        // for a job that was not awaiting its close before and is not now.
        if (runningRefresh || (!awaiting && !known))
            return;
        const bool open = !ClosedView();
        if (awaiting && open && filtered(*job)) {
            // Shown, in its place as its values now give it.
            refreshfilteredlist();
            return;
        }
        // The job no longer belongs on screen: it stopped awaiting its close, or its new values
        // fail a filter.
        if (open && filteredList.Contains(b, d))
            DropFromShown(b, d);
        if (known)
            refreshGrid();
        break;
    }
    case 1:
        if (!finishedJobs.Contains(book, bday))
            return;
        if (!ClosedView() && filteredList.Contains(book, bday))
            DropFromShown(book, bday);
        finishedJobs.Remove(book, bday);
        refreshGrid();
        break;
    case 2:
        if (!ClosedView()) {
            CloseDetails();
            filteredList.clear();
        }
        finishedJobs.clear();
        refreshGrid();
        break;
    case 3:
        if (!ClosedView()) {
            CloseDetails();
            filteredList.clear();
        }
        finishedJobs.clear();
        refreshGrid();
        runningRefresh = true;
        break;
    case 4:
        runningRefresh = false;
        if (!ClosedView())
            refreshfilteredlist();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Closed read

void TFPricingSummaryPardo2::StartClosedRead()
{
    // The Closed read needs a definite range, so a blank date becomes today, also on screen.
    for (QDateEdit *d : {fromdate, toDate})
        if (DateBlank(d)) {
            const QSignalBlocker hold(d);
            d->setDate(QDate::currentDate());
            d->setProperty("blankDate", false);
            d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        }
    WorkerThreads.clear();  // the stopped workers end; their late hand-overs change nothing
    filteredList.clear();   // it may hold the rows about to go
    // The last read's rows go once the new readers are on their way (freeing
    // a big read's rows takes a while; no hand-over runs before this returns).
    TOwnedList<TListJob> lastRows;
    lastRows.swap(CompleteJobs);
    std::unordered_map<qint64, TListJob *> lastKeys;
    lastKeys.swap(CompleteByKey);
    m_readWarned = false;
    // These two hold the range still to be handed out; NextDocketSpan takes the next piece from
    // it, here and in HandOverClosedJobs.
    closedJobCurrDate = FromQDate(fromdate->date());
    closedJobToDate = FromQDate(toDate->date());
    for (int n = 0; n < MaxDocketWorkers; ++n) {
        TDateTime from = 0, to = 0;
        if (!NextDocketSpan(closedJobCurrDate, closedJobToDate, from, to))
            break;
        auto worker = std::make_unique<TClosedJobWorker>(
            from, to, PrefUsePODTimeInPlaceOfCompleteTime, [this](TClosedJobWorker &w) { HandOverClosedJobs(w); },
            [this] { ClosedReaderEnded(); });
        worker->start();
        WorkerThreads.push_back(std::move(worker));
    }
}

void TFPricingSummaryPardo2::HandOverClosedJobs(TClosedJobWorker &worker)
{
    // A terminated worker's rows belong to a read that was given up, and must not mix with the
    // current one.
    if (worker.Terminated())
        return;
    // The reader's rows become the window's own: it made them for this
    // window alone and waits while they are taken.
    for (auto &row : worker.joblist) {
        FillDisplayNumbers(*row);
        // The key is entered before the move, which leaves row null; the job itself stays at the
        // same address. If a key comes twice, the map points to the later row.
        CompleteByKey[TSummaryRows::KeyOf(row->book, row->bday)] = row.get();
        CompleteJobs.push_back(std::move(row));
    }
    worker.joblist.clear();
    resultCount->setText(QString::number(CompleteJobs.size()));
    TDateTime from = 0, to = 0;
    if (NextDocketSpan(closedJobCurrDate, closedJobToDate, from, to)) {
        worker.fromDate = from;
        worker.ToDate = to;
        worker.newDates = true;
    } else {
        closedJobsThreadManager->start();
    }
}

void TFPricingSummaryPardo2::ClosedReaderEnded()
{
    // The watcher runs from the first hand-over that used the range up until
    // the list is built; a read stopped or started again has stopped it.
    if (closedJobsThreadManager->isActive() && ClosedReadersFinished())
        closedJobsThreadManagerTimer();
}

bool TFPricingSummaryPardo2::ClosedReadersFinished() const
{
    for (const auto &w : WorkerThreads)
        if (!w->Finished())
            return false;
    return true;
}

// Waits by restarting the timer until the last reader has finished, then builds the list once.
// Failed pages do not hold the list back; they are added up over the workers and reported with the
// first reason given.
void TFPricingSummaryPardo2::closedJobsThreadManagerTimer()
{
    closedJobsThreadManager->stop();
    if (!ClosedReadersFinished()) {
        closedJobsThreadManager->start();
        return;
    }
    refreshfilteredlist();
    int failed = 0;
    QString why;
    for (const auto &w : WorkerThreads) {
        failed += w->failedPages;
        if (why.isEmpty())
            why = w->failedReason;
    }
    if (failed > 0 && !m_readWarned) {
        // Set before the message is shown, so a second run while it is open does not warn again;
        // StartClosedRead clears it for the next read.
        m_readWarned = true;
        ShowWarningMessage(
            RefusalText(QStringLiteral("Some days could not be read from the server; the list is incomplete."), why));
    }
}

void TFPricingSummaryPardo2::terminateCloseJobThreads()
{
    for (const auto &w : WorkerThreads)
        w->Terminate();
}

// Between the last reader's end and the rebuild the watcher is still active, so this stays true
// until the rebuild begins.
bool TFPricingSummaryPardo2::ReadRunning() const
{
    return !ClosedReadersFinished() || closedJobsThreadManager->isActive();
}

// Reads the job's whole booking day again and copies the matching record into the row already
// held, so that the pointers in filteredList and CompleteByKey stay valid. A busy link, a failed
// request or a bad answer goes to problem, which starts the whole read over.
void TFPricingSummaryPardo2::reloadClosedJob(int book, int bday)
{
    if (book == 0)
        return;
    auto problem = [this](const char *code) {
        ShowErrorMessage(QStringLiteral("(%1) Problem reloading closed job, screen will be refreshed")
                             .arg(QLatin1String(code)));
        UpdatefilteredList();
    };
    TFQivP *link = FPSjobsQivP.get();
    if (link->busy) {
        problem("E1");
        return;
    }
    link->InitXML(QStringLiteral("qiv"));
    pugi::xml_node e = link->xml.document_element().append_child("docket");
    SetAttr(e, "command", "search");
    SetAttr(e, "seek", "gteq");
    SetAttr(e, "resultcount", "200");
    SetAttr(e, "key", "d_docday");
    const QString day = DayNumberToDateAttr(bday);
    SetAttr(e.append_child("fromkey").append_child("d_fromdate"), "value", day);
    SetAttr(e.append_child("tokey").append_child("d_todate"), "value", day);
    if (!link->MessageQiv(QStringLiteral("qivpisam"), 1, 1, 60)) {
        problem("E1");
        return;
    }
    const pugi::xml_node section = TFQivP::GetFirstNode(QStringLiteral("docket"), link->xml.document_element());
    if (!section) {
        problem("E2");
        return;
    }
    if (GetAttrRaw(section, "status").compare(QLatin1String("Success"), Qt::CaseInsensitive) != 0) {
        problem("E3");
        return;
    }
    // The list may have been rebuilt while the request waited.
    const auto found = CompleteByKey.find(TSummaryRows::KeyOf(book, bday));
    TListJob *row = found == CompleteByKey.end() ? nullptr : found->second;
    if (!row)
        return;
    for (pugi::xml_node r = section.first_child(); r; r = r.next_sibling()) {
        if (r.type() != pugi::node_element || QLatin1String(r.name()) != QLatin1String("record"))
            continue;
        if (GetAttrInt(r, "d_doc") != book || GetAttrInt(r, "d_docday") != bday)
            continue;
        if (auto fresh = DocketToSummaryRow(r, PrefUsePODTimeInPlaceOfCompleteTime)) {
            FillDisplayNumbers(*fresh);
            row->Assign(*fresh);
        }
        break;
    }
    // Filters and order are not looked at again, so the job keeps its place even if its values
    // changed.
    refreshGrid();
    const int current = ps_grid->currentIndex().row();
    // ps_gridClick on a row that is already open only moves the panel; closing it first makes the
    // click fill it again.
    CloseDetails();
    if (current >= 0)
        ps_gridClick(current + 1, Qt::NoModifier);
}

// ---------------------------------------------------------------------------
// Filters

void TFPricingSummaryPardo2::JobStatusChange()
{
    psJobStatus->setEnabled(false);
    resetFiltersClick();
    psJobStatus->setEnabled(true);
}

void TFPricingSummaryPardo2::ApplyFiltersClick()
{
    ApplyFilters->setEnabled(false);
    // UpdatefilteredList sets the row to -1 without restoring its height, so the panel has to
    // close before it.
    CloseDetails();
    UpdatefilteredList();
    ApplyFilters->setEnabled(true);
}

void TFPricingSummaryPardo2::resetFiltersClick()
{
    resetFilters->setEnabled(false);
    CloseDetails();
    psCompany->setCurrentIndex(0);
    psCustCode->clear();
    psDriver->clear();
    for (QDateEdit *d : {fromdate, toDate}) {
        d->setDate(QDate::currentDate());
        // Blank means no date limit in the Open view; for the Closed view StartClosedRead turns it
        // back into today.
        SetBlank(d, true);
    }
    UpdatefilteredList();
    resetFilters->setEnabled(true);
}

void TFPricingSummaryPardo2::ClearDateClick()
{
    ClearDate->setEnabled(false);
    for (QDateEdit *d : {fromdate, toDate}) {
        d->setDate(ToQDate(ServerNow()));
        // Only the Open view can go without dates; the Closed view keeps the server's current day
        // as its range.
        if (!ClosedView())
            SetBlank(d, true);
    }
    UpdatefilteredList();
    ClearDate->setEnabled(true);
}

void TFPricingSummaryPardo2::CustCodeKey(int key)
{
    if (key != Qt::Key_F5)
        return;
    if (ScreenServices.SearchCustomer(psCustCode, custid, custName, 117))
        m_fields->focusNext();
}
