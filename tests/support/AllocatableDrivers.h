#pragma once
// The drivers of the live lists that the demo's allocation rules let a job
// through to (registration current, none of the rule drivers 20 to 25), with
// how many allocated jobs each holds outside the box.
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"

#include <QDate>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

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

// Those drivers by their allocated jobs, most first.
inline std::vector<int> BusyAllocatableDrivers()
{
    const std::map<int, int> n = AllocatedJobsOfAllocatableDrivers();
    std::vector<std::pair<int, int>> byCount(n.begin(), n.end());
    std::stable_sort(byCount.begin(), byCount.end(), [](auto a, auto b) { return a.second > b.second; });
    std::vector<int> out;
    for (auto [d, c] : byCount)
        out.push_back(d);
    return out;
}

// The live job of a job number in the active list; null when it has none.
inline TListJob *ActiveJobOf(int book)
{
    for (const auto &r : JobListHandler->_activeJobList)
        if (r->book == book)
            return r.get();
    return nullptr;
}
