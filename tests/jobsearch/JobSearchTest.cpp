// The job search window: the filter tests, docket records as list jobs and
// the sort keys as tables; then end to end against the demo site: the live
// lists and 60 days of dockets in pages, an empty page, a lost reply, Enter
// in the job number field, a pushed delete of a listed job, and the Search
// button held while a search runs.
#include "Readability.h"
#include "DemoLogin.h"
#include "JobListsFixture.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/ShellServices.h"
#include "core/Suburbs.h"
#include "core/TDListComms.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "platform/MessageDialog.h"
#include "screens/jobsearch/TFJobSearch.h"
#include "screens/suburbs/TFSuburbSearch.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Builds a list job with just the fields the filter and sort tests look at. bday is fixed at
// 1261212, the day-number form of 12 December 2026 (20261212 less 19000000), so a test that needs
// another day sets it afterwards. The texts are passed on as given, which lets a caller put in
// trailing blanks such as "VIP " to try the trimming.
std::unique_ptr<TListJob> Job(int book, const char *client, const char *cust, const char *ref1, const char *ref2,
                              const char *rate, const char *extra2, int frs, int tos, TDateTime time,
                              const char *userno = "")
{
    auto j = std::make_unique<TListJob>();
    j->book = book;
    j->bday = 1261212;
    j->client = QString::fromLatin1(client);
    j->CustName = QString::fromLatin1(cust);
    j->cref1 = QString::fromLatin1(ref1);
    j->cref2 = QString::fromLatin1(ref2);
    j->rate = QString::fromLatin1(rate);
    j->extra[2] = QString::fromLatin1(extra2);
    j->frs = frs;
    j->tos = tos;
    j->time = time;
    j->userno = QString::fromLatin1(userno);
    return j;
}

} // namespace

