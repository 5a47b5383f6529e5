// The list-push link against a scripted loopback peer: subscription and
// refresh, frame handling, reconnection and shut-down.
#include "ListEvents.h"
#include "ListPeer.h"

#include "core/Globals.h"
#include "core/ShellServices.h"
#include "core/TDListComms.h"
#include "core/TurnSlice.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

class ListCommsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ShellServices.clear();
        ServerAddress = QStringLiteral("127.0.0.1");
        ServerIPVersion = 4;
        FIPMPort = peer.portText();
        LoginFailed = false;
        // short pauses before reconnections keep the tests quick; the
        // production schedule is checked on its own
        comms->SetReconnectSchedule({20, 200});
        ShellServices.onListReconnect = [this] {
            ++reconnects;
            reconnectThreadOk = QThread::currentThread() == qApp->thread();
            return false;
        };
    }
    void TearDown() override
    {
        comms.reset();
        ShellServices.clear();
    }

    TListCommsHandler Recorder(const QString &tag)
    {
        return [this, tag](int func, pugi::xml_node item, int id) {
            EXPECT_EQ(id, 0);
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            events.push_back({func, tag, ItemText(item)});
        };
    }

    // Starts the link and waits until the peer has the subscription requests
    // and the main thread has heard of the connection (requests written
    // before then go nowhere).
    void StartAndWait(int expectedRequests)
    {
        comms->StartComms();
        ASSERT_TRUE(ListPeer::WaitFor([&] {
            return peer.connectionCount() == 1 && peer.last().requests.size() >= expectedRequests;
        }));
        ASSERT_TRUE(ListPeer::WaitFor([&] { return !comms->CommsStarting; }));
    }

    // Writes a mark request and waits until the peer has it. The link sends
    // the acknowledgements of the frames it has read before it writes again,
    // on the same connection: once the mark is there, so is every
    // acknowledgement of a frame handed over before the call, and every
    // request written before it. Returns the mark.
    QByteArray MarkThrough()
    {
        const QByteArray mark = "<client2zenk type=\"chatmsg\" text=\"mark " + QByteArray::number(++marks) + "\"/>";
        comms->WriteRequest(QString::fromLatin1(mark));
        EXPECT_TRUE(ListPeer::WaitFor([&] { return peer.last().requests.contains(mark); })) << mark.constData();
        return mark;
    }

    QList<int> Funcs() const
    {
        QList<int> f;
        for (const Event &e : events)
            f << e.func;
        return f;
    }

    ListPeer peer;
    std::unique_ptr<TDListComms> comms = std::make_unique<TDListComms>();
    std::vector<Event> events;
    int reconnects = 0;
    bool reconnectThreadOk = false;
    int marks = 0;
};

QByteArray Req(const char *type, const char *list)
{
    if (QByteArray(type) == "refresh")
        return QByteArray("<client2zenk type=\"refresh\" bulk=\"true\" list=\"") + list + "\"/>";
    return QByteArray("<client2zenk type=\"") + type + "\" list=\"" + list + "\"/>";
}

TEST_F(ListCommsTest, SubscribesAndRefreshesOnConnectButNotDriverMessages)
{
    comms->RegisterList("joblist", Recorder("a"), true);
    comms->RegisterList("drmsg", Recorder("b"), false);
    comms->RegisterList("complete", Recorder("c"), false);
    // a request during the start goes nowhere
    comms->StartComms();
    EXPECT_TRUE(comms->CommsStarting);
    comms->WriteRequest("<client2zenk type=\"chatmsg\"/>");
    ASSERT_TRUE(ListPeer::WaitFor([&] { return peer.connectionCount() == 1 && peer.last().requests.size() >= 5; }));
    ASSERT_TRUE(ListPeer::WaitFor([&] { return !comms->CommsStarting; }));
    // A request written now follows whatever the start had kept back.
    const QList<QByteArray> expected = {Req("connect", "joblist"), Req("refresh", "joblist"),
                                        Req("connect", "drmsg"), Req("connect", "complete"),
                                        Req("refresh", "complete"), MarkThrough()};
    EXPECT_EQ(peer.last().requests, expected);
}

TEST_F(ListCommsTest, DeliversRefreshAndBulkInOrderWithAcknowledgements)
{
    comms->RegisterList("joblist", Recorder("a"), true);
    StartAndWait(2);
    peer.Send("<item type=\"refreshing\" list=\"joblist\"/>");
    peer.Send("<bulk><item type=\"Insert\" list=\"joblist\"><row id=\"1\"/></item>"
              "<item type=\"Insert\" list=\"joblist\"><row id=\"2\"/></item>"
              "<item type=\"Insert\" list=\"joblist\"><row id=\"3\"/></item></bulk>");
    peer.Send("<item type=\"refreshed\" list=\" JOBLIST \"/>");
    ASSERT_TRUE(ListPeer::WaitFor([&] { return events.size() >= 5; }));
    EXPECT_EQ(Funcs(), (QList<int>{3, 0, 0, 0, 4}));
    EXPECT_EQ(events[1].item, "<item type=\"Insert\" list=\"joblist\"><row id=\"1\"/></item>");
    EXPECT_EQ(events[3].item, "<item type=\"Insert\" list=\"joblist\"><row id=\"3\"/></item>");
    ASSERT_TRUE(ListPeer::WaitFor([&] { return peer.last().acks == 3; }));
}

TEST_F(ListCommsTest, ReplayedOnlyOnceTheReplayAndItsHandlersHaveEnded)
{
    bool replayedInItsHandler = true;
    int inserted = 0;
    comms->RegisterList("joblist", [&](int func, pugi::xml_node item, int) {
        if (func == 0)
            ++inserted;
        if (func == 4 && item)
            replayedInItsHandler = comms->ListReplayed("joblist");
    }, true);
    comms->RegisterList("drmsg", Recorder("b"), false);
    EXPECT_FALSE(comms->AllListsReplayed()); // not started
    StartAndWait(3);
    // Driver messages are not replayed on connection: subscribed is enough.
    EXPECT_TRUE(comms->ListReplayed("drmsg"));
    EXPECT_FALSE(comms->ListReplayed("joblist"));
    peer.Send("<item type=\"refreshing\" list=\"joblist\"/>");
    peer.Send("<item type=\"insert\" list=\"joblist\"><row id=\"1\"/></item>");
    ASSERT_TRUE(ListPeer::WaitFor([&] { return inserted == 1; }));
    EXPECT_FALSE(comms->AllListsReplayed());
    peer.Send("<item type=\"refreshed\" list=\"joblist\"/>");
    ASSERT_TRUE(ListPeer::WaitFor([&] { return comms->AllListsReplayed(); }));
    EXPECT_FALSE(replayedInItsHandler);
    // A replay the server begins by itself, and a list subscribed later.
    peer.Send("<item type=\"refreshing\" list=\"joblist\"/>");
    ASSERT_TRUE(ListPeer::WaitFor([&] { return !comms->ListReplayed("joblist"); }));
    peer.Send("<item type=\"refreshed\" list=\"joblist\"/>");
    ASSERT_TRUE(ListPeer::WaitFor([&] { return comms->ListReplayed("joblist"); }));
    comms->RegisterList("complete", Recorder("c"), true);
    EXPECT_FALSE(comms->AllListsReplayed());
    peer.Send("<item type=\"refreshed\" list=\"complete\"/>");
    ASSERT_TRUE(ListPeer::WaitFor([&] { return comms->AllListsReplayed(); }));
    EXPECT_FALSE(comms->ListReplayed("query")); // not registered
}

