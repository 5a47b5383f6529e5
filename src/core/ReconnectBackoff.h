#pragma once
// The pause a link keeps before each reconnection: it starts at `baseMs`,
// doubles with every reconnection up to `capMs`, and is spread by a random
// factor of 0.8 to 1.2 so that many consoles that lost the server together do
// not come back in step. A connection that delivered data and stayed up at
// least as long as the longest pause starts the schedule afresh; one that was
// dropped sooner (a server that accepts and drops, or keeps sending a stream
// out of step) lets the pause keep growing, so no console floods a server.
//
// Shared between a link's owner and its background task (thread-safe).
#include <cstdint>
#include <mutex>
#include <random>

class ReconnectBackoff
{
public:
    struct Schedule {
        int baseMs = 500;
        int capMs = 30000;
    };

    ReconnectBackoff(); // the production schedule
    explicit ReconnectBackoff(Schedule schedule);

    // The pause before the next reconnection; counts that reconnection.
    int NextPauseMs();
    // A connection has ended after `upMs`; `delivered` when data came on it.
    void ConnectionEnded(bool delivered, std::int64_t upMs);
    // Reconnections since the schedule last started afresh.
    int Streak() const;
    Schedule schedule() const;
    void SetSchedule(Schedule schedule);

    // The pause before reconnection number `streak` (from 0) for a spread
    // factor `spread` within [0.8, 1.2].
    static int PauseMs(const Schedule &schedule, int streak, double spread);

    static constexpr double MinSpread = 0.8;
    static constexpr double MaxSpread = 1.2;

private:
    mutable std::mutex mu;
    Schedule plan;
    int streak = 0;
    std::minstd_rand random;
};