// Runs Passes() on one fixed job, with one search field set per case. The job goes from suburb 10
// to suburb 20 and is timed at noon on 12 December 2026; its client and rate carry a trailing
// blank and still have to match what is typed without one.
TEST(JobSearchFilters, EachFieldTestsItsOwnValue)
{
    TFJobSearch w;
    const TDateTime day = FromQDate(QDate(2026, 12, 12));
    auto job = Job(501, "ACME ", "Acme Engineering", "PO-7788", "Dock 4", "VIP ", "TAIL", 10, 20, day + 0.5, "U-1");
    // A suburb carrying nothing but its code is enough here, because the filter has to match a
    // selected suburb to the job's frs or tos by that number.
    auto suburb = [](int code) {
        auto s = std::make_shared<TSuburb>();
        s->code = code;
        return s;
    };
    struct Case {
        const char *name;
        std::function<void()> set;
        // Passed on to Passes(): true lets the date field take part, false leaves it out whatever
        // day it holds.
        bool withDate;
        bool passes;
    };
    // The near misses matter as much as the matches. Reference "po" finds "PO-7788" as a prefix
    // while "7788" from its middle does not, and "tail" matches through extra[2] although the rate
    // is "VIP ". "Acme E" is no client code, so it finds the job by customer name when
    // PrefCustomerName is on and not otherwise.
    const Case cases[] = {
        {"job number", [&] { w.jobno = 501; }, true, true},
        {"other job number", [&] { w.jobno = 502; }, true, false},
        {"from suburb", [&] { w.pselected = suburb(10); }, true, true},
        {"other from suburb", [&] { w.pselected = suburb(11); }, true, false},
        {"to suburb", [&] { w.dselected = suburb(21); }, true, false},
        {"cust job number any case", [&] { w.Edit5->setText(QStringLiteral(" u-1 ")); }, true, true},
        {"reference prefix of ref 1", [&] { w.Edit6->setText(QStringLiteral("po")); }, true, true},
        {"reference prefix of ref 2", [&] { w.Edit6->setText(QStringLiteral("DOCK")); }, true, true},
        {"reference inside", [&] { w.Edit6->setText(QStringLiteral("7788")); }, true, false},
        {"rate trimmed", [&] { w.Edit7->setText(QStringLiteral("vip")); }, true, true},
        {"extra service code", [&] { w.Edit7->setText(QStringLiteral("tail")); }, true, true},
        {"other rate", [&] { w.Edit7->setText(QStringLiteral("ST")); }, true, false},
        {"client code", [&] { w.Edit4->setText(QStringLiteral("acme")); }, true, true},
        {"customer name prefix, setting off", [&] { w.Edit4->setText(QStringLiteral("Acme E")); }, true, false},
        {"customer name prefix, setting on",
         [&] {
             PrefCustomerName = true;
             w.Edit4->setText(QStringLiteral("acme e"));
         },
         true, true},
        {"date shown, same day", [&] { w.reqDate->setDate(ToQDate(day)); }, true, true},
        {"date shown, other day",
         [&] {
             // Setting the date is enough to make it count: 13 December against a job on the 12th
             // must fail here, while the same setting passes in the last case, where withDate is
             // false.
             w.reqDate->setDate(ToQDate(day + 1));
         },
         true, false},
        {"date ignored for dockets and completed",
         [&] {
             w.reqDate->setDate(ToQDate(day + 1));
         },
         false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // FormShow() has to put the search fields back to blank between cases. Without that the
        // job number 502 of the second case would still be set and would reject the job in the
        // cases after it.
        w.FormShow();
        c.set();
        EXPECT_EQ(w.Passes(*job, c.withDate), c.passes);
        // The preference is a global that one of the cases turns on, so it is put back after each
        // round and does not reach the next case or another test.
        PrefCustomerName = false;
    }
}

// Checks DocketToListJob() on small records: when it returns no job, which of the two times
// becomes the completed time, and how the text attributes turn into fields.
TEST(JobSearchFilters, DocketRecordsAsListJobs)
{
    struct Case {
        const char *xml;
        bool pod;
        bool made;
        int pay;          // cents
        const char *done; // completed time as ddmmyyyyhhnnss
    };
    // The first record gives no job because of its d_blink; missing times alone do not prevent
    // one, as the longer record further down has neither and is still made. With the POD
    // preference off the completed time is d_t_del (10:00), with it on d_t_pod (09:00). A d_t_pod
    // in 1970 counts as not set, so the last case falls back to d_t_del. A missing d_pay gives 0.
    const Case cases[] = {
        {"<record d_doc='7' d_blink='3'/>", false, false, 0, ""},
        {"<record d_doc='7' d_pay='1234' d_t_del='01022026100000' d_t_pod='01022026090000'/>", false, true, 1234,
         "01022026100000"},
        {"<record d_doc='7' d_pay='1' d_t_del='01022026100000' d_t_pod='01022026090000'/>", true, true, 1,
         "01022026090000"},
        {"<record d_doc='7' d_t_del='01022026100000' d_t_pod='01011970090000'/>", true, true, 0, "01022026100000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xml);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(c.xml));
        PrefUsePODTimeInPlaceOfCompleteTime = c.pod;
        std::unique_ptr<TListJob> j = DocketToListJob(doc.document_element());
        // Put back before the assertion below, which leaves the test when it fails and would
        // otherwise leave the preference on for later tests.
        PrefUsePODTimeInPlaceOfCompleteTime = false;
        ASSERT_EQ(bool(j), c.made);
        if (!j)
            continue;
        EXPECT_EQ(j->book, 7);
        EXPECT_EQ(j->pay, Money::FromCents(c.pay));
        EXPECT_EQ(DateTimeToAttr(j->time_c, true), QString::fromLatin1(c.done));
        EXPECT_TRUE(j->stops.empty());
        EXPECT_EQ(j->frs, 0);
    }
    pugi::xml_document doc;
    // One record for the remaining conversions: client and suburb lose their surrounding blanks,
    // the basis is cut to three characters ("DXYZ" becomes "DXY"), "Y" sets a flag and an empty
    // text leaves it off, and d_chg is in cents, so 2050 is 20.50.
    ASSERT_TRUE(doc.load_string("<record d_doc='9' d_docday='1261201' d_client=' ACME ' d_custname='Acme' d_from=' RICHMOND '"
                                " d_rate='VIP' d_apflg='Y' d_dpflg='' d_chg='2050' d_amount='3' d_userno='U9' d_driv='12'"
                                " d_basis='DXYZ' d_bookedfor='11122026093000'/>"));
    const auto j = DocketToListJob(doc.document_element());
    ASSERT_TRUE(j);
    EXPECT_EQ(j->bday, 1261201);
    EXPECT_EQ(QString(j->client), QStringLiteral("ACME"));
    EXPECT_EQ(QString(j->fromsub), QStringLiteral("RICHMOND"));
    EXPECT_EQ(QString(j->basis), QStringLiteral("DXY"));
    EXPECT_TRUE(j->invoiced);
    EXPECT_FALSE(j->paid);
    EXPECT_EQ(j->chg, Money::FromCents(2050));
    EXPECT_EQ(j->qty, 3);
    EXPECT_EQ(j->drno, 12);
    // Without the second argument DateTimeToAttr() leaves out the seconds, so 11122026093000 comes
    // back as twelve digits.
    EXPECT_EQ(DateTimeToAttr(j->time), QStringLiteral("111220260930"));
}

// Sorts four jobs by several columns, chosen so that each of those sorts meets equal keys and the
// second key has to decide.
TEST(JobSearchFilters, SortKeysAndTieBreaks)
{
    TFJobSearch w;
    w.FormShow();
    const TDateTime t = FromQDate(QDate(2026, 12, 12));
    auto add = [&](int book, int bday, const char *client, TDateTime booked, TDateTime alloc) {
        auto j = Job(book, client, "", "", "", "", "", 0, 0, t);
        j->bday = bday;
        j->time_b = booked;
        j->time_a = alloc;
        w.jl.push_back(std::move(j));
    };
    // Job 30 has an allocation time of 0, meaning not allocated. The two jobs numbered 10 differ
    // in day and in the case of the client, and the three allocated jobs share one time, so their
    // booked times have to order them.
    add(30, 1261212, "beta", t + 0.3, 0);
    add(10, 1261211, "Alpha", t + 0.2, t + 0.5);
    add(10, 1261210, "alpha", t + 0.1, t + 0.5);
    add(20, 1261211, "BETA", t + 0.4, t + 0.5);
    auto order = [&] {
        QList<int> books;
        for (const auto &j : w.jl)
            books << j->book * 10000000 + j->bday;
        return books;
    };
    struct Case {
        int col;
        QList<int> expected;
    };
    // In column 11 the unallocated job 30 comes first, as 0 is the lowest time; the other three
    // tie at t + 0.5 and follow by booked time 0.1, 0.2 and 0.4.
    const Case cases[] = {
        {0, {10 * 10000000 + 1261210, 10 * 10000000 + 1261211, 20 * 10000000 + 1261211, 30 * 10000000 + 1261212}},
        // date, then job number
        {1, {10 * 10000000 + 1261210, 10 * 10000000 + 1261211, 20 * 10000000 + 1261211, 30 * 10000000 + 1261212}},
        // client (any case), then date
        {4, {10 * 10000000 + 1261210, 10 * 10000000 + 1261211, 20 * 10000000 + 1261211, 30 * 10000000 + 1261212}},
        // allocated, then booked
        {11, {30 * 10000000 + 1261212, 10 * 10000000 + 1261210, 10 * 10000000 + 1261211, 20 * 10000000 + 1261211}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.col);
        w.SortMe(c.col);
        EXPECT_EQ(order(), c.expected);
        // SortMe() has to refill the table as well as reorder jl, so the first cell is compared
        // with the first job.
        EXPECT_EQ(w.JobList->item(0, 0)->text(), QString::number(w.jl[0]->book));
    }
    // with customer names shown the column still sorts by client code
    PrefCustomerName = true;
    // The last case sorted by allocation, so jl[0] is job 30 of client "beta" at this point.
    w.jl[0]->CustName = QStringLiteral("Zed");
    w.SortMe(4);
    EXPECT_EQ(QString(w.jl[0]->client).toLower(), QStringLiteral("alpha"));
    PrefCustomerName = false;
}

namespace {

// Logs in, waits for the live job lists and opens the search window with docket searching enabled.
// Jobs the window wants to show are recorded in shown instead of being opened, so a test can check
// which ones were asked for.
class JobSearchServerTest : public JobListsServerTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LoggedInServerTest::SetUp());
        StartJobLists(true);
        ASSERT_TRUE(WaitForPushedLists());
        // Both lists must hold something: ActiveBook() takes the front of the active one without
        // checking, and the docket tests count on completed jobs being searched.
        ASSERT_FALSE(JobListHandler->_activeJobList.empty());
        ASSERT_FALSE(JobListHandler->_completedJobList.empty());
        // Switched on before SearchJobs() opens the window, whose docket box the first test
        // expects to be visible.
        EnableDocketSearch = true;
        SearchJobs();
        w = JobSearchWindow();
        ASSERT_NE(w, nullptr);
        w->onShowResult = [this](const TListJob &j) { shown << j.book; };
        // Drops the requests made by the login and the lists, so the counts in a test cover its
        // own searches.
        server->clearRequests();
    }
    void TearDown() override
    {
        // TearDown also runs after an assertion has stopped SetUp, when there may be no window
        // yet.
        if (w)
            w->close();
        // Lets events still pending from the close run while the job lists exist.
        QCoreApplication::processEvents();
        StopJobLists();
        EnableDocketSearch = false;
        JobListsServerTest::TearDown();
    }
    QList<int> Books() const
    {
        QList<int> b;
        for (const auto &j : w->jl)
            b << j->book;
        return b;
    }
    int ActiveBook() const { return JobListHandler->_activeJobList.front()->book; }

    // A QPointer turns null by itself if the window is deleted, which the check in TearDown relies
    // on.
    QPointer<TFJobSearch> w;
    QList<int> shown;
};

} // namespace