TEST_F(ListCommsTest, ItemKindsRegistrationsAndJunk)
{
    comms->RegisterList("joblist", Recorder("a"), false);
    comms->RegisterList("drloc", Recorder("x"), false);
    comms->RegisterList("JobList", Recorder("b"), false);
    StartAndWait(3);
    const QByteArray frames[] = {
        "<i type=\"insert\" list=\"joblist\"/>",          // lower case accepted
        "<i type=\"DELETE\" list=\"joblist\"/>",
        "<i type=\"Clear\" list=\"joblist\"/>",
        "<i type=\"Insert\" list=\"unknown\"/>",          // unregistered list
        // text and items of other types in a bulk frame are passed over
        "<bulk>text<i type=\"update\" list=\"joblist\"/><i type=\"Delete\" list=\"drloc\"/></bulk>",
    };
    for (const QByteArray &f : frames)
        peer.Send(f);
    // A last frame: once it is handed over, every frame before it is.
    peer.Send("<i type=\"Clear\" list=\"drloc\"/>");
    ASSERT_TRUE(ListPeer::WaitFor([&] { return !events.empty() && events.back().func == 2 && events.back().tag == "x"; }));
    // a list registered twice sees every event twice, in registration order
    QStringList seen;
    for (const Event &e : events)
        seen << QString::number(e.func) + e.tag;
    EXPECT_EQ(seen, (QStringList{"0a", "0b", "1a", "1b", "2a", "2b", "1x", "2x"}));
}

TEST_F(ListCommsTest, RegistrationByAHandlerCountsForTheRestOfTheFrame)
{
    auto added = std::make_shared<bool>(false);
    comms->RegisterList("joblist", [this, added](int func, pugi::xml_node item, int id) {
        Recorder("a")(func, item, id);
        if (func == 0 && !*added) {
            *added = true;
            comms->RegisterList("JOBLIST", Recorder("b"), false);
        }
    }, false);
    comms->RegisterList("drloc", Recorder("x"), false);
    StartAndWait(2);
    peer.Send("<bulk><i type=\"Insert\" list=\"joblist\"/><i type=\"Insert\" list=\"joblist\"/>"
              "<i type=\"Delete\" list=\"drloc\"/><i type=\"Clear\" list=\" joblist \"/></bulk>");
    ASSERT_TRUE(ListPeer::WaitFor([&] { return events.size() == 6; }));
    QStringList seen;
    for (const Event &e : events)
        seen << QString::number(e.func) + e.tag;
    EXPECT_EQ(seen, (QStringList{"0a", "0a", "0b", "1x", "2a", "2b"}));
}

TEST_F(ListCommsTest, HandlerErrorDoesNotStopTheFrame)
{
    auto calls = std::make_shared<int>(0);
    comms->RegisterList("joblist", [calls](int, pugi::xml_node item, int) {
        ++*calls;
        if (item.attribute("n").as_int() == 1)
            throw std::runtime_error("bad row");
    }, false);
    comms->RegisterList("joblist", Recorder("b"), false);
    StartAndWait(2);
    peer.Send("<bulk><i type=\"Insert\" list=\"joblist\" n=\"1\"/><i type=\"Insert\" list=\"joblist\" n=\"2\"/></bulk>");
    ASSERT_TRUE(ListPeer::WaitFor([&] { return events.size() == 2; }));
    EXPECT_EQ(*calls, 2);
}

// One bulk frame whose items take long to handle (here 2 ms each, a
// replay's frame of thousands of rows) is handed over across turns of the
// event loop: a timer due meanwhile runs between its items, and every item
// still arrives once, in order. A turn hands over a replay's share of it
// while a list replays, and a frame's share once every list is replayed (a
// burst of live changes that waited while the thread was held up).
TEST_F(ListCommsTest, LongBulkFrameIsHandedOverAcrossTurns)
{
    struct Case {
        const char *name;
        bool replay;
        int sliceMs;
    };
    const Case cases[] = {{"live", false, TDListComms::LiveSliceMs}, {"replay", true, TDListComms::DrainSliceMs}};
    constexpr int items = 60;
    // The handler outlives the test's body (the link's end tells it too).
    struct Seen {
        std::vector<int> items;
        // The items handed over in each turn (a new turn: the turn's clock
        // went back).
        std::vector<int> perTurn;
        qint64 lastTurnNs = -1;
        bool on = false;
    };
    auto seen = std::make_shared<Seen>();
    comms->RegisterList("joblist", [seen](int func, pugi::xml_node item, int) {
        if (func != 0 || !seen->on)
            return;
        const qint64 turnNs = TTurnSlice::TurnNs();
        if (seen->perTurn.empty() || turnNs < seen->lastTurnNs)
            seen->perTurn.push_back(0);
        ++seen->perTurn.back();
        QElapsedTimer busy;
        busy.start();
        while (busy.nsecsElapsed() < 2'000'000) {
        }
        seen->lastTurnNs = TTurnSlice::TurnNs();
        seen->items.push_back(item.attribute("n").as_int());
    }, false);
    StartAndWait(2);
    // The connection's replay of the list ends at once.
    peer.Send("<item type=\"refreshed\" list=\"joblist\"/>");
    ASSERT_TRUE(ListPeer::WaitFor([&] { return comms->AllListsReplayed(); }));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.replay) {
            peer.Send("<item type=\"refreshing\" list=\"joblist\"/>");
            ASSERT_TRUE(ListPeer::WaitFor([&] { return !comms->AllListsReplayed(); }));
        }
        *seen = Seen();
        seen->on = true;
        int ticks = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (!seen->items.empty() && seen->items.size() < size_t(items))
                ++ticks;
        });
        tick.start();
        QByteArray frame = "<bulk>";
        for (int n = 1; n <= items; ++n)
            frame += "<i type=\"Insert\" list=\"joblist\" n=\"" + QByteArray::number(n) + "\"/>";
        peer.Send(frame + "</bulk>");
        ASSERT_TRUE(ListPeer::WaitFor([&] { return seen->items.size() == size_t(items); }));
        tick.stop();
        seen->on = false;
        for (int n = 1; n <= items; ++n)
            EXPECT_EQ(seen->items[size_t(n - 1)], n);
        // Ticks came while the frame was under way, and no turn handed over
        // more than its slice holds (its first item, and one more for the
        // clock's start before it).
        EXPECT_GT(ticks, 0);
        EXPECT_GT(seen->perTurn.size(), 1u);
        for (int n : seen->perTurn)
            EXPECT_LE(n, c.sliceMs / 2 + 2);
        if (c.replay) {
            peer.Send("<item type=\"refreshed\" list=\"joblist\"/>");
            ASSERT_TRUE(ListPeer::WaitFor([&] { return comms->AllListsReplayed(); }));
        }
    }
}

