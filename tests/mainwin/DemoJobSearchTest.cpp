// A job found by the job search window and clicked, on the demo layout with
// every frame of the program: the main window's job details show that job
// once the event loop has settled, and the lists holding the job have its
// row selected, whatever the rebuild of the driver's lists showed first (an
// allocated job of a driver with a shared job in his list, an unallocated
// job, a completed one, the all-drivers list open too); and the same for a
// click in the Last Allocated window.
#include "AllocatableDrivers.h"
#include "DayNumbers.h"
#include "MainWindowFixture.h"
#include "Readability.h"

#include "app/Entry.h"
#include "commands/DespatchCommands.h"
#include "commands/ScreenServices.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/XmlHelpers.h"
#include "frames/allallocated/TFrameAllAllocated.h"
#include "frames/allocated/TFrameAllocated.h"
#include "frames/jobdetails/TframeJobDetails.h"
#include "frames/unallocated/TFrameUnallocated.h"
#include "model/TDriverListHandler.h"
#include "platform/MessageDialog.h"
#include "screens/jobsearch/TFJobSearch.h"
#include "screens/worklists/TFLastAllocated.h"
#include "shell/TFLaunch.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <map>
#include <memory>

#include <gtest/gtest.h>

namespace {

class DemoJobSearchTest : public MainWindowServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        RegisterProgramWindows();
        MakeMainWindow();
        SetAllChannels(true);
        ResetConfirmGuard();
        window->showMaximized();
        ASSERT_TRUE(WaitForPushedLists());
        ASSERT_TRUE(WaitFor([] { return JobListHandler->ActiveListLoaded() && !JobListHandler->_activeJobList.empty(); },
                            20000));
        details = window->findChild<TframeJobDetails *>();
        allocated = window->findChild<TFrameAllocated *>();
        unallocated = window->findChild<TFrameUnallocated *>();
        ASSERT_TRUE(details && allocated && unallocated);
    }
    void TearDown() override
    {
        if (TFJobSearch *w = JobSearchWindow())
            delete w;
        CloseFloatingAndMainWindows();
        ScreenServices.clear();
        SetAllChannels(false);
        MainWindowServerTest::TearDown();
    }

    static TListJob *Active(int book) { return ActiveJobOf(book); }
    // Drivers the allocation rules let through (registration current, none of
    // the demo's rule drivers 20 to 25), by their allocated jobs, most first.
    static std::vector<int> BusyDrivers() { return BusyAllocatableDrivers(); }
    // Searches the job number in the job search window (the live lists are
    // searched at once) and clicks the result row, then lets the event loop
    // turn and the job details end their loads.
    void SearchAndClick(int book)
    {
        SearchJobs();
        TFJobSearch *w = JobSearchWindow();
        ASSERT_TRUE(w);
        w->Edit1->setFocus();
        w->Edit1->selectAll();
        QTest::keyClicks(w->Edit1, QString::number(book));
        w->Edit1Exit();  // the field left for the button
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        ASSERT_TRUE(w->JobList->rowCount() > 0 && w->JobList->item(0, 0));
        ASSERT_EQ(w->JobList->item(0, 0)->text(), QString::number(book));
        const QRect cell = w->JobList->visualItemRect(w->JobList->item(0, 1));
        QTest::mouseClick(w->JobList->viewport(), Qt::LeftButton, {}, cell.center());
        Settle();
    }
    void Settle()
    {
        for (int turn = 0; turn < 8; ++turn)
            QCoreApplication::processEvents();
        ASSERT_TRUE(WaitFor([&] { return details->pendingJobno == 0 && !details->RefreshJob->isActive(); }));
        for (int turn = 0; turn < 4; ++turn)
            QCoreApplication::processEvents();
    }
    // The last unallocated job of today in the active list, and the driver
    // with the fewest jobs among those who have one before it there (the
    // rebuild of his list shows that one first); 0, 0 when there is none.
    static std::pair<int, int> LastUnallocatedAndDriver()
    {
        int book = 0;
        size_t at = 0;
        for (size_t i = 0; i < JobListHandler->_activeJobList.size(); ++i) {
            const TListJob &r = *JobListHandler->_activeJobList[i];
            if (r.drno <= 0 && r.time_a == 0 && r.time_p == 0 && r.bday == ServerTodayDayNumber()
                && r.boxstat.str() != QLatin1String("B")) {
                book = r.book;
                at = i;
            }
        }
        const std::vector<int> drivers = BusyDrivers();
        for (auto d = drivers.rbegin(); book && d != drivers.rend(); ++d)
            for (size_t i = 0; i < at; ++i) {
                const TListJob &r = *JobListHandler->_activeJobList[i];
                if (r.drno == *d && r.time_a > 0 && r.boxstat.str() != QLatin1String("B"))
                    return {book, *d};
            }
        return {0, 0};
    }
    // Allocates the job to the driver; false when that fails.
    bool Allocate(int book, int driver)
    {
        ScriptedMessageAnswerer answers;
        answers.fallback = MsgResult::Yes;
        TListJob copy;
        copy.Assign(*Active(book));
        copy.drno = driver;
        return DCConfirm(&copy, true)
            && WaitFor([&] { return Active(book) && Active(book)->drno == driver && Active(book)->time_a != 0; });
    }
    // The job of the allocated list's current row (0 for none or a heading).
    int AllocatedCurrentBook() const
    {
        const SJob *s = allocated->GetCurrentJob();
        return s && !s->group ? s->book : 0;
    }

    QPointer<TframeJobDetails> details;
    QPointer<TFrameAllocated> allocated;
    QPointer<TFrameUnallocated> unallocated;
};