TEST_F(JobSearchServerTest, JobNumberFindsActiveDocketsAndCompletedInThatOrder)
{
    EXPECT_TRUE(w->docketSearch->isVisibleTo(w));
    w->docketSearch->setChecked(true);
    // 100001: today's job and two earlier dockets
    w->Edit1->setText(QStringLiteral("100001"));
    // setText() does not move the focus, so the exit handler is called by hand to have the typed
    // number taken over. The same goes for the clearing further down.
    w->Edit1Exit();
    w->Button1Click();
    const auto sent = server->requests(QStringLiteral("qivpisam"));
    // The first request names the range, 60 days back to today; the later ones only ask for the
    // next record along the key.
    ASSERT_EQ(sent.size(), 3);  // search, the second page, then EOF
    EXPECT_TRUE(sent[0].text.contains(QStringLiteral("command=\"search\"")));
    EXPECT_TRUE(sent[0].text.contains(QStringLiteral("key=\"d_docday\"")));
    EXPECT_TRUE(sent[0].text.contains(QStringLiteral("<d_fromdate value=\"%1\"").arg(DateToAttr(Now() - 60))));
    EXPECT_TRUE(sent[0].text.contains(QStringLiteral("<d_todate value=\"%1\"").arg(DateToAttr(Now()))));
    EXPECT_TRUE(sent[1].text.contains(QStringLiteral("command=\"read\"")));
    EXPECT_TRUE(sent[1].text.contains(QStringLiteral("seek=\"next\"")));
    EXPECT_TRUE(sent[1].text.contains(QStringLiteral("key=\"d_alloc\"")));
    const QList<int> books = Books();
    ASSERT_EQ(books.count(100001), 3);
    EXPECT_EQ(w->JobList->rowCount(), 3);
    // the live one first, then the dockets by day
    EXPECT_EQ(w->jl[0]->bday, DayNumber(ServerToday()));
    EXPECT_LT(w->jl[1]->bday, w->jl[2]->bday);
    EXPECT_EQ(w->JobList->item(1, 0)->text(), QStringLiteral("100001"));

    // a client alone: docket rows of that client, every page read
    w->Edit1->clear();
    w->Edit1Exit();
    w->Edit4->setText(QStringLiteral("bluegum"));
    w->Button1Click();
    // Live jobs are dated today and the dockets earlier, so the day tells them apart in the mixed
    // results. Six of the 36 dockets belong to this client, and the linked one is not turned into
    // a job, which leaves five.
    int dockets = 0;
    for (const auto &j : w->jl)
        dockets += j->bday < DayNumber(ServerToday()) ? 1 : 0;
    EXPECT_EQ(dockets, 5);  // one in six of the 36, less the linked one
    // a date alone does not search
    w->Edit4->clear();
    EXPECT_FALSE(w->DateShown());
    w->reqDateClick();
    EXPECT_TRUE(w->DateShown());
    server->clearRequests();
    w->Button1Click();
    EXPECT_TRUE(w->jl.empty());
    EXPECT_TRUE(server->requests(QStringLiteral("qivpisam")).isEmpty());
    // With no results the table still keeps one row, so the row count equals the number of jobs
    // only when something was found.
    EXPECT_EQ(w->JobList->rowCount(), 1);
    w->ClearDateClick();
    EXPECT_FALSE(w->DateShown());
}

