#pragma once
// Driver job counts, destinations and lateness, kept from the active job
// list: the driver-job table (one entry per allocated job, keyed by job),
// each driver's open-job count, his destination (the delivery suburb of his
// latest allocated job) and the late and nearly-late counts of every driver.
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
};

// The driver-job table: owns its entries; finds them by job key and lists
// them by driver, so that every job event costs in proportion to that
// driver's jobs.
class TDriverJobTable {
public:
    TDriverJob *find(const QString &key) const { return byKey.value(key).get(); }
    // Adds an entry under a key (replacing and freeing one of the same key).
    TDriverJob *add(const QString &key, int drno, TListJob *lj);
    // Frees the entry of the key; nothing when there is none.
    void remove(const QString &key);
    // Moves an entry to another driver.
    void setDriver(TDriverJob *entry, int drno);
    void clear();
    int count() const { return int(byKey.size()); }
    // The entries counted for a driver (any order).
    const std::vector<TDriverJob *> &ofDriver(int drno) const;

private:
    void unlink(TDriverJob *entry);
    QHash<QString, std::shared_ptr<TDriverJob>> byKey;
    QHash<int, std::vector<TDriverJob *>> byDriver;
};

// The first-job time the job lists keep for a driver today (0 when none).
TDateTime DriverFirstJobTime(int drno);
// Sets the start of a driver's working day as the server reports it.
void NoteDriverStartTime(int drno, TDateTime started);
// The job lists' count of allocated jobs for a driver.
int AllocatedJobCount(int drno);
