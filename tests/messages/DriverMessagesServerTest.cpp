// The driver messages against the test server after a demo log-in, with the
// main window, its "messagelist" frame and a second console's list link: the
// reports shown after the refresh, clearing through the server (managed) or
// only here (local), and the windows that answer and send driver messages,
// each driven as a despatcher would and checked on the server.
#include "LoggedRequests.h"
#include "MainWindowFixture.h"
#include "ModalDialogRun.h"
#include "Readability.h"

#include "commands/DriverMessage.h"
#include "commands/ScreenServices.h"
#include "core/Format.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "core/ZoneTables.h"
#include "frames/drivers/TFrameDriverList.h"
#include "frames/messages/TFrameMessageList.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "model/TdriverDetails.h"
#include "platform/MessageDialog.h"
#include "screens/messages/DriverMessageMemo.h"
#include "screens/messages/DriverMessageScreens.h"
#include "screens/messages/TFAcceptReject.h"
#include "screens/messages/TFDirectDriver.h"
#include "screens/messages/TFMessageAllDrivers.h"
#include "screens/messages/TFMessageDriver.h"
#include "screens/messages/TFMobileInfo.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// Returns an empty string when the element or the attribute is missing, since pugixml answers both
// with a null object whose value is empty. A caller that adds toInt() then gets 0, so a missing id
// shows up as a failed comparison and not as a crash.
QString Attr(const QString &xml, const char *element, const char *name)
{
    pugi::xml_document doc;
    doc.load_string(xml.toUtf8().constData());
    // The search goes depth first and stops at the first element of that name, at whatever depth.
    // In <qiv><drmsg id="12"/></qiv>, "drmsg" and "id" give "12". Where an element is nested in
    // one of the same name, the outer one is found.
    pugi::xml_node e = doc.find_node([element](pugi::xml_node n) { return QLatin1String(n.name()) == QLatin1String(element); });
    return QString::fromUtf8(e.attribute(name).value());
}

// Fixture with two consoles on one test server: the main window with its message frame, and a bare
// list link whose reports are mirrored in otherIds. Each test calls Open itself, because the mode
// has to be chosen before the window is made, then acts on the frame and compares both consoles
// with the server's request log or tables.
class DriverMessagesServerTest : public MainWindowServerTest
{
protected:
    // A fatal failure in the base set-up has to count as one here too, so that the test body is
    // not run against a server or log-in that did not come up. TearDown runs even then.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp()); }
    // The main window with the message list; managed: clearing through the server.
    // With driverRows the layout's driver list is the real frame.
    void Open(bool managed, bool driverRows = false)
    {
        // These preferences are shared by the whole test program, so both are set on each Open,
        // before the frame exists. TearDown puts the managed one back to false for the tests that
        // follow.
        PrefManagedDriverMessages = managed;
        PrefDontClearMessages = false;
        // Hooks that an earlier test put into ScreenServices, such as a suburb picker capturing
        // its locals, must be gone before the screens register their own.
        ScreenServices.clear();
        RegisterDriverMessageScreens();
        TFrameMessageList::RegisterFrame();
        // Registration comes before MakeMainWindow so that the frame is known when the layout is
        // built. It would outlast this test, which is why TearDown unregisters "driverlist".
        if (driverRows)
            TFrameDriverList::Register();
        MakeMainWindow();
        // Set before the window is shown and the pushed lists are awaited, so that reports
        // arriving during that wait already have the frame's handler to go to.
        window->driverMessageListHandler = &TFrameMessageList::DriverMessageListHandler;
        ShowMainWindow(1500, 900);
        ASSERT_TRUE(WaitForPushedLists());
        frame = window->findChild<TFrameMessageList *>();
        ASSERT_TRUE(frame);
        // The driver list shows every driver but 45 (a driver on no channel).
        window->visibleDriverData = window;
        window->visibleDriver = [](QObject *, int drno) { return drno != 45; };
        // The other console's link on the same server.
        other = std::make_unique<TDListComms>();
        other->StartComms();
        // StartComms returns before the connection is made. Waiting here gives this console the
        // ordinary order, connected first and subscribed second; the opposite order has a test of
        // its own below.
        ASSERT_TRUE(WaitFor([this] { return other->HasTask() && !other->CommsStarting; }));
        other->RegisterList(QStringLiteral("drmsg"),
                            [this](int kind, pugi::xml_node item, int) {
                                // Kind 0 adds an item, kind 1 removes one and kind 2 empties the
                                // list, so otherIds follows what the server pushes, with none of
                                // the frame's filtering by driver.
                                const int id = item.attribute("id").as_int();
                                if (kind == 0)
                                    otherIds.insert(id);
                                else if (kind == 1)
                                    otherIds.erase(id);
                                else if (kind == 2)
                                    otherIds.clear();
                            },
                            true);
        // Without this wait a test could compare otherIds while the existing reports are still
        // coming in.
        ASSERT_TRUE(WaitFor([this] { return other->ListReplayed(QStringLiteral("drmsg")); }));
        // Log-in, window and subscriptions have made requests of their own. Dropping them lets a
        // test count from zero what its own actions send.
        server->clearRequests();
    }
    void TearDown() override
    {
        // The link is null when the set-up or Open stopped early. Otherwise it is finished first,
        // because its callback writes to otherIds through this fixture and must not run once the
        // fixture is being taken down.
        if (other) {
            other->FinishComms();
            other.reset();
        }
        CloseMainWindow();
        // Done after every test, whether or not it asked for the real driver list, so that the
        // next window is built without it unless Open registers it again.
        FrameRegistry.Unregister(QStringLiteral("driverlist"));
        ScreenServices.clear();
        PrefManagedDriverMessages = false;
        MainWindowServerTest::TearDown();
    }
    // The ids come in the order in which the frame holds its messages. Tests that compare them
    // with the server's rows turn them into a set first, so that order does not matter.
    QList<int> Ids() const
    {
        QList<int> out;
        for (const auto &m : frame->myDriverMessages)
            out << m->id;
        return out;
    }
    // Puts a report on the server as if a driver had sent one and returns the id the server gave
    // it, or 0 if the reply names none. The push to the consoles comes separately, so callers wait
    // for the id to appear before they use its row.
    int AddReport(int driver, const QString &mtype, const QString &data = QString())
    {
        // Type and data go into XML attributes and are escaped for that. They are filled in by one
        // arg call with two values, so a percent sign followed by a digit in the type would not be
        // taken for a placeholder.
        const QString reply = server->request(
            QStringLiteral("testcontrol"),
            QStringLiteral("<qiv><drmsgadd driver=\"%1\" mtype=\"%2\" data=\"%3\"/></qiv>")
                .arg(driver)
                .arg(mtype.toHtmlEscaped(), data.toHtmlEscaped()));
        return Attr(reply, "drmsgadd", "id").toInt();
    }
    // Grid rows count from 1, so 0 is free to mean that the report is not shown. Rows move as
    // reports come and go, so callers ask again just before each use instead of keeping a row.
    int RowOf(int id) const
    {
        for (int r = 1; r <= int(frame->myDriverMessages.size()); ++r)
            if (frame->MessageAt(r)->id == id)
                return r;
        return 0;
    }
    // Calls the frame's double-click handler directly, after making sure that the window is active
    // and the grid has the focus, which GridIsActive confirms. A failed ASSERT leaves this helper
    // only; the calling test goes on. When the report opens a modal dialog, the call returns after
    // that dialog has closed.
    void DoubleClick(int id)
    {
        const int r = RowOf(id);
        ASSERT_GT(r, 0);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        frame->MsgList->setFocus();
        frame->SetCurrentRow(r);
        ASSERT_TRUE(frame->GridIsActive());
        frame->MsgListDblClick();
    }
    // The log reaches back to the last clearRequests, at the earliest the one at the end of Open.
    // Tests that check an exact count clear it again after preparing their data.
    QList<TestServer::Logged> Sent(const QString &module, const QString &part)
    {
        return LoggedHolding(*server, module, part);
    }

