#pragma once
// Driver job counts, destinations and lateness, kept from the active job
// list: the driver-job table (one entry per allocated job, keyed by job),
// each driver's open-job count, his destination (the delivery suburb of his
// latest allocated job) and the late and nearly-late counts of every driver.
//
// The listener DriverJobListHandler follows the active job list (registered
// with a replay). Each job event costs in proportion to that driver's jobs:
// the table is indexed by job key and by driver, and a driver's destination
// is taken from his own entries (list order breaking ties of equal
// allocation time). The lateness counts of all drivers are recounted from
// the whole active list at most once per DriverLatenessDelayMs, always after
// the last event (FlushDriverLateness runs a pending recount at once).
#include "core/DateHelpers.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

class TListJob;

// One entry of the driver-job table: the job's stored row and the driver it
// is counted for.
class TDriverJob {
public:
    int drno = 0;
    TListJob *lj = nullptr;
    quint64 order = 0; // the job's position in the active list (see listOrder)
};

// The driver-job table: owns its entries; finds them by job key and lists
// them by driver, so that every job event costs in proportion to that
// driver's jobs.
class TDriverJobTable {
public:
    TDriverJob *find(quint64 key) const { return byKey.value(key).get(); }
    // Adds an entry under a key (replacing and freeing one of the same key).
    TDriverJob *add(quint64 key, int drno, TListJob *lj);
    // Frees the entry of the key; nothing when there is none.
    void remove(quint64 key);
    // Moves an entry to another driver.
    void setDriver(TDriverJob *entry, int drno);
    void clear();
    int count() const { return int(byKey.size()); }
    // Position of a job in the active list, as the rows arrived (smaller is
    // earlier); rows get one when the list tells of them as added.
    void noteListOrder(quint64 key) { order.insert(key, ++lastOrder); }
    void forgetListOrder(quint64 key) { order.remove(key); }
    quint64 listOrder(quint64 key) const { return order.value(key); }
    // Calls f with each driver number that has entries.
    template <class F>
    void forEachDriver(F f) const
    {
        for (auto it = byDriver.cbegin(); it != byDriver.cend(); ++it)
            f(it.key());
    }
    // The entries counted for a driver (any order).
    const std::vector<TDriverJob *> &ofDriver(int drno) const;

private:
    void unlink(TDriverJob *entry);
    QHash<quint64, std::shared_ptr<TDriverJob>> byKey;
    QHash<int, std::vector<TDriverJob *>> byDriver;
    QHash<quint64, quint64> order;
    quint64 lastOrder = 0;
};

class TdriverDetails;

// The key of a job in the driver-job table: its number and day as one
// number (each job its own; no text is made or hashed per job event).
quint64 DriverJobKey(int book, int bday);
// The job-list listener that keeps the table, the open-job counts, the
// destinations and the lateness counts. Always answers true.
bool DriverJobListHandler(int action, void *data, int book, int bday, TListJob *job);
// Recomputes the driver's destination from his allocated jobs (and asks for
// the lateness recount of all drivers).
void UpdateDriverDestination(TdriverDetails *d, TListJob *job);
// Adds the row's lateness to its driver's counts.
void CheckJobLateness(TListJob &j);
bool IsPickupLate(const TListJob &j);
// The same against a server time read once by the caller (a pass over every
// job reads the clock once).
void CheckJobLateness(TListJob &j, TDateTime now);
// What the row adds to its driver's lateness counts at `now`, for a pass
// that counts apart before it sets the drivers' counts; a negative delay is
// made 0 first, as CheckJobLateness does.
struct TJobLateness {
    bool lateishPickup = false; // drlateishp
    bool lateDrop = false;      // drlatedrop
    bool latePickup = false;    // drlatep
};
TJobLateness JobLateness(TListJob &j, TDateTime now);
bool IsPickupLate(const TListJob &j, TDateTime now);
// Zeroes every driver's lateness counts and counts every allocated row of the
// active list again, now.
void RecountDriverLateness();
// Runs a pending (coalesced) recount now; nothing when none is pending.
void FlushDriverLateness();
// Longest delay of the lateness recount after a job event; 0 recounts on
// every event.
extern int DriverLatenessDelayMs;

// The first-job time the job lists keep for a driver today (0 when none).
TDateTime DriverFirstJobTime(int drno);
// Sets the start of a driver's working day as the server reports it.
void NoteDriverStartTime(int drno, TDateTime started);
// The job lists' count of allocated jobs for a driver.
int AllocatedJobCount(int drno);