// An empty page ends the docket part quietly; a page lost or refused ends it
// too, said with why (a lost one also skips the completed list).
TEST_F(JobSearchServerTest, EmptyPageEndsTheDocketPartALostOrRefusedOneIsSaid)
{
    w->docketSearch->setChecked(true);
    w->Edit7->setText(QStringLiteral("VIP"));
    server->control(QStringLiteral("<docketpage empty=\"1\"/>"));
    {
        ScriptedMessageAnswerer answers;
        w->Button1Click();
        EXPECT_TRUE(answers.texts().isEmpty());
    }
    // One request and no more: after an empty page the window must not ask for a next one.
    EXPECT_EQ(server->requests(QStringLiteral("qivpisam")).size(), 1);
    // Works out how many completed jobs the "VIP" search should find, by the same rule as the
    // window: the trimmed rate, or one of the extra services from index 1 on, in any case.
    int completed = 0;
    for (const auto &row : JobListHandler->_completedJobList)
        completed += QString(row->rate).trimmed().compare(QStringLiteral("VIP"), Qt::CaseInsensitive) == 0 ||
                             std::any_of(row->extra.begin() + 1, row->extra.end(),
                                         [](const auto &e) { return QString(e).compare(QStringLiteral("VIP"), Qt::CaseInsensitive) == 0; })
                         ? 1
                         : 0;
    // The docket page was empty, so this result is the active matches plus the completed ones.
    // Taking completed away leaves what a search that stops at the lost reply should list.
    const int withCompleted = int(w->jl.size());
    const QString unread = QStringLiteral("The dockets of the last 60 days could not be read.\r\n");
    const struct {
        const char *control;
        QString said;
        int listed;
    } cases[] = {
        // no reply at all: the completed list is not searched
        {"<close module=\"qivpisam\"/>", unread + QStringLiteral("no reply from the server"), withCompleted - completed},
        {"<docketpage fail=\"1\"/>", unread + QStringLiteral("the server answered \"ERROR\""), withCompleted},
        {"<refuse module=\"qivpisam\" element=\"docket\" status=\"FAILURE\" reason=\"Docket file locked\"/>",
         unread + QStringLiteral("Docket file locked"), withCompleted},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.control);
        // A new answerer for each case starts with no recorded texts, so the comparison also
        // proves that exactly one message came up.
        ScriptedMessageAnswerer answers;
        ASSERT_TRUE(server->control(QString::fromLatin1(c.control)));
        w->Button1Click();
        EXPECT_EQ(answers.texts(), QStringList{c.said});
        EXPECT_EQ(int(w->jl.size()), c.listed);
        // A search that ended in an error must still release the button, or no further search
        // could be started.
        EXPECT_TRUE(w->Button1->isEnabled());
    }
}

