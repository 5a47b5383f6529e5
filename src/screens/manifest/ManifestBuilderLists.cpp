/*
 * Keeps the builder's working lists in step with the job list handler: the pool of available jobs,
 * the filtered and ordered visible rows, and the manifests' jobs. Handler events and the sliced
 * first fill both end in JobListEvent, which copies the row, places it in the pool or a manifest
 * and tells the window through hooks. Pool and visible list share snapshots that are replaced, not
 * altered, because searches rely on the old values. Between events 3 and 4 runningrefresh holds
 * back grid refreshes and return-job requests, which event 4 then makes once for the whole list.
 */
#include "screens/manifest/ManifestBuilderLists.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "core/TurnSlice.h"
#include "core/XmlHelpers.h"
#include "model/TJobListHandler.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

bool HasRbkNote(const TListJob &job)
{
    for (const QString &code : job.noteList)
        if (code.trimmed().compare(QLatin1String("RBK"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A return job names its original in the caller field: for job 4512 that is "4512RTN", compared
// whole, without regard to case or outer blanks.
bool CallerIsReturnOf(const TListJob &row, int number)
{
    return QString(row.caller).trimmed().compare(QString::number(number) + QLatin1String("RTN"), Qt::CaseInsensitive)
           == 0;
}

bool Finished(const TListJob &row) { return row.time_c > 0 || row.time_mc > 0; }

// Copies the return job's key and driver number into the job. With complete false, rtnJobComplete
// keeps its earlier value.
void SetReturn(TListJob &job, const TListJob &row, bool complete)
{
    job.rtnJobNo = row.book;
    job.rtnJobBday = row.bday;
    if (complete)
        job.rtnJobComplete = true;
    job.rtnJobDr = row.drno;
}

// Three-way results come from comparisons and not from a subtraction, which could overflow or, cut
// to an int, lose a difference such as 0.4 between two doubles.
int Compare(qint64 a, qint64 b) { return a < b ? -1 : (a > b ? 1 : 0); }
int CompareD(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }
int CompareText(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive); }

// Ranks by the lower-case flags: "c" counts 2 and "d" counts 1, so the ascending order is neither
// (0), "d" (1), "c" (2), both (3).
int ContactRank(const TListJob &j)
{
    const QString f = j.bflags;
    return (f.contains(QLatin1Char('c')) ? 2 : 0) + (f.contains(QLatin1Char('d')) ? 1 : 0);
}

// The order codes are those SortCodeOfColumn returns, not grid column numbers. A code outside 0 to
// 17 finds all jobs equal, which leaves the order to the tie-breakers in Before.
int CompareKey(const TListJob &a, const TListJob &b, int order)
{
    switch (order) {
    case 0: return Compare(ContactRank(a), ContactRank(b));
    case 1: return Compare(a.book, b.book);
    case 2: return PrefCustomerName ? CompareText(a.CustName, b.CustName) : CompareText(a.client, b.client);
    case 3: return CompareText(a.userno, b.userno);
    case 4: return CompareText(a.cref1, b.cref1);
    case 5: return CompareText(a.cref2, b.cref2);
    case 6: return Compare(a.drno, b.drno);
    case 7: return CompareText(a.fromsub, b.fromsub);
    case 8: return CompareText(a.tosub, b.tosub);
    case 9: return CompareText(a.rate, b.rate);
    case 10: return Compare(a.pcs, b.pcs);
    case 11: return Compare(a.wgt, b.wgt);
    case 12: return Compare(a.dwgt, b.dwgt);
    case 13: return CompareD(a.vol, b.vol);
    case 14: return Compare(a.qty, b.qty);
    case 15: return CompareD(a.time, b.time);
    case 16: return CompareD(a.time_b, b.time_b);
    case 17: return CompareText(a.sms, b.sms);
    default: return 0;
    }
}

} // namespace

// Reads the original job's number out of a note's text, 0 when there is none. "Original Job: 4512"
// has its label at 0, so reading starts at 14 and gives 4512. The short label is tried only when
// the long one is missing and the caller allows it.
int ReturnJobNumber(const QString &text, bool allowShortLabel)
{
    qsizetype at = text.indexOf(QLatin1String("Original Job:"));
    // The label has 13 characters; the 14th is the blank after it. The short label below has 8 and
    // takes 9 in the same way.
    qsizetype start = at + 14;
    if (at < 0) {
        if (!allowShortLabel)
            return 0;
        at = text.indexOf(QLatin1String("Orig Job"));
        if (at < 0)
            return 0;
        start = at + 9;
    }
    qsizetype end = start;
    // isDigit also accepts digits of other scripts, so the test below 128 keeps the run to 0 to 9.
    // The run ends at the first other character, and an empty run or a number too large for an int
    // leaves ok false and gives 0.
    while (end < text.size() && text[end].isDigit() && text[end].unicode() < 128)
        ++end;
    bool ok = false;
    const int n = text.mid(start, end - start).toInt(&ok);
    return ok ? n : 0;
}

// Makes a separate object, so that later changes to the handler's row do not reach the lists and a
// snapshot keeps the values it was ordered by.
std::shared_ptr<TListJob> CopyListJob(const TListJob &row)
{
    auto copy = std::make_shared<TListJob>();
    copy->AssignPushed(row);
    return copy;
}

TManifestBuilderLists::TManifestBuilderLists(TJobListHandler *handler, TFQivP *link)
    : m_handler(handler), m_link(link)
{
}

TManifestBuilderLists::~TManifestBuilderLists()
{
    // The handler holds this object's address as the callback's context, so it has to be taken
    // back before the object goes.
    StopObserving();
}

// ---------------------------------------------------------------- observer

void TManifestBuilderLists::Observe()
{
    // A second call while observing would register the callback twice and start the fill over.
    if (!m_handler || m_observing)
        return;
    m_observing = true;
    // A replay from empty, its rows told in slices.
    JobListEvent(2, 0, 0, nullptr);
    // From here until the fill's own event 4, rows are added without a refresh or a notes request
    // for each job.
    JobListEvent(3, 0, 0, nullptr);
    m_handler->AddJobListHandler(&ManifestJobListCallback, this, false);
    const auto &rows = m_handler->_activeJobList;
    m_fillKeys.clear();
    m_fillKeys.reserve(rows.size());
    // What the grid shows first, read from the live rows without a copy:
    // the available jobs (those a replay would list) as the filters stand,
    // the first of them in the grid's order.
    std::vector<const TListJob *> available;
    {
        // PassesFilters matches against a filter already in order, so it is sorted once before the
        // loop.
        SortJobFilter(jobFilter);
        const double today = std::floor(Today());
        const double chosen = chosenDate > 0 ? std::floor(chosenDate) : today;
        // Leaves out the rows JobListEvent would send to a manifest (manid set, time_a 0), which
        // would take up places among the first rows without showing in the available grid.
        for (const auto &row : rows)
            if (ShouldDisplayThisJob(row.get()) && !(row->manid > 0 && row->time_a == 0)
                && PassesFilters(*row, today, chosen))
                available.push_back(row.get());
    }
    // Keeps the count between 0 and the rows there are: a negative SeenFirst gives 0, and 30
    // available rows cap a larger SeenFirst at 30.
    const size_t first = std::min(available.size(), size_t(std::max(0, SeenFirst)));
    const int order = sortOrder;
    // Orders the leading rows alone; the remainder is told in the handler's order, so a full sort
    // here would be wasted.
    std::partial_sort(available.begin(), available.begin() + std::ptrdiff_t(first), available.end(),
                      [order](const TListJob *a, const TListJob *b) { return Before(*a, *b, order); });
    available.resize(first);
    std::unordered_set<qint64> early;
    early.reserve(first);
    for (const TListJob *row : available) {
        m_fillKeys.emplace_back(row->book, row->bday);
        // Packs the key into one number, book in the upper 32 bits and bday in the lower: book 1,
        // bday 2 gives 4294967298. The cast to quint32 stops a negative bday from spreading its
        // sign into the book half. m_fillTold and m_poolAt use the same packing.
        early.insert((qint64(row->book) << 32) | quint32(row->bday));
    }
    // The other rows follow, including those the filters hide and those on manifests, since the
    // pool and the manifests need them too.
    for (const auto &row : rows)
        if (early.empty() || !early.count((qint64(row->book) << 32) | quint32(row->bday)))
            m_fillKeys.emplace_back(row->book, row->bday);
    m_fillNext = 0;
    m_fillTold.clear();
    if (!m_fillTimer) {
        m_fillTimer = std::make_unique<QTimer>();
        m_fillTimer->setSingleShot(true);
        m_fillTimer->setInterval(0);
        // With an interval of 0 the next slice runs when control is back in the event loop, so
        // input and painting get their turn between slices.
        QObject::connect(m_fillTimer.get(), &QTimer::timeout, [this] { FillSlice(FillSliceNs); });
    }
    // The first slice runs at once, which puts the leading rows into the lists before this call
    // returns.
    FillSlice(FillSliceNs);
}

void TManifestBuilderLists::FinishFill()
{
    if (Filling())
        FillSlice(-1);
}

// Tells queued jobs as event 0 until the slice is over, then either sets the timer for the rest or
// ends the fill with event 4. The queue holds keys, not rows, because the handler's list can
// change between two slices.
void TManifestBuilderLists::FillSlice(qint64 budgetNs)
{
    // The call can also come directly, from Observe or FinishFill, with the timer still set; a
    // slice started here replaces the waiting one.
    m_fillTimer->stop();
    if (!Filling())
        return;
    // At least one job a slice; the turn's other slices count too
    // (core/TurnSlice.h).
    TTurnSlice slice(budgetNs);
    while (Filling()) {
        if (slice.Over())
            break;
        // The key is copied and the position moved on before the event runs, so nothing the hooks
        // do to the queue can touch the values in use.
        const auto [book, bday] = m_fillKeys[m_fillNext++];
        // A live event has already brought this job up to date during the fill; telling it again
        // would repeat that work.
        if (m_fillTold.count((qint64(book) << 32) | quint32(bday)))
            continue;
        // Looked up afresh by its key: a job that has left the active list since the queue was
        // made is passed over.
        if (const TListJob *row = m_handler ? m_handler->GetActiveJob(book, bday) : nullptr)
            JobListEvent(0, book, bday, row);
    }
    if (Filling()) {
        m_fillTimer->start();
        return;
    }
    // The queue is emptied before event 4, so Filling() is false by then. Event 4 sends the notes
    // request, and callbacks that arrive while it waits must be handled as ordinary events and not
    // as part of a fill.
    m_fillKeys = {};
    m_fillNext = 0;
    m_fillTold.clear();
    JobListEvent(4, 0, 0, nullptr);
}

void TManifestBuilderLists::StopObserving()
{
    // The fill is dropped before the early return below, so no slice runs later even when there is
    // no registration to take back.
    if (m_fillTimer)
        m_fillTimer->stop();
    m_fillKeys = {};
    m_fillNext = 0;
    m_fillTold.clear();
    if (!m_handler || !m_observing)
        return;
    m_observing = false;
    m_handler->RemoveJobListHandler(&ManifestJobListCallback, this);
}

// The handler's entry point; obj is the pointer given at registration. During a fill it notes
// which jobs have had live news, so that FillSlice skips them, and then passes the event on.
bool TManifestBuilderLists::ManifestJobListCallback(int action, void *obj, int book, int bday, TListJob *item)
{
    auto *lists = static_cast<TManifestBuilderLists *>(obj);
    if (!lists)
        return true;
    if (lists->Filling()) {
        // The fill ends as a replay ends, after its last job: the server's
        // own replay meanwhile leaves that to it.
        if (action == 4)
            return true;
        if (action == 0 || action == 1 || action == 5)
            lists->m_fillTold.insert((qint64(book) << 32) | quint32(bday));
    }
    lists->JobListEvent(action, book, bday, item);
    return true;
}

// Applies one event: 0 adds a job, 1 removes it, 2 empties the pool, 3 and 4 open and close a
// replay, 5 brings a job's new values. The row is read for 0 and 5 alone; the others go by the key
// or need neither.
void TManifestBuilderLists::JobListEvent(int action, int book, int bday, const TListJob *row)
{
    switch (action) {
    case 0: {
        if (!ShouldDisplayThisJob(row))
            return;
        // Copied before TrackRtn, whose request lets other events run; after that the handler's
        // row is no longer looked at.
        auto copy = CopyListJob(*row);
        if (!runningrefresh)
            TrackRtn(*copy);
        // On a manifest but with no time_a yet: the job belongs to that manifest's list and not to
        // the pool.
        if (copy->manid > 0 && copy->time_a == 0) {
            AddToManifest(*copy, 0);
            return;
        }
        // The job may still stand in a manifest from before, so it is taken out there before it
        // becomes available.
        AddToManifest(*copy, 1);
        // A job the pool already holds is treated as a change, which replaces its snapshot where a
        // second append would list it twice.
        if (PoolIndex(copy->book, copy->bday) >= 0) {
            JobListEvent(5, copy->book, copy->bday, copy.get());
            return;
        }
        TJobSnapshot snap = copy;
        PoolAppend(snap);
        if (JobPassesFilters(*snap)) {
            InsertVisible(snap);
            if (hooks.plotJob)
                hooks.plotJob(*snap);
            if (!runningrefresh)
                RefreshAvailable();
        }
        return;
    }
    case 1: {
        for (auto &m : manifests) {
            const qsizetype i = m->IndexOf(book, bday);
            if (i >= 0) {
                m->jobs.removeAt(i);
                ManifestChanged(*m);
            }
        }
        const qsizetype p = PoolIndex(book, bday);
        // Holding the old snapshot keeps it alive after PoolErase. VisibleIndex needs its values
        // to find the row by binary search.
        const TJobSnapshot was = p >= 0 ? manifestJobs[size_t(p)] : nullptr;
        if (p >= 0)
            PoolErase(p);
        const qsizetype v = VisibleIndex(book, bday, was.get());
        if (v >= 0) {
            // The hook is given the job through this reference of its own, before the row leaves
            // the list.
            const TJobSnapshot gone = visibleManifestJobs[size_t(v)];
            if (hooks.unplotJob)
                hooks.unplotJob(*gone);
            EraseVisible(v);
            if (!runningrefresh)
                RefreshAvailable();
        }
        return;
    }
    case 2:
        // Empties the pool and its index together, so the index counts as up to date. The visible
        // rows and the manifests are left as they are.
        manifestJobs.clear();
        m_poolAt.clear();
        m_poolAtStale = false;
        return;
    case 3:
        runningrefresh = true;
        return;
    case 4:
        // Cleared first, so that events arriving while TrackRtnAll waits for its answer refresh
        // the grid themselves.
        runningrefresh = false;
        TrackRtnAll();
        RefreshAvailable();
        return;
    case 5: {
        if (!row)
            return;
        // As for event 0, the row is copied before a request can let other events in.
        auto copy = CopyListJob(*row);
        if (!runningrefresh)
            TrackRtn(*copy);
        const bool show = ShouldDisplayThisJob(copy.get());
        const int k = copy->book, d = copy->bday;
        const qsizetype p = PoolIndex(k, d);
        // The values the visible list was ordered by.
        const TJobSnapshot was = p >= 0 ? manifestJobs[size_t(p)] : nullptr;
        if (p >= 0) {
            if (!show) {
                PoolErase(p);
            } else if (copy->manid > 0) {
                // The job has moved from the pool to a manifest. Event 5 also takes it out of a
                // different manifest that still lists it.
                PoolErase(p);
                AddToManifest(*copy, 5);
            } else {
                const qsizetype again = PoolIndex(k, d);
                if (again >= 0)
                    manifestJobs[size_t(again)] = copy;
                // Replaces the snapshot in the pool and drops the job from a manifest that held
                // it: one with manid 0 belongs to none.
                AddToManifest(*copy, 1);
            }
        } else if (show) {
            if (copy->manid > 0) {
                AddToManifest(*copy, 5);
            } else {
                AddToManifest(*copy, 1);
                if (PoolIndex(k, d) < 0)
                    PoolAppend(copy);
            }
        }
        const bool listed = show && copy->manid <= 0 && JobPassesFilters(*copy);
        // Searched with the old values, because the row still stands where those put it; the new
        // ones could point to another place.
        const qsizetype v = VisibleIndex(k, d, was.get());
        if (v >= 0) {
            if (listed) {
                // The pool's snapshot when it holds the job, so both share one;
                // its new values take their place in the order.
                const qsizetype q = PoolIndex(k, d);
                // Taken out and put in again, not overwritten: a changed sort value, such as a new
                // tosub under order 8, may belong further up or down.
                EraseVisible(v);
                InsertVisible(q >= 0 ? manifestJobs[size_t(q)] : TJobSnapshot(copy));
            } else {
                // The job no longer passes, so it leaves the map before its row goes.
                if (hooks.unplotJob)
                    hooks.unplotJob(*visibleManifestJobs[size_t(v)]);
                EraseVisible(v);
            }
            if (!runningrefresh)
                RefreshAvailable();
        } else if (listed) {
            // Uses the pool's snapshot if there is one, so that both lists hold the same object.
            const qsizetype q = PoolIndex(k, d);
            const TJobSnapshot snap = q >= 0 ? manifestJobs[size_t(q)] : TJobSnapshot(copy);
            InsertVisible(snap);
            if (hooks.plotJob)
                hooks.plotJob(*snap);
            if (!runningrefresh)
                RefreshAvailable();
        }
        return;
    }
    default:
        return;
    }
}

// ---------------------------------------------------------------- tests

bool TManifestBuilderLists::ShouldDisplayThisJob(const TListJob *job) const
{
    if (!job)
        return false;
    // A job with time_a set is hidden unless includeAllocated is on, or drop box jobs are wanted
    // and its boxstat is "B".
    if (job->time_a > 0 && !includeAllocated) {
        if (!(PrefManShowDropBoxJobs && QString(job->boxstat) == QLatin1String("B")))
            return false;
    }
    // A job on a manifest is kept whatever its service area, because the area preference below
    // applies to unassigned jobs.
    if (job->manid > 0)
        return true;
    // The preference array starts at 0 and the areas at 1, so area 5 reads entry 4. The range test
    // comes first and keeps the index between 0 and 98.
    return job->servarea >= 1 && job->servarea <= 99 && PrefManifestServArea[job->servarea - 1];
}

bool TManifestBuilderLists::JobPassesFilters(const TListJob &job)
{
    const double today = std::floor(Today());
    // The match needs the filter in order. Loops over many jobs sort it once themselves and call
    // PassesFilters directly.
    SortJobFilter(jobFilter);
    return PassesFilters(job, today, chosenDate > 0 ? std::floor(chosenDate) : today);
}

// Needs jobFilter already sorted, and today and chosen as whole days, since they are compared with
// the day part of the job's time.
bool TManifestBuilderLists::PassesFilters(const TListJob &job, double today, double chosen)
{
    // companyIndex 0 leaves all companies in; 3 stands for company 2.
    if (CompanyCount > 1 && companyIndex > 0 && job.company != companyIndex - 1)
        return false;
    // The bounds test guards the lookup: areas 0 to 100 have an entry, and a job outside that
    // range is not listed.
    if (job.servarea < 0 || job.servarea > 100 || !areaVisible[size_t(job.servarea)])
        return false;
    if (!JobMatchesSortedFilter(job, jobFilter))
        return false;
    const double day = std::floor(job.time);
    // With today 45000 and chosen 45000, a job timed 44998.5 passes unless todaysJobs is on, and
    // one at 45001.2 does not. With chosen 45001 the last line applies and takes that day's jobs
    // alone.
    if (!PrefManShowOldJobs && chosen <= today) {
        if (day > today)
            return false;
        return !todaysJobs || day == today;
    }
    return day == chosen;
}

void TManifestBuilderLists::RebuildUnallocatedList()
{
    visibleManifestJobs.clear();
    // INT_MIN stands for no order: the rows are in pool order now, and SortVisible has to sort
    // them before binary searches can be used again.
    m_visibleOrder = INT_MIN;
    m_changed.all = true;
    // The map is closed and not replotted here, because its marks belong to the rows just dropped.
    if (hooks.closeMap)
        hooks.closeMap();
    // The clock is read and the filter put in order once for the whole list.
    SortJobFilter(jobFilter);
    const double today = std::floor(Today());
    const double chosen = chosenDate > 0 ? std::floor(chosenDate) : today;
    for (const TJobSnapshot &job : manifestJobs)
        if (PassesFilters(*job, today, chosen))
            visibleManifestJobs.push_back(job);
}

// Compares by the chosen key, then area, time, book and bday. Ending on the job's own key means
// two different jobs never tie, so a binary search lands on the very job and not on one of several
// equals.
bool TManifestBuilderLists::Before(const TListJob &a, const TListJob &b, int order)
{
    int c = CompareKey(a, b, order);
    if (c == 0)
        c = Compare(a.servarea, b.servarea);
    if (c == 0)
        c = CompareD(a.time, b.time);
    if (c == 0)
        c = Compare(a.book, b.book);
    if (c == 0)
        c = Compare(a.bday, b.bday);
    return c < 0;
}

void TManifestBuilderLists::SortVisible()
{
    // A list in order stays so: each change since the last sort was put in
    // its place (the snapshots never change, and the order is total). The
    // look over it only guards against a list set from outside.
    const int order = sortOrder;
    const auto before = [order](const TJobSnapshot &a, const TJobSnapshot &b) { return Before(*a, *b, order); };
    // Sorts when the order was changed or marked as none. A list that was replaced from outside is
    // checked and sorted only if it is out of order.
    if (m_visibleOrder != order
        || (!Tracked() && !std::is_sorted(visibleManifestJobs.begin(), visibleManifestJobs.end(), before))) {
        std::sort(visibleManifestJobs.begin(), visibleManifestJobs.end(), before);
        m_changed.all = true;
    }
    m_visibleOrder = order;
    // Sorting does not change the sums, so they are counted again only when the list is not the
    // one last tracked.
    if (!Tracked()) {
        m_totals = TRunningTotals{};
        for (const TJobSnapshot &j : visibleManifestJobs)
            CountIn(*j, 1);
    }
    Track();
}

// Adds a job to the running totals with sign 1 and takes it out with -1. Both go through the same
// range tests, so a removal subtracts exactly what the insertion added.
void TManifestBuilderLists::CountIn(const TListJob &j, int sign) const
{
    // The same ranges as a count of the whole list takes.
    if (j.pcs > 0 && j.pcs < 1000000)
        m_totals.pieces += sign * qint64(j.pcs);
    if (j.wgt > 0 && j.wgt < 1000000)
        m_totals.weight += sign * qint64(j.wgt);
    if (j.vol > 0 && j.vol < 1000000) {
        // Volumes are summed as whole millionths, so long runs of adding and removing leave no
        // rounding drift: 0.1 and 0.2 give 100000 + 200000, and taking both out gives exactly 0.
        m_totals.volumeMillionths += sign * std::llround(j.vol * 1e6);
        m_totals.volumes += sign;
    }
    m_totals.deadWeight += sign * qint64(j.dwgt);
    m_totals.chargeQty += sign * qint64(j.qty);
}

bool TManifestBuilderLists::Tracked() const
{
    // The running totals are taken to fit when the list's storage address and length are those
    // last noted. Code that changes the list must therefore update the totals and call Track, as
    // InsertVisible and EraseVisible do.
    return m_trackedSize == qsizetype(visibleManifestJobs.size()) && m_trackedData == visibleManifestJobs.data();
}

void TManifestBuilderLists::Track() const
{
    m_trackedData = visibleManifestJobs.data();
    m_trackedSize = qsizetype(visibleManifestJobs.size());
}

void TManifestBuilderLists::EraseVisible(qsizetype at)
{
    // Asked before the erase, which changes the length and would make the answer false.
    const bool tracked = Tracked();
    NoteChangedRow(at);
    // Subtracted while the row is still there to read.
    if (tracked)
        CountIn(*visibleManifestJobs[size_t(at)], -1);
    visibleManifestJobs.erase(visibleManifestJobs.begin() + at);
    // An untracked list stays untracked, which makes the next Totals count it in full.
    if (tracked)
        Track();
}

void TManifestBuilderLists::NoteChangedRow(qsizetype at)
{
    // First above last means an empty range. Otherwise the range grows to take in the row: 5 to 7
    // and a change at 2 give 2 to 7.
    if (m_changed.first > m_changed.last) {
        m_changed.first = int(at);
        m_changed.last = int(at);
    } else {
        m_changed.first = std::min(m_changed.first, int(at));
        m_changed.last = std::max(m_changed.last, int(at));
    }
}

// Hands over the changes gathered so far and starts afresh, so a second call without a change
// between reports no rows. counted keeps the list's length as of this call.
TManifestBuilderLists::TChangedRows TManifestBuilderLists::TakeChangedRows()
{
    TChangedRows r = m_changed;
    m_changed = TChangedRows{};
    m_changed.all = false;
    m_changed.counted = qsizetype(visibleManifestJobs.size());
    return r;
}

void TManifestBuilderLists::InsertVisible(const TJobSnapshot &job)
{
    // A replay sorts once, at its end.
    const bool tracked = Tracked();
    if (tracked)
        CountIn(*job, 1);
    // Appending breaks the order, so it is marked as none and the whole list as changed; the next
    // SortVisible puts it right with one sort.
    if (m_visibleOrder != sortOrder || runningrefresh) {
        m_visibleOrder = INT_MIN;
        m_changed.all = true;
        visibleManifestJobs.push_back(job);
    } else {
        const int order = sortOrder;
        // The list is in the current order, so the job goes to its exact place and no sort is
        // needed.
        const auto at = std::lower_bound(visibleManifestJobs.begin(), visibleManifestJobs.end(), job,
                                         [order](const TJobSnapshot &a, const TJobSnapshot &b) { return Before(*a, *b, order); });
        NoteChangedRow(at - visibleManifestJobs.begin());
        visibleManifestJobs.insert(at, job);
    }
    // Noted again because the insertion changed the length and may have moved the storage.
    if (tracked)
        Track();
}

int TManifestBuilderLists::SortCodeOfColumn(int c)
{
    // Without the SMS column, the grid columns from 3 on stand one place to the left. Column 3
    // then becomes 4 and gives code 3 (userno); with the column shown, 3 gives 17 (sms).
    if (c > 2 && !PrefManShowSMSandOwnNumber)
        ++c;
    switch (c) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 3: return 17;
    case 4: return 3;
    // From column 5 the codes run one behind: 5 gives 4 and 17 gives 16. A column past the last
    // gives -1.
    default: return c >= 5 && c <= 17 ? c - 1 : -1;
    }
}

TAvailableTotals TManifestBuilderLists::Totals() const
{
    // Counts the list again only when it was changed without its totals; otherwise the running
    // sums answer at once, whatever its length.
    if (!Tracked()) {
        m_totals = TRunningTotals{};
        for (const TJobSnapshot &j : visibleManifestJobs)
            CountIn(*j, 1);
        Track();
    }
    TAvailableTotals t;
    t.pieces = m_totals.pieces;
    t.weight = m_totals.weight;
    // Turned back from millionths, so 300000 gives 0.3; with no volume counted the result is 0.
    t.volume = m_totals.volumes > 0 ? double(m_totals.volumeMillionths) / 1e6 : 0;
    t.deadWeight = m_totals.deadWeight / 1000;
    t.chargeQty = m_totals.chargeQty;
    t.stops = int(visibleManifestJobs.size());
    return t;
}

// ---------------------------------------------------------------- manifests

TListManifest *TManifestBuilderLists::FindManifest(int manid) const
{
    const int i = ManifestIndex(manid);
    // The manifest stays owned by the list. Its address holds while the list grows, but not after
    // the manifest is removed.
    return i >= 0 ? manifests[size_t(i)].get() : nullptr;
}

int TManifestBuilderLists::ManifestIndex(int manid) const
{
    for (size_t i = 0; i < manifests.size(); ++i)
        if (manifests[i]->man.manid == manid)
            return int(i);
    return -1;
}

// Action 1 takes the job out of its manifest, 5 updates or moves it, and 0 puts it into the
// manifest its manid names. Other actions do nothing. Whatever is changed ends in ManifestChanged,
// which sorts and tells the window.
void TManifestBuilderLists::AddToManifest(const TListJob &lj, int action)
{
    if (action == 1) {
        for (auto &m : manifests) {
            const qsizetype i = m->IndexOf(lj.book, lj.bday);
            if (i >= 0) {
                m->jobs.removeAt(i);
                ManifestChanged(*m);
                return;
            }
        }
        return;
    }
    if (action == 5) {
        for (auto &m : manifests) {
            const qsizetype i = m->IndexOf(lj.book, lj.bday);
            if (i < 0)
                continue;
            // Still on the same manifest: the held object takes the new values in place, so other
            // holders of it, such as stop rows, see them too.
            if (m->jobs[i]->manid == lj.manid) {
                m->jobs[i]->AssignPushed(lj);
                ManifestChanged(*m);
                return;
            }
            // The job has changed manifest. It leaves the old one here and falls through as action
            // 0 to join the new one.
            m->jobs.removeAt(i);
            ManifestChanged(*m);
            break;
        }
        action = 0;
    }
    if (action != 0)
        return;
    TListManifest *m = FindManifest(lj.manid);
    if (!m) {
        auto placeholder = std::make_unique<TListManifest>();
        placeholder->man.manid = lj.manid;
        placeholder->man.manno = lj.manid;
        placeholder->man.manDescription = QString::fromLatin1(PlaceholderDescription);
        m = placeholder.get();
        manifests.push_back(std::move(placeholder));
        // The window learns of the manifest before it is told of the job in it.
        if (hooks.manifestAdded)
            hooks.manifestAdded(*m);
    }
    const qsizetype i = m->IndexOf(lj.book, lj.bday);
    // Appended as a copy, so the manifest does not share the caller's object; ManifestChanged then
    // moves it to its place by manseq.
    if (i < 0) {
        m->jobs.append(CopyListJob(lj));
        ManifestChanged(*m);
        return;
    }
    m->jobs[i]->AssignPushed(lj);
    ManifestChanged(*m);
}

// Rebuilds a manifest's jobs from the handler's active rows. A job the active list no longer has
// under this manid, or one that now has time_a, drops out.
void TManifestBuilderLists::ReloadManifest(int manid)
{
    TListManifest *m = FindManifest(manid);
    if (!m || !m_handler)
        return;
    // Held while the handler's rows are walked. The mutex is recursive, so a caller that already
    // holds it does not block itself.
    std::lock_guard<QRecursiveMutex> lock(GlobalsLock);
    QList<std::shared_ptr<TListJob>> jobs;
    for (const auto &r : m_handler->_activeJobList) {
        if (!r || r->manid != manid || r->time_a != 0 || !ShouldDisplayThisJob(r.get()))
            continue;
        // The builder's own copy keeps what it added (return-job details).
        const qsizetype i = m->IndexOf(r->book, r->bday);
        if (i >= 0) {
            m->jobs[i]->AssignPushed(*r);
            jobs.append(m->jobs[i]);
        } else {
            jobs.append(CopyListJob(*r));
        }
    }
    // Set after the loop, since IndexOf searches the old list while the new one is gathered.
    m->jobs = jobs;
    ManifestChanged(*m);
}

void TManifestBuilderLists::ManifestChanged(TListManifest &m)
{
    // The sort is stable, so jobs with the same manseq keep the order they were added in. It runs
    // before the hook, which can rely on the sequence.
    std::stable_sort(m.jobs.begin(), m.jobs.end(),
                     [](const std::shared_ptr<TListJob> &a, const std::shared_ptr<TListJob> &b) {
                         return a->manseq < b->manseq;
                     });
    if (hooks.manifestChanged)
        hooks.manifestChanged(m);
}

void TManifestBuilderLists::RefreshAvailable()
{
    if (hooks.refreshAvailable)
        hooks.refreshAvailable();
}

// Finds a job's position in the pool through a map by key, rebuilt here when it no longer fits.
// The map is a cache: the pool itself decides, so a position is checked before it is returned.
qsizetype TManifestBuilderLists::PoolIndex(int book, int bday) const
{
    const qint64 key = (qint64(book) << 32) | quint32(bday);
    const auto at = [&]() -> qsizetype {
        const auto it = m_poolAt.find(key);
        return it == m_poolAt.end() ? -1 : it->second;
    };
    const auto holds = [&](qsizetype p) {
        return p >= 0 && p < qsizetype(manifestJobs.size()) && manifestJobs[size_t(p)]->book == book
               && manifestJobs[size_t(p)]->bday == bday;
    };
    // Equal sizes catch a pool that was changed without its index. While the index is valid, a
    // miss is taken as final and costs no scan.
    if (!m_poolAtStale && m_poolAt.size() == manifestJobs.size()) {
        const qsizetype p = at();
        if (p < 0 || holds(p))
            return p;
    }
    m_poolAt.clear();
    for (size_t i = 0; i < manifestJobs.size(); ++i)
        m_poolAt.emplace((qint64(manifestJobs[i]->book) << 32) | quint32(manifestJobs[i]->bday), qsizetype(i));
    m_poolAtStale = false;
    const qsizetype p = at();
    return holds(p) ? p : -1;
}

void TManifestBuilderLists::PoolAppend(const TJobSnapshot &job)
{
    if (!m_poolAtStale && m_poolAt.size() == manifestJobs.size())
        m_poolAt.emplace((qint64(job->book) << 32) | quint32(job->bday), qsizetype(manifestJobs.size()));
    else
        m_poolAtStale = true;
    manifestJobs.push_back(job);
}

void TManifestBuilderLists::PoolErase(qsizetype at)
{
    manifestJobs.erase(manifestJobs.begin() + at);
    // Every later job has moved down one, so the stored positions are wrong until the next
    // PoolIndex rebuilds them.
    m_poolAtStale = true;
}

// was is the snapshot the list was ordered by, not the job's new values. If it is null, the list
// is not in the current order, or the search misses, a scan by key finds the row instead.
qsizetype TManifestBuilderLists::VisibleIndex(int book, int bday, const TListJob *was) const
{
    if (was && m_visibleOrder == sortOrder) {
        const int order = sortOrder;
        const auto at = std::lower_bound(visibleManifestJobs.begin(), visibleManifestJobs.end(), was,
                                         [order](const TJobSnapshot &a, const TListJob *b) { return Before(*a, *b, order); });
        if (at != visibleManifestJobs.end() && (*at)->book == book && (*at)->bday == bday)
            return qsizetype(at - visibleManifestJobs.begin());
    }
    for (size_t i = 0; i < visibleManifestJobs.size(); ++i)
        if (visibleManifestJobs[i]->book == book && visibleManifestJobs[i]->bday == bday)
            return qsizetype(i);
    return -1;
}

// ---------------------------------------------------------------- return jobs

void TManifestBuilderLists::TrackRtn(TListJob &job)
{
    if (!ManTrackRtnJobs || !m_handler)
        return;
    // The return job is already known, so its progress is read from the handler's rows without a
    // request. If it is not found there, the notes are asked for again.
    if (job.rtnJobNo > 0) {
        if (const TListJob *r = m_handler->GetJob(job.rtnJobNo, job.rtnJobBday)) {
            job.rtnJobComplete = Finished(*r);
            return;
        }
    }
    if (!HasRbkNote(job) || !m_link)
        return;
    // The link has one document, in use by the request under way; InitXML now would overwrite it,
    // so the job is put off.
    if (m_link->busy) {
        DeferTrackRtn(job.book, job.bday);
        return;
    }
    m_link->InitXML(QStringLiteral("qiv"));
    pugi::xml_node e = m_link->xml.document_element().append_child("listnotes");
    e.append_attribute("book").set_value(job.book);
    e.append_attribute("bday").set_value(job.bday);
    const TReplyJudgement j = SendAndJudge(*m_link, QStringLiteral("despatch"), 60, 1, 1, TReplyContract::RefusalOnly);
    if (!j) {
        NotesUnread({job.book}, j.reason);
        return;
    }
    // Copied out, so that the link's document can be used again while the notes are read.
    pugi::xml_document reply;
    reply.reset(m_link->xml);
    ReadReturnNotes(reply.document_element().first_child(), job, false);
}

void TManifestBuilderLists::NotesUnread(const QList<int> &books, const QString &why)
{
    // One message is enough: the flag silences later calls. It is set only when a hook is there to
    // show the message.
    if (m_notesUnreadSaid || books.isEmpty() || !hooks.notesUnread)
        return;
    m_notesUnreadSaid = true;
    const QString sentence =
        books.size() == 1
            ? QStringLiteral("The notes of job %1 could not be read; its return job is not shown.").arg(books.first())
            : QStringLiteral("The notes of %1 jobs could not be read; their return jobs are not shown.").arg(books.size());
    hooks.notesUnread(RefusalText(sentence, why));
}

void TManifestBuilderLists::DeferTrackRtn(int book, int bday)
{
    const std::pair<int, int> key(book, bday);
    // A job may be put off several times while the link is busy; it is listed once.
    if (std::find(m_rtnPending.begin(), m_rtnPending.end(), key) == m_rtnPending.end())
        m_rtnPending.push_back(key);
    if (!m_rtnRetry) {
        m_rtnRetry = std::make_unique<QTimer>();
        m_rtnRetry->setSingleShot(true);
        QObject::connect(m_rtnRetry.get(), &QTimer::timeout, [this] { RunDeferredTrackRtn(); });
    }
    // A running timer is left alone, so new jobs do not cut short the growing wait.
    if (!m_rtnRetry->isActive()) {
        m_rtnRetryMs = 50;
        m_rtnRetry->start(m_rtnRetryMs);
    }
}

void TManifestBuilderLists::RunDeferredTrackRtn()
{
    if (!ManTrackRtnJobs || !m_link) {
        m_rtnPending.clear();
        return;
    }
    if (m_link->busy) {
        // The wait doubles while the link stays busy: 50, 100, 200 and so on to 1600, then 2000 ms
        // as the limit.
        m_rtnRetryMs = std::min(m_rtnRetryMs * 2, 2000);
        m_rtnRetry->start(m_rtnRetryMs);
        return;
    }
    // The list is taken over whole. A job that TrackRtn puts off again during the loop goes into
    // the new list and starts the timer anew.
    const std::vector<std::pair<int, int>> keys = std::exchange(m_rtnPending, {});
    bool pooled = false;
    for (const auto &[book, bday] : keys) {
        // The job as the builder holds it now (the request below pumps
        // events, so it is found again by its key afterwards).
        const qsizetype p = PoolIndex(book, bday);
        if (p >= 0) {
            auto copy = CopyListJob(*manifestJobs[size_t(p)]);
            TrackRtn(*copy);
            // The pool may have changed during the request; a job that has left it is not put
            // back.
            const qsizetype again = PoolIndex(book, bday);
            if (again < 0)
                continue;
            manifestJobs[size_t(again)] = copy;
            const qsizetype v = VisibleIndex(book, bday);
            if (v >= 0) {
                visibleManifestJobs[size_t(v)] = copy;   // the return fields are no sort key
                NoteChangedRow(v);
            }
            pooled = true;
            continue;
        }
        for (auto &m : manifests) {
            const qsizetype i = m->IndexOf(book, bday);
            if (i < 0)
                continue;
            // The manid is kept because the manifest may be gone after the request, and held keeps
            // the job itself alive meanwhile.
            const int manid = m->man.manid;
            const std::shared_ptr<TListJob> held = m->jobs[i];
            TrackRtn(*held);
            if (TListManifest *still = FindManifest(manid))
                if (still->IndexOf(book, bday) >= 0)
                    ManifestChanged(*still);
            // The walk must end here: the request can have changed the manifests list, which makes
            // the loop's position unusable.
            break;
        }
    }
    if (pooled && !runningrefresh)
        RefreshAvailable();
}

// Walks a "listnotes" section's RBK notes for the job: the single form
// searches active then completed rows; the all form completed then active.
// Returns through the job's return fields.
void TManifestBuilderLists::ReadReturnNotes(const pugi::xml_node &section, TListJob &job, bool allForm)
{
    const auto &active = m_handler->_activeJobList;
    const auto &done = m_handler->_completedJobList;
    for (pugi::xml_node n = section.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element || QString::fromUtf8(n.name()) != QLatin1String("note"))
            continue;
        if (GetAttrText(n, "code").compare(QLatin1String("RBK"), Qt::CaseInsensitive) != 0)
            continue;
        const int number = ReturnJobNumber(QString::fromUtf8(n.text().get()), allForm);
        if (number <= 0)
            continue;
        if (!allForm) {
            // Searched from the end, so that of several rows naming the same original the last in
            // the list is taken.
            for (auto it = active.rbegin(); it != active.rend(); ++it)
                if (CallerIsReturnOf(**it, number)) {
                    SetReturn(job, **it, Finished(**it));
                    return;
                }
            for (auto it = done.rbegin(); it != done.rend(); ++it)
                if (CallerIsReturnOf(**it, number)) {
                    SetReturn(job, **it, true);
                    // Leaves the row search but not the notes: a later note that matches an active
                    // row still replaces this result.
                    break;
                }
            continue;
        }
        bool found = false;
        for (auto it = done.rbegin(); it != done.rend() && !found; ++it)
            if (CallerIsReturnOf(**it, number)) {
                SetReturn(job, **it, true);
                found = true;
            }
        for (auto it = active.rbegin(); it != active.rend() && !found; ++it)
            if (CallerIsReturnOf(**it, number)) {
                SetReturn(job, **it, Finished(**it));
                found = true;
            }
        if (found) {
            // Goes through the change path, which finds the job in its manifest, sorts it and
            // tells the window.
            if (job.manid > 0)
                AddToManifest(job, 5);
            return;
        }
    }
}

