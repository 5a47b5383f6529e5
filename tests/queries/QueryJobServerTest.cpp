// Raising queries on a job and reading a job's query history against the
// test server after a demo log-in: the requests as the server logged them
// (forms, attribute orders, the late-jobs mark after F7), Forward's device
// text with the new query's number (none after a refusal), and the history's
// threads with a deleted query reinstated onto a second console's list.
#include "LoggedRequests.h"
#include "MainWindowFixture.h"
#include "ModalDialogRun.h"
#include "Readability.h"

#include "commands/ScreenServices.h"
#include "core/XmlHelpers.h"
#include "frames/queries/TFrameQueries.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"
#include "platform/MessageDialog.h"
#include "screens/queries/QueryScreens.h"
#include "screens/queries/TFQueryJob.h"
#include "screens/queries/TFQueryList.h"
#include "shell/MediaPlayer.h"

#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The attribute names of the first `element` of a logged request, in order,
// with their values.
QList<QPair<QString, QString>> Attributes(const QString &xml, const char *element)
{
    pugi::xml_document doc;
    // With whitespace conversion left on, a raw line break inside an attribute value would be read
    // as a space, and the two-line query text could not be compared.
    doc.load_string(xml.toUtf8().constData(), pugi::parse_default & ~pugi::parse_wconv_attribute);
    // The search goes through the whole tree, so the element is found at whatever depth it sits.
    // If there is none, the node is null, the loop below ends at once and the caller gets an empty
    // list.
    const pugi::xml_node e = doc.find_node([&](pugi::xml_node n) { return QLatin1String(n.name()) == QLatin1String(element); });
    QList<QPair<QString, QString>> out;
    for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute())
        out.append({QString::fromUtf8(a.name()), QString::fromUtf8(a.value())});
    return out;
}

// Comparing the result with a full list catches a missing, an extra and a misplaced attribute in
// one check.
QStringList Names(const QList<QPair<QString, QString>> &attributes)
{
    QStringList out;
    for (const auto &a : attributes)
        out << a.first;
    return out;
}

// A missing attribute and an empty one both give an empty string here, so a test that must tell
// them apart has to look at Names as well.
QString Value(const QList<QPair<QString, QString>> &attributes, const QString &name)
{
    for (const auto &a : attributes)
        if (a.first == name)
            return a.second;
    return QString();
}