TEST_F(JobSearchServerTest, EnterShowsTheFirstResultAndClicksShowRows)
{
    const int book = ActiveBook();
    w->activateWindow();
    w->Edit1->setFocus();
    QTest::keyClicks(w->Edit1, QString::number(book));
    // The keys alone have to do it all here: Enter takes the number over, searches, and shows the
    // first result without Button1Click() or Edit1Exit() being called.
    QTest::keyClick(w->Edit1, Qt::Key_Return);
    ASSERT_FALSE(w->jl.empty());
    EXPECT_EQ(shown, QList<int>{book});
    EXPECT_EQ(w->JobList->currentRow(), 0);
    // Enter in another field only moves on
    shown.clear();
    w->Edit6->setFocus();
    QTest::keyClick(w->Edit6, Qt::Key_Return);
    EXPECT_TRUE(shown.isEmpty());
    // a click shows the row's job
    w->JobListClick(1);
    EXPECT_EQ(shown, QList<int>{book});
    w->JobListClick(5);  // beyond the results
    EXPECT_EQ(shown.size(), 1);
}

TEST_F(JobSearchServerTest, APushedDeleteLeavesTheResultsIntact)
{
    // Taken before the delete, since the front of the active list is a different job afterwards.
    const int book = ActiveBook();
    w->Edit1->setText(QString::number(book));
    w->Edit1Exit();
    w->Button1Click();
    ASSERT_EQ(Books().count(book), 1);
    server->control(QStringLiteral("<deletejob book=\"%1\" bday=\"%2\"/>").arg(book).arg(DayNumber(ServerToday())));
    // Waits until the live list has really lost the job; a check made sooner would not show that
    // the results outlive it.
    ASSERT_TRUE(WaitFor([&] { return JobListHandler->GetJob(book, DayNumber(ServerToday())) == nullptr; }));
    w->JobListClick(1);
    EXPECT_EQ(shown, QList<int>{book});
    // Sorting goes through the stored jobs by columns 0 to 13, so the deleted one has to remain
    // fully readable from the window's own results.
    for (int c = 0; c < 14; ++c)
        w->SortMe(c);
    EXPECT_EQ(w->JobList->item(0, 0)->text(), QString::number(book));
}

