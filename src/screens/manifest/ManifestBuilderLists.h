#pragma once
// The working lists of the manifest builder, without widgets: the pool of
// live jobs the builder may offer (manifestJobs), the jobs the despatcher
// sees after the filters (visibleManifestJobs), the manifests of the chooser
// with their own job copies, and the observer that keeps them in step with
// the live job list.
//
// Each observer event copies the pushed row once; the pool and the visible
// list share that immutable snapshot, a change swaps it. Nothing here is
// held across a request: after every wait entries are found again by
// (book, bday) or manid.
#include "model/JobFilterMatch.h"
#include "model/TListJob.h"
#include "model/TListManifest.h"

#include <array>
#include <climits>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QTimer;
class TFQivP;
class TJobListHandler;

using TJobSnapshot = std::shared_ptr<const TListJob>;

// A row copy of the builder's own: every field of the pushed row.
std::shared_ptr<TListJob> CopyListJob(const TListJob &row);

// The job number a return note names: the digit run 14 characters after the
// start of "Original Job:", or (allowShortLabel) when that is absent 9
// characters after "Orig Job"; the run is read to its end. 0 when none.
int ReturnJobNumber(const QString &text, bool allowShortLabel);

// Totals of the available jobs.
struct TAvailableTotals {
    qint64 pieces = 0;
    qint64 chargeQty = 0;
    qint64 weight = 0;
    qint64 deadWeight = 0; // already divided by 1000
    double volume = 0;
    int stops = 0;
};

// What the window does when the lists change; unset hooks do nothing.
struct TManifestBuilderHooks {
    std::function<void()> refreshAvailable;                    // sort and redraw the available jobs
    std::function<void(TListManifest &)> manifestChanged;      // a manifest's jobs changed
    std::function<void(TListManifest &)> manifestAdded;        // a manifest was appended (placeholder)
    std::function<void(const TListJob &)> plotJob;             // the manifest job map
    std::function<void(const TListJob &)> unplotJob;
    std::function<void()> closeMap;
    // Jobs' notes could not be read, so their return jobs are not shown:
    // the text to tell the despatcher (asked once in the lists' life).
    std::function<void(const QString &)> notesUnread;
};

class TManifestBuilderLists {
public:
    static constexpr const char *PlaceholderDescription = "--- New Manifest please reload ---";

    TManifestBuilderLists(TJobListHandler *handler, TFQivP *link);
    ~TManifestBuilderLists();
    TManifestBuilderLists(const TManifestBuilderLists &) = delete;
    TManifestBuilderLists &operator=(const TManifestBuilderLists &) = delete;

    // ---- the observer ----
    // Registers on the job list handler / unregisters. The lists take the
    // day's jobs as a replay from empty would tell them, but in slices of
    // at most FillSliceNs across turns of the event loop (a big day's copy
    // takes longer than a turn may): the keys of the active jobs as they
    // stand now, each job looked up again as its turn comes; a job a change
    // has told of meanwhile stands as the change left it. The jobs the grid
    // shows first come first: the first SeenFirst available jobs in the
    // order and filters of the moment, then the others in the list's order.
    // The replay's end (return jobs tracked, the available jobs sorted)
    // comes after the last.
    void Observe();
    void StopObserving();
    bool Filling() const { return m_fillNext < m_fillKeys.size(); }
    // The rest of the fill now (tests and benchmarks).
    void FinishFill();
    static inline qint64 FillSliceNs = 8'000'000;
    // More rows than the available jobs' grid shows at once.
    static inline int SeenFirst = 200;
    bool Observing() const { return m_observing; }
    // One job-list event (actions 0 to 5 of the job list handler).
    void JobListEvent(int action, int book, int bday, const TListJob *row);
    static bool ManifestJobListCallback(int action, void *obj, int book, int bday, TListJob *item);

    // ---- tests of the available jobs ----
    bool ShouldDisplayThisJob(const TListJob *job) const;
    bool JobPassesFilters(const TListJob &job);
    void RebuildUnallocatedList();
    // Sorts the visible list by sortOrder.
    void SortVisible();
    // The visible rows that may show something else since the last call:
    // `all` when any change was not a job put in its place; otherwise rows
    // first..last (none when first > last), the count unchanged unless
    // `counted` differs from the list's size.
    struct TChangedRows {
        bool all = true;
        int first = 0;
        int last = -1;
        qsizetype counted = 0;
    };
    TChangedRows TakeChangedRows();
    TAvailableTotals Totals() const;
    // True when a comes before b in the given order (ties end with
    // service area, time, book, bday).
    static bool Before(const TListJob &a, const TListJob &b, int order);
    // The sort code of a header click on grid column c.
    static int SortCodeOfColumn(int c);

