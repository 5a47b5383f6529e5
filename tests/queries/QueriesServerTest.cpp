// The live queries against the test server after a demo log-in: the main
// window with its "queries" frame and a second console's list link on the
// same server. The demo queries after the refresh, a driver's query raised
// from test control reaching both consoles (and sounding on the first), the
// deletes (key, bulk) removing rows everywhere, and the frame's settings
// written when the main window closes.
#include "DownloadFailures.h"
#include "LabelText.h"
#include "LoggedRequests.h"
#include "MainWindowFixture.h"
#include "ModalDialogRun.h"
#include "CaptionInk.h"
#include "Readability.h"

#include "commands/CommandServices.h"
#include "commands/ScreenServices.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "frames/queries/TFrameQueries.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "platform/DataFolders.h"
#include "platform/MessageDialog.h"
#include "platform/ShellOpen.h"
#include "platform/Registry.h"
#include "platform/Beep.h"
#include "screens/queries/QueryScreens.h"
#include "screens/queries/TFQueryHandleNotify.h"
#include "screens/queries/TFQueryHandler.h"
#include "DemoSeeds.h"
#include "shell/MediaPlayer.h"
#include "shell/TFLaunch.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QScrollBar>
#include <QSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>

#include <set>

namespace {

QString Attr(const QString &xml, const char *element, const char *name, int nth = 0)
{
    pugi::xml_document doc;
    doc.load_string(xml.toUtf8().constData());
    int seen = 0;
    pugi::xml_node e = doc.find_node([&](pugi::xml_node n) {
        return QLatin1String(n.name()) == QLatin1String(element) && seen++ == nth;
    });
    return QString::fromUtf8(e.attribute(name).value());
}

class QueriesServerTest : public MainWindowServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        Queries::ResetForTest();
        PrefRestrictDeletes = false;
        PrefDisableQueryDelete = false;
        SetMediaPlayerCheckSeam([this](const QString &path) {
            played << path;
            return true;
        });
    }
    void Open()
    {
        ScreenServices.clear();
        TFrameQueries::RegisterFrame();
        RegisterQueryScreens();
        MakeMainWindow();
        window->queryListHandler = &Queries::QueryListHandler;
        ShowMainWindow(DemoScreenSize.width(), DemoScreenSize.height());
        ASSERT_TRUE(WaitForPushedLists());
        frame = window->findChild<TFrameQueries *>();
        ASSERT_TRUE(frame);
        // The other console's link on the same server.
        other = std::make_unique<TDListComms>();
        other->StartComms();
        ASSERT_TRUE(WaitFor([this] { return other->HasTask() && !other->CommsStarting; }));
        other->RegisterList(QStringLiteral("query"),
                            [this](int kind, pugi::xml_node item, int) {
                                const pugi::xml_node row = item.first_child();
                                const int id = row.attribute("id").as_int();
                                if (kind == 0)
                                    otherRows[id] = QString::fromUtf8(row.attribute("msg").value());
                                else if (kind == 1)
                                    otherRows.erase(id);
                                else if (kind == 2)
                                    otherRows.clear();
                            },
                            true);
        ASSERT_TRUE(WaitFor([this] { return other->ListReplayed(QStringLiteral("query")); }));
        server->clearRequests();
    }
    void TearDown() override
    {
        if (other) {
            other->FinishComms();
            other.reset();
        }
        CloseMainWindow();
        ScreenServices.clear();
        SetMediaPlayerSeam({});
        Queries::ResetForTest();
        PrefRestrictDeletes = false;
        MainWindowServerTest::TearDown();
    }
    QList<int> Ids() const
    {
        QList<int> out;
        for (const auto &q : frame->mymessages)
            out << q->id;
        return out;
    }
    int RowOf(int id) const
    {
        const QList<int> ids = Ids();
        return int(ids.indexOf(id)) + 1;
    }
    std::set<int> OpenIds()
    {
        std::set<int> out;
        for (const QStringList &r : server->query(QStringLiteral("SELECT id FROM queries WHERE open = 1")))
            out.insert(r.at(0).toInt());
        return out;
    }
    int Raise(const QString &attributes)
    {
        const QString reply =
            server->request(QStringLiteral("testcontrol"), QStringLiteral("<qiv><queryraise %1/></qiv>").arg(attributes));
        return Attr(reply, "queryraise", "id").toInt();
    }
    QList<TestServer::Logged> Sent(const QString &part)
    {
        return LoggedHolding(*server, QStringLiteral("despatch"), part);
    }

    // The first live query whose text begins with `text`.
    const TQuery *Find(const QString &text) const
    {
        for (const auto &q : Queries::AllQueries())
            if (q->data.startsWith(text))
                return q.get();
        return nullptr;
    }
    // Shows every query, then double-clicks the row of query `id`.
    void DoubleClick(int id)
    {
        frame->MyQueries->setChecked(false);
        frame->ShowPending->setChecked(true);
        const int r = RowOf(id);
        ASSERT_GT(r, 0);
        frame->MessageList->setFocus();
        frame->SetCurrentRow(r);
        frame->MessageListDblClick();
    }
    QList<TestServer::Logged> Zenk()
    {
        return server->requests(QStringLiteral("zenkmobile"));
    }

    QPointer<TFrameQueries> frame;
    std::unique_ptr<TDListComms> other;
    std::map<int, QString> otherRows;
    QStringList played;
};

