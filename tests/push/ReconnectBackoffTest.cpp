// The pause before a link's reconnections, with the production schedule,
// checked on the schedule itself (no waiting).
#include "core/ReconnectBackoff.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A server that drops every connection at once: the times of the
// connections a link makes over `minutes`, each pause spread by `spread`.
std::vector<double> ConnectionTimes(const ReconnectBackoff::Schedule &s, double spread, int minutes)
{
    std::vector<double> at{0};
    for (int streak = 0; at.back() < minutes * 60000.0; ++streak)
        at.push_back(at.back() + ReconnectBackoff::PauseMs(s, streak, spread));
    return at;
}

TEST(ReconnectBackoff, ProductionScheduleStaysUnderTenConnectionsAMinuteAfterTheFirst)
{
    const ReconnectBackoff::Schedule production; // half a second doubling to 30 seconds
    EXPECT_EQ(production.baseMs, 500);
    EXPECT_EQ(production.capMs, 30000);
    for (double spread : {ReconnectBackoff::MinSpread, 1.0, ReconnectBackoff::MaxSpread}) {
        SCOPED_TRACE(spread);
        const std::vector<double> at = ConnectionTimes(production, spread, 10);
        int perMinute[10] = {};
        for (double t : at)
            if (t < 600000)
                ++perMinute[int(t / 60000)];
        EXPECT_LT(perMinute[0], 12);
        for (int m = 1; m < 10; ++m)
            EXPECT_LT(perMinute[m], 10) << "minute " << m + 1;
    }
}

TEST(ReconnectBackoff, PauseDoublesFromTheBaseToTheCapWithinTheSpread)
{
    const ReconnectBackoff::Schedule s{500, 30000};
    const struct {
        int streak;
        int pause;
    } cases[] = {{0, 500}, {1, 1000}, {2, 2000}, {5, 16000}, {6, 30000}, {7, 30000}, {60, 30000}, {1000, 30000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.streak);
        EXPECT_EQ(ReconnectBackoff::PauseMs(s, c.streak, 1.0), c.pause);
        EXPECT_EQ(ReconnectBackoff::PauseMs(s, c.streak, ReconnectBackoff::MinSpread), int(c.pause * 0.8));
        EXPECT_EQ(ReconnectBackoff::PauseMs(s, c.streak, ReconnectBackoff::MaxSpread), int(c.pause * 1.2));
    }
    // a spread outside its range, and a schedule without sense, stay bounded
    EXPECT_EQ(ReconnectBackoff::PauseMs(s, 0, 0.0), 400);
    EXPECT_EQ(ReconnectBackoff::PauseMs(s, 0, 9.0), 600);
    EXPECT_EQ(ReconnectBackoff::PauseMs({0, -5}, 3, 1.0), 1);
    EXPECT_EQ(ReconnectBackoff::PauseMs({800, 100}, 3, 1.0), 800);
}

TEST(ReconnectBackoff, PausesGrowAndStartAfreshOnlyAfterALastingConnectionWithData)
{
    ReconnectBackoff b({500, 30000});
    std::vector<int> pauses;
    for (int i = 0; i < 8; ++i)
        pauses.push_back(b.NextPauseMs());
    for (int i = 0; i < 8; ++i) {
        const int expected = ReconnectBackoff::PauseMs({500, 30000}, i, 1.0);
        EXPECT_GE(pauses[size_t(i)], int(expected * 0.8)) << i;
        EXPECT_LE(pauses[size_t(i)], int(expected * 1.2)) << i;
    }
    const struct {
        bool delivered;
        long long upMs;
        bool afresh;
    } ends[] = {{false, 0, false}, {false, 3600000, false}, {true, 29999, false}, {true, 30000, true}};
    for (const auto &e : ends) {
        SCOPED_TRACE(e.upMs);
        ReconnectBackoff r({500, 30000});
        r.NextPauseMs();
        r.NextPauseMs();
        r.ConnectionEnded(e.delivered, e.upMs);
        EXPECT_EQ(r.Streak(), e.afresh ? 0 : 2);
    }
}

} // namespace