TEST_F(ListCommsTest, TextBytesBecomeSpacesOrWindows1252)
{
    comms->RegisterList("joblist", Recorder("a"), false);
    StartAndWait(1);
    // a tab, a bell, a NUL inside, CR LF, and the Windows-1252 bytes for e-acute and the euro
    QByteArray text("<i type=\"Insert\" list=\"joblist\" a=\"x\ty\x07z\">caf\xE9\t!\x1F\r\n\x80\x7F");
    text.append('\0');
    text.append("</i>");
    peer.Send(text);
    ASSERT_TRUE(ListPeer::WaitFor([&] { return events.size() == 1; }));
    // attribute values normalise white space; the content keeps CR LF
    EXPECT_EQ(events[0].item, QString::fromUtf8("<i type=\"Insert\" list=\"joblist\" a=\"x y z\">caf\u00e9 ! \n\u20ac\x7F </i>"));
}

// A reference to character 0 in a pushed row (not XML, as a faulty tool
// writes it) is read as U+FFFD, as a reply's is: neither an attribute nor
// the text is cut there. Elsewhere (a comment, CDATA) it stays the text it is.
TEST_F(ListCommsTest, ReferencesToCharacterZeroAreReadAsReplacementCharacters)
{
    comms->RegisterList("joblist", Recorder("a"), false);
    StartAndWait(1);
    peer.Send("<i type=\"Insert\" list=\"joblist\"><row book=\"1001\" client=\"AC&#0;ME\" ref=\"R&#x00;1\" "
              "note=\"after\"/>first&#0;second<![CDATA[&#0;]]></i>");
    ASSERT_TRUE(ListPeer::WaitFor([&] { return events.size() == 1; }));
    EXPECT_EQ(events[0].item,
              QString::fromUtf8("<i type=\"Insert\" list=\"joblist\"><row book=\"1001\" client=\"AC\uFFFDME\" "
                                "ref=\"R\uFFFD1\" note=\"after\"/>first\uFFFDsecond<![CDATA[&#0;]]></i>"));
}

// Frames are scanned a word at a time: a control byte or a high byte at any
// place within a word is still found.
TEST_F(ListCommsTest, ControlAndHighBytesAreFoundAtEveryPlaceOfAWord)
{
    comms->RegisterList("joblist", Recorder("a"), false);
    StartAndWait(1);
    struct Special { char byte; const char *utf8; } specials[] = {{'\x07', " "}, {'\xE9', "\xC3\xA9"}, {'\x1F', " "},
                                                                  {'\x80', "\xE2\x82\xAC"}};
    QStringList expected;
    for (int at = 0; at < 16; ++at) {
        const Special &sp = specials[at % 4];
        const QByteArray before(at, 'a'), after(15 - at, 'b');
        peer.Send("<i type=\"Insert\" list=\"joblist\">" + before + sp.byte + after + "</i>");
        expected << QString::fromUtf8("<i type=\"Insert\" list=\"joblist\">" + before + sp.utf8 + after + "</i>");
    }
    ASSERT_TRUE(ListPeer::WaitFor([&] { return events.size() == 16; }));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(events[size_t(i)].item, expected[i]) << i;
}

// Large frames are scanned a block at a time and read into the buffers of
// frames already handled: a control or high byte at any place of a block is
// still found, and a frame shorter than the one before it in the same buffer
// keeps to its own text.
TEST_F(ListCommsTest, LargeFramesKeepTheirTextThroughReusedBuffers)
{
    comms->RegisterList("joblist", Recorder("a"), false);
    StartAndWait(1);
    struct Special { char byte; const char *utf8; } specials[] = {{'\x07', " "}, {'\xE9', "\xC3\xA9"}, {'\x1F', " "},
                                                                  {'\x80', "\xE2\x82\xAC"}};
    const QByteArray head = "<i type=\"Insert\" list=\"joblist\">";   // 32 bytes
    QStringList expected;
    QByteArray all;
    for (int n = 0; n < 64; ++n) {
        const Special &sp = specials[n % 4];
        // 17 to 49 KB, longer and shorter by turns; the byte at place n of
        // the frame's 300th block of 64
        const int size = 17000 + ((n * 7919) % 32) * 1000;
        const int at = 300 * 64 + n - int(head.size());
        const QByteArray before(at, char('a' + n % 26)), after(size - at, 'z');
        all += ListPeer::Frame(head + before + sp.byte + after + "</i>");
        expected << QString::fromUtf8(head + before + sp.utf8 + after + "</i>");
    }
    peer.SendRaw(all);
    ASSERT_TRUE(ListPeer::WaitFor([&] { return events.size() == 64; }));
    for (int i = 0; i < 64; ++i)
        EXPECT_TRUE(events[size_t(i)].item == expected[i]) << i;
}

TEST_F(ListCommsTest, EmptyAndLeadingNulFramesAreOnlyAcknowledged)
{
    comms->RegisterList("joblist", Recorder("a"), false);
    StartAndWait(1);
    peer.SendRaw(ListPeer::Length(0));
    peer.Send(QByteArray(1, '\0') + "<i type=\"Insert\" list=\"joblist\"/>");
    peer.Send("<i type=\"Clear\" list=\"joblist\"/>");
    ASSERT_TRUE(ListPeer::WaitFor([&] { return peer.last().acks == 3 && events.size() == 1; }));
    EXPECT_EQ(Funcs(), QList<int>{2});
}

