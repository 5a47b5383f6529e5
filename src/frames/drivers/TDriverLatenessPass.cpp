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
    m_counts.clear();
    m_next = 0;
    m_serial = JobListHandler ? JobListHandler->ActiveRowsSerial() : 0;
    ++m_restarts;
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
            if (m_vacantDate > 0 && std::floor(j.time) != std::floor(m_vacantDate))
                continue;
            if (j.time_a == 0) {
                if (j.drno > 0) {
                    ++m_counts[j.drno].preAllocated;
                    for (int k = 1; k <= 5; ++k)
                        if (j.mdrno[k] > 0)
                            ++m_counts[j.mdrno[k]].preAllocated;
                }
                continue;
            }
            if (m_multiDriver)
                for (int k = 1; k <= 5; ++k)
                    if (j.mdrno[k] > 0)
                        ++m_counts[j.mdrno[k]].multi;
            const TJobLateness late = JobLateness(j, m_now);
            if (j.drno > 0 && (late.latePickup || late.lateDrop || late.lateishPickup)) {
                TCounts &c = m_counts[j.drno];
                c.latePickups += late.latePickup;
                c.lateDrops += late.lateDrop;
                c.lateishPickups += late.lateishPickup;
            }
        }
    }
    return true;
}

void TDriverLatenessPass::Apply() const
{
    if (!DriverListHandler)
        return;
    for (const auto &d : DriverListHandler->driverList) {
        d->drlatep = 0;
        d->drlatedrop = 0;
        d->drlateishp = 0;
        d->drlateishdrop = 0;
        d->drPreAlloc = 0;
        d->drMulti = 0;
    }
    for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it) {
        TdriverDetails *d = DriverListHandler->GetDriverDetails(it.key());
        if (!d)
            continue;
        const TCounts &c = it.value();
        d->drlatep = c.latePickups;
        d->drlatedrop = c.lateDrops;
        d->drlateishp = c.lateishPickups;
        d->drPreAlloc = c.preAllocated;
        d->drMulti = c.multi;
    }
}