    // ---- manifests ----
    void AddToManifest(const TListJob &lj, int action);
    TListManifest *FindManifest(int manid) const;
    // Puts the manifest's jobs back as the server holds them: the live job
    // list's rows of that manifest (not yet allocated, shown by the builder)
    // in their sequence, after a change the server did not take.
    void ReloadManifest(int manid);
    int ManifestIndex(int manid) const;
    void ClearManifests() { manifests.clear(); }

    // ---- return jobs ----
    void TrackRtn(TListJob &job);
    void TrackRtnAll();

    // ---- state ----
    std::vector<TJobSnapshot> manifestJobs;
    std::vector<TJobSnapshot> visibleManifestJobs;
    std::vector<std::unique_ptr<TListManifest>> manifests;
    TJobFilterList jobFilter;
    std::array<bool, 101> areaVisible{};
    int sortOrder = -1;
    bool runningrefresh = false;
    // Filter controls: company list index (0 = all companies), the
    // "Include Allocated Work" and "Only show Todays Jobs" ticks, the chosen
    // date (0: today).
    int companyIndex = 0;
    bool includeAllocated = false;
    bool todaysJobs = false;
    TDateTime chosenDate = 0;
    TManifestBuilderHooks hooks;

private:
    void RefreshAvailable();
    // The filter test with the dates (day numbers of the date part) given.
    bool PassesFilters(const TListJob &job, double today, double chosen);
    void ManifestChanged(TListManifest &m);
    qsizetype PoolIndex(int book, int bday) const;
    // The pool's changes, keeping its index by job key.
    void PoolAppend(const TJobSnapshot &job);
    void PoolErase(qsizetype at);
    // The visible entry of a job; `was` (its values as the list holds them,
    // or null) finds it by binary search while the list is in order.
    qsizetype VisibleIndex(int book, int bday, const TListJob *was = nullptr) const;
    // Adds a job to the visible list: at its place while the list is in
    // order (as sorting it all would put it), else at the end.
    void InsertVisible(const TJobSnapshot &job);
    void ReadReturnNotes(const pugi::xml_node &section, TListJob &job, bool allForm);
    // A change pushed while the request link waits for another reply cannot
    // ask for the job's notes then: the job is tracked once the link is free
    // (retried with a growing pause), or its return link would be lost.
    void DeferTrackRtn(int book, int bday);
    void RunDeferredTrackRtn();
    // Tells (once) that the notes of these jobs could not be read, and why.
    void NotesUnread(const QList<int> &books, const QString &why);
    bool m_notesUnreadSaid = false;

    TJobListHandler *m_handler;
    TFQivP *m_link;
    bool m_observing = false;
    // The fill (see Observe): the keys still to tell, the jobs changes have
    // told of meanwhile.
    void FillSlice(qint64 budgetNs);
    std::vector<std::pair<int, int>> m_fillKeys;
    size_t m_fillNext = 0;
    std::unordered_set<qint64> m_fillTold;
    std::unique_ptr<QTimer> m_fillTimer;
    // manifestJobs' positions by job key; made afresh when a removal has
    // moved the positions or the pool was changed from outside.
    mutable std::unordered_map<qint64, qsizetype> m_poolAt;
    mutable bool m_poolAtStale = false;
    std::vector<std::pair<int, int>> m_rtnPending;
    std::unique_ptr<QTimer> m_rtnRetry;
    int m_rtnRetryMs = 0;
    // visibleManifestJobs stand sorted by this order, every change since put
    // in its place (INT_MIN: not known to be in order).
    int m_visibleOrder = INT_MIN;
    // Rows changed since TakeChangedRows (see there).
    void NoteChangedRow(qsizetype at);
    TChangedRows m_changed;
    // Takes a visible row out (noted as changed, its totals taken off).
    void EraseVisible(qsizetype at);

    // Running totals of the visible list, kept at each change made here. The
    // list as it stood after the last of them (its storage and size): a list
    // set or emptied from outside no longer matches, and is then counted
    // afresh and its order looked over.
    struct TRunningTotals {
        qint64 pieces = 0, chargeQty = 0, weight = 0, deadWeight = 0;
        qint64 volumeMillionths = 0;
        qsizetype volumes = 0; // rows with a volume counted
    };
    void CountIn(const TListJob &j, int sign) const;
    bool Tracked() const;
    void Track() const;
    mutable TRunningTotals m_totals;
    mutable const void *m_trackedData = nullptr;
    mutable qsizetype m_trackedSize = -1;
};