TEST_F(ListCommsTest, OversizeFrameIsReadOffAndDropped)
{
    comms->RegisterList("joblist", Recorder("a"), false);
    StartAndWait(1);
    // the largest deliverable frame, then one byte more, then a normal one
    QByteArray fits = "<i type=\"Insert\" list=\"joblist\">";
    fits += QByteArray(TDListComms::MaxFrame - fits.size() - 4, 'x') + "</i>";
    ASSERT_EQ(fits.size(), TDListComms::MaxFrame);
    QByteArray over = "<i type=\"Insert\" list=\"joblist\">" + QByteArray(TDListComms::MaxFrame, 'y') + "</i>";
    peer.Send(fits);
    peer.Send(over);
    peer.Send("<i type=\"Delete\" list=\"joblist\"/>");
    ASSERT_TRUE(ListPeer::WaitFor([&] { return events.size() == 2; }));
    EXPECT_EQ(Funcs(), (QList<int>{0, 1}));
    MarkThrough();
    EXPECT_EQ(peer.last().acks, 2); // the oversize frame is not acknowledged
    EXPECT_EQ(peer.connectionCount(), 1);
    EXPECT_EQ(reconnects, 0);
}

TEST_F(ListCommsTest, NegativeLengthDropsTheConnectionAndRefreshesAgain)
{
    comms->RegisterList("joblist", Recorder("a"), true);
    StartAndWait(2);
    peer.SendRaw(ListPeer::Length(-5) + "junk");
    ASSERT_TRUE(ListPeer::WaitFor([&] { return peer.connectionCount() == 2 && peer.last().requests.size() >= 2; }));
    EXPECT_EQ(peer.last().requests, (QList<QByteArray>{Req("connect", "joblist"), Req("refresh", "joblist")}));
    peer.Send("<i type=\"Clear\" list=\"joblist\"/>");
    ASSERT_TRUE(ListPeer::WaitFor([&] { return events.size() == 1; }));
    EXPECT_EQ(reconnects, 0);
}

TEST_F(ListCommsTest, StalledFrameDropsTheConnection)
{
    comms->ReadTimeoutMs = 300;
    comms->RegisterList("joblist", Recorder("a"), true);
    StartAndWait(2);
    peer.SendRaw(ListPeer::Length(100) + "<i type=");
    ASSERT_TRUE(ListPeer::WaitFor([&] { return peer.connectionCount() == 2 && peer.last().requests.size() >= 2; }));
    peer.Send("<i type=\"Clear\" list=\"joblist\"/>");
    ASSERT_TRUE(ListPeer::WaitFor([&] { return events.size() == 1; }));
    EXPECT_EQ(events[0].func, 2);
}

// A frame whose length does not match what follows puts the stream out of
// step. The link drops the connection and connects again by itself
// (subscribing and replaying its lists), whether what follows fails as a frame
// at once or the frame does not end within the read time-out while the server
// keeps pushing; later pushes then arrive.
TEST_F(ListCommsTest, StreamOutOfStepReconnectsAndLaterPushesArrive)
{
    comms->ReadTimeoutMs = 500;
    comms->RegisterList("joblist", Recorder("a"), true);
    StartAndWait(2);
    const QByteArray push = "<i type=\"Insert\" list=\"joblist\"><row n=\"1\"/></i>";
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"length 16 with 4 bytes", ListPeer::Length(16) + "<i/>"},
        {"length 0x7FFFFFFF", ListPeer::Length(0x7FFFFFFF) + push},
        {"a 1-byte header", QByteArray(1, '\x05')},
        {"a negative length", ListPeer::Length(-1) + push},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = peer.connectionCount();
        peer.SendRaw(c.bytes);
        // the server goes on pushing on the old connection until the link drops it
        QElapsedTimer since;
        since.start();
        qint64 sent = 0;
        ASSERT_TRUE(ListPeer::WaitFor([&] {
            if (peer.connectionCount() == before) {
                if (since.elapsed() / 50 > sent) {
                    ++sent;
                    peer.Send(push);
                }
                return false;
            }
            return peer.last().requests.size() >= 2;
        }));
        EXPECT_EQ(peer.last().requests, (QList<QByteArray>{Req("connect", "joblist"), Req("refresh", "joblist")}));
        events.clear();
        peer.Send("<i type=\"Clear\" list=\"joblist\"/>");
        ASSERT_TRUE(ListPeer::WaitFor([&] { return !events.empty(); }));
        EXPECT_EQ(Funcs(), QList<int>{2});
    }
    EXPECT_EQ(reconnects, 0);
}

// Large frames are read straight into their buffers together with the start
// of the frame after them: when that start puts the stream out of step, the
// frames read before it still arrive, then the link connects again.
TEST_F(ListCommsTest, FramesBeforeAFaultAfterLargeFramesStillArrive)
{
    comms->RegisterList("joblist", Recorder("a"), true);
    StartAndWait(2);
    const QByteArray head = "<i type=\"Insert\" list=\"joblist\">";
    QByteArray all;
    QStringList expected;
    for (int n = 0; n < 6; ++n) {
        const QByteArray text = head + QByteArray(40000 + n * 3000, char('a' + n)) + "</i>";
        all += ListPeer::Frame(text);
        expected << QString::fromLatin1(text);
    }
    all += ListPeer::Length(-3) + "junk";
    peer.SendRaw(all);
    ASSERT_TRUE(ListPeer::WaitFor([&] { return peer.connectionCount() == 2 && peer.last().requests.size() >= 2; }));
    ASSERT_TRUE(ListPeer::WaitFor([&] { return int(events.size()) == expected.size(); }));
    for (int n = 0; n < expected.size(); ++n)
        EXPECT_TRUE(events[size_t(n)].item == expected[n]) << n;
    EXPECT_EQ(reconnects, 0);
}

TEST_F(ListCommsTest, ServerDropReconnectsThenLossCallsReconnectOnce)
{
    comms->RegisterList("joblist", Recorder("a"), true);
    comms->RegisterList("drmsg", Recorder("b"), true);
    StartAndWait(3);
    peer.DropAll();
    ASSERT_TRUE(ListPeer::WaitFor([&] { return peer.connectionCount() == 2 && peer.last().requests.size() >= 3; }));
    EXPECT_EQ(peer.last().requests,
              (QList<QByteArray>{Req("connect", "joblist"), Req("refresh", "joblist"), Req("connect", "drmsg")}));
    EXPECT_EQ(reconnects, 0);
    // now the port stays closed
    peer.Close();
    peer.DropAll();
    ASSERT_TRUE(ListPeer::WaitFor([&] { return reconnects == 1; }));
    ListPeer::Spin(300);
    EXPECT_EQ(reconnects, 1);
    EXPECT_TRUE(reconnectThreadOk);
    // the module can be finished and freed after the loss
    comms->FinishComms();
    EXPECT_FALSE(comms->HasTask());
}