// Each test starts with a shown main window, filled lists and an empty request log. Message boxes
// are answered with Ok at once and their texts kept in `shown`, so a test can check both what went
// to the server and what the user was told.
class QueryJobServerTest : public MainWindowServerTest
{
protected:
    void SetUp() override
    {
        // A failed assertion in the base only leaves the base's own function. The wrapper makes
        // this SetUp stop too, instead of going on without a working server.
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        // The queries are kept outside the fixture and outlive a single test, so they are reset
        // here and again in TearDown.
        Queries::ResetForTest();
        shown.clear();
        previous = SetMessageAnswerer([this](const MessageRequest &m) {
            shown << m.text;
            return MsgResult::Ok;
        });
        // The queries frame's alert sounds are recorded, not played.
        SetMediaPlayerCheckSeam([](const QString &) { return true; });
        SetMediaPlayerSeam([](const QString &) {});
        // Clearing has to come before the two registrations below. The tests open their dialogs
        // through ScreenServices, and a clear after registering would wipe the entries they call.
        ScreenServices.clear();
        TFrameQueries::RegisterFrame();
        RegisterQueryScreens();
        MakeMainWindow();
        // The window must exist before the handler can be set on it, and this is done before the
        // wait for the pushed lists.
        window->queryListHandler = &Queries::QueryListHandler;
        ShowMainWindow(DemoScreenSize.width(), DemoScreenSize.height());
        ASSERT_TRUE(WaitForPushedLists());
        // Drops the traffic of starting up, so that the counts and positions checked later, such
        // as the first request being the late-jobs mark, cover only what the test itself caused.
        server->clearRequests();
    }
    void TearDown() override
    {
        // Only the history test makes the second link. It is finished before it is destroyed, and
        // before the main window and the server go.
        if (other) {
            other->FinishComms();
            other.reset();
        }
        CloseMainWindow();
        ScreenServices.clear();
        Queries::ResetForTest();
        // The answerer set in SetUp captures this fixture, so it must not stay installed once the
        // fixture is gone.
        SetMessageAnswerer(previous);
        SetMediaPlayerSeam({});
        SetMediaPlayerCheckSeam({});
        MainWindowServerTest::TearDown();
    }
    // A job of today's active list with two stops or more: one booked on an
    // earlier day, or one with a driver.
    std::unique_ptr<TQivJob> FindJob(bool bookedEarlier, bool withDriver)
    {
        // Reads the rows the server has pushed, so it finds nothing before SetUp has waited for
        // them. The first row that passes every check is taken.
        for (const auto &row : JobListHandler->_activeJobList) {
            if ((row->drno > 0) != withDriver || row->bday != DayNumber(ServerToday()))
                continue;
            // The stops and the booking time are read from the full job, so it is built only for
            // rows that pass the cheap checks above.
            auto job = row->CreateQivJob();
            if (job->Stops.size() < 2)
                continue;
            // A job without a booking time counts as not booked earlier. With `bookedEarlier`
            // true, a job for the 5th booked on the 3rd is kept, while one booked on the 5th, or
            // with a zero time, is passed over.
            if (bookedEarlier != (job->timeB > 0 && DateOf(job->timeB) < DateOf(job->bday)))
                continue;
            return job;
        }
        // Null means that the demo data has no such job; the tests assert on the result before
        // they use it.
        return nullptr;
    }
    // Raises through the entry the job lists call, the dialog driven by `drive`.
    void Raise(TQivJob &job, std::function<void(TFQueryJob &)> drive)
    {
        // Set only from inside the dialog. Without it, a call that opened nothing would skip every
        // check in `drive` and the test would still pass.
        bool opened = false;
        {
            // The runner has to be in place before the call below, because the dialog is driven
            // while that call is still running.
            DialogRun<TFQueryJob> run([&](TFQueryJob &d) {
                opened = true;
                drive(d);
            });
            ScreenServices.ShowQueryJob(200, 200, &job, nullptr);
        }
        ASSERT_TRUE(opened);
    }
    QList<TestServer::Logged> Sent(const QString &module, const QString &part)
    {
        return LoggedHolding(*server, module, part);
    }
    // A live query whose text holds `text`.
    bool OnLiveList(const QString &text)
    {
        // The list is read afresh on each call, so this can be polled from WaitFor while a push
        // from the server is still on its way.
        for (const auto &q : Queries::AllQueries())
            if (q->data.contains(text))
                return true;
        return false;
    }

    // Message texts in the order they were shown. A test that goes through several cases clears
    // this itself between them.
    QStringList shown;
    MessageAnswerer previous;
    // Held by the fixture and not by the test, so TearDown can shut the link down even when an
    // assertion ends the test early.
    std::unique_ptr<TDListComms> other;
};

