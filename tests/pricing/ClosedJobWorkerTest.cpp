// The closed-docket readers against the test server, without a window: a
// span read page by page on a connection of its own, every record once; a
// page without its section ending the span as a failure, any status but
// "Success" as the range's end; several readers at once; a reader's end
// told on the main thread; a stop while a reader waits for its hand-over,
// and a hand-over and an end that arrive after their reader was freed.
#include "GuiWait.h"
#include "ServerFixture.h"

#include "core/DateHelpers.h"
#include "screens/pricing/PricingRows.h"
#include "screens/pricing/TClosedJobWorker.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QThread>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class ClosedJobWorkerTest : public ServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ServerTest::SetUp());
        // Every test starts from the demo dockets alone.
        server->query(QStringLiteral("DELETE FROM dockets WHERE doc >= 200001"));
        server->clearRequests();
    }
    // Dockets of one day, `daysAgo` days before today.
    void Generate(int count, int days, int first, const QString &more = QString())
    {
        ASSERT_TRUE(server->control(QStringLiteral("<generatedockets count=\"%1\" days=\"%2\" seed=\"5\" first=\"%3\" %4/>")
                                        .arg(count)
                                        .arg(days)
                                        .arg(first)
                                        .arg(more)));
    }
    static TDateTime DaysAgo(int n) { return FromQDate(QDate::currentDate().addDays(-n)); }
    int Pages(const char *command)
    {
        int n = 0;
        for (const auto &l : server->requests(QStringLiteral("qivpisam")))
            n += l.text.contains(QStringLiteral("command=\"%1\"").arg(QLatin1String(command))) ? 1 : 0;
        return n;
    }
};

TEST_F(ClosedJobWorkerTest, ReadsASpanPageByPageEachRecordOnce)
{
    Generate(450, 1, 300001);
    QList<int> books;
    int handOvers = 0, ends = 0;
    bool endedOnMain = false, endedFinished = false;
    TClosedJobWorker *reader = nullptr;
    TClosedJobWorker worker(
        DaysAgo(1), DaysAgo(1), false,
        [&](TClosedJobWorker &w) {
            ++handOvers;
            for (const auto &row : w.joblist)
                if (row->book >= 300001)  // the demo's own dockets left aside
                    books << row->book;
        },
        [&] {
            ++ends;
            endedOnMain = QThread::currentThread() == QCoreApplication::instance()->thread();
            endedFinished = reader->Finished();
        });
    reader = &worker;
    worker.start();
    // The end is told on the main thread once it is final.
    ASSERT_TRUE(WaitFor([&] { return ends > 0; }, 20000));
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(endedOnMain);
    EXPECT_TRUE(endedFinished);
    EXPECT_EQ(handOvers, 1);
    EXPECT_EQ(books.size(), 450);
    EXPECT_EQ(QSet<int>(books.begin(), books.end()).size(), 450);
    EXPECT_EQ(worker.failedPages, 0);
    EXPECT_EQ(Pages("search"), 1);
    EXPECT_EQ(Pages("read"), 3) << "200 + 200 + 50, then the end of the range";
    for (const auto &l : server->requests(QStringLiteral("qivpisam")))
        EXPECT_TRUE(l.session.isEmpty()) << "a reader's link sends no session";
    const auto first = server->requests(QStringLiteral("qivpisam")).value(0).text;
    const QString day = QDate::currentDate().addDays(-1).toString(QStringLiteral("ddMMyyyy"));
    EXPECT_TRUE(first.contains(QStringLiteral("<docket command=\"search\" seek=\"gteq\" resultcount=\"200\" key=\"d_docday\">"
                                              "<fromkey><d_fromdate value=\"%1\"/></fromkey>"
                                              "<tokey><d_todate value=\"%1\"/></tokey></docket>").arg(day)))
        << first.toStdString();
}

