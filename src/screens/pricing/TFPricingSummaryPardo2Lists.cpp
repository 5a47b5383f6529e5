#include "screens/pricing/TFPricingSummaryPardo2.h"
#include "screens/pricing/TFPricingSummaryPardo2Helpers.h"

#include <QItemSelectionModel>

// ---------------------------------------------------------------------------
// Lists

bool TFPricingSummaryPardo2::filtered(const TListJob &row) const
{
    if (!ClosedView() && row.mobstat != QLatin1Char('F'))
        return false;
    const int company = psCompany->currentData().toInt();
    if (psCompany->currentIndex() > 0 && row.company != company)
        return false;
    const QString cust = psCustCode->text();
    if (!cust.isEmpty() && cust.compare(row.client, Qt::CaseInsensitive) != 0)
        return false;
    const QString driver = psDriver->text().trimmed();
    if (!driver.isEmpty() && driver.compare(row.despno.trimmed(), Qt::CaseInsensitive) != 0) {
        bool ok = false;
        const int n = driver.toInt(&ok);
        if (!ok || n != row.drno)
            return false;
    }
    // The Closed view keys on the booking day, the day its read ranges over.
    const QDate day = ClosedView() ? ToQDate(DayNumberToDate(row.bday)) : ToQDate(row.time);
    if (!DateBlank(fromdate) && day < fromdate->date())
        return false;
    if (!DateBlank(toDate) && day > toDate->date())
        return false;
    return true;
}

void TFPricingSummaryPardo2::UpdatefilteredList()
{
    loadNotesTimer->stop();
    closedJobsThreadManager->stop();
    terminateCloseJobThreads();
    currentRow.row = -1;
    currentRow.job = nullptr;
    rowDetails->hide();
    filteredList.clear();
    m_selectedJobs.clear();  // another view or filter starts with nothing selected
    model->Reset();
    resultCount->setText(QStringLiteral("0"));
    if (ClosedView())
        StartClosedRead();
    else if (!runningRefresh)
        refreshfilteredlist();
}

void TFPricingSummaryPardo2::refreshfilteredlist()
{
    ++rebuilds;
    filteredList.clear();
    const TOwnedList<TListJob> &from = ClosedView() ? CompleteJobs : finishedJobs;
    for (const auto &row : from)
        if (filtered(*row))
            filteredList.append(row.get());
    SortSummaryRows(filteredList, sortint, sortAscending);
    refreshGrid();
}

