#pragma once
// The drivers of the live lists that the demo's allocation rules let a job
// through to (registration current, none of the rule drivers 20 to 25), with
// how many allocated jobs each holds outside the box.
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"

#include <QDate>

#include <map>

inline std::map<int, int> AllocatedJobsOfAllocatableDrivers(int skip = 0)
{
    const QDate today = ToQDate(Now());
    const int ymd = today.year() * 10000 + today.month() * 100 + today.day();
    std::map<int, int> n;
    for (const auto &r : JobListHandler->_activeJobList) {
        const TdriverDetails *d = DriverListHandler ? DriverListHandler->GetDriverDetails(r->drno) : nullptr;
        if (!d || (d->drregoExp > 0 && d->drregoExp <= ymd) || (r->drno >= 20 && r->drno <= 25))
            continue;
        if (r->drno > 0 && r->time_a > 0 && r->boxstat.str() != QLatin1String("B") && r->drno != skip)
            ++n[r->drno];
    }
    return n;
}