    // A QPointer turns null when the window deletes the frame, so the fixture does not keep a
    // dangling pointer after CloseMainWindow.
    QPointer<TFrameMessageList> frame;
    std::unique_ptr<TDListComms> other;
    std::set<int> otherIds;
};

// Follows reports through a managed console: the first replay, a filtered driver, one deletion, a
// clearing up to an id, a repeated key and a clearing of the whole list. After most steps the
// second console shows whether the server, and not just this window, made the change.
TEST_F(DriverMessagesServerTest, ManagedReportsReachBothConsolesAndAClearOnOneRemovesThemOnTheOther)
{
    ASSERT_NO_FATAL_FAILURE(Open(true));
    // The demo's reports after the refresh, on both consoles.
    std::set<int> demo;
    // The expected ids are read from the server's table, so the test holds for whatever reports
    // the demo data has. The lower bound of 14 keeps the comparison from passing on an empty
    // table.
    for (const QStringList &r : server->query(QStringLiteral("SELECT id FROM drmsg")))
        demo.insert(r.at(0).toInt());
    EXPECT_GE(demo.size(), 14u);
    // The frame is filled as the items arrive, so the size is awaited first and the ids compared
    // after. The other console had its whole replay before Open returned.
    ASSERT_TRUE(WaitFor([&] { return frame->myDriverMessages.size() >= demo.size(); }));
    const QList<int> ids = Ids();
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()), demo);
    EXPECT_EQ(otherIds, demo);
    EXPECT_TRUE(frame->btnClearAll->isVisible());
    // A report of a driver the driver list does not show is left out.
    const int hidden = AddReport(45, QStringLiteral("MESSAGE: at the gate"));
    // The second console does not filter by driver. Its receiving the report for 45 proves that
    // the server sent it, so its absence from the frame must come from the filter.
    ASSERT_TRUE(WaitFor([&] { return otherIds.count(hidden) == 1; }));
    // A report from the test control reaches both; come after the hidden
    // one, it shows that one has been handled too.
    const int id = AddReport(7, QStringLiteral("MESSAGE: flat tyre"));
    ASSERT_TRUE(WaitFor([&] { return Ids().contains(id) && otherIds.count(id) == 1; }));
    EXPECT_FALSE(Ids().contains(hidden));
    SaveGrab(window, "drmsg-main-window");
    frame->SpeedButton2Click();
    EXPECT_EQ(frame->OptionsPanel->width(), frame->optionsPanelWidth);
    ExpectReadable(frame, "drmsg-frame-options");

    // The Delete key asks the server; the row goes on both consoles only then.
    frame->MsgList->setFocus();
    frame->SetCurrentRow(RowOf(id));
    QTest::keyClick(frame->MsgList, Qt::Key_Delete);
    ASSERT_TRUE(WaitFor([&] { return !Ids().contains(id) && otherIds.count(id) == 0; }));
    // One request, carrying the id of the selected row. Checking the id matters as much as the
    // count, since a wrong row would also give exactly one request.
    const auto clears = Sent(QStringLiteral("despatch"), QStringLiteral("<drmsg"));
    ASSERT_EQ(clears.size(), 1);
    EXPECT_EQ(Attr(clears[0].text, "drmsg", "id").toInt(), id);

    // Clearing a driver's messages up to an id leaves the newer one.
    const int first = AddReport(9, QStringLiteral("Arrive Pickup"));
    const int second = AddReport(9, QStringLiteral("Arrive Drop"));
    ASSERT_TRUE(WaitFor([&] { return Ids().contains(first) && Ids().contains(second); }));
    server->clearRequests();
    TFrameMessageList::ClearDriverMessages(frame, 9, first);
    ASSERT_TRUE(WaitFor([&] { return !Ids().contains(first); }));
    EXPECT_TRUE(Ids().contains(second));
    const auto sent = Sent(QStringLiteral("despatch"), QStringLiteral("<drmsg"));
    ASSERT_EQ(sent.size(), 1);
    // The requests were counted above; this counts the elements inside the one request, so a
    // clearing that also asked for further reports in the same text would fail here.
    EXPECT_EQ(sent[0].text.count(QStringLiteral("<drmsg")), 1);

    // A second Delete while the clear request waits does nothing.
    const int slow = AddReport(9, QStringLiteral("Log On"));
    ASSERT_TRUE(WaitFor([&] { return Ids().contains(slow); }));
    server->clearRequests();
    // The reply is held back for a second, which leaves the first Delete waiting long enough for a
    // second one to come in between.
    ASSERT_TRUE(server->control(QStringLiteral("<late module=\"despatch\" seconds=\"1\"/>")));
    frame->SetCurrentRow(RowOf(slow));
    bool pending = false;
    // Runs its second function once the first is true, here while the key handler below is still
    // waiting for the late reply. The order is: request logged, flag read as true, second Delete
    // handled, reply received. The request count of 1 then shows that the second Delete sent
    // nothing.
    StepWhen meanwhile([&] { return !Sent(QStringLiteral("despatch"), QStringLiteral("<drmsg")).isEmpty(); }, [&] {
        pending = frame->processingDelete;
        frame->MsgListKeyUp(Qt::Key_Delete);
    });
    // Called directly, as this call returns only after the reply has been dealt with. That is why
    // the flag can be expected to be false right after it, without a wait.
    frame->MsgListKeyUp(Qt::Key_Delete);
    EXPECT_TRUE(pending);
    EXPECT_FALSE(frame->processingDelete);
    EXPECT_EQ(Sent(QStringLiteral("despatch"), QStringLiteral("<drmsg")).size(), 1);
    ASSERT_TRUE(WaitFor([&] { return !Ids().contains(slow); }));

    // A clear of the whole list empties both.
    ASSERT_TRUE(server->control(QStringLiteral("<drmsgclear/>")));
    ASSERT_TRUE(WaitFor([&] { return frame->myDriverMessages.empty() && otherIds.empty(); }));
}

