#pragma once
// The late jobs window's scan state without any widget: every active job row
// (lateJobs, pointing at the job list handler's rows), the late pick-ups (lp)
// and late deliveries (lj) of the last scan, and the current driver's
// allocated jobs (drJobs), guarded by one re-entrant lock. Tests and the
// benchmark drive it directly.
//
// The observer keeps lateJobs current on the main thread. A row the handler
// removes (action 1) or a clear (action 2) leaves all four lists before the
// observer returns. lateJobs is kept in LateJobsCompare order: the observer
// only marks it unsorted and it is sorted once, at the end of a replay or
// before the next scan or driver look-up reads it, so a burst of pushed
// changes costs one sort; that sort reads and places only the rows added or
// changed since the last (all of them after a replay or a change of the
// settings the ETD sort time reads).
//
// A scan reads each service's pick-up rule once and keeps each late row's
// sort keys beside it, so the default orders compare without reading rows.
#include "core/DateHelpers.h"
#include "core/SharedRecords.h"
#include "model/JobFilterMatch.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class TListJob;
class TJobListHandler;

// The lateness rules of the "Late Filter" type box.
enum TLateRule { LatePercentage = 0, LateMinutesBefore = 1, LateMinutesAfter = 2 };

// What a scan reads from the window's option controls.
struct TLateScanSettings {
    int filtertype = LatePercentage;
    int amount = 80;                 // per cent (rule 0) or minutes
    bool onlyMyJobs = false;
    bool allJobsInPickup = false;
    bool allJobsInDelivery = false;
    bool showArrived = false;
    bool pastReadyOnly = false;      // FilterOnlyLatePUPastReady
    int pastReadyMins = 0;           // filterLateReadyTimeMins
    bool filterServiceCodes = false;
    QStringList servCodes;           // cells of the grid as shown
    bool filterCustomerCodes = false;
    QStringList custCodes;
    TDateTime fromDate = 0;          // 0: unset
    TDateTime toDate = 0;            // 0: unset
};

// The three lists a sort order applies to.
enum TLateList { LatePickupList = 0, LateDeliveryList = 1, LateDriverList = 2 };

// Sort kinds: 0 minutes late (ETP, or ETD in the delivery list), 1 job
// number, 2 own number, 3 customer, 4 driver, 5 from suburb, 6 to suburb,
// 7 service, 8 required time, 9 booking time, 10 allocated time, 11 priority,
// 12 arrive pick-up, 13 pick-up, 14 arrive drop. A kind a list does not know
// sorts as 0.
int EffectiveSortKind(TLateList list, int kind);
// The row order of a list under (kind, reverse): the key, negated when
// reverse is 1, then ETP sort time (delivery: ETD sort time) and required
// time, earlier first, never reversed. < 0, 0, > 0.
int CompareLateRows(TLateList list, int kind, int reverse, const TListJob &a, const TListJob &b);
// The name of a sort order ("Job Number Descending", "Minutes Late Ascending").
QString GetSortType(int kind, int reverse);
// lateJobs order: ETD sort time, then job number.
bool LateJobsCompare(const TListJob &a, const TListJob &b);

class TLateJobsEngine {
public:
    TLateJobsEngine();
    ~TLateJobsEngine();
    TLateJobsEngine(const TLateJobsEngine &) = delete;
    TLateJobsEngine &operator=(const TLateJobsEngine &) = delete;

    // Registers the observer with replay on the handler (or removes it).
    void Attach(TJobListHandler *handler);
    void Detach();

    // The job list observer (data: the engine).
    static bool LateJobsJobListEvent(int code, void *obj, int book, int bday, TListJob *row);

    // Rebuilds lp and lj under the settings, then sorts both by their order.
    void ScanLateJobs(const TLateScanSettings &settings);
    // The same scan in slices across turns of the event loop. BeginScan reads
    // the settings and the clocks and takes the keys of lateJobs; each
    // ScanSome tests rows until the turn's slices have run `budgetNs`
    // (core/TurnSlice.h; at least 64 rows; < 0: all) and tells whether none
    // is left; FinishScan tests what is
    // left and puts the late rows into lp and lj at once, in their orders.
    // Until then lp and lj keep the last scan's rows. A job gone meanwhile is
    // left out; one changed or added meanwhile is tested as the change left
    // it. No row is held across turns, only keys. A new BeginScan drops a
    // scan not finished.
    void BeginScan(const TLateScanSettings &settings);
    bool ScanSome(qint64 budgetNs);
    void FinishScan();
    bool Scanning() const;
    // drJobs := the rows allocated to drno, by required time then job number;
    // empty for 0.
    void FillDriverJobs(int drno);
    // Sorts one list by its current order (holding the lock).
    void SortList(TLateList list);

    // The row at a position of a list, or null (holding the lock).
    TListJob *RowAt(TLateList list, int index);
    int Count(TLateList list);
    // The position of a job in a list, or -1 (holding the lock).
    int IndexOf(TLateList list, int book, int bday);

    std::vector<TListJob *> lateJobs;
    std::vector<TListJob *> lp;
    std::vector<TListJob *> lj;
    std::vector<TListJob *> drJobs;
    std::recursive_mutex FCriticalSection;
    bool handler_inRefresh = false;

    // Sort orders; the driver grid's are kept for the life of the program.
    int PUSortKind = 0, PUSortReverse = 0;
    int DropSortKind = 0, DropSortReverse = 0;
    static int DriverSortKind, DriverSortReverse;

    // Told (main thread) whenever the job list changed: the timer's
    // "modified".
    std::function<void()> onModified;
    // Told (main thread) when a job the handler removed left lp, lj or
    // drJobs: the grids' rows moved under them.
    std::function<void()> onRowsLeft;

    // Diagnostics for tests and the benchmark: sorts of lateJobs so far.
    int lateJobsSorts = 0;

private:
    struct TLateScan;
    // What lateJobs is sorted by, entry for entry: the job's key, its ETD
    // sort time when last sorted, its number.
    struct TLateEntry {
        qint64 key;
        TDateTime etd;
        int book;
    };
    void Add(TListJob *row);
    void Changed(qint64 key);
    void Remove(int book, int bday);
    void SortLateJobsIfNeeded();
    void Modified();
    std::vector<TListJob *> &ListOf(TLateList list);

    TJobListHandler *m_handler = nullptr;
    bool m_unsorted = false;
    // The rows of lateJobs by their keys (book, bday): a change or a removal
    // of a known job is found without a walk over every row.
    std::unordered_map<qint64, TListJob *> m_keys;
    // Rows added or changed since lateJobs was last sorted: the others keep
    // their order, so a sort places only these.
    std::unordered_set<const TListJob *> m_moved;
    bool m_allMoved = false;
    // The settings the ETD sort times of the last sort of lateJobs were read
    // under.
    struct TDeadlineSettings {
        bool fromAllocation = false;
        int advancedMinutesOff = 0;
        int firstBookNo = 0;
        bool operator==(const TDeadlineSettings &) const = default;
    };
    TDeadlineSettings m_sortedWith;
    std::vector<TLateEntry> m_late;
    // Counts every change to the rows or the order of lateJobs.
    quint64 m_generation = 0;
    std::unique_ptr<TLateScan> m_scan;

public:
    // The job filter ("Filter Jobs"); owned here so the scan reads it.
    TJobFilterList jobfilter;
};
