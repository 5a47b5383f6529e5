#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

TEST(Clock, ScopedClockReplacesAndRestores)
{
    const QDateTime fixed(QDate(2024, 2, 29), QTime(13, 45, 10));
    {
        ScopedLocalClock clock(fixed);
        EXPECT_EQ(LocalNow(), fixed);
        {
            ScopedLocalClock later(fixed.addSecs(60));
            EXPECT_EQ(LocalNow(), fixed.addSecs(60));
        }
        EXPECT_EQ(LocalNow(), fixed);
    }
    const QDateTime now = LocalNow();
    EXPECT_LE(std::llabs(now.secsTo(QDateTime::currentDateTime())), 5);
}

namespace {

// Sets TZ for the life of the object, then restores it.
class ScopedTz
{
public:
    explicit ScopedTz(const char *tz)
    {
        if (const char *old = std::getenv("TZ"))
            m_old = old, m_had = true;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTz()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string m_old;
    bool m_had = false;
};

} // namespace

// The kept zone offset gives the local time the C library works out afresh,
// walking across both daylight-saving transitions of zones on either side of
// the equator and a zone without any, and follows a change of TZ at once.
TEST(Clock, LocalTimeAtMatchesTheZoneAcrossTransitions)
{
    struct Case {
        const char *tz;
        QDateTime fromUtc;
    };
    const Case cases[] = {
        {"Australia/Sydney", QDateTime(QDate(2026, 4, 4), QTime(12, 0), Qt::UTC)},
        {"Australia/Sydney", QDateTime(QDate(2026, 10, 3), QTime(12, 0), Qt::UTC)},
        {"America/New_York", QDateTime(QDate(2026, 3, 7), QTime(12, 0), Qt::UTC)},
        {"America/New_York", QDateTime(QDate(2026, 10, 31), QTime(12, 0), Qt::UTC)},
        {"Asia/Kolkata", QDateTime(QDate(2026, 6, 1), QTime(0, 0), Qt::UTC)},
        {"Australia/Adelaide", QDateTime(QDate(2026, 4, 4), QTime(12, 0), Qt::UTC)},
    };
    for (const Case &c : cases) {
        ScopedTz tz(c.tz);
        const qint64 start = c.fromUtc.toMSecsSinceEpoch();
        // Two days in steps of 7 minutes 13 seconds, then a step back in time.
        for (qint64 ms = start; ms < start + 2 * 86400000LL; ms += 433000) {
            const QDateTime expected = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
            const QDateTime kept = LocalTimeAt(ms);
            ASSERT_EQ(kept.date(), expected.date()) << c.tz << " at " << ms;
            ASSERT_EQ(kept.time(), expected.time()) << c.tz << " at " << ms;
            ASSERT_EQ(kept.toMSecsSinceEpoch(), ms);
        }
        const QDateTime back = QDateTime::fromMSecsSinceEpoch(start).toLocalTime();
        EXPECT_EQ(LocalTimeAt(start).time(), back.time()) << c.tz;
    }
}

TEST(Clock, LocalNowFollowsAChangeOfZone)
{
    for (const char *name : {"Asia/Kolkata", "America/Los_Angeles", "UTC"}) {
        ScopedTz tz(name);
        const QDateTime before = QDateTime::currentDateTime();
        const QDateTime now = LocalNow();
        const QDateTime after = QDateTime::currentDateTime();
        EXPECT_EQ(now.offsetFromUtc(), after.offsetFromUtc()) << name;
        EXPECT_LE(before.toMSecsSinceEpoch(), now.toMSecsSinceEpoch()) << name;
        EXPECT_LE(now.toMSecsSinceEpoch(), after.toMSecsSinceEpoch()) << name;
        // The fields read as the local ones of the same instant.
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(now.toMSecsSinceEpoch()).toLocalTime();
        EXPECT_EQ(now.date(), local.date()) << name;
        EXPECT_EQ(now.time(), local.time()) << name;
    }
}
