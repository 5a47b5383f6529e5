// The live job lists end to end: the test server's "joblist" and "complete"
// through two list-push links into the job list handler, as the main window
// subscribes them.
#include "DayNumbers.h"
#include "JobListTestSupport.h"
#include "GuiWait.h"
#include "ServerFixture.h"

#include "core/ShellServices.h"
#include "core/TFQivP.h"
#include "core/TDListComms.h"
#include "core/XmlHelpers.h"
#include "model/TJobListHandler.h"
#include "model/TQivJob.h"

#include <QCoreApplication>
#include <QDate>
#include <QEventLoop>
#include <QDeadlineTimer>
#include <QTimer>

#include <functional>

namespace {

// One call of a listener. The fee is copied out of the row during the call, because the row may be
// freed or take new values afterwards. Later checks compare item as an address and read the amount
// from here.
struct Told {
    int action;
    int book;
    int bday;
    TListJob *item;
    Money fee;
};

struct Listener {
    std::vector<Told> told;
    std::function<void(const Told &)> hook;
    // The listener travels as the untyped obj given at registration. The call is stored before the
    // hook runs, so the hook is handed the stored entry. A delete comes without an item and leaves
    // the fee at its default.
    static bool Handle(int action, void *obj, int book, int bday, TListJob *item)
    {
        auto *l = static_cast<Listener *>(obj);
        l->told.push_back({action, book, bday, item, item ? item->fee : Money()});
        if (l->hook)
            l->hook(l->told.back());
        return true;
    }
    // Picks one book out of the stream, since events of other jobs may arrive in between. Arrival
    // order is kept, so For(book)[1] is the second event for that book. The day is not compared.
    std::vector<Told> For(int book) const
    {
        std::vector<Told> out;
        for (const Told &t : told)
            if (t.book == book)
                out.push_back(t);
        return out;
    }
};

// Requests to the server write the day as ddMMyyyy, so 5 March 2026 gives 05032026, while the
// control commands and GetJob take the day number from TodayDayNumber.
QString TodayText()
{
    return QDate::currentDate().toString(QStringLiteral("ddMMyyyy"));
}

// Runs each test with a new handler against the test server. A change is asked for over one
// connection and comes back as a push on a list link, so the tests wait for its effect before they
// check anything.
class JobListServer : public ServerSuite
{
protected:
    // The shell services are emptied before the reconnect callback is set, as clearing them
    // afterwards would take it away again. The handler exists before a link is started, since the
    // first refresh is pushed straight into it.
    void SetUp() override
    {
        ASSERT_TRUE(server && server->running());
        JobListTestBase::Reset();
        ShellServices.clear();
        PointAtServer();
        LoginFailed = false;
        ASSERT_TRUE(server->control("<listdrop/>"));
        handler = std::make_unique<TJobListHandler>();
        JobListHandler = handler.get();
        handler->AddCompleted = [this](int drno, Money amount) { charges.emplace_back(drno, amount); };
        // a lost list connection: the shell starts the links again a little later
        ShellServices.onListReconnect = [this] {
            // Both links can report a loss at about the same time; restartPending turns that into
            // one restart of both. The flag is cleared before Start, so a new loss can plan
            // another restart. The 700 ms outlast the 500 ms for which the sweep test has the port
            // refuse.
            if (!restartPending) {
                restartPending = true;
                QTimer::singleShot(700, [this] {
                    restartPending = false;
                    ++restarts;
                    Start();
                });
            }
            return true;
        };
    }
    // The links go first because their callbacks write to the handler and to this fixture; a push
    // after handler.reset would find the handler gone.
    void TearDown() override
    {
        links[0].reset();
        links[1].reset();
        handler.reset();
        ShellServices.clear();
        JobListTestBase::Reset();
    }