// A clearing the server does not do is said with its reason, and the report
// stays on both consoles as the server keeps it.
TEST_F(DriverMessagesServerTest, ManagedClearNotDoneIsSaidAndTheReportStays)
{
    ASSERT_NO_FATAL_FAILURE(Open(true));
    const int id = AddReport(7, QStringLiteral("MESSAGE: flat tyre"));
    ASSERT_TRUE(WaitFor([&] { return Ids().contains(id) && otherIds.count(id) == 1; }));
    // The fixed sentence ends in a line break and the reason follows it, so each case expects this
    // text plus its own reason, which is the server's wording or, for a closed connection, the
    // client's.
    const QString sentence = QStringLiteral("The driver's messages were not cleared.\r\n");
    struct Case { const char *control, *reason; };
    const Case cases[] = {
        {"<refuse module=\"despatch\" element=\"drmsg\" status=\"LOCKED\" reason=\"Report in use\"/>", "Report in use"},
        // (The clearing reads no STATUS and no section: only a refusal is one.)
        {"<refuse module=\"despatch\" element=\"drmsg\" form=\"commanderror\" reason=\"Report in use\"/>", "Report in use"},
        {"<close module=\"despatch\" when=\"before\"/>", "no reply from the server"},
    };
    // All cases use the same report, since each must leave it in place. A case that did clear it
    // would make the next one fail as well.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control);
        server->clearRequests();
        // Takes the place of the message dialog and records its text, so no box waits for a user.
        // It is made anew for each case, so its list starts empty and must end with exactly one
        // message.
        ScriptedMessageAnswerer answers;
        ASSERT_TRUE(server->control(QLatin1String(c.control)));
        frame->MsgList->setFocus();
        frame->SetCurrentRow(RowOf(id));
        QTest::keyClick(frame->MsgList, Qt::Key_Delete);
        EXPECT_EQ(answers.texts(), QStringList{sentence + QLatin1String(c.reason)});
        EXPECT_EQ(Sent(QStringLiteral("despatch"), QStringLiteral("<drmsg")).size(), 1);
        // That nothing happens cannot be awaited as a condition, so a short time is given in which
        // a wrong removal would arrive. Then the frame, the other console and the server's table
        // are each checked.
        QTest::qWait(100);
        EXPECT_TRUE(Ids().contains(id));
        EXPECT_EQ(otherIds.count(id), 1u);
        EXPECT_EQ(server->query(QStringLiteral("SELECT COUNT(*) FROM drmsg WHERE id = %1").arg(id)).value(0).value(0),
                  QStringLiteral("1"));
        // Ends the scripted fault, so that the next case, and the deletion after the loop, meet a
        // server that behaves normally.
        ASSERT_TRUE(server->control(QStringLiteral("<reset/>")));
    }
    // Not refused, it goes on both.
    frame->SetCurrentRow(RowOf(id));
    QTest::keyClick(frame->MsgList, Qt::Key_Delete);
    EXPECT_TRUE(WaitFor([&] { return !Ids().contains(id) && otherIds.count(id) == 0; }));
}

// The messages are subscribed the moment the drivers have loaded, and their
// replay is filtered by the rows the driver list shows. Those rows must show
// the loaded drivers by then, not only when the list's rebuild timer (500 ms
// after creation, 2 s after a change) comes round: a busy machine lets the
// replay in first, and every report it carried was dropped for good.
TEST_F(DriverMessagesServerTest, DriverRowsAreBuiltWhenTheDriversHaveLoadedSoNoReportIsDropped)
{
    SetAllChannels(true);
    ASSERT_NO_FATAL_FAILURE(Open(true, true));
    auto *drivers = window->findChild<TFrameDriverList *>();
    ASSERT_TRUE(drivers);
    // The layout's driver list decides again which drivers are shown.
    window->SetDriverTarget(drivers);
    // Driver 7 has to be visible once before the rows are taken away. Otherwise the check below,
    // that it is not visible, could pass merely because the list had not been built yet.
    ASSERT_TRUE(WaitFor([&] { return window->DriverVisible(7); }));
    // Back to the frame as made: no rows, its rebuild waiting on the timer.
    drivers->InitDrivers();
    drivers->RequestRefresh();
    ASSERT_FALSE(window->DriverVisible(7));
    // What the roster's handler runs when a load ends, with no event
    // processed in between (the timer cannot have fired).
    window->AfterDriversHaveLoaded();
    // Checked at once and not with WaitFor, which would process events and let the rebuild timer
    // build the rows. The test would then pass even if AfterDriversHaveLoaded did not build them
    // itself.
    EXPECT_TRUE(window->DriverVisible(7));
    EXPECT_TRUE(window->DriverVisible(9));
    // A report now reaches the list.
    const int id = AddReport(7, QStringLiteral("MESSAGE: loaded"));
    ASSERT_TRUE(WaitFor([&] { return Ids().contains(id) && otherIds.count(id) == 1; }));
}

// The messages are subscribed on the first link once the drivers have loaded
// on another, which may come before the first link has connected: that
// subscription asked for the current messages and must get them when the
// connection is made (only a reconnection leaves the shown rows as they are).
TEST_F(DriverMessagesServerTest, AReplayAskedForBeforeTheLinkConnectsComesWithTheConnection)
{
    ASSERT_NO_FATAL_FAILURE(Open(true));
    std::set<int> demo;
    for (const QStringList &r : server->query(QStringLiteral("SELECT id FROM drmsg")))
        demo.insert(r.at(0).toInt());
    // With no reports on the server, an empty set would equal an empty set and the comparison at
    // the end would prove nothing.
    ASSERT_FALSE(demo.empty());
    // Started, not yet connected: the replay cannot go now and is owed.
    TDListComms late;
    std::set<int> ids;
    late.StartComms();
    // The case depends on subscribing while the connection is still being made. If it were already
    // made, the rest would test the ordinary order, so the test stops here instead.
    ASSERT_TRUE(late.CommsStarting);
    late.RegisterList(QStringLiteral("drmsg"),
                      [&ids](int kind, pugi::xml_node item, int) {
                          if (kind == 0)
                              ids.insert(item.attribute("id").as_int());
                      },
                      true);
    // All three conditions are needed: the link has its task, it has finished starting, and the
    // replay owed from before the connection has arrived. Only then is the set complete enough to
    // compare.
    ASSERT_TRUE(WaitFor([&] { return late.HasTask() && !late.CommsStarting && late.ListReplayed(QStringLiteral("drmsg")); }));
    EXPECT_EQ(ids, demo);
    // The callback writes to the local set, so the link is finished while that set still exists.
    late.FinishComms();
}

// The counterpart of the managed test: the frame starts empty, takes new reports as they are
// pushed, and a deletion stays on this console. The server gets no request and the other console
// keeps its row.
TEST_F(DriverMessagesServerTest, LocalModeShowsOnlyNewReportsAndRemovesThemOnlyHere)
{
    ASSERT_NO_FATAL_FAILURE(Open(false));
    // Gives a refresh that should not happen the time to arrive, so that the empty list means more
    // than that nothing has come yet.
    QTest::qWait(200);
    EXPECT_TRUE(frame->myDriverMessages.empty());  // no refresh in local mode
    EXPECT_FALSE(frame->btnClearAll->isVisible());
    const int id = AddReport(7, QStringLiteral("Pickup Job"));
    ASSERT_TRUE(WaitFor([&] { return Ids().contains(id) && otherIds.count(id) == 1; }));
    frame->MsgList->setFocus();
    frame->SetCurrentRow(RowOf(id));
    QTest::keyClick(frame->MsgList, Qt::Key_Delete);
    // Checked without a wait, unlike in managed mode: nothing is asked of the server, so the row
    // must be gone as soon as the key has been handled.
    EXPECT_FALSE(Ids().contains(id));
    QTest::qWait(200);
    EXPECT_EQ(otherIds.count(id), 1u);
    EXPECT_TRUE(Sent(QStringLiteral("despatch"), QStringLiteral("<drmsg")).isEmpty());
}