// The case seen on the demo: the job was allocated meanwhile to a driver whose
// list also holds a job split with him; the allocated list shows another
// driver when the result is clicked.
TEST_F(DemoJobSearchTest, AnAllocatedJobStaysInTheDetailsAndIsTheListsCurrentRow)
{
    // A driver with few jobs, as on the demo (a short list).
    const auto [book, driver] = LastUnallocatedAndDriver();
    ASSERT_GT(book, 0);
    const std::vector<int> drivers = BusyDrivers();
    const int other = drivers.front() != driver ? drivers.front() : drivers.back();
    ASSERT_NE(other, driver);

    // A job of another driver whose delivery is shared with `driver`: a
    // second line on its delivery, then his number on it (as the split
    // dialog sends it).
    int splitBook = 0, splitBday = 0;
    QString rate;
    for (const auto &r : JobListHandler->_activeJobList)
        if (r->drno == other && r->time_a > 0 && r->boxstat.str() != QLatin1String("B")) {
            splitBook = r->book;
            splitBday = r->bday;
            rate = r->rate.str().trimmed();
            break;
        }
    ASSERT_GT(splitBook, 0);
    QString reply = server->request(
        QStringLiteral("despatch"),
        QStringLiteral("<qiv><pricepay command=\"update\" book=\"%1\" bday=\"%2\"><stopaddress stopno=\"1\">"
                       "<service servno=\"1\" code=\"%3\"/></stopaddress></pricepay></qiv>")
            .arg(splitBook)
            .arg(splitBday)
            .arg(rate));
    ASSERT_TRUE(reply.contains(QLatin1String("SUCCESS"))) << reply.toStdString();
    reply = server->request(
        QStringLiteral("despatch"), QStringLiteral("<qiv><multidriver book=\"%1\" bday=\"%2\" mdrno1=\"%3\"/></qiv>")
                                        .arg(splitBook)
                                        .arg(DayNumberToDateAttr(splitBday))
                                        .arg(driver));
    ASSERT_TRUE(reply.contains(QLatin1String("SUCCESS"))) << reply.toStdString();
    ASSERT_TRUE(WaitFor([&] { return Active(splitBook) && Active(splitBook)->MultiDriverAlloc(driver); }));

    // The allocated list shows another driver.
    window->SelectDriver(other);
    QCoreApplication::processEvents();

    // An unallocated job allocated to him meanwhile.
    ASSERT_TRUE(Allocate(book, driver));

    ASSERT_NO_FATAL_FAILURE(SearchAndClick(book));
    EXPECT_EQ(allocated->currentDriver, driver);
    EXPECT_EQ(window->selectedBook, book);
    EXPECT_EQ(details->currentBook, book);
    EXPECT_EQ(details->Edit1->text(), QString::number(book));
    EXPECT_EQ(AllocatedCurrentBook(), book);
    // The split job is in the driver's list too.
    bool splitListed = false;
    for (const SJob &r : allocated->ShownRows())
        splitListed = splitListed || (!r.group && r.book == splitBook);
    EXPECT_TRUE(splitListed);
    ExpectReadable(window, QStringLiteral("job_search_allocated_result"));
}

