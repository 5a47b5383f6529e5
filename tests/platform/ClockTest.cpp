#include "platform/Clock.h"

#include <gtest/gtest.h>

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