TEST_F(QueriesServerTest, DemoQueriesAfterTheRefreshOnBothConsoles)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    const std::set<int> open = OpenIds();
    EXPECT_GE(open.size(), 17u);
    ASSERT_TRUE(WaitFor([&] { return Queries::AllQueries().size() >= open.size(); }));
    std::set<int> live;
    for (const auto &q : Queries::AllQueries())
        live.insert(q->id);
    EXPECT_EQ(live, open);
    std::set<int> others;
    for (const auto &[id, msg] : otherRows)
        others.insert(id);
    EXPECT_EQ(others, open);
    // The site default "queries.size": the first of the layout's two entries.
    EXPECT_EQ(frame->OptionFontSize->value(), 12);
    // Despatch's queries first; each kind of the demo is there.
    ASSERT_FALSE(frame->mymessages.empty());
    EXPECT_EQ(frame->mymessages.front()->destination, 2);
    int logoff = 0, reminders = 0, photos = 0, claimed = 0, status = 0;
    for (const auto &q : Queries::AllQueries()) {
        logoff += q->flgDriverRequest;
        reminders += q->flgNotify;
        photos += q->blobid > 0;
        claimed += !q->claimed.isEmpty();
        status += q->data.startsWith(QLatin1String("Unit Status:"));
    }
    EXPECT_EQ(logoff, 1);
    EXPECT_EQ(reminders, 1);
    EXPECT_EQ(photos, 1);
    EXPECT_EQ(claimed, 1);
    EXPECT_EQ(status, 1);
    SaveGrab(window, "queries-main-window");
    frame->SpeedButton2Click();
    frame->ShowMessagePreview->setChecked(true);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    frame->MessageList->setFocus();
    ASSERT_TRUE(frame->GridIsActive());
    frame->SetCurrentRow(1);
    frame->MessageListClick();
    const TQuery &first = *frame->mymessages.front();
    EXPECT_EQ(frame->Memo1->toPlainText(), first.data);
    // The click shows the query's job on the main window.
    if (first.jobno > 0) {
        ASSERT_TRUE(window->SelectedJob());
        EXPECT_EQ(window->SelectedJob()->book, first.jobno);
    }
    ExpectReadable(frame, "queries-frame-options");
}

TEST_F(QueriesServerTest, ADriversQueryReachesBothConsolesAndSoundsOnTheFirst)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    frame->wavMessageAlert = QStringLiteral("/sounds/message.wav");
    frame->wavQueryAlert = QStringLiteral("/sounds/query.wav");
    // A selected row stays on its query while the new one arrives.
    frame->MessageList->setFocus();
    frame->SetCurrentRow(2);
    const int selected = frame->mymessages[1]->id;
    // Stamped a minute on: the server's stamps carry no milliseconds, and the
    // console started within this second.
    const QString soon = QDateTime::currentDateTime().addSecs(60).toString(QStringLiteral("ddMMyyyyhhmm"));
    const int id = Raise(QStringLiteral("driver=\"7\" msg=\"Flat tyre on the freeway\" time=\"%1\"").arg(soon));
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitFor([&] { return Ids().contains(id) && otherRows.count(id) == 1; }));
    EXPECT_EQ(played, QStringList{QStringLiteral("/sounds/message.wav")});
    EXPECT_EQ(frame->QueryAt(frame->CurrentRow())->id, selected);
    const TQuery *q = frame->QueryAt(RowOf(id));
    ASSERT_TRUE(q);
    EXPECT_TRUE(q->fromoptr.str().startsWith(QLatin1String("Drv ")));
    EXPECT_EQ(q->raised, 0);
    EXPECT_EQ(q->destination, 2);
    // One raised before the console started stays silent.
    played.clear();
    const QString yesterday = QDateTime::currentDateTime().addDays(-1).toString(QStringLiteral("ddMMyyyyhhmm"));
    const int old = Raise(QStringLiteral("driver=\"7\" msg=\"old\" time=\"%1\"").arg(yesterday));
    ASSERT_TRUE(WaitFor([&] { return Ids().contains(old); }));
    EXPECT_TRUE(played.isEmpty());
}

// The docked frame at the site's text size: a query on a six-digit job shows
// its job number whole (not "100..."), and its sender ("sarah>Driver") whole
// too, the message keeping its room beside them.
TEST_F(QueriesServerTest, TheDockedFrameShowsASixDigitJobNumberAndItsSenderWhole)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    frame->MyQueries->setChecked(false);
    frame->ShowPending->setChecked(true);
    const QString day = QDate::currentDate().toString(QStringLiteral("ddMMyyyy"));
    const int id = Raise(QStringLiteral("despatch=\"1\" fromoptr=\"sarah\" destination=\"0\" book=\"100338\" "
                                        "bday=\"%1\" msg=\"Customer wants the driver to call ahead\"")
                             .arg(day));
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitFor([&] { return RowOf(id) > 0; }));
    const int row = RowOf(id) - 1;
    QTableView *grid = frame->MessageList;
    ASSERT_TRUE(grid->isVisible());
    EXPECT_EQ(grid->model()->index(row, 2).data().toString(), QStringLiteral("100338"));
    EXPECT_EQ(grid->model()->index(row, 1).data().toString(), QStringLiteral("sarah>Driver"));
    // Each as the row painter shows it, in the room it leaves for text.
    const QFontMetrics fm(grid->font());
    for (int column : {1, 2}) {
        const QString text = grid->model()->index(row, column).data().toString();
        EXPECT_EQ(fm.elidedText(text, Qt::ElideRight, grid->columnWidth(column) - 6), text)
            << "column " << column << " is " << grid->columnWidth(column) << " px";
    }
    // The message still shows a quarter of the grid's width, beside the
    // scroll bar.
    int before = 0;
    for (int c = 0; c < 4; ++c)
        before += grid->columnWidth(c);
    const int room = grid->contentsRect().width() - grid->verticalScrollBar()->sizeHint().width();
    EXPECT_GE(room - before, room / 4);
    grid->scrollTo(grid->model()->index(row, 0));
    ExpectReadable(frame, QStringLiteral("queries-docked-six-digit-job"));
}

TEST_F(QueriesServerTest, TheFrameWritesItsSettingsOnlyOnTheMainWindow)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    const QString key = QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix + QStringLiteral("\\frmQuery") +
                        frame->objectName();
    {
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(key, true));
        // A longer exclusion list of an earlier run.
        for (int i = 0; i < 4; ++i)
            reg.WriteString(QStringLiteral("excludeList%1").arg(i), QStringLiteral("old %1").arg(i));
    }
    frame->sortmostrecent->setChecked(true);
    frame->OptionFontSize->setValue(11);
    frame->QueryAlert->setText(QStringLiteral("typed.wav"));
    frame->excludeList->clear();
    frame->excludeList->addItem(QStringLiteral("invoice"));
    // Closing runs the frames' destroy hooks: the frame stands on the main window.
    window->close();
    CloseMainWindow();
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(key, false));
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("sortmostrecent")));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("size")), 11);
    EXPECT_EQ(reg.ReadString(QStringLiteral("wavQueryAlert")), QStringLiteral("typed.wav"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("excludeList0")), QStringLiteral("invoice"));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("excludeList1")));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("excludeList3")));
    for (int c = 0; c < 5; ++c)
        EXPECT_TRUE(reg.ValueExists(QStringLiteral("col%1").arg(c)));
}