// Double-clicking opens a different window for each kind of report: a log-off request the
// accept/reject dialog, a unit status the mobile's details. Both windows are driven through to
// what remains afterwards, on the device, in the roster and in the list.
TEST_F(DriverMessagesServerTest, AnsweringALogOffRequestLogsTheDriverOffAndAStatusReportShowsTheMobile)
{
    ASSERT_NO_FATAL_FAILURE(Open(true));
    const int driver = 19;
    const int request =
        AddReport(driver, QStringLiteral("MESSAGE: !REQLOGOFF! home"), QStringLiteral("Driver Requests Log Off"));
    // The device answers a status query with a report.
    ASSERT_TRUE(DCSendMessage(20, QStringLiteral("QUERYPDA"), OperatorName));
    int status = 0;
    // Waits for two independent arrivals, the device's answer to the query and the log-off
    // request, and notes the status report's id on the way. The id stays 0 until a status report
    // of driver 20 is seen.
    ASSERT_TRUE(WaitFor([&] {
        for (const auto &m : frame->myDriverMessages)
            if (m->IsUnitStatus() && m->drno == 20)
                status = m->id;
        return status > 0 && Ids().contains(request);
    }));
    // Whatever was sent for the status query is dropped here, so the single sendmessage counted
    // below is the answer to the log-off request.
    server->clearRequests();
    {
        // The function given to the run works on the dialog while it is open. The run has to exist
        // before DoubleClick, because that call does not return until the dialog has been closed
        // by the click at the end of the function.
        DialogRun<TFAcceptReject> run([&](TFAcceptReject &d) {
            EXPECT_EQ(d.DriverNumber->text(), QStringLiteral("0019"));
            EXPECT_TRUE(d.Label11->text().contains(QLatin1String("Log Off")));
            QTest::keyClick(d.DriverMessage, Qt::Key_F1);
            EXPECT_EQ(d.DriverMessage->toPlainText(), QStringLiteral("Thanks, have a good evening"));
            ExpectReadable(&d, "accept-reject");
            d.AcceptButton->click();
        });
        DoubleClick(request);
    }
    const auto sent = Sent(QStringLiteral("zenkmobile"), QStringLiteral("sendmessage"));
    ASSERT_EQ(sent.size(), 1);
    // The typed text goes out behind the marker "!accept!", which is how the answer differs from
    // an ordinary message to the driver.
    EXPECT_EQ(Attr(sent[0].text, "sendmessage", "message"), QStringLiteral("!accept!Thanks, have a good evening"));
    // The device logs off ("Log Off" report), and the answered request goes.
    ASSERT_TRUE(WaitFor([&] {
        // Started from false on each try and gathered over all messages, so the order of the two
        // reports in the list does not matter. The answered request must be gone at the same time.
        bool logOff = false;
        for (const auto &m : frame->myDriverMessages)
            logOff = logOff || (m->drno == driver && m->mtype == QLatin1String("Log Off"));
        return logOff && !Ids().contains(request);
    }));
    // The roster is updated by its own push, separate from the messages, so the new state is
    // awaited. The details are null for an unknown driver, hence the check before the field is
    // read.
    ASSERT_TRUE(WaitFor([&] {
        const TdriverDetails *d = DriverListHandler->GetDriverDetails(driver);
        return d && d->drloggedon == 4;
    }));

    {
        DialogRun<TFMobileInfo> run([&](TFMobileInfo &w) {
            EXPECT_EQ(w.DriverNumber->text(), DriverListHandler->GetDriverDisplayNumber(20));
            EXPECT_TRUE(w.Memo1->toPlainText().startsWith(QLatin1String("Unit Status:")));
            EXPECT_FALSE(w.DriverMobile->text().isEmpty());
            ExpectReadable(&w, "mobile-info");
            w.CancelButton->click();
        });
        DoubleClick(status);
    }
    // The window was left with Cancel and the report still goes: having been shown is enough to
    // clear a status report.
    ASSERT_TRUE(WaitFor([&] { return !Ids().contains(status); }));
}

