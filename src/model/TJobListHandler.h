#pragma once
// The one holder of the live job lists: the active jobs of the day ("joblist")
// and the completed jobs ("complete") as the server pushes them on the
// list-push link. It owns every row of both lists, tells its listeners of
// every change, counts per driver the jobs pre-allocated, allocated, picked
// up and completed, and keeps each driver's start of work.
//
// Listeners (pHandler, core/SharedRecords.h), called on the main thread:
//
//   action  meaning                                    book, bday   item
//   0       a row was added (or replayed to a new      the row's    the stored row
//           listener)
//   1       a row is about to be removed               the job's    null
//   2       forget every row (replay from empty, or    0, 0         null
//           the list is about to be emptied)
//   3       a replay of the active list begins         0, 0         null
//   4       the replay of the active list has ended    0, 0         null
//   5       a row's values were replaced               the job's    a separate row holding
//                                                                   the new values
//
// Action 5's item is freed when the notification returns. On the active list
// the stored row already holds the new values when listeners hear it; on the
// completed list they hear it first and the stored row takes the values
// after (so a completed-list listener reads the new values from the item,
// the old ones from GetJob). A listener that keeps something keeps the stored
// row (GetJob (book, bday)) or the key, never the item. No listener may keep
// a row across an action 1 or 2 for it. A listener may register or remove
// listeners while it is called: no other listener is skipped or called
// twice, and a listener added during a call first hears the next event.
// Registering with refreshme replays the list to that listener alone:
// 2, 3, 0 per row, 4 (active) or 2, 0 per row (completed).
//
// Counters: an active row passing the day test (below), unless its mobstat
// is "F" or its boxstat "B", counts as preAllocated (time_a 0) or allocated
// (plus pickedUp when time_p > 0); a completed-list row passing it counts as
// completed. The day test: with driverCounterDate set, the row's ready date
// equals it; with 0, the ready date is not after today. A row counts for drno
// and for each mdrno entry above 0 (driver numbers 1..9999). The counters
// always equal a fresh recount of both lists.
//
// After a reconnection the server replays each list between "refreshing" and
// "refreshed": rows it did not send again are removed as a Delete removes
// them.
#include "core/Money.h"
#include "core/SharedRecords.h"
#include "model/TJobRowIndex.h"
#include "model/TListJob.h"

#include <pugixml.hpp>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

// Per driver number, the start of the driver's working day: today's earliest
// arrival at a pick-up, pick-up or completion of the driver's rows (drno; the
// second driver drno2 by arrival and pick-up), or the driver list's "started"
// time. An entry dated before today gives way to today's times.
extern std::array<TDateTime, DriverTableSize> DriverStartTimes;

// Counts of one driver's jobs.
struct TDriverJobCounts {
    int preAllocated = 0;
    int allocated = 0;
    int completed = 0;
    int pickedUp = 0;
};

// One listener registration.
class TJobListItem {
public:
    pHandler handler = nullptr;
    void *data = nullptr;
};

class TJobListHandler {
public:
    using TRows = std::vector<std::unique_ptr<TListJob>>;

    // Empty lists; registers ReserviceJobs with ShellServices.
    TJobListHandler();
    ~TJobListHandler();
    TJobListHandler(const TJobListHandler &) = delete;
    TJobListHandler &operator=(const TJobListHandler &) = delete;

    // The stored row of a job (active list first), or null; null when either
    // argument is 0.
    TListJob *GetJob(int jobno, int jobdate) const;
    // The stored row of a job on the active list only, or null.
    TListJob *GetActiveJob(int jobno, int jobdate) const;

    void AddJobListHandler(pHandler handler, void *data, bool refreshme);
    void AddCompletedJobListHandler(pHandler handler, void *data, bool refreshme);
    // Remove the first registration with this handler and data.
    void RemoveJobListHandler(pHandler handler, void *data);
    void RemoveCompletedJobListHandler(pHandler handler, void *data);

    // Every row looks its highlight entries up again (after a settings load).
    void ReserviceJobs();
    // Sets driverCounterDate (0 = every job not later than today) and counts
    // both lists again.
    void ResetDriverCounters(TDateTime d);
    // Updates DriverStartTimes from one row.
    void NoteDriverStartTimes(const TListJob &job);

    // The list-push handlers of "joblist" and "complete" (func: 0 insert,
    // 1 delete, 2 clear, 3 refreshing, 4 refreshed; item: the pushed item,
    // whose first child is the row, or null).
    void JobListPushHandler(int func, const pugi::xml_node &item);
    void CompletedListPushHandler(int func, const pugi::xml_node &item);