TEST_F(JobSearchServerTest, SearchIsHeldWhileTheDocketsAreRead)
{
    w->docketSearch->setChecked(true);
    w->Edit6->setText(QStringLiteral("PO"));
    server->control(QStringLiteral("<late module=\"qivpisam\" seconds=\"0.6\"/>"));
    // These starting values make the test fail if the timer callback never gets as far as its
    // checks.
    bool disabledDuring = false;
    int requestsDuring = 0;
    // Once the server has the first docket request (its answer comes late),
    // not at a fixed time: a loaded machine may not have sent it yet.
    QTimer during;
    during.setInterval(10);
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (server->requests(QStringLiteral("qivpisam")).isEmpty())
            return;
        // Stopped before the clicks below, so that the checks are made once and a later tick
        // cannot overwrite their values.
        during.stop();
        disabledDuring = !w->Button1->isEnabled();
        w->Button1Click();  // refused while running
        QTest::keyClick(w->Edit1, Qt::Key_Return);
        requestsDuring = int(server->requests(QStringLiteral("qivpisam")).size());
    });
    during.start();
    w->Button1Click();
    EXPECT_TRUE(disabledDuring);
    EXPECT_TRUE(w->Button1->isEnabled());
    EXPECT_EQ(requestsDuring, 1);  // the first still waiting, no second search
    // One complete search takes three requests (search, next page, end), so the click and the
    // Enter made in between have added none, not even after the first search finished.
    EXPECT_EQ(server->requests(QStringLiteral("qivpisam")).size(), 3);
}

