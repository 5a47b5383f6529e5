#pragma once
// The workstation's local clock. Everything that needs "now" on this machine
// asks LocalNow(); tests replace the source to run at a fixed or moving time.
#include <QDateTime>
#include <functional>

using LocalClockSource = std::function<QDateTime()>;

// Current local date and time (the system clock unless a test replaced it),
// carrying the zone's offset from UTC at that instant.
QDateTime LocalNow();

// The workstation's local date and time at an instant (milliseconds since
// the epoch), from the zone offset kept until the zone's next transition.
QDateTime LocalTimeAt(qint64 msecsSinceEpoch);

// Replaces the clock; an empty function restores the system clock.
void SetLocalClock(LocalClockSource source);

// Test convenience: the clock stands still at `fixed` while the object lives,
// then the previous clock returns.
class ScopedLocalClock {
public:
    explicit ScopedLocalClock(const QDateTime &fixed);
    explicit ScopedLocalClock(LocalClockSource source);
    ~ScopedLocalClock();
    ScopedLocalClock(const ScopedLocalClock &) = delete;
    ScopedLocalClock &operator=(const ScopedLocalClock &) = delete;

private:
    LocalClockSource previous_;
};