TEST_F(ListCommsTest, RefusedStartCallsReconnect)
{
    peer.Close();
    comms->StartComms();
    ASSERT_TRUE(ListPeer::WaitFor([&] { return reconnects == 1; }));
}

TEST_F(ListCommsTest, ReconnectMayFreeTheModule)
{
    // the shell frees the modules from inside its reconnection
    ShellServices.onListReconnect = [this] {
        ++reconnects;
        comms.reset();
        return false;
    };
    comms->RegisterList("joblist", Recorder("a"), true);
    StartAndWait(2);
    peer.Close();
    peer.DropAll();
    ASSERT_TRUE(ListPeer::WaitFor([&] { return reconnects == 1; }));
    EXPECT_EQ(comms, nullptr);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].func, 4);
}

TEST_F(ListCommsTest, HandlerMayFreeItsOwnModule)
{
    // e.g. a handler whose request fails and leads to the reconnection
    auto seen = std::make_shared<int>(0);
    comms->RegisterList("joblist", [this, seen](int func, pugi::xml_node, int) {
        if (func != 0)
            return;
        ++*seen;
        comms.reset();
    }, false);
    StartAndWait(2);
    peer.Send("<bulk><i type=\"Insert\" list=\"joblist\"/><i type=\"Insert\" list=\"joblist\"/></bulk>");
    peer.Send("<i type=\"Insert\" list=\"joblist\"/>");
    ASSERT_TRUE(ListPeer::WaitFor([&] { return comms == nullptr; }));
    ListPeer::Spin(100);
    EXPECT_EQ(*seen, 1);
}

TEST_F(ListCommsTest, FinishCommsEndsEveryListAndUnsubscribes)
{
    comms->RegisterList("joblist", Recorder("a"), true);
    comms->RegisterList("drloc", Recorder("b"), false); // refreshed at connection all the same
    StartAndWait(4);
    comms->FinishComms();
    EXPECT_FALSE(comms->HasTask());
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].func, 4);
    EXPECT_EQ(events[0].tag, "a");
    EXPECT_TRUE(events[0].item.isEmpty());
    EXPECT_EQ(events[1].tag, "b");
    ASSERT_TRUE(ListPeer::WaitFor([&] { return peer.last().requests.size() == 6; }));
    EXPECT_EQ(peer.last().requests.mid(4),
              (QList<QByteArray>{Req("disconnect", "joblist"), Req("disconnect", "drloc")}));
    // the released task's loss report starts no reconnection
    ListPeer::Spin(200);
    EXPECT_EQ(reconnects, 0);
    // and the module starts again cleanly
    comms->StartComms();
    ASSERT_TRUE(ListPeer::WaitFor([&] { return peer.connectionCount() == 2 && peer.last().requests.size() == 4; }));
}

TEST_F(ListCommsTest, RequestsWhileRunning)
{
    comms->RegisterList("drrego", Recorder("a"), false);
    StartAndWait(2);
    comms->InsertListItem("drrego", 12, 0, "<rego driver=\"12\" rego=\"ABC\"/>");
    comms->DeleteListItem("drrego", 12, 3);
    comms->UnregisterList("never");
    comms->RegisterList("seq", Recorder("b"), true);
    comms->UnregisterList(" SEQ ");
    comms->WriteRequest(QString::fromUtf8("<client2zenk type=\"chatmsg\" text=\"caf\u00e9\"/>"));
    ASSERT_TRUE(ListPeer::WaitFor([&] { return peer.last().requests.size() == 8; }));
    EXPECT_EQ(peer.last().requests.mid(2),
              (QList<QByteArray>{
                  "<client2zenk type=\"insert\" list=\"drrego\" id=\"12\" subid=\"0\"><rego driver=\"12\" rego=\"ABC\"/></client2zenk>",
                  "<client2zenk type=\"delete\" list=\"drrego\" id=\"12\" subid=\"3\"/>",
                  Req("connect", "seq"), Req("refresh", "seq"), Req("disconnect", "seq"),
                  "<client2zenk type=\"chatmsg\" text=\"caf\xE9\"/>"}));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].func, 4);
    EXPECT_EQ(events[0].tag, "b");
    EXPECT_EQ(comms->RegistrationCount(), 1);
}

TEST_F(ListCommsTest, ManyFramesArriveInOrderThroughTheBoundedQueue)
{
    // more frames than the queue holds, with a handler that sometimes runs a
    // nested event loop (as a request does while it waits)
    struct Seen {
        std::vector<int> order;
        int nested = 0;
    };
    auto state = std::make_shared<Seen>();
    std::vector<int> &seen = state->order;
    comms->RegisterList("counter", [state](int func, pugi::xml_node item, int) {
        if (func != 0)
            return;
        const int n = item.attribute("n").as_int();
        state->order.push_back(n);
        if (n % 5000 == 1) {
            ++state->nested;
            QEventLoop loop;
            QTimer::singleShot(100, &loop, &QEventLoop::quit);
            loop.exec();
        }
    }, false);
    StartAndWait(1);
    const int total = 25000;
    QByteArray all;
    for (int i = 1; i <= total; ++i)
        all += ListPeer::Frame("<i type=\"Insert\" list=\"counter\" n=\"" + QByteArray::number(i) + "\"/>");
    peer.SendRaw(all);
    ASSERT_TRUE(ListPeer::WaitFor([&] { return int(seen.size()) == total; }, 20000));
    for (int i = 0; i < total; ++i)
        ASSERT_EQ(seen[i], i + 1);
    EXPECT_EQ(state->nested, 5);
    ASSERT_TRUE(ListPeer::WaitFor([&] { return peer.last().acks == total; }));
}