    // The two lists in their order (arrival order), read by the views by
    // count and position. Rows change only through the push handlers.
    const TRows &_activeJobList;
    const TRows &_completedJobList;

    // True while the "joblist" handler runs (the late-job check skips then).
    bool busy = false;
    // Changes whenever a row is added to the active list or taken from it
    // (not when a row is replaced in place): a walk over the rows by their
    // places that goes on over several turns starts again when it changed.
    quint64 ActiveRowsSerial() const { return active.rowsSerial; }
    // The day the counters count; 0 = every job not later than today.
    TDateTime driverCounterDate = 0;
    // Per driver number 0..9999; read only.
    std::array<TDriverJobCounts, DriverTableSize> driverCounters{};

    // The driver roster's completed-charge totals: told (driver, amount) when
    // a completed row arrives (its chg), leaves (minus its chg: delete, clear,
    // the sweep after a refresh) or is replaced (the old row's charge off,
    // the new one's on). Unset: nobody keeps totals.
    std::function<void(int drno, Money amount)> AddCompleted;

    // Number of listener registrations of each list (diagnostics and tests).
    int ListenerCount() const;
    int CompletedListenerCount() const;
    // True once the server's first full replay of the active list has ended
    // ("refreshed") and no later replay is under way.
    bool ActiveListLoaded() const;
    // The same for the completed list.
    bool CompletedListLoaded() const;

    // The rows the heading's job counts count (a service not in
    // NotCountedServiceList, a counted company), by the day of their ready
    // time (its whole part; a time that is no number counts on no day):
    // kept as rows come, change and go, so that a count reads no row (a
    // pass over a big day's rows, cold in memory, held the main thread for
    // a frame). Counted afresh when those settings have changed.
    using TDayCounts = std::map<double, int>;
    const TDayCounts &CountedByDay(bool completed);

private:
    // What a stored row adds to the counters, so that it can be taken off
    // again exactly.
    struct Share {
        std::array<qint16, 6> drivers{};
        quint8 count = 0;
        quint8 kinds = 0; // bits: preAllocated, allocated, pickedUp, completed
    };
    struct Held {
        TListJob *row = nullptr;
        Share share;
        quint32 mark = 0; // refresh pass that last sent the row
        bool counted = false; // in its list's countedByDay, on countedOn
        double countedOn = 0;
    };
    struct Listeners {
        std::vector<TJobListItem> items;
        std::vector<bool> live;
        int walking = 0; // notifications under way
        bool dirty = false;
    };
    struct List {
        TRows rows;
        std::unordered_map<quint64, Held> index;
        TJobRowIndex where;  // the rows of `index`, for GetJob
        Listeners listeners;
        bool completed = false;
        bool refreshing = false;
        quint32 mark = 0;
        TDayCounts countedByDay;
        quint64 rowsSerial = 0; // changes when a row is added or taken away
    };
    class WalkGuard;

    static quint64 Key(int book, int bday);
    void Add(Listeners &l, pHandler handler, void *data);
    void Remove(Listeners &l, pHandler handler, void *data);
    void Notify(List &list, int action, int book, int bday, TListJob *item);
    void Replay(List &list, pHandler handler, void *data);

    void Insert(List &list, const pugi::xml_node &row);
    void Delete(List &list, const pugi::xml_node &row);
    void Clear(List &list);
    void Refreshed(List &list);
    // Removes a stored row: map, listeners (action 1), counters, charges, free.
    void RemoveRow(List &list, int book, int bday);

    bool PassesDayTest(const TListJob &job) const;
    Share ShareOf(const List &list, const TListJob &job) const;
    void Apply(const Share &share, int sign);
    // A new day (with driverCounterDate 0) changes the day test: recount.
    void CheckCounterDay(TDateTime today);
    void NoteDriverStartTimes(const TListJob &job, TDateTime today);
    static bool OnMyChannels(const TListJob &job);
    // Takes a row off its list's day counts (sign -1), or notes whether and
    // on which day it counts and puts it on (+1).
    void Tally(List &list, Held &held, int sign);
    // The settings the day counts follow, as they are now.
    static QString CountSettings();

    List active;
    List done;
    TDateTime countedDay = 0;
    QString countedSettings; // CountSettings() when the day counts were made
};

// The single instance, created by the program entry before the request links
// and the main window; lives until exit.
extern TJobListHandler *JobListHandler;

// The list-push handlers in the list-push link's form, for the global
// JobListHandler (nothing when it does not exist).
void JobListPushHandler(int func, pugi::xml_node item, int id);
void CompletedListPushHandler(int func, pugi::xml_node item, int id);