TEST_F(JobSearchServerTest, SuburbPopupAndTheWindowWithResults)
{
    // the from-suburb pop-up follows the typing in name order
    w->activateWindow();
    w->Edit2->setFocus();
    QTest::keyClicks(w->Edit2, QStringLiteral("ric"));
    ASSERT_TRUE(w->psubsearch);
    ASSERT_TRUE(SuburbList);
    // A copy, because typing on changes SuburbList, and the narrower list is still needed for the
    // comparison with "+" below.
    const QList<TSuburbPtr> list = *SuburbList;
    ASSERT_FALSE(list.isEmpty());
    for (int i = 1; i < list.size(); ++i)
        EXPECT_LE(list[i - 1]->name.str().compare(list[i]->name.str(), Qt::CaseInsensitive), 0);
    // Typing alone already selects a suburb, before anything is accepted in the pop-up.
    ASSERT_TRUE(w->pselected);
    EXPECT_TRUE(w->pselected->name.str().startsWith(QStringLiteral("ric"), Qt::CaseInsensitive));
    {
        // The window with the pop-up (a window of its own) under the edit.
        EXPECT_TRUE(w->psubsearch->isVisible());
        QPixmap shot = w->grab();
        QPainter painter(&shot);
        // Grabbing the window leaves out the pop-up, which is a separate top-level window, so it
        // is painted on at its screen position converted to the window's coordinates.
        painter.drawPixmap(w->mapFromGlobal(w->psubsearch->pos()), w->psubsearch->grab());
        // The painter has to let go of the pixmap before it is saved.
        painter.end();
        EXPECT_TRUE(shot.save(QStringLiteral(GRAB_DIR "/jobsearch-suburb-popup.png")));
    }
    for (const auto &s : list)
        EXPECT_EQ(s->comp, 0);
    // "+" widens to every suburb of the company
    w->Edit2->setText(QStringLiteral("+"));
    // At least as many rather than more, so the check also holds where the company adds no suburbs
    // of its own.
    EXPECT_GE(SuburbList->size(), list.size());
    // Enter in the pop-up accepts
    // (typed key by key: a jump backwards first selects the row before the
    // match, the next key the match)
    w->Edit2->clear();
    QTest::keyClicks(w->Edit2, QStringLiteral("carl"));
    w->psubsearch->AcceptSelection();
    EXPECT_TRUE(w->Edit2->text().startsWith(QStringLiteral("Carl"), Qt::CaseInsensitive));
    w->Edit2->clear();
    // Leaving the emptied field drops the selected suburb, which would otherwise narrow the docket
    // search that follows.
    w->Edit2Exit();
    EXPECT_FALSE(w->pselected);

    w->docketSearch->setChecked(true);
    w->Edit6->setText(QStringLiteral("P"));
    w->Button1Click();
    ASSERT_GT(w->jl.size(), 0u);
    w->SortMe(0);
    w->resize(1052, 300);
    // Gives the resized window time to lay itself out and paint before the picture is taken.
    QTest::qWait(200);
    EXPECT_TRUE(w->grab().save(QStringLiteral(GRAB_DIR "/jobsearch-results.png")));
    ExpectReadable(w, QStringLiteral("job_search"));
}
