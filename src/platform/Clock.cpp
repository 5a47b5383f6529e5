#include "platform/Clock.h"

#include <mutex>

namespace {
std::mutex clockMutex;
LocalClockSource clockSource;
}

QDateTime LocalNow()
{
    LocalClockSource source;
    {
        std::lock_guard<std::mutex> lock(clockMutex);
        source = clockSource;
    }
    return source ? source() : QDateTime::currentDateTime();
}

void SetLocalClock(LocalClockSource source)
{
    std::lock_guard<std::mutex> lock(clockMutex);
    clockSource = std::move(source);
}

static LocalClockSource swapClock(LocalClockSource next)
{
    std::lock_guard<std::mutex> lock(clockMutex);
    std::swap(clockSource, next);
    return next;
}

ScopedLocalClock::ScopedLocalClock(const QDateTime &fixed)
    : previous_(swapClock([fixed] { return fixed; }))
{
}

ScopedLocalClock::ScopedLocalClock(LocalClockSource source)
    : previous_(swapClock(std::move(source)))
{
}

ScopedLocalClock::~ScopedLocalClock()
{
    swapClock(std::move(previous_));
}
