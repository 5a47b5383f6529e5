// The list-push link end to end against the despatch test server: its
// pushed lists, refresh replays, changes, raw frames and lost connections.
#include "ListEvents.h"
#include "ListPeer.h"
#include "PushMark.h"
#include "ServerFixture.h"

#include "core/Globals.h"
#include "core/ShellServices.h"
#include "core/TDListComms.h"

#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

namespace {

QByteArray Hex(const QByteArray &bytes)
{
    return bytes.toHex();
}

class ListServerTest : public ServerSuite
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server && server->running());
        ShellServices.clear();
        PointAtServer();
        LoginFailed = false;
        // short pauses before reconnections keep the tests quick
        comms->SetReconnectSchedule({20, 200});
        ShellServices.onListReconnect = [this] {
            ++reconnects;
            reconnectOnMainThread = QThread::currentThread() == qApp->thread();
            return false;
        };
        // every test starts from fresh lists and no list connections
        ASSERT_TRUE(server->control("<listclear list=\"joblist\"/><listclear list=\"drmsg\"/>"
                                    "<listclear list=\"drrego\"/><listclear list=\"drloc\"/><listdrop/>"));
    }
    void TearDown() override
    {
        comms.reset();
        ShellServices.clear();
    }

    TListCommsHandler Recorder(const QString &tag)
    {
        return [this, tag](int func, pugi::xml_node item, int) {
            events.push_back({func, tag, ItemText(item)});
        };
    }
    QList<int> Funcs(const QString &tag = QString()) const
    {
        QList<int> f;
        for (const Event &e : events)
            if (tag.isEmpty() || e.tag == tag)
                f << e.func;
        return f;
    }
    bool Control(const QString &sections) { return server->control(sections); }

    struct State {
        QList<QStringList> connections;
        QStringList received;
    };
    State ListState()
    {
        State st;
        const QString reply = server->request("testcontrol", "<qiv><liststate/></qiv>");
        pugi::xml_document doc;
        doc.load_string(reply.toUtf8().constData());
        for (pugi::xml_node n : doc.document_element().child("liststate").children()) {
            if (QLatin1String(n.name()) == QLatin1String("connection"))
                st.connections << QString::fromUtf8(n.attribute("lists").value()).split(',', Qt::SkipEmptyParts);
            else
                st.received << QString::fromUtf8(n.attribute("text").value());
        }
        return st;
    }
    // Waits until the server has a connection subscribed to all of lists.
    bool WaitSubscribed(const QStringList &lists, int connections = 1)
    {
        return ListPeer::WaitFor([&] {
            const State st = ListState();
            return st.connections.size() == connections && st.connections.value(0) == lists;
        });
    }
    // Whether the server's list port takes connections (a probe, dropped at once).
    bool ListPortOpen()
    {
        QTcpSocket probe;
        probe.connectToHost(server->address(), server->listPort());
        const bool open = probe.waitForConnected(1000);
        probe.abort();
        return open;
    }
    void InsertRows(int n, int from = 1)
    {
        QString s;
        for (int i = from; i < from + n; ++i)
            s += QStringLiteral("<listinsert list=\"joblist\" id=\"%1\" subid=\"0\"><job book=\"%1\" bday=\"1261212\"/></listinsert>").arg(i);
        ASSERT_TRUE(Control(s));
    }

    std::unique_ptr<TDListComms> comms = std::make_unique<TDListComms>();
    std::vector<Event> events;
    int reconnects = 0;
    bool reconnectOnMainThread = false;
};

TEST_F(ListServerTest, SubscribeAndRefreshReplaysRowsInOneBulkFrame)
{
    InsertRows(3);
    comms->RegisterList("joblist", Recorder("a"), true);
    comms->RegisterList("drmsg", Recorder("m"), true);
    comms->StartComms();
    ASSERT_TRUE(ListPeer::WaitFor([&] { return Funcs("a").size() == 5; }));
    EXPECT_EQ(Funcs("a"), (QList<int>{3, 0, 0, 0, 4}));
    EXPECT_EQ(events[1].item, "<item type=\"Insert\" list=\"joblist\" id=\"1\" subid=\"0\"><job book=\"1\" bday=\"1261212\"/></item>");
    EXPECT_EQ(events[3].item, "<item type=\"Insert\" list=\"joblist\" id=\"3\" subid=\"0\"><job book=\"3\" bday=\"1261212\"/></item>");
    // "drmsg" is subscribed but not replayed on connection (a replay would
    // have come before a mark pushed after the subscription)
    ASSERT_TRUE(WaitSubscribed({"joblist", "drmsg"}));
    ASSERT_TRUE(PushedUpToAMark(*comms, *server));
    EXPECT_TRUE(Funcs("m").isEmpty());
    const QStringList received = ListState().received;
    EXPECT_FALSE(received.contains("<client2zenk type=\"refresh\" bulk=\"true\" list=\"drmsg\"/>"));
    EXPECT_TRUE(received.contains("<client2zenk type=\"refresh\" bulk=\"true\" list=\"joblist\"/>"));
}