// A page not read (no `docket` section, a status saying the read failed, a
// command "ERROR") ends the span and is counted with why; a page of another
// status is the range's end, not counted.
TEST_F(ClosedJobWorkerTest, APageNotReadIsCountedWithWhyTheRangesEndIsNot)
{
    Generate(450, 1, 300001);
    const struct {
        const char *control;
        int failed;
        const char *reason;
    } cases[] = {
        {"<docketpage nosection=\"2\"/>", 1, "the server's reply has no \"docket\" section"},
        {"<docketpage fail=\"2\"/>", 1, "the server answered \"ERROR\""},
        {"<refuse module=\"qivpisam\" element=\"docket\" command=\"read\" status=\"FAILURE\" reason=\"Docket file "
         "locked\"/>",
         1, "Docket file locked"},
        {"<refuse module=\"qivpisam\" element=\"docket\" command=\"read\" form=\"commanderror\"/>", 1,
         "the server could not carry out \"docket\""},
        {"<refuse module=\"qivpisam\" element=\"docket\" command=\"read\" status=\"EOF\"/>", 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.control);
        ASSERT_TRUE(server->control(QString::fromLatin1(c.control)));
        int rows = 0;
        TClosedJobWorker worker(DaysAgo(1), DaysAgo(1), false, [&](TClosedJobWorker &w) {
            for (const auto &row : w.joblist)
                rows += row->book >= 300001 ? 1 : 0;
        });
        worker.start();
        ASSERT_TRUE(WaitFor([&] { return worker.Finished(); }, 20000));
        EXPECT_GT(rows, 0);
        EXPECT_LE(rows, 200) << "the first page only";
        EXPECT_EQ(worker.failedPages, c.failed);
        EXPECT_EQ(worker.failedReason.toStdString(), c.reason);
    }
}

TEST_F(ClosedJobWorkerTest, ReadersShareTheRangeOnConnectionsOfTheirOwn)
{
    // 30 days: nine readers, the first to hand over takes the tenth span.
    Generate(600, 30, 300001);
    TDateTime current = DaysAgo(30), last = DaysAgo(1);
    QList<int> books;
    std::vector<std::unique_ptr<TClosedJobWorker>> workers;
    auto handOver = [&](TClosedJobWorker &w) {
        for (const auto &row : w.joblist)
            if (row->book >= 300001)  // the demo's own dockets left aside
                books << row->book;
        TDateTime from = 0, to = 0;
        w.newDates = NextDocketSpan(current, last, from, to);
        if (w.newDates) {
            w.fromDate = from;
            w.ToDate = to;
        }
    };
    for (int n = 0; n < MaxDocketWorkers; ++n) {
        TDateTime from = 0, to = 0;
        if (!NextDocketSpan(current, last, from, to))
            break;
        workers.push_back(std::make_unique<TClosedJobWorker>(from, to, false, handOver));
        workers.back()->start();
    }
    EXPECT_EQ(workers.size(), 9u);
    ASSERT_TRUE(WaitFor([&] {
        return std::all_of(workers.begin(), workers.end(), [](const auto &w) { return w->Finished(); });
    }, 30000));
    EXPECT_EQ(books.size(), 600);
    EXPECT_EQ(QSet<int>(books.begin(), books.end()).size(), 600);
    EXPECT_EQ(Pages("search"), 10);
}

TEST_F(ClosedJobWorkerTest, AStoppedReaderEndsAndItsLateHandOverChangesNothing)
{
    Generate(20, 1, 300001);
    int handOvers = 0, ends = 0;
    auto worker = std::make_unique<TClosedJobWorker>(
        DaysAgo(1), DaysAgo(1), false, [&](TClosedJobWorker &) { ++handOvers; }, [&] { ++ends; });
    worker->start();
    // The reader posts its hand-over and waits; the main thread runs no events
    // meanwhile, so it never serves it.
    QDeadlineTimer deadline(20000);
    while (Pages("read") < 1 && !deadline.hasExpired())
        QThread::msleep(20);
    ASSERT_EQ(Pages("read"), 1);
    QThread::msleep(200);
    EXPECT_FALSE(worker->Finished()) << "waiting for its hand-over";
    worker.reset();  // stops and joins without the main thread serving it
    QCoreApplication::processEvents();
    EXPECT_EQ(handOvers, 0);
    EXPECT_EQ(ends, 0) << "the end of a reader freed first is told to no one";
}

} // namespace