    // The main window's subscription: "joblist" on one link, "complete" on
    // another, each with a full refresh.
    void Subscribe()
    {
        for (auto &l : links) {
            l = std::make_unique<TDListComms>();
            // a short pause before reconnecting: the link tries again while the port still refuses
            l->SetReconnectSchedule({20, 200});
        }
        // The refresh is counted after the push handler has returned, so a wait on refreshed sees
        // its finished work, the sweep included. Func 4 without an item is the link closing the
        // list and does not count as a refresh.
        links[0]->RegisterList("joblist", [this](int f, pugi::xml_node item, int id) {
            JobListPushHandler(f, item, id);
            if (f == 4 && item)
                ++refreshed[0];
        }, true);
        links[1]->RegisterList("complete", [this](int f, pugi::xml_node item, int id) {
            CompletedListPushHandler(f, item, id);
            if (f == 4 && item)
                ++refreshed[1];
        }, true);
        Start();
        // A failed ASSERT returns from this helper alone, which is why the tests wrap the call in
        // ASSERT_NO_FATAL_FAILURE. Both lists are awaited, as they come over separate links in no
        // fixed order.
        ASSERT_TRUE(WaitFor([&] { return refreshed[0] >= 1 && refreshed[1] >= 1; }));
    }
    // Serves the first start and the restart after a loss. The registrations stay with the link
    // objects, so a restart refreshes both lists without a new RegisterList.
    void Start()
    {
        for (auto &l : links)
            if (l)
                l->StartComms();
    }

    // A new booking from a console; its job number.
    int Book(int feeCents)
    {
        // The fee goes out in cents: 1850 comes back on the pushed row as 18.50. The gst stays 185
        // whatever the fee.
        const QString reply = server->request(
            "booking", QStringLiteral("<qiv><booking command=\"ADD\" bday=\"%1\" operator=\"tom\" cust=\"BLUE\" "
                                      "caller=\"Tom\"><puaddress subno=\"5\">Bluegum Florists\n4/88 Brunswick Street"
                                      "</puaddress><stopaddress subno=\"1\" stopno=\"1\" pieces=\"1\" weight=\"2\">"
                                      "Town Hall\n90 Swanston Street<service servno=\"0\" code=\"STD\" units=\"1\" "
                                      "fee=\"%2\" gst=\"185\" dpay=\"1202\"/></stopaddress></booking></qiv>")
                           .arg(TodayText())
                           .arg(feeCents));
        pugi::xml_document doc;
        // 0 stands for failure: it is returned here for a reply that does not parse, and by as_int
        // when the booking or its book attribute is missing.
        if (!doc.load_string(reply.toUtf8().constData()))
            return 0;
        return doc.document_element().child("booking").attribute("book").as_int();
    }

    // Changes the charge of the job's first service line through a job replace.
    bool ChangeCharge(int book, const Money &charge)
    {
        // The job is read from the server first, so that the replace sent back differs from it in
        // the one charge.
        const QString status = server->request(
            "booking", QStringLiteral("<qiv><booking command=\"STATUS\" cust=\"*\" book=\"%1\" bday=\"%2\"/></qiv>")
                           .arg(book)
                           .arg(TodayText()));
        pugi::xml_document doc;
        if (!doc.load_string(status.toUtf8().constData()))
            return false;
        TQivJob job(doc.document_element().first_child(), true);
        // Book puts its service on the stop at index 1. A job without that stop, or without a
        // service on it, gives false instead of an access past the end.
        if (job.Stops.size() < 2 || job.Stops[1]->SServices.empty())
            return false;
        job.Stops[1]->SServices[0]->charge = charge;
        pugi::xml_document req;
        pugi::xml_node qiv = req.append_child("qiv");
        pugi::xml_node j = qiv.append_child("job");
        SetAttr(j, "command", "replace");
        SetAttrInt(j, "book", book);
        SetAttr(j, "bday", TodayText());
        job.CreateXMLJob(j.append_child("booking"), false);
        std::ostringstream os;
        req.print(os, "", pugi::format_raw);
        const QString reply = server->request("despatch", QString::fromStdString(os.str()));
        return reply.contains("SUCCESS");
    }

