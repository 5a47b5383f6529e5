#pragma once
// The driver list's minute check over every active job: each driver's late
// and nearly late pick-ups and deliveries, his jobs allocated ahead and those
// he shares as a second driver. On a big day the walk over every row takes
// longer than a turn of the event loop should, so it runs a slice at a time:
// the counts are gathered apart and set on the drivers at once when the walk
// has ended, so that what the list shows never mixes two checks. Rows are
// walked by their places; a walk whose list gained or lost rows meanwhile
// starts again (after a few such starts it ends in the turn it is in).
#include "core/DateHelpers.h"

#include <cstddef>
#include <cstdlib>
#include <memory>

class TTurnSlice;

class TDriverLatenessPass
{
public:
    // `vacantDate` other than 0 counts only the jobs of that day (the vacant
    // cars' day); `multiDriver` counts the second drivers' shared jobs.
    TDriverLatenessPass(TDateTime now, TDateTime vacantDate, bool multiDriver);

    // Walks rows until the slice is over; true once every row is counted
    // (at once without a job list).
    bool Run(TTurnSlice &slice);

    // Sets every driver's counts from the walk (a driver with no job of it
    // to none).
    void Apply() const;

    // How many times the walk started again.
    int Restarts() const { return m_restarts; }

    // Starts after which the walk no longer waits for another turn.
    static constexpr int SlicedStarts = 3;

private:
    struct TCounts {
        int latePickups;
        int lateDrops;
        int lateishPickups;
        int preAllocated;
        int multi;
    };
    struct TFree {
        void operator()(TCounts *p) const { std::free(p); }
    };
    void Begin();
    // The counts of a driver number, or null for a number no driver can have.
    TCounts *Of(int drno) const;

    const TDateTime m_now;
    const TDateTime m_vacantDate;
    const bool m_multiDriver;
    // By driver number, zeroed by the system: only the pages of the numbers
    // counted are ever touched.
    std::unique_ptr<TCounts[], TFree> m_counts;
    std::size_t m_next = 0;
    quint64 m_serial = 0;
    int m_restarts = -1;
};
