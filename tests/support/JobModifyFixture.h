#pragma once
// The fixture of the job-modify dialog tests on the demo site: a despatcher
// logged in, the dialog's entries registered and its boxes moved at once;
// rows of today's demo jobs as the entries take them, the requests sent and
// a job as the server stores it.
#include "DayNumbers.h"
#include "DemoLogin.h"
#include "JobModDialogDriver.h"
#include "LoggedRequests.h"

#include "commands/CommandServices.h"
#include "commands/ScreenServices.h"
#include "model/TListJob.h"
#include "screens/jobmodify/TStepAnimation.h"

#include <memory>

// The XML the server stores for today's job `book`; empty when it has none.
inline QString StoredBooking(TestServer &server, int book)
{
    const auto rows =
        server.query(QStringLiteral("SELECT xml FROM bookings WHERE book=%1 AND bday=%2").arg(book).arg(TodayDayNumber()));
    return rows.isEmpty() || rows.first().isEmpty() ? QString() : rows.first().first();
}

class JobModifyServerTest : public LoggedInServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LoggedInServerTest::SetUp());
        RegisterJobModify();
        TStepAnimation::Instant = true;
    }
    void TearDown() override
    {
        TStepAnimation::Instant = false;
        ScreenServices.clear();
        CommandServices.clear();
        LoggedInServerTest::TearDown();
    }
    // A list row of today's job `book`.
    static std::unique_ptr<TListJob> Row(int book)
    {
        auto r = std::make_unique<TListJob>();
        r->book = book;
        r->bday = TodayDayNumber();
        return r;
    }
    // The logged requests of `module` holding `needle` (all of them for an
    // empty one).
    QStringList Sent(const QString &module, const QString &needle = QString()) const
    {
        return RequestsHolding(*server, module, needle);
    }
    QString Stored(int book) const { return StoredBooking(*server, book); }
};