    // Index 0 is the active list and index 1 the completed list, the same as in refreshed.
    std::unique_ptr<TDListComms> links[2];
    std::unique_ptr<TJobListHandler> handler;
    std::vector<std::pair<int, Money>> charges;
    int refreshed[2] = {0, 0};
    bool restartPending = false;
    // Counts starts made by the timer, not the first one in Subscribe, so 1 already shows that a
    // loss was noticed and answered.
    int restarts = 0;
};

// Counters equal to a recount of what the handler holds.
void ExpectCountersRecounted(TJobListHandler &h)
{
    // The running counters are set aside, the handler counts afresh for the same date, and the two
    // are compared driver by driver. A difference means that some event moved a counter by the
    // wrong amount. The handler keeps the recounted values.
    const auto before = h.driverCounters;
    h.ResetDriverCounters(h.driverCounterDate);
    for (size_t d = 0; d < before.size(); ++d) {
        ASSERT_EQ(before[d].preAllocated, h.driverCounters[d].preAllocated) << d;
        ASSERT_EQ(before[d].allocated, h.driverCounters[d].allocated) << d;
        ASSERT_EQ(before[d].pickedUp, h.driverCounters[d].pickedUp) << d;
        ASSERT_EQ(before[d].completed, h.driverCounters[d].completed) << d;
    }
}

} // namespace

TEST_F(JobListServer, ReplayToALateListenerAndANewBooking)
{
    ASSERT_NO_FATAL_FAILURE(Subscribe());
    const size_t active = handler->_activeJobList.size();
    EXPECT_GT(active, 100u) << "the demo day";
    EXPECT_GT(handler->_completedJobList.size(), 10u);
    ExpectCountersRecounted(*handler);

    Listener early, late;
    handler->AddJobListHandler(&Listener::Handle, &early, false);
    handler->AddJobListHandler(&Listener::Handle, &late, true);
    EXPECT_TRUE(early.told.empty());
    // A replay is action 2, action 3, one action 0 for each row in list order, then action 4. With
    // 150 rows that makes 153 calls, and row i sits at index i + 2.
    ASSERT_EQ(late.told.size(), active + 3);
    EXPECT_EQ(late.told.front().action, 2);
    EXPECT_EQ(late.told[1].action, 3);
    EXPECT_EQ(late.told.back().action, 4);
    for (size_t i = 0; i < active; ++i) {
        ASSERT_EQ(late.told[i + 2].action, 0);
        ASSERT_EQ(late.told[i + 2].item, handler->_activeJobList[i].get());
    }

    // a new booking arrives as a new stored row
    late.told.clear();
    const int book = Book(1850);
    ASSERT_GT(book, 0);
    // The booking reply and the pushed row come over different connections, so knowing the number
    // does not mean that the row has arrived.
    ASSERT_TRUE(WaitFor([&] { return handler->GetJob(book, TodayDayNumber()) != nullptr; }));
    TListJob *row = handler->GetJob(book, TodayDayNumber());
    ASSERT_EQ(early.For(book).size(), 1u);
    EXPECT_EQ(early.For(book)[0].action, 0);
    EXPECT_EQ(early.For(book)[0].item, row);
    EXPECT_EQ(row->client.str(), "BLUE");
    EXPECT_EQ(row->chg, M("18.50"));
    EXPECT_EQ(row->fee, M("18.50"));
    EXPECT_EQ(late.For(book).size(), 1u);
}

