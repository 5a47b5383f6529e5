// Driver job counts, destinations and lateness kept from the active job
// list: the job list handler is fed pushed items, the driver-job listener
// follows it.
#include "DriverTestSupport.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/XmlHelpers.h"
#include "model/DriverJobs.h"
#include "model/TJobListHandler.h"
#include "platform/Clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <string>

namespace {

TDateTime At(int hour, int minute)
{
    return EncodeDateTime(2026, 12, 12, hour, minute);
}

QString Stamp(TDateTime t)
{
    return DateTimeToAttr(t, true);
}

class DriverJobsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DefaultPreferences();
        ShellServices.clear();
        ServerClockOffset = 0;
        DriverLatenessDelayMs = 0;
        DriverStartTimes.fill(0);
        DriverFirstJobTimes.fill(0);
        jobs = std::make_unique<TJobListHandler>();
        JobListHandler = jobs.get();
        h = HandlerWith(R"(<r dr_number="0012"/>)", R"(<r dr_number="0015"/>)", R"(<r dr_number="0020"/>)");
        ShellServices.onRefreshAvailableDrivers = [this](int n) { refreshes.push_back(n); };
        ShellServices.onLastDriverCount = [] { return 42; };
        jobs->AddJobListHandler(DriverJobListHandler, nullptr, true);
    }
    void TearDown() override
    {
        NewDriverListHandler();
        JobListHandler = nullptr;
        jobs.reset();
        ShellServices.clear();
        DefaultPreferences();
        DriverLatenessDelayMs = 250;
    }

    // Hands one item to the active (or completed) list handler.
    void Push(int func, const QString &row = QString(), bool completed = false)
    {
        static const char *types[] = {"Insert", "Delete", "Clear", "refreshing", "refreshed"};
        pugi::xml_document doc;
        const QString text = QStringLiteral("<item type=\"%1\" list=\"%2\">%3</item>")
                                 .arg(QLatin1String(types[func]), completed ? "complete" : "joblist", row);
        ASSERT_TRUE(doc.load_string(text.toUtf8().constData())) << text.toStdString();
        if (completed)
            jobs->CompletedListPushHandler(func, doc.document_element());
        else
            jobs->JobListPushHandler(func, doc.document_element());
    }
    // A job row; attrs are added as they stand, children (stops) inside.
    static QString Row(int book, const QString &attrs, const QString &children = QString())
    {
        return QStringLiteral("<job book=\"%1\" bday=\"1261212\" %2>%3</job>").arg(book).arg(attrs, children);
    }
    // An allocated row of a driver, allocated at the given time.
    static QString Allocated(int book, int drno, TDateTime allocated, const QString &more = QString(),
                             const QString &children = QString())
    {
        return Row(book, QStringLiteral(R"(driver="%1" timea="%2" %3)").arg(drno).arg(Stamp(allocated), more),
                   children);
    }
    TdriverDetails *D(int drno) const { return h->GetDriverDetails(drno); }

    std::unique_ptr<TJobListHandler> jobs;
    TDriverListHandler *h = nullptr;
    std::vector<int> refreshes;
};

// Every job its own key, the same every time: jobs whose number and day
// once read as one text ("%.6d%d") too, and negative numbers.
TEST_F(DriverJobsTest, Keys)
{
    const int day = DayNumber(EncodeDate(2024, 3, 5));
    EXPECT_EQ(DriverJobKey(1234, day), DriverJobKey(1234, day));
    EXPECT_NE(DriverJobKey(1234, day), DriverJobKey(1234, day + 1));
    EXPECT_NE(DriverJobKey(1234, day), DriverJobKey(1235, day));
    EXPECT_NE(DriverJobKey(1234567, 1261212), DriverJobKey(123456, 71261212));
    EXPECT_NE(DriverJobKey(-12, 1261212), DriverJobKey(12, 1261212));
    EXPECT_NE(DriverJobKey(1, 0), DriverJobKey(0, 1));
}

TEST_F(DriverJobsTest, FinishedRowsAreKeptButNotCounted)
{
    Push(0, Allocated(1, 12, At(9, 0), R"(mstat="F")"));
    EXPECT_EQ(h->driverJobs.count(), 1);
    EXPECT_EQ(D(12)->drJobs, 0);
    EXPECT_TRUE(refreshes.empty());
    Push(0, Allocated(1, 12, At(9, 0), R"(mstat="F" delay="5")"));
    EXPECT_EQ(D(12)->drJobs, 0);
    EXPECT_EQ(h->driverJobs.count(), 1);
    // a box job counts neither
    Push(0, Allocated(2, 12, At(9, 0), R"(box="B")"));
    EXPECT_EQ(D(12)->drJobs, 0);
    EXPECT_EQ(h->driverJobs.count(), 2);
}