// Frames are parsed on several threads at once while more are read: a large
// frame takes longer than the small ones after it, yet every row reaches the
// handler in the order the server sent it, junk frames are dropped in their
// place, and Windows-1252 text comes through in each. More frames come than
// wait to be parsed at a time, so the reading waits too.
TEST_F(ListCommsTest, FramesParsedAtOnceReachTheHandlerInTheOrderSent)
{
    auto seen = std::make_shared<std::vector<std::pair<int, QString>>>();
    comms->RegisterList("joblist", [seen](int func, pugi::xml_node item, int) {
        if (func == 0)
            seen->emplace_back(item.attribute("n").as_int(), QString::fromUtf8(item.attribute("s").value()));
    }, false);
    StartAndWait(1);
    auto row = [](int n) {
        return "<i type=\"Insert\" list=\"joblist\" n=\"" + QByteArray::number(n) + "\" s=\"caf\xE9 \x80" +
               QByteArray::number(n) + "\"/>";
    };
    QByteArray all;
    int n = 0;
    int frames = 0;
    for (int round = 0; round < 40; ++round) {
        // a bulk frame of 60 to 120 KB, then small frames, one of them junk
        QByteArray bulk = "<bulk>";
        const int rows = 600 + (round * 37) % 600;
        for (int r = 0; r < rows; ++r)
            bulk += row(++n);
        all += ListPeer::Frame(bulk + "</bulk>");
        ++frames;
        for (int k = 0; k < 1 + round % 4; ++k) {
            all += ListPeer::Frame(row(++n));
            ++frames;
        }
        all += ListPeer::Frame("<i type=\"Insert\" list=\"joblist\" n=\"-1\"><unclosed></i>");
        ++frames;
    }
    peer.SendRaw(all);
    ASSERT_TRUE(ListPeer::WaitFor([&] { return int(seen->size()) == n; }, 20000));
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ((*seen)[size_t(i)].first, i + 1);
        ASSERT_EQ((*seen)[size_t(i)].second, QString::fromUtf8("caf\u00e9 \u20ac") + QString::number(i + 1));
    }
    ASSERT_TRUE(ListPeer::WaitFor([&] { return peer.last().acks == frames; }));
}

// The link's reading and parsing threads run below the main thread's
// priority: while four lists replay at log-in they outnumber the processors,
// and the main thread, which hands the rows over and paints, must not wait
// behind them.
TEST_F(ListCommsTest, TheLinksThreadsStandBackFromTheMainThread)
{
    comms->RegisterList("joblist", Recorder("a"), true);
    StartAndWait(2);
    errno = 0;
    const int mainNice = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
    ASSERT_EQ(errno, 0);
    // The link's threads by their names (each takes its name once it has
    // stood back), with their niceness; the parsing threads may still be
    // starting on a loaded machine.
    const auto linkThreads = [] {
        std::vector<std::pair<QString, int>> found;
        for (const QString &tid :
             QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
            if (!comm.open(QIODevice::ReadOnly))
                continue;
            const QString name = QString::fromUtf8(comm.readAll()).trimmed();
            if (name != QLatin1String("listComms") && name != QLatin1String("listParse"))
                continue;
            errno = 0;
            const int nice = ::getpriority(PRIO_PROCESS, id_t(tid.toInt()));
            if (errno == 0)
                found.emplace_back(name, nice);
        }
        return found;
    };
    const auto has = [](const std::vector<std::pair<QString, int>> &threads, const char *name) {
        return std::any_of(threads.begin(), threads.end(),
                           [name](const auto &t) { return t.first == QLatin1String(name); });
    };
    std::vector<std::pair<QString, int>> threads;
    ASSERT_TRUE(ListPeer::WaitFor([&] {
        threads = linkThreads();
        return has(threads, "listComms") && has(threads, "listParse");
    }));
    // A main thread already at the lowest priority (a whole run started
    // with "nice -n 19") leaves the threads none lower to take.
    for (const auto &[name, nice] : threads)
        EXPECT_GT(nice, std::min(mainNice, 18)) << qPrintable(name);
}

// A frame that comes in pieces, its length and its text split wherever the
// pieces end (a Windows-1252 byte at each end and start), small or large:
// it arrives whole, and so do the frames around it.
TEST_F(ListCommsTest, FrameSplitAcrossReadsArrivesWhole)
{
    comms->RegisterList("joblist", Recorder("a"), false);
    StartAndWait(1);
    const QByteArray head = "<i type=\"Insert\" list=\"joblist\">";
    const struct {
        const char *name;
        int size;         // of the text between the tags
        QList<int> cuts;  // places in the frame (length included) where a piece ends
    } cases[] = {
        {"small, cut in the length", 40, {1, 3}},
        {"small, cut in the text", 40, {4, 20, 50}},
        {"large, cut in the length and text", 70000, {2, 4000, 4100, 40000}},
        {"large, cut just after the length", 30000, {4, 16388, 29000}},
    };
    int sent = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray text(c.size, 'x');
        for (int cut : c.cuts) {
            // the bytes on both sides of each cut, within the text
            for (int at : {cut - 1, cut}) {
                const int i = at - 4 - int(head.size());
                if (i >= 0 && i < c.size)
                    text[i] = (i % 2) ? '\xE9' : '\x80';
            }
        }
        const QByteArray frame = ListPeer::Frame(head + text + "</i>");
        QString expected = QString::fromUtf8(head) + QString::fromLatin1(text) + "</i>";
        expected.replace(QChar(0x80), QChar(0x20AC));
        // a whole frame before the first piece: once it has arrived, the
        // piece after it has been read as well
        const QByteArray before = "<i type=\"Clear\" list=\"joblist\"/>";
        int from = 0;
        QList<int> ends = c.cuts;
        ends << frame.size();
        for (int end : ends) {
            QByteArray piece = frame.mid(from, end - from);
            if (from == 0)
                piece.prepend(ListPeer::Frame(before));
            peer.SendRaw(piece);
            if (from == 0) {
                ++sent;
                ASSERT_TRUE(ListPeer::WaitFor([&] { return int(events.size()) == sent; }));
            }
            from = end;
        }
        ++sent;
        ASSERT_TRUE(ListPeer::WaitFor([&] { return int(events.size()) == sent; }));
        EXPECT_EQ(events[size_t(sent - 2)].func, 2);
        EXPECT_TRUE(events[size_t(sent - 1)].item == expected);
    }
    EXPECT_EQ(peer.connectionCount(), 1);
}

// The module is finished while the link is full: the main thread, in a
// handler, has stopped taking frames, so the queue for it is full, frames wait
// to be parsed and the reading waits. Every thread ends, and the module starts
// again cleanly.
TEST_F(ListCommsTest, FinishCommsWhileEveryQueueIsFull)
{
    auto count = std::make_shared<int>(0);
    auto finished = std::make_shared<bool>(false);
    comms->RegisterList("counter", [this, count, finished](int func, pugi::xml_node, int) {
        if (func != 0)
            return;
        if (++*count > 1)
            return;
        // handlers are not called again meanwhile: the queue fills up
        ASSERT_TRUE(ListPeer::WaitFor([&] { return peer.last().socket->bytesToWrite() == 0; }, 20000));
        comms->FinishComms();
        *finished = true;
    }, false);
    StartAndWait(1);
    QByteArray all;
    const QByteArray pad(100, 'p');
    for (int i = 1; i <= TDListComms::QueueLimit + 8000; ++i)
        all += ListPeer::Frame("<i type=\"Insert\" list=\"counter\" n=\"" + QByteArray::number(i) + "\" p=\"" + pad +
                               "\"/>");
    peer.SendRaw(all);
    ASSERT_TRUE(ListPeer::WaitFor([&] { return *finished; }, 20000));
    EXPECT_FALSE(comms->HasTask());
    EXPECT_EQ(*count, 1);
    comms->StartComms();
    ASSERT_TRUE(ListPeer::WaitFor([&] { return peer.connectionCount() == 2 && peer.last().requests.size() == 2; }));
    peer.Send("<i type=\"Insert\" list=\"counter\" n=\"1\"/>");
    ASSERT_TRUE(ListPeer::WaitFor([&] { return *count == 2; }));
}