// The handler's e-mail button reads as a button and opens "Send Email" for
// the query's job with the customer's query as the message.
TEST_F(QueriesServerTest, HandlerEmailButtonOpensSendEmailForTheJob)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(WaitFor([&] { return Find(QStringLiteral("Nobody answers the bell")) != nullptr; }));
    const TQuery q = *Find(QStringLiteral("Nobody answers the bell"));
    int emailBook = -1;
    QString emailText;
    ScreenServices.onSendEmailDialog = [&](int, TDateTime, int book, const QString &text, TDateTime) {
        emailBook = book;
        emailText = text;
        return false;
    };
    bool opened = false;
    {
        DialogRun<TFQueryHandler> run([&](TFQueryHandler &d) {
            opened = true;
            EXPECT_EQ(d.btnEmail->text(), QStringLiteral("Email Customer"));
            EXPECT_FALSE(d.btnEmail->autoRaise());
            ExpectReadable(&d, "query-handler-email");
            QTest::mouseClick(d.btnEmail, Qt::LeftButton);
            EXPECT_EQ(emailBook, q.jobno);
            EXPECT_EQ(emailText, d.OriginalQuery->toPlainText());
            QTest::mouseClick(d.Button2, Qt::LeftButton);
        });
        DoubleClick(q.id);
    }
    ASSERT_TRUE(opened);
    EXPECT_TRUE(Sent(QStringLiteral("replyquery")).isEmpty());
}

TEST_F(QueriesServerTest, HandlerRepliesToADriverWithTheThreadAndTheRowChangesOnTheOtherConsole)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(WaitFor([&] { return Find(QStringLiteral("Nobody answers the bell")) != nullptr; }));
    const TQuery q = *Find(QStringLiteral("Nobody answers the bell"));
    ASSERT_GT(q.jobno, 0);
    const int sender = q.fromoptr.str().mid(4).trimmed().toInt();
    bool opened = false;
    {
        DialogRun<TFQueryHandler> run([&](TFQueryHandler &d) {
            opened = true;
            EXPECT_EQ(d.Button1->text(), QStringLiteral("Reply to Drv"));
            EXPECT_EQ(d.Button4->text(), QStringLiteral("Fwd to Bookings"));
            EXPECT_FALSE(d.Button5->isVisible());
            EXPECT_EQ(d.query->toPlainText(), q.data);
            // The thread: the question, despatch's answer and the new question.
            ASSERT_EQ(d.queryList.size(), 3u);
            EXPECT_EQ(d.StringGrid1->rowCount(), 3);
            // Who wrote each line and to whom, whole ("Drv 12", "sarah").
            for (const int column : {1, 2})
                EXPECT_TRUE(CutCells(d.StringGrid1, column).isEmpty())
                    << CutCells(d.StringGrid1, column).join(QStringLiteral("; ")).toStdString();
            EXPECT_EQ(d.queryList[1].data, QStringLiteral("Rear door, ring the bell"));
            d.HistoryClick(2);
            EXPECT_EQ(d.OriginalQuery->toPlainText(), QStringLiteral("Rear door, ring the bell"));
            ExpectReadable(&d, "query-handler");
            d.query->setPlainText(QStringLiteral("Leave it with the neighbour"));
            QTest::mouseClick(d.Button1, Qt::LeftButton);
        });
        DoubleClick(q.id);
    }
    ASSERT_TRUE(opened);
    const auto replies = Sent(QStringLiteral("replyquery"));
    ASSERT_EQ(replies.size(), 1);
    const QString text = replies[0].text;
    EXPECT_EQ(Attr(text, "query", "tooptr"), QString::number(sender));
    EXPECT_EQ(Attr(text, "query", "destination"), QStringLiteral("0"));
    EXPECT_EQ(Attr(text, "query", "raised"), QStringLiteral("2"));
    EXPECT_EQ(Attr(text, "query", "bday"), QString::number(q.date));
    EXPECT_TRUE(Attr(text, "query", "time").isEmpty());
    // The device gets the prefix, the reply and the thread, one line each.
    const auto zenk = Zenk();
    ASSERT_EQ(zenk.size(), 1);
    const QString message = Attr(zenk[0].text, "sendmessage", "message");
    const QString prefix = QStringLiteral("![%1:%2:%3]>>").arg(q.jobno).arg(q.date + 19000000).arg(q.id);
    EXPECT_TRUE(message.startsWith(prefix + OperatorName + QStringLiteral(": Leave it with the neighbour")))
        << message.toStdString();
    EXPECT_EQ(message.count(QChar(13)), 3);
    // The other console sees the changed row.
    ASSERT_TRUE(WaitFor([&] { return otherRows[q.id] == QStringLiteral("Leave it with the neighbour"); }));
}