TEST_F(DriverJobsTest, CompletedRowCountsOnlyAtARecount)
{
    Push(0, Allocated(1, 12, At(9, 0), QStringLiteral(R"(timec="%1")").arg(Stamp(At(9, 40)))));
    EXPECT_EQ(D(12)->drJobs, 0);
    EXPECT_TRUE(refreshes.empty());
    Push(0, Allocated(1, 12, At(9, 0), QStringLiteral(R"(timec="%1" delay="2")").arg(Stamp(At(9, 40)))));
    EXPECT_EQ(D(12)->drJobs, 1);
}

TEST_F(DriverJobsTest, AddedJobsRefreshOnTheFirstOnly)
{
    Push(0, Allocated(1, 12, At(9, 0)));
    Push(0, Allocated(2, 12, At(9, 5)));
    EXPECT_EQ(D(12)->drJobs, 2);
    EXPECT_EQ(refreshes, (std::vector<int>{42}));
    // unallocated and driverless rows make no entry
    Push(0, Row(3, R"(driver="12")"));
    Push(0, Row(4, QStringLiteral(R"(timea="%1")").arg(Stamp(At(9, 0)))));
    EXPECT_EQ(h->driverJobs.count(), 2);
    // a driver without a record: the entry is kept, nothing counted
    Push(0, Allocated(5, 77, At(9, 0)));
    EXPECT_EQ(h->driverJobs.count(), 3);
}

TEST_F(DriverJobsTest, MoveRefreshesOnce)
{
    Push(0, Allocated(1, 12, At(9, 0), R"(tos="Kew" dp="31")"));
    D(15)->drtosub = "Kew"; // no destination change to refresh for
    refreshes.clear();
    Push(0, Allocated(1, 15, At(9, 0), R"(tos="Kew" dp="31")"));
    EXPECT_EQ(D(12)->drJobs, 0);
    EXPECT_EQ(D(15)->drJobs, 1);
    EXPECT_EQ(refreshes, (std::vector<int>{42}));
    EXPECT_EQ(D(15)->drtosub, "Kew");
    ASSERT_NE(h->driverJobs.find(DriverJobKey(1, 1261212)), nullptr);
    EXPECT_EQ(h->driverJobs.find(DriverJobKey(1, 1261212))->drno, 15);
    // the entry holds the stored row, never the event's
    EXPECT_EQ(h->driverJobs.find(DriverJobKey(1, 1261212))->lj, jobs->GetJob(1, 1261212));
}

TEST_F(DriverJobsTest, DeallocationRemovesTheEntry)
{
    Push(0, Allocated(1, 12, At(9, 0)));
    refreshes.clear();
    Push(0, Row(1, R"(driver="12")"));
    EXPECT_EQ(h->driverJobs.count(), 0);
    EXPECT_EQ(D(12)->drJobs, 0);
    EXPECT_EQ(refreshes, (std::vector<int>{42}));
    // a modification of a job the table does not know that is not allocated: nothing
    refreshes.clear();
    Push(0, Row(1, R"(driver="12" delay="3")"));
    EXPECT_EQ(h->driverJobs.count(), 0);
    EXPECT_TRUE(refreshes.empty());
    // allocated by a modification: entered and counted
    Push(0, Allocated(1, 12, At(9, 10)));
    EXPECT_EQ(D(12)->drJobs, 1);
    EXPECT_EQ(refreshes, (std::vector<int>{42}));
}

TEST_F(DriverJobsTest, RemovalAndClear)
{
    Push(0, Allocated(1, 12, At(9, 0), QStringLiteral(R"(froms="Richmond" pu="14")")));
    Push(0, Allocated(2, 12, At(9, 5), QStringLiteral(R"(froms="Kew" pu="31" timec="%1")").arg(Stamp(At(9, 50)))));
    refreshes.clear();
    // a completed job leaving: the driver was last at its pick-up suburb
    Push(1, Row(2, ""));
    EXPECT_EQ(D(12)->drfromsub, "Kew");
    EXPECT_EQ(D(12)->drfromsubno, 31);
    EXPECT_EQ(D(12)->drJobs, 1);
    Push(1, Row(1, ""));
    EXPECT_EQ(D(12)->drJobs, 0);
    EXPECT_EQ(D(12)->drfromsub, "Kew");
    EXPECT_FALSE(refreshes.empty());
    EXPECT_EQ(h->driverJobs.count(), 0);

    Push(0, Allocated(3, 12, At(9, 0)));
    Push(0, Allocated(4, 15, At(9, 0)));
    refreshes.clear();
    Push(2);
    EXPECT_EQ(h->driverJobs.count(), 0);
    // the counts go with the entries, so that a replay does not count twice
    EXPECT_EQ(D(12)->drJobs, 0);
    EXPECT_EQ(D(15)->drJobs, 0);
    EXPECT_EQ(refreshes, (std::vector<int>{42}));
    // a later replay builds the table again
    Push(0, Allocated(5, 20, At(9, 0)));
    jobs->RemoveJobListHandler(DriverJobListHandler, nullptr);
    jobs->AddJobListHandler(DriverJobListHandler, nullptr, true);
    EXPECT_EQ(h->driverJobs.count(), 1);
    EXPECT_EQ(D(20)->drJobs, 1);
}