// While the main thread is busy in a handler, the task reads, parses and
// queues frames only up to a bounded amount of text, then stops reading (the
// server's socket holds the rest); everything arrives, in order, once the
// handler returns.
TEST_F(ListCommsTest, ReadingWaitsWhileMuchParsedTextIsUnhandled)
{
    constexpr int FrameText = 100000;
    const int bound = int(TDListComms::QueuedTextLimit / FrameText) + 80; // + the frames read and being parsed
    const int frames = bound + 150;
    auto seen = std::make_shared<QList<int>>();
    auto release = std::make_shared<bool>(false);
    comms->RegisterList("big", [this, seen, release, bound](int func, pugi::xml_node item, int) {
        if (func != 0)
            return;
        seen->append(item.attribute("n").as_int());
        if (seen->size() > 1)
            return;
        // handlers are not called again meanwhile: the task reads ahead as far as it may
        ASSERT_TRUE(ListPeer::WaitFor([&] { return peer.last().acks >= bound - 100; }, 20000));
        ListPeer::Spin(500);
        EXPECT_LE(peer.last().acks, bound) << "frames read while the first waits to be handled";
        *release = true;
    }, false);
    StartAndWait(1);
    const QByteArray pad(FrameText - 60, 'p');
    QByteArray all;
    for (int i = 1; i <= frames; ++i)
        all += ListPeer::Frame("<i type=\"Insert\" list=\"big\" n=\"" + QByteArray::number(i) + "\" p=\"" + pad + "\"/>");
    peer.SendRaw(all);
    ASSERT_TRUE(ListPeer::WaitFor([&] { return seen->size() == frames; }, 60000)) << seen->size();
    EXPECT_TRUE(*release);
    for (int i = 0; i < frames; ++i)
        ASSERT_EQ(seen->at(i), i + 1);
}

TEST_F(ListCommsTest, LoginFailedDropsFrames)
{
    comms->RegisterList("joblist", Recorder("a"), false);
    StartAndWait(1);
    LoginFailed = true;
    peer.Send("<i type=\"Clear\" list=\"joblist\"/>");
    ASSERT_TRUE(ListPeer::WaitFor([&] { return peer.last().acks == 1; }));
    ListPeer::Spin(50);
    LoginFailed = false;
    EXPECT_TRUE(events.empty());
}

TEST_F(ListCommsTest, Ipv6)
{
    ListPeer peer6(QHostAddress::LocalHostIPv6);
    if (peer6.port() == 0)
        GTEST_SKIP() << "no IPv6 loopback here";
    ServerAddress = "::1";
    ServerIPVersion = 6;
    FIPMPort = peer6.portText();
    comms->RegisterList("joblist", Recorder("a"), false);
    comms->StartComms();
    ASSERT_TRUE(ListPeer::WaitFor([&] { return peer6.connectionCount() == 1 && peer6.last().requests.size() == 2; }));
}

// Whole frames of a sane length that hold no readable list item: a hostile or
// faulty server's junk is skipped on the same connection, and the good row
// that follows it arrives.
QList<QByteArray> JunkFrames()
{
    std::mt19937 random(74);
    QByteArray noise(3000, '\0');
    for (char &c : noise)
        c = char(random() & 0xff);
    noise[0] = 'x'; // a leading NUL would make it an empty frame
    return {
        noise,
        "this is not xml <",
        "<i type=\"update\" list=\"joblist\"/>",                  // an item of an unknown type
        "<row book=\"1\"/>",                                     // content that is not a list item
        "<i list=\"joblist\"/>",                                 // an item without a type
        "<bulk>text<row/><i type=\"nonsense\" list=\"joblist\"/></bulk>",
        "   \r\n ",                                              // white space only
        "<?xml version=\"1.0\"?>",                               // a document without an element
        "<i type=\"Insert\" list=\"joblist\"><unclosed></i>",     // not well-formed
    };
}

TEST_F(ListCommsTest, JunkFramesAreSkippedAndTheRowAfterThemArrives)
{
    comms->RegisterList("joblist", Recorder("a"), false);
    StartAndWait(2);
    const QList<QByteArray> junk = JunkFrames();
    for (const QByteArray &f : junk)
        peer.Send(f);
    peer.Send("<i type=\"Insert\" list=\"joblist\"><row n=\"1\"/></i>");
    ASSERT_TRUE(ListPeer::WaitFor([&] { return !events.empty(); }));
    EXPECT_EQ(events[0].item, "<i type=\"Insert\" list=\"joblist\"><row n=\"1\"/></i>");
    ASSERT_TRUE(ListPeer::WaitFor([&] { return peer.last().acks == junk.size() + 1; }));
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(peer.connectionCount(), 1);
    EXPECT_EQ(reconnects, 0);
}

// A hostile list port: each connection opens with junk that throws the stream
// out of step (raw random bytes, a negative length), then junk frames, then a
// good row. The link drops each such connection, waits its pause, and the row
// comes on the connection that reaches it; every reconnection kept a pause.
TEST_F(ListCommsTest, HostilePortDeliversTheRowWithinThePause)
{
    const ReconnectBackoff::Schedule schedule{100, 400};
    comms->SetReconnectSchedule(schedule);
    comms->RegisterList("joblist", Recorder("a"), false);
    const QByteArray row = "<i type=\"Insert\" list=\"joblist\"><row n=\"7\"/></i>";
    const QByteArray outOfStep[] = {ListPeer::Length(-7) + "\x01\x02\x03", "\xff\xff\xff\xff\x9c\x00"};
    peer.onAccept = [&](ListPeer::Conn &c) {
        const int n = peer.connectionCount(); // this connection's number
        QByteArray bytes;
        if (n <= int(std::size(outOfStep)))
            bytes += outOfStep[n - 1];
        for (const QByteArray &f : JunkFrames())
            bytes += ListPeer::Frame(f);
        bytes += ListPeer::Frame(row);
        c.socket->write(bytes);
    };
    QElapsedTimer clock;
    clock.start();
    comms->StartComms();
    // two pauses of at most 100 and 200 ms (spread up to 1.2 times)
    ASSERT_TRUE(ListPeer::WaitFor([&] { return !events.empty(); }));
    EXPECT_EQ(events[0].item, QString::fromUtf8(row));
    EXPECT_EQ(peer.connectionCount(), 3);
    const QList<qint64> at = peer.acceptTimes();
    for (int i = 1; i < at.size(); ++i)
        EXPECT_GE(at[i] - at[i - 1], ReconnectBackoff::PauseMs(schedule, i - 1, ReconnectBackoff::MinSpread)) << i;
    ListPeer::Spin(100);
    EXPECT_EQ(peer.connectionCount(), 3); // the connection that delivered stays
    EXPECT_EQ(reconnects, 0);
}

