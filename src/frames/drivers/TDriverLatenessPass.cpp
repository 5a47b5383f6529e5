/*
 * Counts late, nearly late, pre-allocated and shared jobs per driver number, then writes the
 * totals onto the driver objects. Run keeps its place in m_next between calls, so the caller
 * repeats it until it returns true and only then calls Apply. The job list's serial, noted at each
 * start, tells Run that its row positions no longer hold.
 */
#include "frames/drivers/TDriverLatenessPass.h"

#include "core/TurnSlice.h"
#include "model/DriverJobs.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "model/TdriverDetails.h"

#include <algorithm>
#include <cmath>

TDriverLatenessPass::TDriverLatenessPass(TDateTime now, TDateTime vacantDate, bool multiDriver)
    : m_now(now), m_vacantDate(vacantDate), m_multiDriver(multiDriver)
{
    Begin();
}

void TDriverLatenessPass::Begin()
{
    // Indexed by driver number itself, hence the extra slot; entry 0 stays unused because Of
    // accepts numbers from 1.
    m_counts.reset(static_cast<TCounts *>(std::calloc(MaxDriverNumber + 1, sizeof(TCounts))));
    m_next = 0;
    m_serial = JobListHandler ? JobListHandler->ActiveRowsSerial() : 0;
    // The member begins at -1, so the constructor's call gives 0 and only later starts count as
    // restarts.
    ++m_restarts;
}

TDriverLatenessPass::TCounts *TDriverLatenessPass::Of(int drno) const
{
    return drno >= 1 && drno <= MaxDriverNumber && m_counts ? &m_counts[drno] : nullptr;
}

bool TDriverLatenessPass::Run(TTurnSlice &slice)
{
    if (!JobListHandler)
        return true;
    if (JobListHandler->ActiveRowsSerial() != m_serial)
        Begin();
    const auto &rows = JobListHandler->_activeJobList;
    while (m_next < rows.size()) {
        // The clock is read every 64 rows; at least that many a slice.
        if (m_restarts < SlicedStarts && slice.Over())
            return false;
        const std::size_t end = std::min(rows.size(), m_next + 64);
        for (; m_next < end; ++m_next) {
            TListJob &j = *rows[m_next];
            // The whole part of a date is its day, so the time of day plays no part.
            if (m_vacantDate > 0 && std::floor(j.time) != std::floor(m_vacantDate))
                continue;
            // Such a job counts as allocated ahead for its main and second drivers, whatever
            // m_multiDriver says, and is never checked for lateness.
            if (j.time_a == 0) {
                if (j.drno > 0) {
                    if (TCounts *c = Of(j.drno))
                        ++c->preAllocated;
                    for (int k = 1; k <= 5; ++k)
                        if (TCounts *m = Of(j.mdrno[k]))
                            ++m->preAllocated;
                }
                continue;
            }
            if (m_multiDriver)
                for (int k = 1; k <= 5; ++k)
                    if (TCounts *m = Of(j.mdrno[k]))
                        ++m->multi;
            const TJobLateness late = JobLateness(j, m_now);
            // Lateness falls on the main driver alone.
            if (TCounts *c = Of(j.drno)) {
                c->latePickups += late.latePickup;
                c->lateDrops += late.lateDrop;
                c->lateishPickups += late.lateishPickup;
            }
        }
    }
    return true;
}

void TDriverLatenessPass::Apply() const
{
    if (!DriverListHandler)
        return;
    static const TCounts none{};
    for (const auto &d : DriverListHandler->driverList) {
        // a driver is counted under his number (as GetDriverDetails finds him)
        const TCounts *found = DriverListHandler->GetDriverDetails(d->drNumber) == d.get() ? Of(d->drNumber) : nullptr;
        const TCounts &c = found ? *found : none;
        d->drlatep = c.latePickups;
        d->drlatedrop = c.lateDrops;
        d->drlateishp = c.lateishPickups;
        // The walk gathers no such count, so any earlier value is cleared.
        d->drlateishdrop = 0;
        d->drPreAlloc = c.preAllocated;
        d->drMulti = c.multi;
    }
}