TEST_F(JobListServer, ReplaceDeleteAndComplete)
{
    ASSERT_NO_FATAL_FAILURE(Subscribe());
    Listener active, done;
    handler->AddJobListHandler(&Listener::Handle, &active, false);
    handler->AddCompletedJobListHandler(&Listener::Handle, &done, false);
    const int day = TodayDayNumber();

    // replace: action 5 with a separate row; the stored object takes the new fee
    const int book = Book(1850);
    ASSERT_TRUE(WaitFor([&] { return handler->GetJob(book, day) != nullptr; }));
    TListJob *stored = handler->GetJob(book, day);
    ASSERT_TRUE(ChangeCharge(book, M("21.25")));
    ASSERT_TRUE(WaitFor([&] { return active.For(book).size() == 2; }));
    const Told replaced = active.For(book)[1];
    EXPECT_EQ(replaced.action, 5);
    // The item told for a replace is not the stored row. The stored row keeps its address, so
    // pointers to it outlast a replace.
    EXPECT_NE(replaced.item, stored);
    EXPECT_EQ(replaced.fee, M("21.25"));
    EXPECT_EQ(handler->GetJob(book, day), stored);
    EXPECT_EQ(stored->fee, M("21.25"));
    EXPECT_EQ(stored->chg, M("21.25"));

    // completejob: off the active list, onto the completed list, charge to the roster
    charges.clear();
    ASSERT_TRUE(server->control(QStringLiteral("<completejob book=\"%1\" bday=\"%2\"/>").arg(book).arg(day)));
    // Leaving one list and arriving on the other travel over separate links and may come in either
    // order. Both are awaited because GetJob searches the active list first and could otherwise
    // still return the active row.
    ASSERT_TRUE(WaitFor([&] { return done.For(book).size() == 1 && active.For(book).size() == 3; }));
    EXPECT_EQ(active.For(book)[2].action, 1);
    EXPECT_EQ(active.For(book)[2].item, nullptr);
    EXPECT_EQ(done.For(book)[0].action, 0);
    TListJob *completed = handler->GetJob(book, day);
    ASSERT_NE(completed, nullptr);
    EXPECT_EQ(done.For(book)[0].item, completed);
    EXPECT_GT(completed->time_c, 0);
    EXPECT_EQ(handler->_completedJobList.back().get(), completed);
    for (const auto &r : handler->_activeJobList)
        ASSERT_NE(r->book, book);
    ASSERT_EQ(charges.size(), 1u);
    EXPECT_EQ(charges[0].first, completed->drno);
    EXPECT_EQ(charges[0].second, M("21.25"));

    // deletejob: action 1 without an item while the row is still held, then freed
    bool heldDuringAction1 = false;
    // The book has left the active list by now, so a row that GetJob finds inside the hook is the
    // completed one.
    done.hook = [&](const Told &t) {
        if (t.action == 1 && t.book == book)
            heldDuringAction1 = handler->GetJob(book, day) != nullptr;
    };
    ASSERT_TRUE(server->control(QStringLiteral("<deletejob book=\"%1\" bday=\"%2\"/>").arg(book).arg(day)));
    ASSERT_TRUE(WaitFor([&] { return done.For(book).size() == 2; }));
    EXPECT_EQ(done.For(book)[1].action, 1);
    EXPECT_EQ(done.For(book)[1].item, nullptr);
    EXPECT_TRUE(heldDuringAction1);
    EXPECT_EQ(handler->GetJob(book, day), nullptr);
    // Deleting a completed job takes its charge back: 21.25 and -21.25 add up to nothing.
    ASSERT_EQ(charges.size(), 2u);
    EXPECT_EQ(charges[1].second, M("-21.25"));
    ExpectCountersRecounted(*handler);
}