// Drives the message dialog twice. The first run has an original message and ends with
// send-and-delete; the second has none and meets a refusal. The returned value tells the caller
// whether the original is to be deleted.
TEST_F(DriverMessagesServerTest, MessageDriverShowsTheHistorySendsTrimmedAndStaysOpenOnARefusal)
{
    ASSERT_NO_FATAL_FAILURE(Open(false));
    PrefDrMsgShowQueryhistory = true;
    // Canned messages are found by function key number, so slot 10 is what F10 puts into the text
    // box below.
    PrefGeneralMsg[10] = QStringLiteral("Call base please");
    bool deleted = false;
    {
        DialogRun<TFMessageDriver> run([&](TFMessageDriver &d) {
            EXPECT_GT(d.HistView->topLevelItemCount(), 0);  // the demo's log of driver 1
            // The dialog was opened with a space before and after this text and shows it without
            // them. The message to be sent is trimmed in the same way before it goes out.
            EXPECT_EQ(d.OriginalMessage->toPlainText(), QStringLiteral("Where is the parcel?"));
            EXPECT_TRUE(d.DeleteButton->isVisible());
            QTest::keyClick(&d, Qt::Key_F10);
            EXPECT_EQ(d.DriverMessage->toPlainText(), QStringLiteral("Call base please"));
            d.DriverMessage->setPlainText(QStringLiteral("  On the way  "));
            ExpectReadable(&d, "message-driver");
            d.SendDelButton->click();
        });
        deleted = ScreenServices.ShowMessageDriver(1, QStringLiteral(" Where is the parcel? "), 0);
    }
    // True because the dialog was left with the send-and-delete button. The run that ends with
    // Cancel gives false.
    EXPECT_TRUE(deleted);
    const auto sent = Sent(QStringLiteral("zenkmobile"), QStringLiteral("sendmessage"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(Attr(sent[0].text, "sendmessage", "message"), QStringLiteral("On the way"));
    EXPECT_EQ(Attr(sent[0].text, "sendmessage", "username"), OperatorName);
    const auto history = Sent(QStringLiteral("despatch"), QStringLiteral("<mobmess"));
    ASSERT_EQ(history.size(), 1);
    const QDate today = ToQDate(ServerNow());
    // The day is written as years since 1900, then month and day with two digits each: year 2005,
    // month 3, day 9 gives 105, 03 and 09, so "1050309". Today is taken from the server's clock,
    // so a difference from the local clock cannot upset the comparison.
    EXPECT_EQ(Attr(history[0].text, "mobmess", "bday"),
              Format("%d%.2d%.2d", today.year() - 1900, today.month(), today.day()));

    // A refused message keeps the dialog open and clears nothing.
    const int id = AddReport(1, QStringLiteral("Arrive Pickup"));
    ASSERT_TRUE(WaitFor([&] { return Ids().contains(id); }));
    ASSERT_TRUE(server->control(QStringLiteral("<refuse module=\"zenkmobile\" element=\"sendmessage\" reason=\"offline\"/>")));
    ScriptedMessageAnswerer answers;
    {
        DialogRun<TFMessageDriver> run([&](TFMessageDriver &d) {
            // Opened with an empty original message this time, so there is nothing to delete and
            // the button is not offered.
            EXPECT_FALSE(d.DeleteButton->isVisible());
            d.DriverMessage->setPlainText(QStringLiteral("Hello"));
            d.SendButton->click();
            // The click has already handled the refusal when it returns, so visibility is read
            // here, before Cancel closes the dialog for a different reason.
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(answers.last().text, QStringLiteral("Message could not be sent to the driver\r\noffline"));
            d.CancelButton->click();
        });
        deleted = ScreenServices.ShowMessageDriver(1, QString(), 0);
    }
    EXPECT_FALSE(deleted);
    EXPECT_TRUE(Ids().contains(id));
}

// A text the server refuses to put on the driver's device keeps the
// accept/reject and the direct-driver dialogs open, said with the reason.
TEST_F(DriverMessagesServerTest, AcceptRejectAndDirectDriverSayARefusedTextWithTheReason)
{
    ASSERT_NO_FATAL_FAILURE(Open(false));
    const QString said = QStringLiteral("Message could not be sent to the driver\r\ndevice offline");
    const QString refusal =
        QStringLiteral("<refuse module=\"zenkmobile\" element=\"sendmessage\" reason=\"device offline\"/>");
    {
        // One refusal answers one request, so it is set up again for each of the two dialogs.
        ASSERT_TRUE(server->control(refusal));
        ScriptedMessageAnswerer answers;
        bool stayed = false;
        DialogRun<TFAcceptReject> run([&](TFAcceptReject &d) {
            d.DriverMessage->setPlainText(QStringLiteral("Go home"));
            d.AcceptButton->click();
            // Noted while the dialog is open and checked after the run. The close that follows is
            // needed to let the waiting call return, and would hide the result if visibility were
            // read later.
            stayed = d.isVisible();
            d.close();
        });
        EXPECT_EQ(AnswerAcceptRejectFor(19, QPoint(100, 100), QStringLiteral("Driver Requests Log Off")), 0);
        EXPECT_TRUE(stayed);
        EXPECT_EQ(answers.texts(), QStringList{said});
    }
    {
        ASSERT_TRUE(server->control(refusal));
        ScriptedMessageAnswerer answers;
        bool stayed = false, quick = false;
        DialogRun<TFDirectDriver> run([&](TFDirectDriver &w) {
            w.DriverMessage->setPlainText(QStringLiteral("Call base"));
            w.SendButton->click();
            stayed = w.isVisible();
            w.CancelButton->click();
        });
        // A direct-driver window that has sent its message returns 1, so anything else shows that
        // the refused text was not counted as sent.
        EXPECT_NE(ScreenServices.ShowDirectDriver(7, nullptr, QPoint(100, 100), quick), 1);
        EXPECT_TRUE(stayed);
        EXPECT_EQ(answers.texts(), QStringList{said});
    }
}

// Sends one driver to suburbs in three different zones in turn and checks which zone lists he
// leaves and joins each time, then repeats a move with channel changes switched off. The console's
// own lists are read, so the whole way through the server and back is covered.
TEST_F(DriverMessagesServerTest, DirectDriverMovesTheDriverBetweenZoneLists)
{
    ASSERT_NO_FATAL_FAILURE(Open(false));
    const int driver = 7;  // demo: zone 1
    ASSERT_GT(ZoneNameList.count(), 3);
    // Gives the first suburb that belongs to the zone. The table is read from 1 and 0 means none
    // found, which the checks below rule out. Zone -1 finds a suburb that lies in no zone.
    const auto suburbIn = [](int zone) {
        for (int s = 1; s <= ZoneTableLast; ++s)
            if (ZoneOfSuburb[size_t(s)] == zone)
                return s;
        return 0;
    };
    const int in3 = suburbIn(3), in2 = suburbIn(2), inNone = suburbIn(-1);
    ASSERT_GT(in3, 0);
    ASSERT_GT(in2, 0);
    ASSERT_GT(inNone, 0);
    // The zone lists are keyed by the driver number padded to four digits, so driver 7 is looked
    // up as "0007".
    const QString key = Format("%.4d", driver);
    const auto lists = [&] {
        QList<int> on;
        for (int i = 0; i < DriverZoneCount; ++i)
            if (DriverListHandler->channels[size_t(i)].contains(key))
                on << i;
        return on;
    };
    // On zones 1 and 3 to begin with.
    server->request(QStringLiteral("despatch"),
                    QStringLiteral("<qiv><mydrvs command=\"insert\" driver=\"%1\" list=\"3\"/></qiv>").arg(driver));
    // The join is made on the server, so the console learns of it by a push. Starting from two
    // lists lets the first step show that one is left while the other is kept.
    ASSERT_TRUE(WaitFor([&] { return lists() == QList<int>({1, 3}); }));

    int picked = 0;
    // Stands in for the suburb picker and returns the suburb last put into picked, which it holds
    // by reference, so one hook serves all the steps. Returning true means that a suburb was
    // chosen.
    ScreenServices.onPickDriverSuburb = [&](int drno, int, int, const QString &caption, QString &name, int &subno) {
        EXPECT_EQ(drno, driver);
        EXPECT_EQ(caption, QStringLiteral("Set New Driver Suburb"));
        name = QStringLiteral("Somewhere");
        subno = picked;
        return true;
    };
    // One whole use of the window: select the "NO JOB" row, press F2 to pick the suburb, send. It
    // expects 1 as the result, so it suits only moves whose message is accepted.
    const auto direct = [&](int suburb, bool grab) {
        picked = suburb;
        bool quick = false;
        int result = -1;
        DialogRun<TFDirectDriver> run([&](TFDirectDriver &w) {
            EXPECT_EQ(w.MessageList->item(0, 0)->text(), QStringLiteral("NO JOB"));
            EXPECT_TRUE(w.SendDelButton->isHidden());
            w.MessageList->setFocus();
            w.MessageList->setCurrentCell(0, 0);
            QTest::keyClick(w.MessageList, Qt::Key_F2);
            EXPECT_TRUE(w.DriverMessage->toPlainText().endsWith(QLatin1String(" Somewhere")));
            if (grab)
                ExpectReadable(&w, "direct-driver");
            w.SendButton->click();
        });
        result = ScreenServices.ShowDirectDriver(driver, nullptr, QPoint(100, 100), quick);
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(quick);
    };
    struct Step {
        int suburb;
        QList<int> deleted;
        int requested;
        QList<int> after;
    };
    // Each step starts from where the last one ended. From {1, 3} a suburb of zone 3 leaves list 1
    // and needs no join; from {3} one of zone 2 leaves 3 and joins 2; from {2} a suburb without a
    // zone leaves 2 and ends on no list.
    const Step steps[] = {
        {in3, {1}, -1, {3}},
        {in2, {3}, 2, {2}},
        {inNone, {2}, -1, {}},
    };
    bool grab = true;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.suburb);
        server->clearRequests();
        ASSERT_TRUE(server->control(QStringLiteral("<reset/>")));
        direct(s.suburb, grab);
        grab = false;
        QList<int> deleted;
        // Every mydrvs request must be a leaving. A join made this way would fail the command
        // check, as joining goes over the list port instead. The lists are compared in the order
        // in which they were sent.
        for (const auto &l : Sent(QStringLiteral("despatch"), QStringLiteral("<mydrvs"))) {
            EXPECT_EQ(Attr(l.text, "mydrvs", "command"), QStringLiteral("delete"));
            EXPECT_EQ(Attr(l.text, "mydrvs", "details"), QStringLiteral("from direct driver window"));
            deleted << Attr(l.text, "mydrvs", "list").toInt();
        }
        EXPECT_EQ(deleted, s.deleted);
        ASSERT_TRUE(WaitFor([&] { return lists() == s.after; }));
    }
    // The list port saw the request for the join.
    const QString state = server->request(QStringLiteral("testcontrol"), QStringLiteral("<qiv><liststate/></qiv>"));
    EXPECT_TRUE(state.contains(QStringLiteral("type=&quot;request&quot;")) || state.contains(QStringLiteral("type='request'")) ||
                state.contains(QStringLiteral("request")));
    // With the channel change switched off nothing moves.
    PrefNoChannelChange = true;
    server->clearRequests();
    // The driver is on no list now, so a move to a suburb of zone 3 would normally put him on list
    // 3. That the lists are still empty after the wait shows that the setting stops joins as well
    // as leavings.
    direct(in3, false);
    PrefNoChannelChange = false;
    EXPECT_TRUE(Sent(QStringLiteral("despatch"), QStringLiteral("<mydrvs")).isEmpty());
    QTest::qWait(200);
    EXPECT_TRUE(lists().isEmpty());
}