TEST_F(ListServerTest, ChangesReachEverySubscriberInRegistrationOrder)
{
    comms->RegisterList("joblist", Recorder("a"), true);
    comms->RegisterList("JOBLIST", Recorder("b"), true);
    comms->StartComms();
    ASSERT_TRUE(ListPeer::WaitFor([&] { return events.size() == 8; })); // two empty replays, each seen twice
    events.clear();
    // a second console sees the same changes
    TDListComms other;
    std::vector<int> otherFuncs;
    other.RegisterList("joblist", [&](int f, pugi::xml_node, int) { otherFuncs.push_back(f); }, false);
    other.StartComms();
    ASSERT_TRUE(ListPeer::WaitFor([&] { return otherFuncs.size() == 2; }));
    otherFuncs.clear();

    InsertRows(1, 7);
    ASSERT_TRUE(Control("<listinsert list=\"joblist\" id=\"7\" subid=\"0\"><job book=\"7\" bday=\"1261212\" drno=\"12\"/></listinsert>"
                        "<listdelete list=\"joblist\" id=\"7\" subid=\"0\"/>"
                        "<listclear list=\"joblist\"/>"));
    ASSERT_TRUE(ListPeer::WaitFor([&] { return events.size() == 8 && otherFuncs.size() == 4; }));
    QStringList seen;
    for (const Event &e : events)
        seen << QString::number(e.func) + e.tag;
    EXPECT_EQ(seen, (QStringList{"0a", "0b", "0a", "0b", "1a", "1b", "2a", "2b"}));
    EXPECT_EQ(otherFuncs, (std::vector<int>{0, 0, 1, 2}));
    // the Delete item carries the row it removed
    EXPECT_EQ(events[4].item,
              "<item type=\"Delete\" list=\"joblist\" id=\"7\" subid=\"0\"><job book=\"7\" bday=\"1261212\" drno=\"12\"/></item>");
    other.FinishComms();
}

TEST_F(ListServerTest, ConsoleInsertsAndDeletesItems)
{
    comms->RegisterList("drrego", Recorder("r"), true);
    comms->StartComms();
    ASSERT_TRUE(ListPeer::WaitFor([&] { return events.size() == 2; }));
    comms->InsertListItem("drrego", 12, 0, "<rego driver=\"12\" rego=\"ABC123\"/>");
    ASSERT_TRUE(ListPeer::WaitFor([&] { return events.size() == 3; }));
    EXPECT_EQ(events[2].func, 0);
    EXPECT_EQ(events[2].item, "<item type=\"Insert\" list=\"drrego\" id=\"12\" subid=\"0\"><rego driver=\"12\" rego=\"ABC123\"/></item>");
    comms->DeleteListItem("drrego", 12, 0);
    ASSERT_TRUE(ListPeer::WaitFor([&] { return events.size() == 4; }));
    EXPECT_EQ(events[3].func, 1);
    ASSERT_TRUE(Control("<listclear list=\"drrego\"/>"));
}

TEST_F(ListServerTest, RawFramesFromTheServer)
{
    comms->RegisterList("joblist", Recorder("a"), true);
    comms->StartComms();
    ASSERT_TRUE(ListPeer::WaitFor([&] { return events.size() == 2; }));
    events.clear();
    // lower-case type, a tab, a control byte and a Windows-1252 character
    const QByteArray text("<i type=\"insert\" list=\"joblist\">a\tb\x01" "c\xE9\r\n</i>");
    const QByteArray oversize = ListPeer::Frame("<i type=\"Clear\" list=\"joblist\">" +
                                                QByteArray(TDListComms::MaxFrame, 'z') + "</i>");
    ASSERT_TRUE(Control("<listraw list=\"joblist\" hex=\"" + Hex(ListPeer::Frame(text)) + "\"/>"
                        "<listraw list=\"joblist\" hex=\"" + Hex(ListPeer::Length(0)) + "\"/>"
                        "<listraw list=\"joblist\" hex=\"" + Hex(oversize) + "\"/>"
                        "<listframe list=\"joblist\"><i type=\"Delete\" list=\"joblist\"/></listframe>"));
    ASSERT_TRUE(ListPeer::WaitFor([&] { return events.size() == 2; }));
    ListPeer::Spin(100);
    EXPECT_EQ(Funcs(), (QList<int>{0, 1}));
    EXPECT_EQ(events[0].item, QString::fromUtf8("<i type=\"insert\" list=\"joblist\">a b c\u00e9\n</i>"));
    // the oversize frame was read off: the connection survived
    EXPECT_EQ(ListState().connections.size(), 1);
    EXPECT_EQ(reconnects, 0);
}