TEST_F(JobListServer, JobsDeletedWhileTheLinkWasDownAreSwept)
{
    ASSERT_NO_FATAL_FAILURE(Subscribe());
    const int day = TodayDayNumber();
    const int gone = Book(1000);
    const int kept = Book(1100);
    ASSERT_TRUE(WaitFor([&] { return handler->GetJob(gone, day) && handler->GetJob(kept, day); }));
    Listener l;
    handler->AddJobListHandler(&Listener::Handle, &l, false);
    const size_t before = handler->_activeJobList.size();

    // the port refuses for a while; the job is deleted while nobody listens
    ASSERT_TRUE(server->control(QStringLiteral("<listpause ms=\"500\"/><listdrop/><deletejob book=\"%1\" bday=\"%2\"/>")
                                    .arg(gone)
                                    .arg(day)));
    // The first refresh of each list was the one in Subscribe, so the second is the one after the
    // restart. Nobody was connected for the delete; the job's absence from this refresh is what
    // removes it. The longer limit leaves room for the pause and the 700 ms.
    ASSERT_TRUE(WaitFor([&] { return restarts >= 1 && refreshed[0] >= 2 && refreshed[1] >= 2; }, 15000));
    EXPECT_EQ(handler->GetJob(gone, day), nullptr);
    ASSERT_NE(handler->GetJob(kept, day), nullptr);
    // The size was taken with both bookings on the list, so exactly one row may have gone.
    EXPECT_EQ(handler->_activeJobList.size(), before - 1);
    ASSERT_FALSE(l.For(gone).empty());
    EXPECT_EQ(l.For(gone).back().action, 1);
    // the jobs still there were replaced in place, not added again
    for (const Told &t : l.told)
        ASSERT_NE(t.action, 0);
    ExpectCountersRecounted(*handler);
}

TEST_F(JobListServer, FinishCommsOpensNoCheckList)
{
    PrefDespatcherCheckList = true;
    int opened = 0;
    // Set before Subscribe, because the check list opens at the end of the first refresh.
    ShellServices.onShowDespatcherCheckList = [&] { ++opened; };
    ASSERT_NO_FATAL_FAILURE(Subscribe());
    EXPECT_EQ(opened, 1) << "the demo day has an allocated job flagged D";
    const size_t held = handler->_activeJobList.size();
    links[0]->FinishComms();
    links[1]->FinishComms();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(handler->_activeJobList.size(), held) << "closing the lists sweeps nothing";
}

TEST_F(JobListServer, BarcodesOfAJobFromTheServer)
{
    ASSERT_NO_FATAL_FAILURE(Subscribe());
    TFQivP link;
    FQivP = &link;
    TListJob *row = nullptr;
    for (const auto &r : handler->_activeJobList)
        if (r->book >= FirstBookNo) {
            row = r.get();
            break;
        }
    ASSERT_NE(row, nullptr);
    // the book and day travel; each "item" of the section becomes a barcode
    const int book = row->book;
    const int bday = row->bday;
    EXPECT_TRUE(row->GetBarcodes());
    ASSERT_TRUE(row->barcodes.has_value());
    ASSERT_EQ(row->barcodes->size(), 1);
    EXPECT_TRUE(row->barcodes->at(0).endsWith(QString::number(book))) << row->barcodes->at(0).toStdString();
    const auto sent = server->requests("despatch");
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_TRUE(sent.back().text.contains(
        QStringLiteral("<track command=\"listbarcodes\" book=\"%1\" bday=\"%2\"/>").arg(book).arg(bday)))
        << sent.back().text.toStdString();

    // a refused section and a lost connection: false, no barcodes
    ASSERT_TRUE(server->control("<reply><qiv><track command=\"ERROR\" reason=\"no\"><barcode item=\"X\"/></track></qiv></reply>"));
    // The scripted reply refuses and still carries a barcode X. The empty list shows that items of
    // a refused section are ignored and that the barcode from the earlier call is dropped.
    EXPECT_FALSE(row->GetBarcodes());
    EXPECT_TRUE(row->barcodes->isEmpty());
    ASSERT_TRUE(server->control("<close when=\"before\"/>"));
    EXPECT_FALSE(row->GetBarcodes());
    EXPECT_TRUE(row->barcodes->isEmpty());
    ASSERT_TRUE(server->control("<reset/>"));
    FQivP = nullptr;
}