TEST_F(QueryJobServerTest, SendAfterF7MarksTheJobFirstAndDatesTheQueryOnTheBookingDay)
{
    // The job must be booked on an earlier day: the mark carries the job's day and the query the
    // booking day, and with equal days the two checks could not tell them apart.
    auto job = FindJob(true, false);
    ASSERT_TRUE(job) << "the demo has jobs booked on earlier days";
    const QString bookedOn = DateToYMDAttr(job->timeB);
    Raise(*job, [&](TFQueryJob &d) {
        // The demo site's own text on F1: no second level.
        QTest::keyClick(d.query, Qt::Key_F1);
        EXPECT_EQ(d.labels[0]->text(), QString());
        SaveGrab(&d, QStringLiteral("raise-query-after-f1"));
        ExpectReadable(&d, "raise-query");
        QTest::keyClick(d.query, Qt::Key_F7);
        EXPECT_EQ(d.labels[0]->text(), QStringLiteral("F1: # Minutes till driver arrives "));
        // Typing goes in at the cursor, so it is moved behind the text that F7 has put in; the
        // whole message is compared below.
        d.query->moveCursor(QTextCursor::End);
        QTest::keyClicks(d.query, QStringLiteral("ring first"));
        QTest::mouseClick(d.Button1, Qt::LeftButton);
    });
    // The first line is the text from F1, the second the text from F7 with the typed "ring first"
    // at its end.
    const QString memo = QStringLiteral("Please call base\nPlease ring and inform cust, drv on their way ring first");
    // If nothing was sent, value(0) gives an empty entry and the comparison simply fails. Carriage
    // returns are removed, so either style of line break matches.
    EXPECT_EQ(Value(Attributes(Sent(QStringLiteral("despatch"), QStringLiteral("newquery")).value(0).text, "query"), "msg")
                  .replace(QLatin1Char('\r'), QString()),
              memo);
    const auto all = server->requests();
    // Stops the test before all[0] is read from a list that is too short. More than two requests
    // are allowed, as only the order of the first matters here.
    ASSERT_GE(all.size(), 2);
    // The mark goes first, on the job's own day.
    EXPECT_EQ(all[0].module, QStringLiteral("latejobs"));
    const auto version = Attributes(all[0].text, "version");
    EXPECT_EQ(Names(version), (QStringList{"version", "id"}));
    EXPECT_EQ(Value(version, "version"), QStringLiteral("1.0"));
    const auto mark = Attributes(all[0].text, "setmask");
    EXPECT_EQ(Names(mark), (QStringList{"book", "bday", "command"}));
    EXPECT_EQ(Value(mark, "bday"), DateToAttr(job->bday));
    EXPECT_EQ(Value(mark, "command"), QStringLiteral("CUSTOMER"));
    const auto sends = Sent(QStringLiteral("despatch"), QStringLiteral("newquery"));
    ASSERT_EQ(sends.size(), 1);
    const auto q = Attributes(sends[0].text, "query");
    EXPECT_EQ(Names(q),
              (QStringList{"command", "book", "bday", "status", "tooptr", "fromoptr", "raised", "destination", "msg"}));
    // For a job of the 5th booked on the 3rd, the mark above carries the 5th and the query carries
    // the 3rd.
    EXPECT_EQ(Value(q, "bday"), bookedOn);
    EXPECT_EQ(Value(q, "destination"), QStringLiteral("1"));
    EXPECT_EQ(Value(q, "fromoptr"), OperatorName);
    EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
    // The new query comes back on the live list.
    EXPECT_TRUE(WaitFor([&] { return OnLiveList(QStringLiteral("their way ring first")); }));
}

// The customer mark refused in each form: said with the reason, no query is
// raised, and the dialog stays with its text for another try.
TEST_F(QueryJobServerTest, SendAfterF7WithTheMarkRefusedRaisesNoQuery)
{
    auto job = FindJob(true, false);
    ASSERT_TRUE(job);
    const QString held = QStringLiteral("SELECT COUNT(*) FROM queries WHERE book = %1").arg(job->book);
    // `control` tells the test server how to misbehave, and `reason` is the second line the user
    // must see. For the closed connection that line cannot come from the server, as no reply
    // arrives.
    struct Case { const char *control, *reason; };
    const Case cases[] = {
        {"<refuse module=\"latejobs\" element=\"setmask\" status=\"LOCKED\" reason=\"Job is locked\"/>", "Job is locked"},
        {"<refuse module=\"latejobs\" element=\"setmask\" form=\"commanderror\" reason=\"Job is locked\"/>",
         "Job is locked"},
        {"<close module=\"latejobs\" when=\"before\"/>", "no reply from the server"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control);
        // Counted anew for each case, straight from the server's table, so a query stored without
        // showing in the request log would be noticed too.
        const QString before = server->query(held).value(0).value(0);
        shown.clear();
        server->clearRequests();
        Raise(*job, [&](TFQueryJob &d) {
            QTest::keyClick(d.query, Qt::Key_F7);
            d.query->moveCursor(QTextCursor::End);
            QTest::keyClicks(d.query, QStringLiteral("ring first"));
            // Set only now, with the dialog open and its text typed, so that the click on the next
            // line is what meets the refusal.
            ASSERT_TRUE(server->control(QLatin1String(c.control)));
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            EXPECT_TRUE(d.isVisible());
            EXPECT_TRUE(d.Button1->isEnabled());
            EXPECT_TRUE(d.query->toPlainText().endsWith(QStringLiteral("ring first")));
            // The dialog is still open by design at this point; unless it is closed here, Raise
            // would not return.
            d.reject();
        });
        EXPECT_EQ(shown.join(QLatin1Char('|')).toStdString(),
                  (QStringLiteral("The job was not marked as customer contacted; the query was not sent.\r\n")
                   + QLatin1String(c.reason))
                      .toStdString());
        // Exactly one mark went out, so the refusal is not followed by a silent second try.
        EXPECT_EQ(Sent(QStringLiteral("latejobs"), QStringLiteral("<setmask")).size(), 1);
        EXPECT_TRUE(Sent(QStringLiteral("despatch"), QStringLiteral("newquery")).isEmpty());
        EXPECT_EQ(server->query(held).value(0).value(0), before);
        // Takes the server back to normal answers, so the next case meets only its own control.
        ASSERT_TRUE(server->control(QStringLiteral("<reset/>")));
    }
}

