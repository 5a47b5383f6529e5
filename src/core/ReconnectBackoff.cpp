/*
 * Hands out reconnect pauses that double up to a cap. NextPauseMs lengthens the streak, and
 * ConnectionEnded clears it after a lasting connection that delivered. One mutex guards schedule,
 * streak and random generator.
 */
#include "core/ReconnectBackoff.h"

#include <algorithm>

namespace {

ReconnectBackoff::Schedule Sane(ReconnectBackoff::Schedule s)
{
    s.baseMs = std::max(1, s.baseMs);
    s.capMs = std::max(s.baseMs, s.capMs);
    return s;
}

} // namespace

ReconnectBackoff::ReconnectBackoff()
    : ReconnectBackoff(Schedule{})
{
}

ReconnectBackoff::ReconnectBackoff(Schedule schedule)
    : plan(Sane(schedule)), random(std::random_device{}())
{
}

int ReconnectBackoff::PauseMs(const Schedule &schedule, int streak, double spread)
{
    const Schedule s = Sane(schedule);
    double pause = s.baseMs;
    // With base 1000 and cap 30000, streak 3 gives 8000; streak 5 reaches 32000, cut to 30000
    // before the spread.
    for (int i = 0; i < streak && pause < s.capMs; ++i)
        pause *= 2;
    pause = std::min<double>(pause, s.capMs);
    return int(pause * std::clamp(spread, MinSpread, MaxSpread));
}

int ReconnectBackoff::NextPauseMs()
{
    std::lock_guard lock(mu);
    const double spread = std::uniform_real_distribution<double>(MinSpread, MaxSpread)(random);
    const int pause = PauseMs(plan, streak, spread);
    // 31 doublings already pass any int cap, so counting beyond 64 would change nothing.
    if (streak < 64)
        ++streak;
    return pause;
}

void ReconnectBackoff::ConnectionEnded(bool delivered, std::int64_t upMs)
{
    std::lock_guard lock(mu);
    // A connection shorter than the cap keeps the streak, so repeated quick drops still lengthen
    // the pause.
    if (delivered && upMs >= plan.capMs)
        streak = 0;
}

int ReconnectBackoff::Streak() const
{
    std::lock_guard lock(mu);
    return streak;
}

ReconnectBackoff::Schedule ReconnectBackoff::schedule() const
{
    std::lock_guard lock(mu);
    return plan;
}

void ReconnectBackoff::SetSchedule(Schedule schedule)
{
    std::lock_guard lock(mu);
    plan = Sane(schedule);
}