// Leaving a zone list can fail for one list and work for another. Each case checks the single
// message shown and then compares the console's lists with the server's, so that a failed leaving
// is not shown as done.
TEST_F(DriverMessagesServerTest, DirectDriverSaysTheZoneListsNotLeftAndShowsTheServersZones)
{
    ASSERT_NO_FATAL_FAILURE(Open(false));
    const int driver = 7;
    ASSERT_GT(ZoneNameList.count(), 3);
    int in2 = 0;
    for (int s = 1; s <= ZoneTableLast && !in2; ++s)
        if (ZoneOfSuburb[size_t(s)] == 2)
            in2 = s;
    ASSERT_GT(in2, 0);
    const QString key = Format("%.4d", driver);
    // The zones as this console shows them, in rising order because the index runs upwards. The
    // function after it reads the same from the server's table.
    const auto shown = [&] {
        QList<int> on;
        for (int i = 0; i < DriverZoneCount; ++i)
            if (DriverListHandler->channels[size_t(i)].contains(key))
                on << i;
        return on;
    };
    const auto held = [&] {
        QList<int> on;
        // A missing row or an empty field gives an empty list: value(0) falls back to an empty
        // value, and skipping empty parts avoids an entry of 0 for no zones.
        for (const QString &z : server->query(QStringLiteral("SELECT zones FROM driverlive WHERE number = %1").arg(driver))
                                    .value(0)
                                    .value(0)
                                    .split(QLatin1Char(','), Qt::SkipEmptyParts))
            on << z.toInt();
        // The stored text may name the zones in another order, such as "3,1", while the expected
        // lists are written in rising order.
        std::sort(on.begin(), on.end());
        return on;
    };
    // Changes the driver's lists straight on the server, without the window, to bring him to a
    // known start.
    const auto zone = [&](const char *command, int list) {
        server->request(QStringLiteral("despatch"), QStringLiteral("<qiv><mydrvs command=\"%1\" driver=\"%2\" list=\"%3\"/></qiv>")
                                                        .arg(QLatin1String(command))
                                                        .arg(driver)
                                                        .arg(list));
    };
    ScreenServices.onPickDriverSuburb = [&](int, int, int, const QString &, QString &name, int &subno) {
        name = QStringLiteral("Somewhere");
        subno = in2;
        return true;
    };
    // On zones 1 and 3, sent to a suburb of zone 2: lists 1 and 3 are left
    // and zone 2 joined; the server fails some of the leaving.
    struct Case {
        const char *control;
        const char *message;
        QList<int> after;
    };
    // Two leavings are sent, for list 1 and then list 3. Failing the first leaves {1} and adds
    // zone 2, so {1, 2}; nth="2" fails the second, so {2, 3}; count="2" fails both, so {1, 2, 3}
    // and one message naming "1, 3". A connection closed on the first request ends like the first
    // case.
    const Case cases[] = {
        {"<refuse module=\"despatch\" element=\"mydrvs\" command=\"delete\" status=\"LOCKED\" reason=\"Zone locked\"/>",
         "Driver 7 was not taken off zone list 1.\r\nZone locked", {1, 2}},
        // (The zone lists read no STATUS and no section: only a refusal is one.)
        {"<refuse module=\"despatch\" element=\"mydrvs\" command=\"delete\" nth=\"2\" form=\"commanderror\" reason=\"Zone locked\"/>",
         "Driver 7 was not taken off zone list 3.\r\nZone locked", {2, 3}},
        {"<refuse module=\"despatch\" element=\"mydrvs\" command=\"delete\" count=\"2\" status=\"FAILED\" reason=\"Zone locked\"/>",
         "Driver 7 was not taken off zone list 1, 3.\r\nZone locked", {1, 2, 3}},
        {"<close module=\"despatch\" when=\"before\"/>",
         "Driver 7 was not taken off zone list 1.\r\nno reply from the server", {1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control);
        // Each case ends with other lists, so the driver is brought back to {1, 3} first. This
        // must come before the fault is set up, or these requests could use up the refusal meant
        // for the window's own.
        zone("delete", 2);
        zone("insert", 1);
        zone("insert", 3);
        ASSERT_TRUE(WaitFor([&] { return shown() == QList<int>({1, 3}); }));
        ASSERT_EQ(held(), QList<int>({1, 3}));
        server->clearRequests();
        ASSERT_TRUE(server->control(QLatin1String(c.control)));
        ScriptedMessageAnswerer answers;
        bool quick = false;
        DialogRun<TFDirectDriver> run([&](TFDirectDriver &w) {
            w.MessageList->setFocus();
            w.MessageList->setCurrentCell(0, 0);
            QTest::keyClick(w.MessageList, Qt::Key_F2);
            w.SendButton->click();
        });
        // The result is still 1: the message to the driver was sent, and a zone list that was not
        // left does not undo that.
        EXPECT_EQ(ScreenServices.ShowDirectDriver(driver, nullptr, QPoint(100, 100), quick), 1);
        // One message names every list not left, with the reason.
        EXPECT_EQ(answers.texts(), QStringList{QLatin1String(c.message)});
        // Two requests in every case, so a failure on the first list does not keep the second from
        // being tried.
        EXPECT_EQ(Sent(QStringLiteral("despatch"), QStringLiteral("<mydrvs")).size(), 2);
        // The driver list shows the zones the server holds.
        EXPECT_TRUE(WaitFor([&] { return shown() == c.after; }));
        // The wait above reports just true or false; this repeats the comparison so that a failure
        // prints the lists themselves.
        EXPECT_EQ(shown(), c.after);
        EXPECT_EQ(held(), c.after);
        ASSERT_TRUE(server->control(QStringLiteral("<reset/>")));
    }
}

// The window keeps its own list of the driver's jobs, made when it opened. Here the job is
// cancelled while the window is open, and choosing its row must still work from that copy.
TEST_F(DriverMessagesServerTest, DirectDriverSurvivesItsJobLeavingTheList)
{
    ASSERT_NO_FATAL_FAILURE(Open(false));
    // A driver with an allocated job that is not picked up.
    int driver = 0, book = 0, bday = 0;
    // Takes the first job with an allocation time, a driver, no pick-up time and at most two
    // stops. The numbers are copied out, because the job object itself is about to leave the list.
    for (const auto &j : JobListHandler->_activeJobList)
        if (j->time_a != 0 && j->drno > 0 && j->time_p == 0 && j->stops.size() <= 2) {
            driver = j->drno;
            book = j->book;
            bday = j->bday;
            break;
        }
    ASSERT_GT(driver, 0);
    PrefDirectDriverMsg[3] = QStringLiteral("Go to");
    PrefNoChannelChange = true;
    bool quick = false;
    DialogRun<TFDirectDriver> run([&](TFDirectDriver &w) {
        // Row 0 of the table is the "NO JOB" line, so the job at joblist[0] is in row 1 and each
        // index is one less than its row.
        int row = -1;
        for (size_t i = 0; i < w.joblist.size(); ++i)
            if (w.joblist[i].book == book)
                row = int(i) + 1;
        ASSERT_GT(row, 0);
        // The job goes while the window is open.
        server->request(QStringLiteral("despatch"),
                        QStringLiteral("<qiv><job command=\"cancel\" book=\"%1\" bday=\"%2\" reason=\"test\" optr=\"sarah\"/></qiv>")
                            .arg(book)
                            .arg(FormatDateTime(QStringLiteral("ddmmyyyy"), DayNumberToDate(bday))));
        // Waits until the main list no longer has the job. Choosing the row before that would not
        // test anything, as the job could still be looked up.
        EXPECT_TRUE(WaitFor([&] { return JobListHandler->GetJob(book, bday) == nullptr; }));
        w.MessageList->setFocus();
        w.MessageList->setCurrentCell(row, 0);
        QTest::keyClick(w.MessageList, Qt::Key_F3);
        // F3 takes canned message 3, "Go to", and adds the job's number. The suburb number checked
        // next also has to come from the row chosen, since the job can no longer be found in the
        // main list.
        EXPECT_TRUE(w.DriverMessage->toPlainText().startsWith(QStringLiteral("Go to JOB %1- ").arg(book)));
        EXPECT_GT(w.subno, 0);
        w.CancelButton->click();
    });
    EXPECT_EQ(ScreenServices.ShowDirectDriver(driver, nullptr, QPoint(50, 50), quick), 0);
    PrefNoChannelChange = false;
}

// The same dialog sends in two ways: Button1 makes one broadcast for all the ticked drivers,
// Button4 sends SMS. The texts have outer spaces, to show that the broadcast trims them and the
// SMS does not.
TEST_F(DriverMessagesServerTest, MessageAllDriversBroadcastsNestedAndTextsBySms)
{
    ASSERT_NO_FATAL_FAILURE(Open(false));
    {
        DialogRun<TFMessageAllDrivers> run([&](TFMessageAllDrivers &d) {
            // With three or more drivers, ticking two leaves at least one unticked, so the count
            // of 2 below shows that the ticks are respected.
            ASSERT_GE(d.DriverList->count(), 3);
            for (int i = 0; i < d.DriverList->count(); ++i)
                d.DriverList->item(i)->setCheckState(i < 2 ? Qt::Checked : Qt::Unchecked);
            d.DriverMessage->setPlainText(QStringLiteral("  Depot closes early  "));
            ExpectReadable(&d, "message-all-drivers");
            d.Button1->click();
        });
        ScreenServices.ShowMessageAllDrivers(QPoint(10, 10), 1);
    }
    const auto sent = Sent(QStringLiteral("zenkmobile"), QStringLiteral("broadcastmessage"));
    ASSERT_EQ(sent.size(), 1);
    pugi::xml_document doc;
    doc.load_string(sent[0].text.toUtf8().constData());
    // The message sits in a broadcastmessage inside another of the same name. The path is walked
    // step by step, since Attr would stop at the outer element and find no message there.
    const pugi::xml_node inner = doc.child("qiv").child("broadcastmessage").child("broadcastmessage");
    ASSERT_TRUE(inner);
    EXPECT_STREQ(inner.attribute("message").value(), "Depot closes early");
    int drivers = 0;
    for (pugi::xml_node d = inner.child("driver"); d; d = d.next_sibling("driver"))
        ++drivers;
    EXPECT_EQ(drivers, 2);

    // SMS to a driver without a device: the text as typed.
    {
        DialogRun<TFMessageAllDrivers> run([&](TFMessageAllDrivers &d) {
            bool found = false;
            for (int i = 0; i < d.DriverList->count(); ++i) {
                const bool smsOnly = d.DriverList->item(i)->text().contains(QLatin1String("(SMS ONLY "));
                // Ticks the first SMS-only driver and unticks all the others. The flag is read
                // here before the next line updates it; the other way round, not even the first
                // would be ticked.
                d.DriverList->item(i)->setCheckState(smsOnly && !found ? Qt::Checked : Qt::Unchecked);
                found = found || smsOnly;
            }
            EXPECT_TRUE(found);
            d.DriverMessage->setPlainText(QStringLiteral(" Call me "));
            d.Button4->click();
        });
        ScreenServices.ShowMessageAllDrivers(QPoint(10, 10), 1);
    }
    const auto sms = Sent(QStringLiteral("despatch"), QStringLiteral("<sms"));
    ASSERT_EQ(sms.size(), 1);
    EXPECT_EQ(Attr(sms[0].text, "sms", "text"), QStringLiteral(" Call me "));
}

// Canned messages longer than the quick-message column: the fixed-size
// dialog keeps every caption whole, the long messages show cut with an
// ellipsis, and a message's key still puts all of it in.
TEST_F(DriverMessagesServerTest, MessageAllDriversKeepsItsCaptionsWithLongCannedMessages)
{
    ASSERT_NO_FATAL_FAILURE(Open(false));
    // The canned messages are shared by the whole program, so both are saved here and put back at
    // the end for the tests that follow.
    const QString saved5 = PrefBulkDriverMsg[5], saved12 = PrefBulkDriverMsg[12];
    const QString longMessage = QStringLiteral(
        "Message from the office: every driver returns to the depot by five o'clock for the stock take");
    PrefBulkDriverMsg[5] = longMessage;
    PrefBulkDriverMsg[12] = QStringLiteral("Messages from customers go to the desk, not to the drivers' phones");
    {
        DialogRun<TFMessageAllDrivers> run([&](TFMessageAllDrivers &d) {
            EXPECT_EQ(d.size(), QSize(875, 321));
            ExpectReadable(&d, "message-all-drivers-long-quick-messages");
            d.DriverMessage->setFocus();
            QTest::keyClick(&d, Qt::Key_F5);
            // The text is compared in full, which shows that the shortened caption affects the
            // display alone.
            EXPECT_EQ(d.DriverMessage->toPlainText(), longMessage);
            d.Button2->click();
        });
        ScreenServices.ShowMessageAllDrivers(QPoint(10, 10), 1);
    }
    PrefBulkDriverMsg[5] = saved5;
    PrefBulkDriverMsg[12] = saved12;
}

// A broadcast or SMS the server does not take, or a busy link, keeps the
// Only the request's own sections answer it, and the dialog reads no STATUS:
// a reply carrying another request's section, or none, sends the message
// (or the drivers' SMS) and the dialog closes.
TEST_F(DriverMessagesServerTest, MessageAllDriversIsRefusedOnlyInItsOwnSections)
{
    ASSERT_NO_FATAL_FAILURE(Open(false));
    const struct {
        const char *name, *control;
        bool sms;
    } cases[] = {
        {"broadcast, another section",
         "<reply module=\"zenkmobile\"><qiv><sendmessage STATUS=\"ERROR\" reason=\"Not this one\"/></qiv></reply>", false},
        {"broadcast, no section", "<reply module=\"zenkmobile\"><qiv/></reply>", false},
        {"SMS, another section",
         "<reply module=\"despatch\"><qiv><job STATUS=\"ERROR\" reason=\"Not this one\"/></qiv></reply>", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMessageAnswerer answers;
        bool closed = false;
        {
            DialogRun<TFMessageAllDrivers> run([&](TFMessageAllDrivers &d) {
                int ticked = 0;
                for (int i = 0; i < d.DriverList->count(); ++i) {
                    const TdriverDetails *dr =
                        DriverListHandler->GetDriverDetails(d.DriverList->item(i)->data(Qt::UserRole).toInt());
                    // A driver counts when his details are found and his trimmed mobile number has
                    // at least five characters. Both ways of sending can then reach him, so the
                    // same two drivers serve the broadcast and the SMS cases.
                    const bool pick = dr && QString(dr->drmobile).trimmed().size() >= 5 && ticked < 2;
                    d.DriverList->item(i)->setCheckState(pick ? Qt::Checked : Qt::Unchecked);
                    ticked += pick ? 1 : 0;
                }
                ASSERT_EQ(ticked, 2);
                d.DriverMessage->setPlainText(QStringLiteral("Depot closes early"));
                ASSERT_TRUE(server->control(QString::fromLatin1(c.control)));
                (c.sms ? d.Button4 : d.Button1)->click();
                // Read straight after the click. If the dialog did stay open it is rejected here,
                // so that the waiting call returns and the failure is reported instead of the test
                // hanging.
                closed = !d.isVisible();
                if (!closed)
                    d.reject();
            });
            ScreenServices.ShowMessageAllDrivers(QPoint(10, 10), 1);
        }
        EXPECT_TRUE(closed);
        EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join(QLatin1Char('|')).toStdString();
    }
}

// dialog open and says what was not sent; drivers whose SMS went out are
// unticked, so that sending again reaches only the others.
TEST_F(DriverMessagesServerTest, MessageAllDriversStaysOpenAndSaysWhatWasNotSent)
{
    ASSERT_NO_FATAL_FAILURE(Open(false));
    ScriptedMessageAnswerer answers;
    // The checks below run inside the dialog's function, so they would be skipped silently if the
    // dialog did not open. This flag turns that into a failure.
    bool shown = false;
    {
        DialogRun<TFMessageAllDrivers> run([&](TFMessageAllDrivers &d) {
            shown = true;
            // Two drivers with a mobile number, ticked.
            QList<int> rows;
            QStringList numbers;
            for (int i = 0; i < d.DriverList->count(); ++i) {
                const TdriverDetails *dr = DriverListHandler->GetDriverDetails(d.DriverList->item(i)->data(Qt::UserRole).toInt());
                const bool pick = dr && QString(dr->drmobile).trimmed().size() >= 5 && rows.size() < 2;
                d.DriverList->item(i)->setCheckState(pick ? Qt::Checked : Qt::Unchecked);
                if (pick) {
                    rows << i;
                    numbers << QString(dr->drno).trimmed();
                }
            }
            ASSERT_EQ(rows.size(), 2) << "the demo has drivers with mobile numbers";
            d.DriverMessage->setPlainText(QStringLiteral("Depot closes early"));
            // The order counts: the first three cases send nothing and leave both drivers ticked.
            // The last refuses the first SMS and lets the second out, which changes the ticks, so
            // it has to come at the end.
            const struct {
                const char *name;
                const char *control; // null: the link is busy
                QPushButton *button;
                QString said;
            } cases[] = {
                {"broadcast refused", "<refuse module=\"zenkmobile\" element=\"broadcastmessage\" reason=\"Gateway down\"/>",
                 d.Button1, QStringLiteral("Message could not be sent to the drivers\r\nGateway down")},
                {"broadcast on a busy link", nullptr, d.Button1,
                 QStringLiteral("Message could not be sent to the drivers\r\nthe link to the server is busy")},
                {"SMS on a busy link", nullptr, d.Button4,
                 QStringLiteral("SMS could not be sent to the drivers\r\nthe link to the server is busy")},
                {"first SMS refused", "<refuse module=\"despatch\" element=\"sms\" status=\"FAILED\" reason=\"Number barred\"/>",
                 d.Button4, QStringLiteral("SMS could not be sent to driver %1\r\nNumber barred").arg(numbers[0])},
            };
            for (const auto &c : cases) {
                SCOPED_TRACE(c.name);
                if (c.control)
                    ASSERT_TRUE(server->control(QString::fromLatin1(c.control)));
                else
                    FQivP->busy = true;
                answers.clear();
                c.button->click();
                // Taken back right after the click and in every case, so that the busy link of one
                // case does not carry over into the next.
                FQivP->busy = false;
                EXPECT_EQ(answers.texts(), QStringList{c.said});
                EXPECT_TRUE(d.isVisible());
            }
            EXPECT_EQ(d.DriverList->item(rows[0])->checkState(), Qt::Checked) << "not sent: still ticked";
            EXPECT_EQ(d.DriverList->item(rows[1])->checkState(), Qt::Unchecked) << "sent: unticked";
            ExpectReadable(&d, "message-all-drivers-refused");
            // Sent again: only the driver refused before, and the dialog closes.
            server->clearRequests();
            answers.clear();
            d.Button4->click();
            EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join(QLatin1Char('|')).toStdString();
            const auto sms = Sent(QStringLiteral("despatch"), QStringLiteral("<sms"));
            // One SMS, to the driver refused before. The refusal was used up by the earlier
            // attempt, so this one is taken, and the other driver is not texted twice.
            ASSERT_EQ(sms.size(), 1);
            EXPECT_EQ(Attr(sms[0].text, "sms", "driver"), numbers[0]);
        });
        ScreenServices.ShowMessageAllDrivers(QPoint(10, 10), 1);
    }
    EXPECT_TRUE(shown);
}

} // namespace