// The mark reads no STATUS and no answer: one answered without them is
// taken, and the query goes on, nothing said.
TEST_F(QueryJobServerTest, SendAfterF7WithTheMarkAnsweredWithoutStatusRaisesTheQuery)
{
    auto job = FindJob(true, false);
    ASSERT_TRUE(job);
    const QString held = QStringLiteral("SELECT COUNT(*) FROM queries WHERE book = %1").arg(job->book);
    for (const char *control : {"<nostatus module=\"latejobs\" element=\"setmask\"/>",
                                "<refuse module=\"latejobs\" element=\"setmask\" form=\"nosection\"/>"}) {
        SCOPED_TRACE(control);
        // Read as a number here, because the check at the end is for exactly one more query than
        // before.
        const int before = server->query(held).value(0).value(0).toInt();
        shown.clear();
        server->clearRequests();
        bool closed = false;
        Raise(*job, [&](TFQueryJob &d) {
            QTest::keyClick(d.query, Qt::Key_F7);
            d.query->moveCursor(QTextCursor::End);
            QTest::keyClicks(d.query, QStringLiteral("ring first"));
            ASSERT_TRUE(server->control(QLatin1String(control)));
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            // Noted before the reject below, which would otherwise hide that the dialog had stayed
            // open. The reject itself keeps a failing run from hanging.
            closed = !d.isVisible();
            if (d.isVisible())
                d.reject();
        });
        EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(closed) << "the dialog stayed open";
        EXPECT_EQ(Sent(QStringLiteral("latejobs"), QStringLiteral("<setmask")).size(), 1);
        EXPECT_EQ(Sent(QStringLiteral("despatch"), QStringLiteral("newquery")).size(), 1);
        EXPECT_EQ(server->query(held).value(0).value(0).toInt(), before + 1);
        ASSERT_TRUE(server->control(QStringLiteral("<reset/>")));
    }
}

TEST_F(QueryJobServerTest, JustLogAfterF7SendsNoMarkAndTheThreadIsOnlyLogged)
{
    auto job = FindJob(true, false);
    ASSERT_TRUE(job);
    Raise(*job, [&](TFQueryJob &d) {
        QTest::keyClick(d.query, Qt::Key_F7);
        // The cursor is not moved to the end first, so the typed words may stand anywhere in the
        // text. The checks below therefore look for them inside the message and do not compare it
        // whole.
        QTest::keyClicks(d.query, QStringLiteral("logged 4711"));
        QTest::mouseClick(d.Button3, Qt::LeftButton);
    });
    EXPECT_TRUE(server->requests(QStringLiteral("latejobs")).isEmpty());
    const auto logs = Sent(QStringLiteral("despatch"), QStringLiteral("logquery"));
    ASSERT_EQ(logs.size(), 1);
    const auto q = Attributes(logs[0].text, "query");
    // The operators stand the other way round from a sent query: `fromoptr` comes before `tooptr`
    // here.
    EXPECT_EQ(Names(q),
              (QStringList{"command", "book", "bday", "status", "fromoptr", "tooptr", "raised", "destination", "msg"}));
    // A logged query is dated on the job's own day, even though the job was booked earlier; a sent
    // one takes the booking day.
    EXPECT_EQ(Value(q, "bday"), DateToYMDAttr(job->bday));
    EXPECT_EQ(Value(q, "destination"), QStringLiteral("3"));
    const auto rows = server->query(
        QStringLiteral("SELECT open FROM queries WHERE book = %1 AND msg LIKE '%logged 4711%'").arg(job->book));
    ASSERT_EQ(rows.size(), 1);
    // Stored in the server's table, but closed from the start.
    EXPECT_EQ(rows[0].at(0), QStringLiteral("0"));
    // A query raised after it arrives; the logged one never does.
    server->request(QStringLiteral("testcontrol"),
                    QStringLiteral("<qiv><queryraise bookings=\"1\" book=\"%1\" bday=\"%2\" msg=\"raised after\"/></qiv>")
                        .arg(job->book)
                        .arg(DayNumber(job->bday)));
    // That something never arrives can't be waited for. Once the query raised later is on the
    // list, the logged one would have come before it, so its absence then means something.
    ASSERT_TRUE(WaitFor([&] { return OnLiveList(QStringLiteral("raised after")); }));
    EXPECT_FALSE(OnLiveList(QStringLiteral("logged 4711")));
}

