#include "platform/Clock.h"

#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {
std::mutex clockMutex;
LocalClockSource clockSource;
std::atomic<bool> clockReplaced{false};

// The workstation zone's offset from UTC as last worked out, good for the
// instants from `from` up to `until` (milliseconds since the epoch): up to
// the zone's next transition and at most a minute, so that a change of the
// workstation's zone file is followed within a minute; a change of TZ is
// followed at once. Working the local time out afresh at every reading
// makes the C library look at the zone file each time, which the grids and
// maps (that read the clock per cell and per row) cannot afford.
struct TZoneOffset {
    qint64 from = 0;
    qint64 until = -1;  // nothing worked out yet
    int seconds = 0;
    bool tzSet = false;
    std::string tz;
};
std::mutex zoneMutex;
TZoneOffset zone;

constexpr qint64 ZoneRecheckMs = 60 * 1000;

int OffsetAt(qint64 msecs)
{
    const char *tzNow = std::getenv("TZ");
    std::lock_guard<std::mutex> lock(zoneMutex);
    const bool sameTz = (tzNow != nullptr) == zone.tzSet && (!tzNow || zone.tz == tzNow);
    if (sameTz && msecs >= zone.from && msecs < zone.until)
        return zone.seconds;
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
    zone.seconds = utc.toLocalTime().offsetFromUtc();
    zone.from = msecs;
    zone.until = msecs + ZoneRecheckMs;
    const QTimeZone system = QTimeZone::systemTimeZone();
    if (system.isValid() && system.hasTransitions()) {
        const QTimeZone::OffsetData next = system.nextTransition(utc);
        if (next.atUtc.isValid())
            zone.until = std::min(zone.until, next.atUtc.toMSecsSinceEpoch());
    }
    zone.tzSet = tzNow != nullptr;
    zone.tz = tzNow ? tzNow : "";
    return zone.seconds;
}
} // namespace

QDateTime LocalTimeAt(qint64 msecsSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::OffsetFromUTC, OffsetAt(msecsSinceEpoch));
}

QDateTime LocalNow()
{
    if (clockReplaced.load(std::memory_order_acquire)) {
        LocalClockSource source;
        {
            std::lock_guard<std::mutex> lock(clockMutex);
            source = clockSource;
        }
        if (source)
            return source();
    }
    return LocalTimeAt(QDateTime::currentMSecsSinceEpoch());
}

void SetLocalClock(LocalClockSource source)
{
    std::lock_guard<std::mutex> lock(clockMutex);
    clockSource = std::move(source);
    clockReplaced.store(bool(clockSource), std::memory_order_release);
}

static LocalClockSource swapClock(LocalClockSource next)
{
    std::lock_guard<std::mutex> lock(clockMutex);
    std::swap(clockSource, next);
    clockReplaced.store(bool(clockSource), std::memory_order_release);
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