// The reply box opens with the driver's words selected and the keyboard in
// it: what the despatcher types replaces them, Ctrl+A first or not, and a
// canned reply's key adds its phrase on a line of its own, after which the
// typing goes on at the end. Keys go where the keyboard is, as in a window.
TEST_F(QueriesServerTest, HandlerTypingReplacesTheSelectedWordsAndGoesOnAfterACannedReply)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    const QString soon = QDateTime::currentDateTime().addSecs(60).toString(QStringLiteral("ddMMyyyyhhmm"));
    // About a job: a driver's query without one opens the driver's messages.
    ASSERT_TRUE(JobListHandler && !JobListHandler->_activeJobList.empty());
    const TListJob &about = *JobListHandler->_activeJobList.front();
    for (const char *text : {"Nobody at the dock", "Gate is locked"}) {
        ASSERT_GT(Raise(QStringLiteral("driver=\"7\" book=\"%1\" bday=\"%2\" msg=\"%3\" time=\"%4\"")
                            .arg(about.book)
                            .arg(DayNumberToDateAttr(about.bday))
                            .arg(QLatin1String(text), soon)),
                  0);
        ASSERT_TRUE(WaitFor([&] { return Find(QLatin1String(text)) != nullptr; }));
    }
    ASSERT_EQ(PrefQR[3], QStringLiteral("Ring the Phone Number, Please!"));
    // Keys go to the widget that has the keyboard in the dialog.
    const auto keyboard = [](QWidget &d) { return d.focusWidget() ? d.focusWidget() : &d; };
    const QString expected = QStringLiteral("Ring twice\nRing the Phone Number, Please! Thanks");
    struct Case {
        const char *query;
        bool selectAllFirst;
    };
    for (const Case &c : {Case{"Nobody at the dock", false}, Case{"Gate is locked", true}}) {
        SCOPED_TRACE(c.query);
        const TQuery q = *Find(QString::fromLatin1(c.query));
        server->clearRequests();
        {
            DialogRun<TFQueryHandler> run([&](TFQueryHandler &d) {
                EXPECT_EQ(keyboard(d), d.query) << keyboard(d)->objectName().toStdString();
                EXPECT_EQ(d.query->textCursor().selectedText(), q.data);
                if (c.selectAllFirst)
                    QTest::keyClick(keyboard(d), Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(keyboard(d), QStringLiteral("Ring twice"));
                QTest::keyClick(keyboard(d), Qt::Key_F3);
                QTest::keyClicks(keyboard(d), QStringLiteral(" Thanks"));
                EXPECT_EQ(d.query->toPlainText(), expected);
                QTest::mouseClick(d.Button1, Qt::LeftButton);
            });
            DoubleClick(q.id);
        }
        const auto replies = Sent(QStringLiteral("replyquery"));
        ASSERT_EQ(replies.size(), 1);
        // An attribute's line break reads back as a space.
        EXPECT_EQ(Attr(replies[0].text, "query", "msg").simplified(), QString(expected).simplified());
    }
}

// A "Drv N" sender the roster does not know: the reply goes to the query
// store as for any driver, but no device text goes to anyone (driver number
// N may be someone else), and the despatcher is told. A refused reply, in
// any word, keeps the dialog open with its text.
TEST_F(QueriesServerTest, HandlerRepliesToASenderNotOnTheRosterWithoutADeviceText)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(DriverListHandler->GetDriverNumber(QStringLiteral("987")), 0) << "987 is on no roster";
    const QString soon = QDateTime::currentDateTime().addSecs(60).toString(QStringLiteral("ddMMyyyyhhmm"));
    // About a job: a driver's query without one opens the driver's messages instead.
    ASSERT_TRUE(JobListHandler && !JobListHandler->_activeJobList.empty());
    const TListJob &about = *JobListHandler->_activeJobList.front();
    const int id = Raise(QStringLiteral("driver=\"987\" book=\"%1\" bday=\"%2\" msg=\"Who am I\" time=\"%3\"")
                             .arg(about.book)
                             .arg(DayNumberToDateAttr(about.bday))
                             .arg(soon));
    ASSERT_GT(id, 0);
    ASSERT_TRUE(WaitFor([&] { return Ids().contains(id); }));

    // Refused as LOCKED: said with the reason, nothing for a device, the
    // dialog open with the reply typed.
    server->clearRequests();
    ASSERT_TRUE(server->control(QStringLiteral("<refuse module=\"despatch\" element=\"query\" command=\"replyquery\" "
                                               "status=\"LOCKED\" reason=\"Query in use\"/>")));
    {
        ScriptedMessageAnswerer answers;
        bool stayed = false;
        DialogRun<TFQueryHandler> run([&](TFQueryHandler &d) {
            d.query->setPlainText(QStringLiteral("Call the depot"));
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            stayed = d.isVisible();
            EXPECT_TRUE(d.Button1->isEnabled());
            EXPECT_EQ(d.query->toPlainText(), QStringLiteral("Call the depot"));
            ExpectReadable(&d, "query-handler-unknown-sender-refused");
            QTest::mouseClick(d.Button2, Qt::LeftButton);
        });
        DoubleClick(id);
        EXPECT_TRUE(stayed);
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Failed to send query [Query in use]")});
        EXPECT_TRUE(Zenk().isEmpty());
    }

    // Taken: the reply is stored for "Drv 987", no device text, and the
    // despatcher learns the driver is not on the roster.
    server->clearRequests();
    ScriptedMessageAnswerer answers;
    bool closed = false;
    {
        DialogRun<TFQueryHandler> run([&](TFQueryHandler &d) {
            d.query->setPlainText(QStringLiteral("Call the depot"));
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            closed = !d.isVisible();
            if (d.isVisible())
                QTest::mouseClick(d.Button2, Qt::LeftButton);
        });
        DoubleClick(id);
    }
    EXPECT_TRUE(closed);
    ASSERT_EQ(answers.texts().size(), 1);
    EXPECT_TRUE(answers.texts().first().startsWith(QStringLiteral("Driver 987 is not on the driver roster")))
        << answers.texts().first().toStdString();
    const auto replies = Sent(QStringLiteral("replyquery"));
    ASSERT_EQ(replies.size(), 1);
    EXPECT_TRUE(replies.first().text.contains(QStringLiteral("tooptr=\"987\""))) << replies.first().text.toStdString();
    EXPECT_TRUE(Zenk().isEmpty());
}