// Asks for the notes of all jobs with an RBK note in one request at the end of a replay, where
// TrackRtn would send one for each job.
void TManifestBuilderLists::TrackRtnAll()
{
    if (!ManTrackRtnJobs || !m_handler || !m_link)
        return;
    std::vector<std::pair<int, int>> keys;
    for (const TJobSnapshot &j : manifestJobs)
        if (HasRbkNote(*j))
            keys.emplace_back(j->book, j->bday);
    for (const auto &m : manifests)
        for (const auto &j : m->jobs)
            if (HasRbkNote(*j))
                keys.emplace_back(j->book, j->bday);
    if (keys.empty())
        return;
    // Unlike TrackRtn, this does not put the jobs off; it reports the notes as unread and still
    // rebuilds the visible list.
    if (m_link->busy) {
        // The link's document belongs to the request it waits for.
        QList<int> books;
        for (const auto &key : keys)
            books << key.first;
        NotesUnread(books, LinkBusyReason());
        RebuildUnallocatedList();
        return;
    }
    m_link->InitXML(QStringLiteral("qiv"));
    pugi::xml_node root = m_link->xml.document_element();
    for (const auto &[book, bday] : keys) {
        pugi::xml_node e = root.append_child("listnotes");
        e.append_attribute("book").set_value(book);
        e.append_attribute("bday").set_value(bday);
    }
    const bool answered = m_link->MessageQiv(QStringLiteral("despatch"), 1, 1, 60) && m_link->xmlActive;
    // The sections the server refused (every one when no reply came): the
    // others are read all the same.
    QList<int> unread;
    QString why;
    // The notes are read by each answer's own job number below, in whatever
    // order the server gives them: the answers are judged by name and place
    // only, not against the job number sent in that place.
    const QStringList sent(qsizetype(keys.size()), QStringLiteral("listnotes"));
    const QList<TReplyJudgement> each =
        JudgeEachSection(sent, m_link->xml, answered, false, TReplyContract::RefusalOnly);
    // The sections were written in the order of the keys, so judgement i belongs to key i. The
    // first reason found stands for all of them.
    for (qsizetype i = 0; i < each.size() && i < qsizetype(keys.size()); ++i)
        if (!each[i]) {
            unread << keys[size_t(i)].first;
            if (why.isEmpty())
                why = each[i].reason;
        }
    if (!answered) {
        NotesUnread(unread, FailedRequestReason(m_link));
        RebuildUnallocatedList();
        return;
    }
    pugi::xml_document reply;
    reply.reset(m_link->xml);
    NotesUnread(unread, why);
    for (pugi::xml_node s = reply.document_element().first_child(); s; s = s.next_sibling()) {
        if (s.type() != pugi::node_element || QString::fromUtf8(s.name()) != QLatin1String("listnotes"))
            continue;
        const int book = GetAttrInt(s, "book"), bday = GetAttrInt(s, "bday");
        // Without both halves of the key the section cannot be matched to a job.
        if (book < 1 || bday < 1)
            continue;
        const qsizetype p = PoolIndex(book, bday);
        if (p >= 0) {
            // A pool snapshot is never changed: work on a copy and swap it in.
            auto copy = CopyListJob(*manifestJobs[size_t(p)]);
            ReadReturnNotes(s, *copy, true);
            // Found again because reading the notes can run manifest hooks, after which the
            // position may differ.
            const qsizetype again = PoolIndex(book, bday);
            if (again >= 0)
                manifestJobs[size_t(again)] = copy;
            continue;
        }
        for (auto &m : manifests) {
            const qsizetype i = m->IndexOf(book, bday);
            if (i >= 0) {
                // Keeps the job alive should ReadReturnNotes move it out of this manifest while
                // working on it.
                const std::shared_ptr<TListJob> held = m->jobs[i];
                ReadReturnNotes(s, *held, true);
                break;
            }
        }
    }
    // The pool has new snapshots while the visible list still holds the old ones; rebuilding makes
    // them share again.
    RebuildUnallocatedList();
}