// A frame the stream cannot go on from: the link connects again by itself
// and the list is replayed. A whole frame that is not XML is only skipped.
TEST_F(ListServerTest, MalformedFramesReconnectAndReplay)
{
    InsertRows(2);
    comms->ReadTimeoutMs = 500;
    comms->RegisterList("joblist", Recorder("a"), true);
    comms->StartComms();
    ASSERT_TRUE(ListPeer::WaitFor([&] { return events.size() == 4; }));
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"negative length", ListPeer::Length(-1) + "<i/>"},
        {"length 16 with 4 bytes", ListPeer::Length(16) + "<i/>"},
        {"length 0x7FFFFFFF", ListPeer::Length(0x7FFFFFFF) + "<i/>"},
        {"a 1-byte header", QByteArray(1, '\x05')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        ASSERT_TRUE(Control("<listraw list=\"joblist\" hex=\"" + Hex(c.bytes) + "\"/>"));
        ASSERT_TRUE(ListPeer::WaitFor([&] { return events.size() == 4; }));
        EXPECT_EQ(Funcs(), (QList<int>{3, 0, 0, 4}));
    }
    events.clear();
    const int connections = ListState().connections.size();
    ASSERT_TRUE(Control("<listraw list=\"joblist\" hex=\"" + Hex(ListPeer::Frame("not xml at all")) + "\"/>"
                        "<listframe list=\"joblist\"><i type=\"Delete\" list=\"joblist\"/></listframe>"));
    ASSERT_TRUE(ListPeer::WaitFor([&] { return !events.empty(); }));
    EXPECT_EQ(Funcs(), QList<int>{1});
    EXPECT_EQ(ListState().connections.size(), connections);
    EXPECT_EQ(reconnects, 0);
}

TEST_F(ListServerTest, DroppedConnectionsAndAClosedPort)
{
    comms->RegisterList("joblist", Recorder("a"), true);
    comms->RegisterList("drmsg", Recorder("m"), false);
    comms->StartComms();
    ASSERT_TRUE(WaitSubscribed({"joblist", "drmsg"}));
    ASSERT_TRUE(ListPeer::WaitFor([&] { return Funcs("a").size() == 2; }));
    // the server drops the connection: the task reconnects and subscribes again
    ASSERT_TRUE(Control("<listdrop/>"));
    ASSERT_TRUE(ListPeer::WaitFor([&] { return Funcs("a").size() == 4; }));
    ASSERT_TRUE(WaitSubscribed({"joblist", "drmsg"}));
    EXPECT_EQ(Funcs("a"), (QList<int>{3, 4, 3, 4}));
    EXPECT_TRUE(Funcs("m").isEmpty());
    EXPECT_EQ(reconnects, 0);
    // the port refuses for a while: the loss reaches the shell once, on the main thread
    ASSERT_TRUE(Control("<listpause ms=\"1500\"/><listdrop/>"));
    ASSERT_TRUE(ListPeer::WaitFor([&] { return reconnects == 1; }));
    ListPeer::Spin(300);
    EXPECT_EQ(reconnects, 1);
    EXPECT_TRUE(reconnectOnMainThread);
    // once the port is back, a new start works (finishing the lost task first)
    ASSERT_TRUE(ListPeer::WaitFor([&] { return ListPortOpen(); }));
    events.clear();
    comms->StartComms();
    ASSERT_TRUE(ListPeer::WaitFor([&] { return Funcs("a").size() == 3; }));
    EXPECT_EQ(Funcs("a"), (QList<int>{4, 3, 4}));
}

TEST_F(ListServerTest, FinishCommsEndsEveryListAndUnsubscribes)
{
    comms->RegisterList("joblist", Recorder("a"), true);
    comms->RegisterList("drloc", Recorder("b"), true);
    comms->StartComms();
    ASSERT_TRUE(ListPeer::WaitFor([&] { return events.size() == 4; }));
    events.clear();
    comms->FinishComms();
    EXPECT_FALSE(comms->HasTask());
    EXPECT_EQ(Funcs(), (QList<int>{4, 4}));
    EXPECT_EQ(events[0].tag, "a");
    EXPECT_EQ(events[1].tag, "b");
    ASSERT_TRUE(ListPeer::WaitFor([&] { return ListState().connections.isEmpty(); }));
    const QStringList received = ListState().received;
    EXPECT_TRUE(received.contains("<client2zenk type=\"disconnect\" list=\"joblist\"/>"));
    EXPECT_TRUE(received.contains("<client2zenk type=\"disconnect\" list=\"drloc\"/>"));
    ListPeer::Spin(100);
    EXPECT_EQ(reconnects, 0);
}

TEST_F(ListServerTest, LargeReplayIsPackedIntoBulkFrames)
{
    // 600 rows of about 1 KB: several bulk frames, every one within the limit
    QString s;
    const QString pad(1000, QLatin1Char('p'));
    for (int i = 1; i <= 600; ++i)
        s += QStringLiteral("<listinsert list=\"joblist\" id=\"%1\" subid=\"0\"><job book=\"%1\" notes=\"%2\"/></listinsert>")
                 .arg(i)
                 .arg(pad);
    ASSERT_TRUE(Control(s));
    std::vector<int> books;
    int refreshed = 0;
    comms->RegisterList("joblist", [&](int f, pugi::xml_node item, int) {
        if (f == 0)
            books.push_back(item.first_child().attribute("book").as_int());
        if (f == 4)
            ++refreshed;
    }, true);
    comms->StartComms();
    ASSERT_TRUE(ListPeer::WaitFor([&] { return refreshed == 1; }));
    ASSERT_EQ(books.size(), 600u);
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(books[i], i + 1);
    comms->FinishComms();
}

} // namespace