TEST_F(QueriesServerTest, HandlerFormsForBookingsAndDespatchQueriesAndItsRefusals)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(WaitFor([&] { return Find(QStringLiteral("Check the rate")) != nullptr; }));
    // Despatch's own query: "Reply to Desp", the request carries its time.
    const TQuery own = *Find(QStringLiteral("Check the rate"));
    {
        DialogRun<TFQueryHandler> run([&](TFQueryHandler &d) {
            EXPECT_EQ(d.Button1->text(), QStringLiteral("Reply to Desp"));
            d.query->setPlainText(QStringLiteral("Rate is right"));
            QTest::mouseClick(d.Button1, Qt::LeftButton);
        });
        DoubleClick(own.id);
    }
    auto sent = Sent(QStringLiteral("replyquery"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(Attr(sent[0].text, "query", "time").length(), 12);
    EXPECT_EQ(Attr(sent[0].text, "query", "tooptr"), own.fromoptr.str());
    EXPECT_EQ(Attr(sent[0].text, "query", "destination"), QStringLiteral("1"));
    EXPECT_TRUE(Zenk().isEmpty());

    // A refusal is shown with its reason; an empty reply keeps the dialog.
    const TQuery booked = *Find(QStringLiteral("Customer asks for an ETA"));
    ASSERT_TRUE(server->control(
        QStringLiteral("<refuse module=\"despatch\" element=\"job\" command=\"replyquery\" reason=\"Closed\"/>")));
    server->clearRequests();
    {
        ScriptedMessageAnswerer answers;
        DialogRun<TFQueryHandler> run([&](TFQueryHandler &d) {
            EXPECT_EQ(d.Button1->text(), QStringLiteral("Reply to Optr"));
            d.query->setPlainText(QStringLiteral("   "));
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            EXPECT_TRUE(d.isVisible());
            d.query->setPlainText(QStringLiteral("10 minutes"));
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            // Refused: the dialog stays open with the reply, to send again.
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(d.query->toPlainText(), QStringLiteral("10 minutes"));
            if (d.isVisible())
                QTest::mouseClick(d.Button2, Qt::LeftButton);
        });
        DoubleClick(booked.id);
        EXPECT_EQ(answers.texts(), (QStringList{QStringLiteral("You must enter text in the query"),
                                                QStringLiteral("Failed to send query [Closed]")}));
    }
    EXPECT_EQ(Sent(QStringLiteral("replyquery")).size(), 1);

    // Delete under the restriction: bookings' unanswered query is refused
    // without a request; with it off, the memo's text closes the thread.
    PrefRestrictDeletes = true;
    server->clearRequests();
    {
        ScriptedMessageAnswerer answers;
        DialogRun<TFQueryHandler> run([&](TFQueryHandler &d) { QTest::mouseClick(d.Button3, Qt::LeftButton); });
        DoubleClick(booked.id);
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("You cannot delete this query, must be replied to.")});
    }
    EXPECT_TRUE(Sent(QStringLiteral("handlequery")).isEmpty());
    PrefRestrictDeletes = false;
    {
        DialogRun<TFQueryHandler> run([&](TFQueryHandler &d) {
            d.query->clear();
            QTest::mouseClick(d.Button3, Qt::LeftButton);
        });
        DoubleClick(booked.id);
    }
    sent = Sent(QStringLiteral("handlequery"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(Attr(sent[0].text, "query", "msg"), QStringLiteral("**** DELETED BY %1 ****").arg(OperatorName));
    EXPECT_EQ(Attr(sent[0].text, "query", "tooptr"), booked.fromoptr.str());
    ASSERT_TRUE(WaitFor([&] { return !Ids().contains(booked.id) && otherRows.count(booked.id) == 0; }));
}

TEST_F(QueriesServerTest, HandlerShowsThePhotoAndHistoryRepliesOfEveryForm)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(WaitFor([&] { return Find(QStringLiteral("Goods damaged")) != nullptr; }));
    const TQuery photo = *Find(QStringLiteral("Goods damaged"));
    ASSERT_GT(photo.blobid, 0);
    {
        DialogRun<TFQueryHandler> run([&](TFQueryHandler &d) {
            EXPECT_FALSE(d.Image1->pixmap().isNull());
            EXPECT_EQ(d.queryList.size(), 1u);
            SaveGrab(&d, "query-handler-photo");
            d.reject();
        });
        DoubleClick(photo.id);
    }
    // A history reply without a declaration, and one that failed (said).
    struct Case {
        const char *reply;
        size_t rows;
        QStringList said;
    };
    const Case cases[] = {
        {"<qiv><history><query id=\"1\" fromoptr=\"a\" msg=\"one\" created=\"121220260900\"/>"
         "<query id=\"1\" fromoptr=\"b\" msg=\"two\"/></history></qiv>",
         2, {}},
        {"<qiv status=\"FAILED\"><history><query id=\"1\" msg=\"x\"/></history></qiv>", 0,
         {QStringLiteral("The query's history could not be read.\r\nthe server answered \"FAILED\"")}},
    };
    for (const Case &c : cases) {
        ScriptedMessageAnswerer answers;
        ASSERT_TRUE(server->control(QStringLiteral("<reply module=\"despatch\">%1</reply>").arg(QLatin1String(c.reply))));
        DialogRun<TFQueryHandler> run([&](TFQueryHandler &d) {
            EXPECT_EQ(d.queryList.size(), c.rows) << c.reply;
            d.reject();
        });
        DoubleClick(photo.id);
        EXPECT_EQ(answers.texts(), c.said) << c.reply;
    }
}

// The query's photo opened with a double click: it opens from the temporary
// folder; one that could not be downloaded is said with the reason and
// nothing is opened; asked for again while the first still comes, the link's
// request is kept and that photo opens.
TEST_F(QueriesServerTest, HandlerOpensThePhotoOrSaysWhyItCouldNot)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(WaitFor([&] { return Find(QStringLiteral("Goods damaged")) != nullptr; }));
    const TQuery photo = *Find(QStringLiteral("Goods damaged"));
    ASSERT_GT(photo.blobid, 0);
    QStringList opened;
    SetShellOpener([&](const QUrl &u) {
        opened << u.toLocalFile();
        return true;
    });
    const QString file = GetTempFolder() + QStringLiteral("/driverPhoto.jpg");
    {
        DialogRun<TFQueryHandler> run([&](TFQueryHandler &d) {
            QTest::mouseDClick(d.Image1, Qt::LeftButton);
            EXPECT_EQ(opened, QStringList{file});
            for (const DownloadFailureCase &c :
                 DownloadFailureCases(QStringLiteral("signature"), QStringLiteral("photo"))) {
                SCOPED_TRACE(c.name);
                opened.clear();
                EXPECT_EQ(RunDownloadFailure(*server, FQivP, c, [&] { d.Image1DblClick(); }), c.Said());
                EXPECT_EQ(opened, c.again ? QStringList{file} : QStringList());
                EXPECT_FALSE(FQivP->busy);
            }
            d.reject();
        });
        DoubleClick(photo.id);
    }
    SetShellOpener({});
}

