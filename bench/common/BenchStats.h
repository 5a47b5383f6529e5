#pragma once
// Small helpers the benchmarks share: the median of a set of timings and a
// wait that keeps the event loop running.
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <algorithm>
#include <functional>
#include <vector>

// The middle value (the upper one of an even count); 0 for no values.
inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Runs the event loop until `cond` holds; false when `ms` pass first.
inline bool WaitFor(const std::function<bool()> &cond, int ms = 120000)
{
    QDeadlineTimer deadline(ms);
    while (!cond()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}