void TFPricingSummaryPardo2::refreshGrid()
{
    const int opened = currentRow.job ? currentRow.book : 0;
    const int openedDay = currentRow.bday;
    m_keepingSelection = true;
    model->Reset();
    resultCount->setText(QString::number(filteredList.size()));
    // The reset forgets the current cell: the opened job's row becomes current again.
    if (opened) {
        if (TListJob *j = FindShown(opened, openedDay)) {
            const QModelIndex at = model->index(int(filteredList.indexOf(j)), 0);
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
            m_selectedJobs.insert((qint64(filteredList[r - 1]->book) << 32) | quint32(filteredList[r - 1]->bday));
}

void TFPricingSummaryPardo2::SelectNotedJobs()
{
    if (!MultiSelect() || m_selectedJobs.isEmpty() || model->columnCount() == 0)
        return;
    QItemSelection rows;
    for (int i = 0; i < filteredList.size(); ++i)
        if (m_selectedJobs.contains((qint64(filteredList[i]->book) << 32) | quint32(filteredList[i]->bday)))
            rows.select(model->index(i, 0), model->index(i, model->columnCount() - 1));
    ps_grid->selectionModel()->select(rows, QItemSelectionModel::Select);
}

TListJob *TFPricingSummaryPardo2::FindShown(int book, int bday) const
{
    for (TListJob *j : filteredList)
        if (j->book == book && j->bday == bday)
            return j;
    return nullptr;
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

void TFPricingSummaryPardo2::DropFromShown(TListJob *row)
{
    if (currentRow.job && currentRow.book == row->book && currentRow.bday == row->bday)
        CloseDetails();
    filteredList.removeAll(row);
}

bool TFPricingSummaryPardo2::SummaryJobListObserver(int code, void *frame, int book, int bday, TListJob *job)
{
    if (auto *w = static_cast<TFPricingSummaryPardo2 *>(frame))
        w->Observe(code, book, bday, job);
    return true;
}

void TFPricingSummaryPardo2::Observe(int code, int book, int bday, TListJob *job)
{
    const auto keyOf = [](int b, int d) { return (qint64(b) << 32) | quint32(d); };
    // The position of a job in finishedJobs, found by its key.
    auto findFinished = [&](int b, int d) -> std::ptrdiff_t {
        const auto it = finishedByKey.find(keyOf(b, d));
        if (it == finishedByKey.end())
            return -1;
        for (size_t i = 0; i < finishedJobs.size(); ++i)
            if (finishedJobs[i].get() == it->second)
                return std::ptrdiff_t(i);
        return -1;
    };
    switch (code) {
    case 0:
    case 5: {
        if (!job)
            return;
        // Only a job awaiting close is kept: the others are not copied.
        const bool awaiting = IsAwaitingClose(*job);
        const qint64 key = keyOf(job->book, job->bday);
        if (runningRefresh) {
            if (awaiting && !finishedByKey.count(key)) {
                auto copy = CopyOf(*job);
                finishedByKey[key] = copy.get();
                finishedJobs.push_back(std::move(copy));
            }
            return;
        }
        if (!awaiting && !finishedByKey.count(key))
            return;
        auto copy = CopyOf(*job);
        const bool open = !ClosedView();
        bool rebuild = false, touched = false;
        const std::ptrdiff_t at = findFinished(copy->book, copy->bday);
        if (at >= 0) {
            TListJob *old = finishedJobs[size_t(at)].get();
            touched = true;
            if (open && filtered(*old)) {
                if (awaiting && filtered(*copy))
                    rebuild = true;
                else
                    DropFromShown(old);
            }
            if (awaiting) {
                if (rebuild)
                    filteredList.removeAll(old);
                finishedByKey[key] = copy.get();
                finishedJobs[size_t(at)] = std::move(copy);
            } else {
                filteredList.removeAll(old);
                finishedByKey.erase(key);
                finishedJobs.erase(finishedJobs.begin() + at);
            }
        } else if (awaiting) {
            const bool shows = open && filtered(*copy);
            finishedByKey[key] = copy.get();
            finishedJobs.push_back(std::move(copy));
            rebuild = shows;
        }
        if (rebuild)
            refreshfilteredlist();
        else if (touched)
            refreshGrid();
        break;
    }
    case 1: {
        const std::ptrdiff_t at = findFinished(book, bday);
        if (at < 0)
            return;
        TListJob *old = finishedJobs[size_t(at)].get();
        if (filteredList.contains(old))
            DropFromShown(old);
        finishedByKey.erase(keyOf(book, bday));
        finishedJobs.erase(finishedJobs.begin() + at);
        refreshGrid();
        break;
    }
    case 2:
        if (!ClosedView())
            CloseDetails();
        if (!ClosedView())
            filteredList.clear();
        finishedByKey.clear();
        finishedJobs.clear();
        refreshGrid();
        break;
    case 3:
        if (!ClosedView()) {
            CloseDetails();
            filteredList.clear();
        }
        finishedByKey.clear();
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
    for (QDateEdit *d : {fromdate, toDate})
        if (DateBlank(d)) {
            const QSignalBlocker hold(d);
            d->setDate(QDate::currentDate());
            d->setProperty("blankDate", false);
            d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        }
    WorkerThreads.clear();  // the stopped workers end; their late hand-overs change nothing
    CompleteJobs.clear();
    m_readWarned = false;
    closedJobCurrDate = FromQDate(fromdate->date());
    closedJobToDate = FromQDate(toDate->date());
    for (int n = 0; n < MaxDocketWorkers; ++n) {
        TDateTime from = 0, to = 0;
        if (!NextDocketSpan(closedJobCurrDate, closedJobToDate, from, to))
            break;
        auto worker = std::make_unique<TClosedJobWorker>(from, to, PrefUsePODTimeInPlaceOfCompleteTime,
                                                         [this](TClosedJobWorker &w) { HandOverClosedJobs(w); });
        worker->start();
        WorkerThreads.push_back(std::move(worker));
    }
}

void TFPricingSummaryPardo2::HandOverClosedJobs(TClosedJobWorker &worker)
{
    if (worker.Terminated())
        return;
    for (const auto &row : worker.joblist) {
        auto copy = CopyOf(*row);
        FillDisplayNumbers(*copy);
        CompleteJobs.push_back(std::move(copy));
    }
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

void TFPricingSummaryPardo2::closedJobsThreadManagerTimer()
{
    closedJobsThreadManager->stop();
    for (const auto &w : WorkerThreads)
        if (!w->Finished()) {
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

bool TFPricingSummaryPardo2::ReadRunning() const
{
    for (const auto &w : WorkerThreads)
        if (!w->Finished())
            return true;
    return closedJobsThreadManager->isActive();
}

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
    TListJob *row = nullptr;
    for (const auto &r : CompleteJobs)
        if (r->book == book && r->bday == bday)
            row = r.get();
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
    refreshGrid();
    const int current = ps_grid->currentIndex().row();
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