TEST_F(QueriesServerTest, AReminderConfirmedInTheNoticeRaisesTheExtrasAndGoesEverywhere)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(WaitFor([&] { return Find(QStringLiteral("Notify Customer of Extra Charges")) != nullptr; }));
    const TQuery reminder = *Find(QStringLiteral("Notify Customer of Extra Charges"));
    ASSERT_TRUE(reminder.flgNotify);
    {
        DialogRun<TFQueryHandleNotify> run([&](TFQueryHandleNotify &d) {
            EXPECT_EQ(d.JobNumber->text(), QString::number(reminder.jobno));
            EXPECT_FALSE(d.SuburbName->text().isEmpty());
            EXPECT_EQ(d.Button2->text(), QStringLiteral("&Cancel"));
            ExpectReadable(&d, "query-notify");
            ResetBeepCount();
            QTest::keyClicks(d.ExtraWeight, QStringLiteral("abc"));
            d.WaitingPickup->setFocus();
            EXPECT_TRUE(d.ExtraWeight->text().isEmpty());
            EXPECT_EQ(BeepCount(), 1);
            QTest::keyClicks(d.WaitingPickup, QStringLiteral("0"));
            d.ExtraWeight->setFocus();
            EXPECT_TRUE(d.WaitingPickup->text().isEmpty());
            EXPECT_EQ(BeepCount(), 1);
            QTest::keyClicks(d.ExtraWeight, QStringLiteral("012"));
            d.WaitingDelivery->setFocus();
            EXPECT_EQ(d.ExtraWeight->text(), QStringLiteral("12"));
            QTest::keyClicks(d.WaitingDelivery, QStringLiteral("15"));
            d.query->setPlainText(QStringLiteral("two pallets\nsigned by Sam"));
            // No pick-up line; an empty line, then each detail line ends CR LF.
            EXPECT_EQ(d.ExtrasMessageText().toStdString(),
                      "Notify Customer of Additional Charges\rExtra Weight: 12\rWaiting time at delivery: 15\r\r"
                      "two pallets\r\nsigned by Sam\r\n");
            QTest::mouseClick(d.Button1, Qt::LeftButton);
        });
        DoubleClick(reminder.id);
    }
    const auto raised = Sent(QStringLiteral("newquery"));
    ASSERT_EQ(raised.size(), 1);
    const QString text = raised[0].text;
    EXPECT_EQ(Attr(text, "query", "detail"), QStringLiteral("extras"));
    EXPECT_EQ(Attr(text, "query", "weight"), QStringLiteral("12"));
    EXPECT_EQ(Attr(text, "query", "destination"), QStringLiteral("1"));
    EXPECT_EQ(Attr(text, "query", "book").toInt(), reminder.jobno);
    const QString extras = server->query(QStringLiteral("SELECT msg FROM queries WHERE raised = 2 AND destination = 1 "
                                                        "AND book = %1 ORDER BY id DESC").arg(reminder.jobno))
                               .value(0)
                               .value(0);
    // The request's texts are trimmed.
    EXPECT_EQ(extras.toStdString(), "Notify Customer of Additional Charges\rExtra Weight: 12\r"
                                    "Waiting time at delivery: 15\r\rtwo pallets\r\nsigned by Sam");
    // The reminder goes on both consoles; the extras query arrives.
    ASSERT_TRUE(WaitFor([&] { return !Ids().contains(reminder.id) && otherRows.count(reminder.id) == 0; }));
    EXPECT_TRUE(WaitFor([&] { return Find(QStringLiteral("Notify Customer of Additional Charges")) != nullptr; }));
}

TEST_F(QueriesServerTest, TheNoticeForAJobCentresWithNotNowAndAFailureKeepsTheReminder)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(WaitFor([&] { return Find(QStringLiteral("Can the driver call")) != nullptr; }));
    const TQuery q = *Find(QStringLiteral("Can the driver call"));
    ASSERT_TRUE(JobListHandler->GetJob(q.jobno, q.date));
    // The row as the commands pass it, found again for each call.
    const auto row = [&]() -> TListJob & { return *JobListHandler->GetJob(q.jobno, q.date); };
    // "&Not Now" answers false.
    {
        DialogRun<TFQueryHandleNotify> run([&](TFQueryHandleNotify &d) {
            EXPECT_EQ(d.Button2->text(), QStringLiteral("&Not Now"));
            const QPoint centre = d.frameGeometry().center();
            EXPECT_LE(std::abs(centre.x() - window->frameGeometry().center().x()), 2);
            QTest::mouseClick(d.Button2, Qt::LeftButton);
        });
        EXPECT_FALSE(CommandServices.ShowQueryHandleNotifyForJob(0, 0, row()));
    }
    // Placed too low: kept 30 pixels above the screen's bottom.
    {
        DialogRun<TFQueryHandleNotify> run([&](TFQueryHandleNotify &d) {
            EXPECT_EQ(d.y() + d.height(), DemoScreenSize.height() - 30);
            QTest::mouseClick(d.Button3, Qt::LeftButton);
        });
        EXPECT_TRUE(CommandServices.ShowQueryHandleNotifyForJob(100, DemoScreenSize.height() - 50, row()));
    }
    EXPECT_TRUE(Sent(QStringLiteral("newquery")).isEmpty());
    // A refused send is shown and answers false.
    ASSERT_TRUE(server->control(
        QStringLiteral("<refuse module=\"despatch\" element=\"job\" command=\"newquery\" reason=\"Locked\"/>")));
    {
        ScriptedMessageAnswerer answers;
        DialogRun<TFQueryHandleNotify> run([&](TFQueryHandleNotify &d) { QTest::mouseClick(d.Button1, Qt::LeftButton); });
        EXPECT_FALSE(CommandServices.ShowQueryHandleNotifyForJob(0, 0, row()));
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Failed to send query [Locked]")});
    }
}