TEST_F(QueryJobServerTest, ForwardTextsTheDriverWithTheNewQueryNumberButNotAfterARefusal)
{
    // This needs a job with a driver, since the query is addressed to the driver's number and the
    // device text goes to the same driver.
    auto job = FindJob(false, true);
    ASSERT_TRUE(job);
    Raise(*job, [&](TFQueryJob &d) {
        EXPECT_TRUE(d.Button5->isVisible());
        d.query->setPlainText(QStringLiteral("Call the receiver"));
        QTest::mouseClick(d.Button5, Qt::LeftButton);
    });
    const auto forwards = Sent(QStringLiteral("despatch"), QStringLiteral("newquery"));
    ASSERT_EQ(forwards.size(), 1);
    const auto q = Attributes(forwards[0].text, "query");
    EXPECT_EQ(Names(q),
              (QStringList{"command", "book", "bday", "status", "tooptr", "fromoptr", "raised", "destination", "msg"}));
    EXPECT_EQ(Value(q, "status"), QStringLiteral("0"));
    EXPECT_EQ(Value(q, "tooptr"), QString::number(job->driver));
    EXPECT_EQ(Value(q, "destination"), QStringLiteral("0"));
    // The query just forwarded is the newest row, so the highest id is its number. This must be
    // read before anything else raises a query.
    const int id = server->query(QStringLiteral("SELECT MAX(id) FROM queries")).at(0).at(0).toInt();
    const auto texts = server->requests(QStringLiteral("zenkmobile"));
    ASSERT_EQ(texts.size(), 1);
    const auto m = Attributes(texts[0].text, "sendmessage");
    EXPECT_EQ(Value(m, "driver"), QString::number(job->driver));
    // The device text is the typed message behind a tag of job number, job day and query number:
    // job 1462 with query 88 gives "![1462:", the day, then ":88]Call the receiver".
    EXPECT_EQ(Value(m, "message"),
              QStringLiteral("![%1:%2:%3]Call the receiver").arg(job->book).arg(DateToYMDAttr(job->bday)).arg(id));

    // From here on the log covers only the two failing forwards, so both later checks for an empty
    // device-text list are not upset by the text sent above.
    server->clearRequests();
    ASSERT_TRUE(server->control(
        QStringLiteral("<refuse module=\"despatch\" element=\"job\" command=\"newquery\" reason=\"Locked\"/>")));
    Raise(*job, [&](TFQueryJob &d) {
        d.query->setPlainText(QStringLiteral("Again"));
        QTest::mouseClick(d.Button4, Qt::LeftButton);
        // Refused: still open with its text, to send again.
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.query->toPlainText(), QStringLiteral("Again"));
        d.reject();
    });
    // `shown` has not been cleared since SetUp, so a single entry here also proves that the
    // successful forward gave no message.
    EXPECT_EQ(shown, QStringList{QStringLiteral("Failed to send query [Locked]")});
    EXPECT_TRUE(server->requests(QStringLiteral("zenkmobile")).isEmpty());

    // Forwarded, answered in its `job` section only: no query number to
    // text the driver with, and the despatcher is told so.
    shown.clear();
    ASSERT_TRUE(server->control(
        QStringLiteral("<reply module=\"despatch\"><qiv><job command=\"newquery\" STATUS=\"SUCCESS\"/></qiv></reply>")));
    // The query itself was accepted, so the dialog must close even though the driver was not
    // texted. A refusal, by contrast, keeps it open.
    bool closed = false;
    Raise(*job, [&](TFQueryJob &d) {
        d.query->setPlainText(QStringLiteral("Numberless"));
        QTest::mouseClick(d.Button4, Qt::LeftButton);
        closed = !d.isVisible();
        if (d.isVisible())
            d.reject();
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(shown, QStringList{QStringLiteral("The query was forwarded, but its text was not sent to driver %1's "
                                                "device.\r\nthe server's reply gave no query number")
                                     .arg(job->driver)});
    EXPECT_TRUE(server->requests(QStringLiteral("zenkmobile")).isEmpty());
}

// The demo job whose history holds two closed threads, the last deleted.
// The server's state lives for the whole suite: the deleted thread is closed
// again first, whatever an earlier test did.
struct HistoryJob {
    // All three stay zero when no deleted thread is found, so callers check that `book` is above
    // zero. `day` is a day number, not a date.
    int book = 0;
    int day = 0;
    int id = 0;
};

HistoryJob DeletedThreadJob(TestServer &server)
{
    // The search goes by the stored messages, not by the query's current text. The deletion
    // message stays in the history after a reinstatement, so the same thread is found again.
    const auto rows = server.query(QStringLiteral(
        "SELECT q.book, q.bday, q.id FROM queries q JOIN querymsgs m ON m.id = q.id WHERE m.msg LIKE '**** DELETED BY %'"
        " AND q.book > 0 LIMIT 1"));
    if (rows.isEmpty())
        return {};
    const HistoryJob job{rows[0].at(0).toInt(), rows[0].at(1).toInt(), rows[0].at(2).toInt()};
    // Puts back both the closed state and the deletion text, since reinstating changes the query's
    // row.
    server.query(QStringLiteral("UPDATE queries SET open = 0, msg = '**** DELETED BY sarah ****' WHERE id = %1").arg(job.id));
    return job;
}

TEST_F(QueryJobServerTest, HistoryShowsTheThreadsAndReinstatesADeletedQueryOnEveryConsole)
{
    const HistoryJob hj = DeletedThreadJob(*server);
    ASSERT_GT(hj.book, 0);
    // The other console's list link on the same server.
    other = std::make_unique<TDListComms>();
    other->StartComms();
    ASSERT_TRUE(WaitFor([this] { return other->HasTask() && !other->CommsStarting; }));
    QStringList otherRows;
    // Keeps the message text of each item that arrives with kind 0. An item without a child or
    // without `msg` adds an empty string, as pugixml's null nodes can be read without harm.
    other->RegisterList(QStringLiteral("query"),
                        [&](int kind, pugi::xml_node item, int) {
                            if (kind == 0)
                                otherRows << QString::fromUtf8(item.first_child().attribute("msg").value());
                        },
                        true);
    ASSERT_TRUE(WaitFor([this] { return other->ListReplayed(QStringLiteral("query")); }));
    // The replay at registration has filled the list with what was already there. After this, a
    // match can only come from what is pushed during the test.
    otherRows.clear();
    server->clearRequests();

    bool opened = false;
    {
        DialogRun<TFQueryList> run([&](TFQueryList &w) {
            opened = true;
            // Two threads of two messages each, a heading over each.
            ASSERT_EQ(w.QueryList.size(), 6u);
            // Six rows are two threads of one heading and two messages: headings at 0 and 3,
            // messages at 1, 2, 4 and 5. The thread with the higher id comes first.
            EXPECT_TRUE(w.QueryList[0].heading);
            EXPECT_GT(w.QueryList[0].id, w.QueryList[3].id);
            // Only the first 25 characters are compared, which end just after the name; what
            // follows them is left open.
            EXPECT_EQ(w.QueryList[0].data.left(25), QStringLiteral("Thread created by maria a"));
            EXPECT_EQ(w.QueryList[1].data, QStringLiteral("**** DELETED BY sarah ****"));
            EXPECT_EQ(w.MessageList->model()->index(1, 2).data().toString(), QStringLiteral("Radio"));
            EXPECT_EQ(w.MessageList->model()->index(1, 3).data().toString(), QStringLiteral("Log"));
            // Expanded row: the deleted message, clicked.
            const QRect cell = w.MessageList->visualRect(w.MessageList->model()->index(1, 4));
            // The click goes to the viewport because visualRect gives its cell in viewport
            // coordinates.
            QTest::mouseClick(w.MessageList->viewport(), Qt::LeftButton, {}, cell.center());
            EXPECT_EQ(w.MessageList->rowHeight(1), TFQueryList::JobExpandedHeight);
            ASSERT_TRUE(w.reinstateBtn->isEnabled());
            SaveGrab(&w, QStringLiteral("query-history-expanded"));
            ExpectReadable(&w, "query-history");
            QTest::mouseClick(w.reinstateBtn, Qt::LeftButton);
            EXPECT_EQ(shown, QStringList{QStringLiteral("Query Reinstated")});
            // Reloaded: the thread's deletion is still in its history.
            EXPECT_EQ(w.QueryList.size(), 6u);
            // The reload leaves the button off, so a second click cannot send the same request
            // again.
            EXPECT_FALSE(w.reinstateBtn->isEnabled());
            QTest::mouseClick(w.Button1, Qt::LeftButton);
        });
        ScreenServices.ShowQueryList(100, 100, hj.book, DayNumberToDate(hj.day));
    }
    ASSERT_TRUE(opened);
    const auto sent = Sent(QStringLiteral("despatch"), QStringLiteral("uncomplete"));
    // One request only, although the list was loaded again afterwards.
    ASSERT_EQ(sent.size(), 1);
    const auto u = Attributes(sent[0].text, "query");
    EXPECT_EQ(Names(u), (QStringList{"command", "id", "subid", "book", "bday"}));
    EXPECT_EQ(Value(u, "bday"), DayNumberToDateAttr(hj.day));
    const auto h = Attributes(Sent(QStringLiteral("despatch"), QStringLiteral("history"))[0].text, "query");
    EXPECT_EQ(Names(h), (QStringList{"command", "book", "bday", "id"}));
    // The first history request, made on opening the window, carries id -1, and its answer held
    // both threads of the job.
    EXPECT_EQ(Value(h, "id"), QStringLiteral("-1"));
    // Back on both consoles' lists with its row from before the deletion.
    EXPECT_TRUE(WaitFor([&] { return otherRows.contains(QStringLiteral("Customer rang again")); }));
    EXPECT_TRUE(WaitFor([&] { return OnLiveList(QStringLiteral("Customer rang again")); }));
}

TEST_F(QueryJobServerTest, ReinstateRefusedOrUnansweredReloadsNothing)
{
    const HistoryJob hj = DeletedThreadJob(*server);
    ASSERT_GT(hj.book, 0);
    struct Case {
        const char *name;
        const char *control;
    };
    const Case cases[] = {
        {"unanswered", "<close when=\"before\" module=\"despatch\"/>"},
        {"refused", "<refuse module=\"despatch\" element=\"job\" command=\"uncomplete\" reason=\"No\"/>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Closed again (a connection closed before the answer may still have done it).
        ASSERT_EQ(DeletedThreadJob(*server).id, hj.id);
        shown.clear();
        bool opened = false;
        {
            DialogRun<TFQueryList> run([&](TFQueryList &w) {
                opened = true;
                // Row 2 is a message of the first, deleted thread; row 0 is its heading. The
                // handlers are called directly here, as the real mouse clicks are covered by the
                // test above.
                w.MessageListClick(2);
                ASSERT_TRUE(w.reinstateBtn->isEnabled());
                // Opening the window has already asked for the history once. The log is emptied so
                // that a history request found below could only be a reload.
                server->clearRequests();
                ASSERT_TRUE(server->control(QString::fromLatin1(c.control)));
                w.reinstateBtnClick();
                // Must stop the driving code when the list is empty, because first() needs at
                // least one entry.
                ASSERT_EQ(shown.size(), 1);
                // Only the opening line is compared, since the reason after it differs between the
                // two cases.
                EXPECT_TRUE(shown.first().startsWith(QStringLiteral("Failed to reinstate query\r\n")))
                    << shown.first().toStdString();
                EXPECT_TRUE(Sent(QStringLiteral("despatch"), QStringLiteral("history")).isEmpty());
                EXPECT_FALSE(w.reinstateBtn->isEnabled());
                w.accept();
            });
            ScreenServices.ShowQueryList(100, 100, hj.book, DayNumberToDate(hj.day));
        }
        ASSERT_TRUE(opened);
    }
    // The refusal (the last case) left the thread closed.
    EXPECT_EQ(server->query(QStringLiteral("SELECT open FROM queries WHERE id = %1").arg(hj.id)).value(0).value(0),
              QStringLiteral("0"));
}

} // namespace