TEST_F(DriverJobsTest, Destinations)
{
    const QString stops = R"(<stop sub="Carlton" subno="22"/><stop sub="Brunswick" subno="40"/>)";
    Push(0, Allocated(1, 12, At(9, 0), R"(tos="Kew" dp="31" tostate="VIC")"));
    EXPECT_EQ(D(12)->drtosub, "Kew");
    EXPECT_EQ(D(12)->drtosubno, 31);
    EXPECT_EQ(D(12)->drtostate, "VIC");
    Push(0, Allocated(2, 12, At(9, 30), R"(tos="Kew" dp="31" tostate="NSW")", stops));
    EXPECT_EQ(D(12)->drtosub, "Brunswick");
    EXPECT_EQ(D(12)->drtosubno, 40);
    EXPECT_EQ(D(12)->drtostate, "NSW");
    // an equal allocation time: the first in the list stays
    Push(0, Allocated(3, 12, At(9, 30), R"(tos="Hawthorn" dp="50")"));
    EXPECT_EQ(D(12)->drtosub, "Brunswick");
    // the latest leaves: he is still heading for its suburb; the next event
    // takes the next latest (of equal times the first in the list)
    Push(1, Row(2, ""));
    EXPECT_EQ(D(12)->drtosub, "Brunswick");
    Push(0, Allocated(1, 12, At(9, 0), R"(tos="Kew" dp="31" tostate="VIC" delay="1")"));
    EXPECT_EQ(D(12)->drtosub, "Hawthorn");
    Push(1, Row(3, ""));
    EXPECT_EQ(D(12)->drtosub, "Hawthorn");
    Push(0, Allocated(1, 12, At(9, 0), R"(tos="Kew" dp="31" tostate="VIC" delay="2")"));
    EXPECT_EQ(D(12)->drtosub, "Kew");
    // no allocated job left: the last destination stays
    Push(1, Row(1, ""));
    EXPECT_EQ(D(12)->drtosub, "Kew");
    EXPECT_EQ(D(12)->drJobs, 0);
}

TEST_F(DriverJobsTest, DestinationChangeRefreshes)
{
    h->GetDriverDetails(15)->visible = true;
    Push(0, Allocated(1, 12, At(9, 0), R"(tos="Kew")"));
    Push(0, Allocated(2, 12, At(9, 5), R"(tos="Kew")"));
    refreshes.clear();
    // same destination in other letter case: no refresh
    Push(0, Allocated(2, 12, At(9, 5), R"(tos="KEW")"));
    EXPECT_TRUE(refreshes.empty());
    Push(0, Allocated(2, 12, At(9, 5), R"(tos="Carlton")"));
    EXPECT_EQ(refreshes, (std::vector<int>{42}));
    // de-allocated: the destination goes back, refreshed with the visible count
    refreshes.clear();
    Push(0, Row(2, R"(driver="12" tos="Carlton")"));
    EXPECT_EQ(D(12)->drtosub, "Kew");
    EXPECT_EQ(refreshes, (std::vector<int>{1}));
}

TEST_F(DriverJobsTest, Lateness)
{
    const QString row = QStringLiteral(R"(ready="%1" timesup="60" delay="0")").arg(Stamp(At(10, 0)));
    Push(0, Allocated(1, 12, At(9, 0), row + R"( pickupbat="A")"));
    struct Case {
        int hour, minute;
        int lateish, latedrop;
    };
    for (const Case &c : {Case{10, 5, 1, 0}, Case{10, 30, 0, 0}, Case{10, 59, 0, 0}, Case{11, 1, 0, 1}}) {
        ScopedLocalClock clock(QDateTime(QDate(2026, 12, 12), QTime(c.hour, c.minute)));
        RecountDriverLateness();
        EXPECT_EQ(D(12)->drlateishp, c.lateish) << c.hour << ":" << c.minute;
        EXPECT_EQ(D(12)->drlatedrop, c.latedrop) << c.hour << ":" << c.minute;
        EXPECT_EQ(D(12)->drlatep, 0);
    }
    // finished on the mobile: no deadline counts
    Push(0, Allocated(1, 12, At(9, 0), row + R"( mstat="F" pickupbat="A")"));
    ScopedLocalClock clock(QDateTime(QDate(2026, 12, 12), QTime(11, 1)));
    RecountDriverLateness();
    EXPECT_EQ(D(12)->drlatedrop, 0);
    EXPECT_EQ(D(12)->drlateishdrop, 0);
}