TEST_F(QueriesServerTest, TheHandlerKeepsItsCopiesWhenTheJobLeavesTheListsWhileOpen)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_TRUE(WaitFor([&] { return Find(QStringLiteral("Two extra pallets")) != nullptr; }));
    const TQuery q = *Find(QStringLiteral("Two extra pallets"));
    ASSERT_TRUE(JobListHandler->GetJob(q.jobno, q.date));
    const int sender = q.fromoptr.str().mid(4).trimmed().toInt();
    {
        DialogRun<TFQueryHandler> run([&](TFQueryHandler &d) {
            const QString suburb = d.SuburbName->text();
            EXPECT_FALSE(suburb.isEmpty());
            // The job is cancelled elsewhere: its row leaves the lists.
            server->request(QStringLiteral("despatch"),
                            QStringLiteral("<qiv><job command=\"cancel\" book=\"%1\" bday=\"%2\" reason=\"x\" "
                                           "optr=\"tom\"/></qiv>")
                                .arg(q.jobno)
                                .arg(DayNumberToDateAttr(q.date)));
            ASSERT_TRUE(WaitFor([&] { return JobListHandler->GetJob(q.jobno, q.date) == nullptr; }));
            EXPECT_EQ(d.SuburbName->text(), suburb);
            d.query->setPlainText(QStringLiteral("Yes, take them"));
            QTest::mouseClick(d.Button1, Qt::LeftButton);
        });
        DoubleClick(q.id);
    }
    const auto replies = Sent(QStringLiteral("replyquery"));
    ASSERT_EQ(replies.size(), 1);
    EXPECT_EQ(Attr(replies[0].text, "query", "tooptr"), QString::number(sender));
    EXPECT_EQ(Attr(replies[0].text, "query", "destination"), QStringLiteral("0"));
    ASSERT_EQ(Zenk().size(), 1);
    EXPECT_FALSE(Attr(Zenk()[0].text, "sendmessage", "driver").isEmpty());
}

TEST_F(QueriesServerTest, TheFloatingQueriesWindowFollowsTheListAndSavesNothing)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    TFLaunch *floating = window->OpenFloatingWindow(6, true);
    ASSERT_TRUE(floating);
    QPointer<TFrameQueries> second = qobject_cast<TFrameQueries *>(floating->frame.data());
    ASSERT_TRUE(second);
    ASSERT_NE(second.data(), frame.data());
    EXPECT_EQ(Queries::QueriesFrames().size(), 2);
    ASSERT_TRUE(WaitFor([&] { return second->mymessages.size() == frame->mymessages.size(); }));
    // A new query reaches both frames; the layout's frame decides the sound.
    frame->wavMessageAlert = QStringLiteral("/sounds/layout.wav");
    second->wavMessageAlert = QStringLiteral("/sounds/floating.wav");
    const QString soon = QDateTime::currentDateTime().addSecs(60).toString(QStringLiteral("ddMMyyyyhhmm"));
    const int id = Raise(QStringLiteral("driver=\"9\" msg=\"Both windows\" time=\"%1\"").arg(soon));
    ASSERT_TRUE(WaitFor([&] {
        return Ids().contains(id) && std::any_of(second->mymessages.begin(), second->mymessages.end(),
                                                 [id](const TQueryPtr &q) { return q->id == id; });
    }));
    EXPECT_EQ(played, QStringList{QStringLiteral("/sounds/layout.wav")});
    second->OptionFontSize->setValue(15);
    ExpectReadable(floating, "queries-floating");
    // The heading's "..." reads when pointed at as it does at rest, in both
    // themes (the style's panel under it was white, as the caption).
    // The pointer is handed to the floating window as the window system
    // hands it over: the window is told it entered, then of each move. (The
    // test platform's own pointer goes to the first window made that holds
    // the point, the main window under this one.)
    QToolButton *options = second->SpeedButton2;
    QWindow *handle = floating->windowHandle();
    ASSERT_TRUE(handle);
    auto pointAt = [&](QWidget *target, const QPoint &at) {
        const QPoint inWindow = target->mapTo(floating, at);
        QEnterEvent entered(inWindow, inWindow, floating->mapToGlobal(inWindow));
        QCoreApplication::sendEvent(handle, &entered);
        QTest::mouseMove(handle, inWindow);
        QApplication::processEvents();
    };
    for (const int theme : {1, 0}) {
        SCOPED_TRACE(theme);
        UseThemeEverywhere(theme);
        const int atRest = CaptionInkPixels(options);
        EXPECT_GT(atRest, 0) << "at rest";
        pointAt(options, options->rect().center());
        ASSERT_TRUE(options->underMouse());
        EXPECT_GE(CaptionInkPixels(options), std::max(1, atRest / 2)) << "pointed at";
        QTest::mouseMove(handle, second->MessageList->viewport()->mapTo(floating, QPoint(5, 5)));
        QApplication::processEvents();
        EXPECT_FALSE(options->underMouse());
    }
    UseThemeEverywhere(1);
    const QString key = QStringLiteral("\\Software\\Calvane\\Despatch") + RegistrySuffix +
                        QStringLiteral("\\frmQuery") + second->objectName();
    floating->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Queries::QueriesFrames().size(), 1);
    TRegistry reg(HKEY_CURRENT_USER);
    EXPECT_FALSE(reg.OpenKey(key, false) && reg.ValueExists(QStringLiteral("size")));
}