// A port that accepts and at once drops every connection: the pause grows to
// its cap, so after the first "minute" (twice the cap, as with the real
// half-second to 30-second schedule) each further minute sees fewer than 10
// connections; the schedule is scaled down here to keep the test short.
TEST_F(ListCommsTest, PortThatDropsEveryConnectionIsRetriedWithAGrowingPause)
{
    const ReconnectBackoff::Schedule schedule{5, 300};
    const int minute = 2 * schedule.capMs;
    comms->SetReconnectSchedule(schedule);
    comms->RegisterList("joblist", Recorder("a"), true);
    peer.onAccept = [](ListPeer::Conn &c) { ListPeer::Drop(c); };
    comms->StartComms();
    ASSERT_TRUE(ListPeer::WaitFor([&] { return peer.acceptTimes().value(0, -1) >= 0; }));
    const qint64 start = peer.acceptTimes()[0];
    ASSERT_TRUE(ListPeer::WaitFor([&] { return peer.acceptTimes().last() - start >= 3 * minute; }, 20000));
    const QList<qint64> at = peer.acceptTimes();
    int perMinute[3] = {};
    for (qint64 t : at)
        if (t - start < 3 * minute)
            ++perMinute[(t - start) / minute];
    EXPECT_LT(perMinute[1], 10);
    EXPECT_LT(perMinute[2], 10);
    // The peer sees each accept when the test's event loop turns, which also
    // runs the link's main-thread work: an accept seen a little late shortens
    // the gap to the next one by as much.
    constexpr qint64 seenLateMs = 3;
    for (int i = 1; i < at.size(); ++i)
        EXPECT_GE(at[i] - at[i - 1] + seenLateMs,
                  ReconnectBackoff::PauseMs(schedule, i - 1, ReconnectBackoff::MinSpread)) << i;
    // a port that answers is not an outage: the link keeps trying by itself
    EXPECT_EQ(reconnects, 0);
    EXPECT_TRUE(events.empty());
    RecordProperty("connections_in_three_minutes", int(at.size()));
}

// A connection that brought data and stayed up as long as the longest pause
// starts the schedule afresh; one dropped sooner does not.
TEST_F(ListCommsTest, PauseStartsAfreshAfterAConnectionThatDeliveredData)
{
    const ReconnectBackoff::Schedule schedule{10, 150};
    comms->SetReconnectSchedule(schedule);
    comms->RegisterList("joblist", Recorder("a"), false);
    StartAndWait(2);
    // three drops in a row without data: three reconnections counted
    for (int i = 2; i <= 4; ++i) {
        peer.DropAll();
        ASSERT_TRUE(ListPeer::WaitFor([&] { return peer.connectionCount() == i && peer.last().requests.size() >= 2; }));
    }
    EXPECT_EQ(comms->ReconnectStreak(), 3);
    // data on a connection that then lasts the longest pause
    peer.Send("<i type=\"Clear\" list=\"joblist\"/>");
    ASSERT_TRUE(ListPeer::WaitFor([&] { return !events.empty(); }));
    ListPeer::Spin(schedule.capMs + 50); // the connection's age, not an event
    peer.DropAll();
    ASSERT_TRUE(ListPeer::WaitFor([&] { return peer.connectionCount() == 5 && peer.last().requests.size() >= 2; }));
    EXPECT_EQ(comms->ReconnectStreak(), 1);
    // data on a connection dropped sooner does not (the longest pause made
    // longer than this connection can last, however busy the machine)
    comms->SetReconnectSchedule({10, 600000});
    peer.Send("<i type=\"Clear\" list=\"joblist\"/>");
    ASSERT_TRUE(ListPeer::WaitFor([&] { return events.size() == 2; }));
    peer.DropAll();
    ASSERT_TRUE(ListPeer::WaitFor([&] { return peer.connectionCount() == 6 && peer.last().requests.size() >= 2; }));
    EXPECT_EQ(comms->ReconnectStreak(), 2);
}

// A module that replaces one which lost its link (the reconnect dialog's
// restart) goes on with its pause: its first connection waits too.
TEST_F(ListCommsTest, ReplacingModuleWaitsThePauseOfTheOneItReplaces)
{
    const ReconnectBackoff::Schedule schedule{150, 1000};
    auto pause = std::make_shared<ReconnectBackoff>(schedule);
    pause->NextPauseMs();
    pause->NextPauseMs(); // two reconnections made: the next waits 600 ms or so
    comms->AdoptReconnectPause(pause);
    comms->RegisterList("joblist", Recorder("a"), false);
    QElapsedTimer clock;
    clock.start();
    comms->StartComms();
    ASSERT_TRUE(ListPeer::WaitFor([&] { return peer.connectionCount() == 1; }));
    EXPECT_GE(clock.elapsed(), ReconnectBackoff::PauseMs(schedule, 2, ReconnectBackoff::MinSpread));
    EXPECT_EQ(pause->Streak(), 3);
    // a fresh module connects at once
    auto fresh = std::make_unique<TDListComms>();
    EXPECT_EQ(fresh->ReconnectStreak(), 0);
    EXPECT_EQ(fresh->ReconnectPause()->schedule().baseMs, 500);
    EXPECT_EQ(fresh->ReconnectPause()->schedule().capMs, 30000);
}

// Stopping the module ends a pause at once.
TEST_F(ListCommsTest, FinishCommsEndsAPauseAtOnce)
{
    comms->SetReconnectSchedule({20000, 30000});
    comms->RegisterList("joblist", Recorder("a"), false);
    StartAndWait(2);
    peer.DropAll();
    ASSERT_TRUE(ListPeer::WaitFor([&] { return comms->ReconnectStreak() == 1; }));
    QElapsedTimer clock;
    clock.start();
    comms->FinishComms();
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(comms->HasTask());
    EXPECT_EQ(peer.connectionCount(), 1);
}

} // namespace