TEST_F(DemoJobSearchTest, AnUnallocatedJobStaysInTheDetailsAndIsTheListsCurrentRow)
{
    const std::vector<int> drivers = BusyDrivers();
    ASSERT_FALSE(drivers.empty());
    window->SelectDriver(drivers[0]);
    QCoreApplication::processEvents();
    int book = 0;
    for (const auto &r : JobListHandler->_activeJobList)
        if (r->drno <= 0 && r->time_a == 0 && unallocated->unallocatedList.IndexOf(r->book, r->bday) >= 0) {
            book = r->book;
            break;
        }
    ASSERT_GT(book, 0);
    ASSERT_NO_FATAL_FAILURE(SearchAndClick(book));
    EXPECT_EQ(window->selectedBook, book);
    EXPECT_EQ(details->currentBook, book);
    const SJob *s = unallocated->GetCurrentJob();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->book, book);
}

// A completed job (found among the completed jobs) of a driver who still has
// allocated work: the rebuild of his allocated list does not take the
// details from it.
TEST_F(DemoJobSearchTest, ACompletedJobStaysInTheDetails)
{
    const std::vector<int> drivers = BusyDrivers();
    int book = 0, driver = 0;
    for (const auto &r : JobListHandler->_completedJobList)
        if (r->drno > 0 && std::find(drivers.begin(), drivers.end(), r->drno) != drivers.end() && !Active(r->book)) {
            book = r->book;
            driver = r->drno;
            break;
        }
    ASSERT_GT(book, 0);
    window->SelectDriver(driver == drivers[0] && drivers.size() > 1 ? drivers[1] : drivers[0]);
    QCoreApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(SearchAndClick(book));
    EXPECT_EQ(allocated->currentDriver, driver);
    EXPECT_EQ(window->selectedBook, book);
    EXPECT_EQ(details->currentBook, book);
}

// The Last Allocated window's click shows the job, selects its driver and
// its row, as the job search does.
TEST_F(DemoJobSearchTest, ALastAllocatedJobStaysInTheDetailsAndIsTheListsCurrentRow)
{
    const auto [book, driver] = LastUnallocatedAndDriver();
    ASSERT_GT(book, 0);
    window->SelectDriver(0);
    QCoreApplication::processEvents();
    ASSERT_TRUE(Allocate(book, driver));

    ScreenServices.ShowLastAllocated();
    TFLastAllocated *w = TFLastAllocated::Instance();
    ASSERT_TRUE(w);
    w->RefreshLastAllocated();
    int row = -1;
    for (int r = 0; r < int(w->jl->Keys().size()) && row < 0; ++r)
        if (w->jl->Keys()[size_t(r)].book == book)
            row = r;
    ASSERT_GE(row, 0);
    const QRect cell = w->JobList->visualRect(w->jl->index(row, 1));
    QTest::mouseClick(w->JobList->viewport(), Qt::LeftButton, {}, cell.center());
    Settle();
    EXPECT_EQ(allocated->currentDriver, driver);
    EXPECT_EQ(window->selectedBook, book);
    EXPECT_EQ(details->currentBook, book);
    EXPECT_EQ(AllocatedCurrentBook(), book);
    delete w;
}

// With the all-drivers list open in its own window as well (sorted by
// driver, where selecting a driver clicks his first row): the details keep
// the job clicked, and both lists have its row selected.
TEST_F(DemoJobSearchTest, TheAllDriversListSelectsTheJobsRowToo)
{
    TFLaunch *launch = window->OpenFloatingWindow(9, false);
    ASSERT_TRUE(launch);
    auto *all = launch->findChild<TFrameAllAllocated *>();
    ASSERT_TRUE(all);
    ASSERT_EQ(all->sortorder, 16);
    const auto [book, driver] = LastUnallocatedAndDriver();
    ASSERT_GT(book, 0);
    window->SelectDriver(0);
    QCoreApplication::processEvents();
    ASSERT_TRUE(Allocate(book, driver));

    ASSERT_NO_FATAL_FAILURE(SearchAndClick(book));
    EXPECT_EQ(window->selectedBook, book);
    EXPECT_EQ(details->currentBook, book);
    EXPECT_EQ(AllocatedCurrentBook(), book);
    const SJob *s = all->GetCurrentJob();
    EXPECT_TRUE(s && s->book == book);
    launch->close();
    QCoreApplication::processEvents();
}

} // namespace