TEST_F(DriverJobsTest, LatePickups)
{
    const QString ready = QStringLiteral(R"(ready="%1" delay="15")").arg(Stamp(At(10, 0)));
    Push(0, Allocated(1, 12, At(9, 0), ready + R"( pickupbat="T")"));
    Push(0, Allocated(2, 15, At(9, 0), ready + R"( pickupbat="A")"));
    Push(0, Allocated(3, 20, At(9, 0), ready + QStringLiteral(R"( pickupbat="B" timep="%1")").arg(Stamp(At(9, 30)))));
    struct Case {
        int hour, minute, late;
    };
    for (const Case &c : {Case{10, 9, 0}, Case{10, 10, 1}, Case{12, 0, 1}}) {
        ScopedLocalClock clock(QDateTime(QDate(2026, 12, 12), QTime(c.hour, c.minute)));
        RecountDriverLateness();
        EXPECT_EQ(D(12)->drlatep, c.late) << c.hour << ":" << c.minute;
        EXPECT_EQ(D(15)->drlatep, 0);
        EXPECT_EQ(D(20)->drlatep, 0); // picked up
    }
    TListJob *row = jobs->GetJob(1, 1261212);
    ScopedLocalClock clock(QDateTime(QDate(2026, 12, 12), QTime(10, 1)));
    EXPECT_TRUE(IsPickupLate(*row));
    row->pickupbat = "A";
    EXPECT_FALSE(IsPickupLate(*row));
    // a negative delay on the row is set to 0 by the check
    row->delay = -20;
    CheckJobLateness(*row);
    EXPECT_EQ(row->delay, 0);
}

TEST_F(DriverJobsTest, LatenessRecountIsCoalesced)
{
    DriverLatenessDelayMs = 250;
    const QString row = QStringLiteral(R"(ready="%1" timesup="60")").arg(Stamp(At(10, 0)));
    ScopedLocalClock clock(QDateTime(QDate(2026, 12, 12), QTime(11, 30)));
    Push(0, Allocated(1, 12, At(9, 0), row));
    Push(0, Allocated(2, 12, At(9, 0), row));
    EXPECT_EQ(D(12)->drlatedrop, 0);
    FlushDriverLateness();
    EXPECT_EQ(D(12)->drlatedrop, 2);
    // and after the last event, without a flush
    Push(0, Allocated(3, 12, At(9, 0), row));
    QDeadlineTimer deadline(3000);
    while (D(12)->drlatedrop != 3 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(D(12)->drlatedrop, 3);
}

TEST_F(DriverJobsTest, RosterHooksOfTheJobLists)
{
    // completed charges
    Push(0, Row(9, R"(driver="12" chg="2500")"), true);
    EXPECT_EQ(D(12)->drCharge, Money(25));
    Push(1, Row(9, ""), true);
    EXPECT_EQ(D(12)->drCharge, Money(0));

    // description counts allocated jobs of the job lists
    TdriverDetails *d = D(15);
    d->drlocation = "NORTH";
    d->drUpdated = At(10, 0);
    d->drClearTime = At(9, 0);
    EXPECT_TRUE(d->GetDriverNoNameDescription().contains("Cleared"));
    ScopedLocalClock clock(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
    Push(0, Allocated(10, 15, At(9, 0), QStringLiteral(R"(ready="%1" mstat="F")").arg(Stamp(At(9, 0)))));
    EXPECT_EQ(d->drJobs, 0);
    EXPECT_EQ(AllocatedJobCount(15), 0); // "F" rows are not counted by the lists either
    Push(0, Allocated(11, 15, At(9, 0), QStringLiteral(R"(ready="%1" timep="%1")").arg(Stamp(At(9, 30)))));
    EXPECT_EQ(AllocatedJobCount(15), 1);
    d->drJobs = 0;
    EXPECT_FALSE(d->GetDriverNoNameDescription().contains("Cleared"));
    EXPECT_TRUE(d->startedWork());
    EXPECT_FALSE(D(20)->startedWork());
}

} // namespace