// Last of the suite: its bulk delete closes every open thread on the shared server.
TEST_F(QueriesServerTest, DeletesGoThroughTheServerAndLeaveEveryConsole)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    const int id = Raise(QStringLiteral("driver=\"7\" msg=\"to be deleted\""));
    ASSERT_TRUE(WaitFor([&] { return Ids().contains(id) && otherRows.count(id) == 1; }));
    frame->MessageList->setFocus();
    frame->SetCurrentRow(RowOf(id));
    QTest::keyClick(frame->MessageList, Qt::Key_Delete);
    ASSERT_TRUE(WaitFor([&] { return !Ids().contains(id) && otherRows.count(id) == 0; }));
    const auto deletes = Sent(QStringLiteral("handlequery"));
    ASSERT_EQ(deletes.size(), 1);
    const QString text = deletes[0].text;
    EXPECT_EQ(Attr(text, "query", "id").toInt(), id);
    EXPECT_EQ(Attr(text, "query", "destination"), QStringLiteral("3"));
    EXPECT_EQ(Attr(text, "query", "raised"), QStringLiteral("2"));
    EXPECT_EQ(Attr(text, "query", "msg"), QStringLiteral("**** DELETED BY %1 ****").arg(OperatorName));
    EXPECT_EQ(server->query(QStringLiteral("SELECT open FROM queries WHERE id = %1").arg(id)).value(0).value(0),
              QStringLiteral("0"));

    // Restricted: today's query raised by bookings, never answered, is refused
    // with no request; the bulk delete sends nothing for today's queries.
    PrefRestrictDeletes = true;
    const int booked = Raise(QStringLiteral("bookings=\"1\" fromoptr=\"maria\" msg=\"ETA?\""));
    ASSERT_TRUE(WaitFor([&] { return Ids().contains(booked); }));
    server->clearRequests();
    {
        ScriptedMessageAnswerer answers;
        frame->MessageList->setFocus();
        frame->SetCurrentRow(RowOf(booked));
        QTest::keyClick(frame->MessageList, Qt::Key_Delete);
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("You cannot delete this query, must be replied to.")});
    }
    // Today's queries are all left; only an earlier day's may go.
    std::set<int> earlier;
    for (const auto &q : frame->mymessages)
        if (DateOf(q->time) != DateOf(ServerNow()) && !(q->raised == 2 && q->destination == 2 && q->subid == 0) &&
            !(q->raised == 1 && q->subid == 0) && q->destination != 1)
            earlier.insert(q->id);
    frame->Button1Click();
    const auto restricted = Sent(QStringLiteral("handlequery"));
    if (earlier.empty()) {
        EXPECT_TRUE(restricted.isEmpty());
    } else {
        ASSERT_EQ(restricted.size(), 1);
        std::set<int> ids;
        for (int i = 0; i < int(restricted[0].text.count(QStringLiteral("<query "))); ++i)
            ids.insert(Attr(restricted[0].text, "query", "id", i).toInt());
        EXPECT_EQ(ids, earlier);
        // Gone from the list before the next delete: one sent again would be
        // refused as not found (and said).
        ASSERT_TRUE(WaitFor([&] {
            const QList<int> now = Ids();
            return std::none_of(earlier.begin(), earlier.end(), [&](int i) { return now.contains(i); });
        }));
    }

    // Unrestricted, the bulk delete sends one request for every shown query.
    PrefRestrictDeletes = false;
    frame->MyQueries->setChecked(false);
    frame->ShowPending->setChecked(true);
    // The second deletion refused: said once with the server's reason; the
    // server deletes the others, and the list keeps only the refused one.
    // The server answers each query in its `query` section and a `job`
    // section, then in `job` sections alone (the form the windows read).
    for (const char *form : {"both", "job"}) {
        SCOPED_TRACE(form);
        const bool jobOnly = QLatin1String(form) == QLatin1String("job");
        if (jobOnly) {
            for (int i = 0; i < 3; ++i)
                Raise(QStringLiteral("driver=\"7\" msg=\"bulk %1\"").arg(i));
            ASSERT_TRUE(WaitFor([&] { return Ids().size() == 4; }));
        }
        const QList<int> shown = Ids();
        ASSERT_GE(shown.size(), jobOnly ? 4 : 10);
        server->clearRequests();
        ASSERT_TRUE(server->control(QStringLiteral("<queryreply sections=\"%1\"/>").arg(QLatin1String(form))));
        {
            ScriptedMessageAnswerer answers;
            ASSERT_TRUE(server->control(QStringLiteral("<refuse module=\"despatch\" element=\"%1\" command=\"handlequery\" "
                                                       "nth=\"2\" reason=\"Query is being answered\"/>")
                                            .arg(jobOnly ? QLatin1String("job") : QLatin1String("query"))));
            frame->Button1Click();
            ASSERT_EQ(answers.count(), 1);
            EXPECT_EQ(answers.last().text, QStringLiteral("Failed to send query [Query is being answered]"));
        }
        const auto bulk = Sent(QStringLiteral("handlequery"));
        ASSERT_EQ(bulk.size(), 1);
        EXPECT_EQ(int(bulk[0].text.count(QStringLiteral("<query "))), int(shown.size()));
        ASSERT_TRUE(WaitFor([&] { return Ids().size() == 1; }));
        EXPECT_EQ(OpenIds().size(), 1u);
        server->control(QStringLiteral("<reset/>"));
    }
    // Deleted again, the last one goes.
    frame->Button1Click();
    ASSERT_TRUE(WaitFor([&] { return Ids().isEmpty() && otherRows.empty(); }));
    EXPECT_TRUE(OpenIds().empty());
}

// A delete is judged by its `job` answer, as the windows read it: one that
// came must say "SUCCESS" (a refusal in the `query` answer beside it refuses
// too); the `query` answer's STATUS is not read.
TEST_F(QueriesServerTest, ADeleteIsJudgedByItsJobAnswer)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    const int id = Raise(QStringLiteral("driver=\"7\" msg=\"judged by its job answer\""));
    ASSERT_TRUE(WaitFor([&] { return Ids().contains(id); }));
    const auto deleteIt = [&] {
        frame->MessageList->setFocus();
        frame->SetCurrentRow(RowOf(id));
        QTest::keyClick(frame->MessageList, Qt::Key_Delete);
    };
    {
        // The `job` answer refuses, the `query` answer says "SUCCESS".
        ScriptedMessageAnswerer answers;
        ASSERT_TRUE(server->control(
            QStringLiteral("<reply module=\"despatch\"><qiv><query command=\"handlequery\" STATUS=\"SUCCESS\"/>"
                           "<job STATUS=\"ERROR\" ERROR=\"Query in use\"/></qiv></reply>")));
        deleteIt();
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Failed to send query [Query in use]")});
    }
    {
        // The `query` answer without STATUS, the `job` answer "SUCCESS": done,
        // nothing said, the query gone.
        ScriptedMessageAnswerer answers;
        ASSERT_TRUE(server->control(
            QStringLiteral("<nostatus module=\"despatch\" element=\"query\" command=\"handlequery\"/>")));
        deleteIt();
        EXPECT_EQ(answers.texts(), QStringList{});
        ASSERT_TRUE(WaitFor([&] { return !Ids().contains(id); }));
    }
}

// The sender is shown as the server names him: markup in the name is text.
TEST_F(QueriesServerTest, HandlerShowsTheSenderAsTyped)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    TQuery q;
    q.id = 1;
    q.data = QStringLiteral("Where is the key?");
    q.fromoptr = QStringLiteral("<b>x</b>");
    bool opened = false;
    ScriptedMessageAnswerer answers;
    {
        DialogRun<TFQueryHandler> run([&](TFQueryHandler &d) {
            opened = true;
            EXPECT_EQ(d.FromName->text(), QStringLiteral("<b>x</b>"));
            EXPECT_TRUE(ShowsTextAsTyped(d.FromName));
            ExpectReadable(&d, "query-handler-sender");
            d.reject();
        });
        ShowQueryHandler(0, 0, q);
    }
    EXPECT_TRUE(opened);
}

} // namespace
