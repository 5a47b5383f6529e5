// The query record and the live query list without widgets: reading a row,
// the two orders, and the handler's merge, removal, re-selection and alert
// rules driven through two recording views.
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "frames/queries/QueryList.h"
#include "model/TDriverListHandler.h"
#include "model/TdriverDetails.h"
#include "platform/Clock.h"
#include "shell/MediaPlayer.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

pugi::xml_document Parse(const QString &xml)
{
    pugi::xml_document doc;
    doc.load_string(xml.toUtf8().constData());
    return doc;
}

// The record from its row element.
TQuery Row(const QString &attributes)
{
    const pugi::xml_document doc = Parse(QStringLiteral("<query %1/>").arg(attributes));
    return TQuery(doc.document_element());
}

class QueryRecordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NewDriverListHandler();
        auto d = std::make_unique<TdriverDetails>();
        d->drNumber = 112;
        d->drno = QStringLiteral("112");
        d->despno = QStringLiteral("12");
        DriverListHandler->AddDriver(std::move(d));
    }
    void TearDown() override { NewDriverListHandler(); }
};

TEST_F(QueryRecordTest, ReadsARowStepByStep)
{
    const TQuery q = Row(QStringLiteral(
        "id=\"7\" subid=\"2\" fromoptr=\"  maria  \" tooptr=\"tom\" book=\"5123\" bday=\"1261212\" msg=\"  ETA?  \""
        " time=\"121220261030\" drno=\"112\" ownno=\" PO-1 \" opened=\"12122026103005\" mask=\"xNy\""
        " claimed=\"sarah\" blobid=\"8001\" raised=\"1\" destination=\"2\""));
    EXPECT_EQ(q.id, 7);
    EXPECT_EQ(q.subid, 2);
    EXPECT_EQ(q.fromoptr.str(), QStringLiteral("maria"));
    EXPECT_EQ(q.tooptr.str(), QStringLiteral("tom"));
    EXPECT_EQ(q.jobno, 5123);
    EXPECT_EQ(q.date, 1261212);
    EXPECT_EQ(q.data, QStringLiteral("ETA?"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd/mm/yyyy hh:nn"), q.time), QStringLiteral("12/12/2026 10:30"));
    EXPECT_EQ(q.drno.str(), QStringLiteral("12"));  // the display number of driver 112
    EXPECT_EQ(q.dno, 112);
    EXPECT_EQ(q.userno.str(), QStringLiteral("PO-1"));
    EXPECT_GT(q.opened, q.time);
    EXPECT_TRUE(q.flgNotify);
    EXPECT_FALSE(q.flgDriverRequest);
    EXPECT_EQ(q.claimed.str(), QStringLiteral("sarah"));
    EXPECT_EQ(q.blobid, 8001);
    EXPECT_EQ(q.raised, 1);
    EXPECT_EQ(q.destination, 2);
}

TEST_F(QueryRecordTest, EdgeCasesOfTheRow)
{
    struct Case {
        const char *attributes;
        std::function<void(const TQuery &)> check;
    };
    const Case cases[] = {
        // the day as yyyymmdd becomes the day number; a day number stays
        {"bday=\"20261212\"", [](const TQuery &q) { EXPECT_EQ(q.date, 1261212); }},
        {"bday=\"1261212\"", [](const TQuery &q) { EXPECT_EQ(q.date, 1261212); }},
        // the log-off request, in lower case with blanks, from "Drv 12"
        {"fromoptr=\"Drv 12\" msg=\"  !reqlogoff!  \"",
         [](const TQuery &q) {
             EXPECT_TRUE(q.flgDriverRequest);
             EXPECT_EQ(q.data, QStringLiteral("** DRIVER REQUESTING TO LOG OFF **"));
             EXPECT_EQ(q.dno, 112);
         }},
        {"fromoptr=\"dRV 12\" msg=\"!REQLOGOFF!\"", [](const TQuery &q) { EXPECT_EQ(q.dno, 112); }},
        // a plain message from a driver is no request
        {"fromoptr=\"Drv 12\" msg=\"!REQLOGOFF! now\"", [](const TQuery &q) { EXPECT_FALSE(q.flgDriverRequest); }},
        // only an upper-case N marks a reminder
        {"mask=\"n\"", [](const TQuery &q) { EXPECT_FALSE(q.flgNotify); }},
        {"mask=\"abN\"", [](const TQuery &q) { EXPECT_TRUE(q.flgNotify); }},
        // short texts are cut: 10 and 30 single-byte characters
        {"fromoptr=\"ABCDEFGHIJKLMN\" ownno=\"0123456789012345678901234567890123\"",
         [](const TQuery &q) {
             EXPECT_EQ(q.fromoptr.str(), QStringLiteral("ABCDEFGHIJ"));
             EXPECT_EQ(q.userno.str().length(), 30);
         }},
        // a driver the roster does not know keeps his number
        {"drno=\"77\"",
         [](const TQuery &q) {
             EXPECT_EQ(q.drno.str(), QStringLiteral("77"));
             EXPECT_EQ(q.dno, 77);
         }},
        // not numbers: zero
        {"id=\"x\" book=\"\" drno=\"-3\"",
         [](const TQuery &q) {
             EXPECT_EQ(q.id, 0);
             EXPECT_EQ(q.jobno, 0);
             EXPECT_TRUE(q.drno.isEmpty());
             EXPECT_EQ(q.dno, 0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attributes);
        c.check(Row(QString::fromLatin1(c.attributes)));
    }
    // No element at all: an empty query.
    const TQuery none{pugi::xml_node()};
    EXPECT_EQ(none.id, 0);
    EXPECT_TRUE(none.data.isEmpty());
}

TEST(QueryOrder, DespatchFirstThenTimeThenId)
{
    const auto q = [](int id, int destination, double time) {
        TQuery r;
        r.id = id;
        r.destination = destination;
        r.time = time;
        return std::make_shared<TQuery>(r);
    };
    Queries::ResetForTest();
    auto &all = Queries::AllQueries();
    all = {q(1, 1, 5), q(2, 2, 7), q(3, 2, 5), q(4, 0, 1), q(5, 2, 5)};
    const auto ids = [&] {
        QList<int> out;
        for (const auto &x : all)
            out << x->id;
        return out;
    };
    Queries::SortAllQueries(false);
    EXPECT_EQ(ids(), (QList<int>{3, 5, 2, 4, 1}));
    Queries::SortAllQueries(true);
    EXPECT_EQ(ids(), (QList<int>{2, 5, 3, 1, 4}));
    Queries::ResetForTest();
}

// ---------------------------------------------------------------------------
// A queries frame without widgets: its filter, order and current row, and
// what the handler asked of it.
class TRecordingView : public TQueryView
{
public:
    std::function<bool(const TQuery &)> visible = [](const TQuery &) { return true; };
    bool mostRecent = false;
    int row = 0;
    int rebuilds = 0;

    bool QueryVisible(const TQuery &q) const override { return visible(q); }
    bool SortMostRecentFirst() const override { return mostRecent; }
    int CurrentRow() const override { return row; }
    void SetCurrentRow(int r) override { row = r; }
    QList<int> Ids() const
    {
        QList<int> out;
        for (const auto &q : mymessages)
            out << q->id;
        return out;
    }

protected:
    void ShowRows() override
    {
        ++rebuilds;
        if (mymessages.empty())
            row = 0;
        else
            row = std::min(row, int(mymessages.size()));
    }
};

class QueryListHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clock = std::make_unique<ScopedLocalClock>(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
        ServerClockOffset = 0;
        Queries::ResetForTest();
        Queries::SetAlertStart(EncodeDateTime(2026, 12, 12, 9, 0, 0, 0));
        NewDriverListHandler();
        Queries::QueriesFrames() = {&a, &b};
        SetMediaPlayerCheckSeam([this](const QString &path) {
            played << path;
            return !failing.contains(path);
        });
    }
    void TearDown() override
    {
        SetMediaPlayerSeam({});
        Queries::ResetForTest();
        NewDriverListHandler();
        clock.reset();
    }
    // One event of the list.
    void Event(int kind, const QString &row = QString())
    {
        const pugi::xml_document doc = Parse(QStringLiteral("<item>%1</item>").arg(row));
        Queries::QueryListHandler(kind, doc.document_element(), 1);
    }
    // An insert of a query for despatch at hh:mm today (by default).
    void Insert(int id, const QString &extra = QString(), const char *time = "121220261000")
    {
        Event(0, QStringLiteral("<query id=\"%1\" destination=\"2\" raised=\"0\" time=\"%2\" %3/>")
                     .arg(id)
                     .arg(QLatin1String(time), extra));
    }
    TRecordingView a, b;
    QStringList played;
    QStringList failing;
    std::unique_ptr<ScopedLocalClock> clock;
};

TEST_F(QueryListHandlerTest, InsertUpdateAndRemoval)
{
    Insert(1, {}, "121220260900");
    Insert(2, {}, "121220260910");
    Insert(3, {}, "121220260920");
    EXPECT_EQ(a.Ids(), (QList<int>{1, 2, 3}));
    // The same id again: the row changes in place.
    Insert(2, QStringLiteral("msg=\"changed\""), "121220260910");
    EXPECT_EQ(a.Ids(), (QList<int>{1, 2, 3}));
    EXPECT_EQ(a.mymessages[1]->data, QStringLiteral("changed"));
    // An insert neither for nor raised by despatch: a new id adds nothing...
    const int before = a.rebuilds;
    Event(0, QStringLiteral("<query id=\"9\" destination=\"1\" raised=\"1\"/>"));
    EXPECT_EQ(a.Ids(), (QList<int>{1, 2, 3}));
    EXPECT_EQ(a.rebuilds, before);
    // ...a known one leaves every frame; the current row moves up by one.
    a.row = 3;
    b.row = 1;
    Event(0, QStringLiteral("<query id=\"1\" destination=\"0\" raised=\"1\"/>"));
    EXPECT_EQ(a.Ids(), (QList<int>{2, 3}));
    EXPECT_EQ(b.Ids(), (QList<int>{2, 3}));
    EXPECT_EQ(a.row, 2);  // still on query 3
    EXPECT_EQ(b.row, 1);
    // A delete of an unknown id removes nothing and still rebuilds.
    const int rebuilt = b.rebuilds;
    Event(1, QStringLiteral("<query id=\"77\"/>"));
    EXPECT_EQ(b.rebuilds, rebuilt + 1);
    Event(1, QStringLiteral("<query id=\"2\"/>"));
    EXPECT_EQ(a.Ids(), (QList<int>{3}));
    // Clear empties every frame.
    Event(2);
    EXPECT_TRUE(a.mymessages.empty());
    EXPECT_EQ(a.row, 0);
}

TEST_F(QueryListHandlerTest, SelectionStaysOnItsQuery)
{
    Insert(1, {}, "121220260900");
    Insert(2, {}, "121220260910");
    a.row = 2;        // query 2
    b.mostRecent = true;
    b.UpdateGrid();
    b.row = 1;        // query 2 in b's order
    // A query that sorts above: both frames keep query 2.
    Insert(3, {}, "121220260905");
    EXPECT_EQ(a.Ids(), (QList<int>{1, 3, 2}));
    EXPECT_EQ(a.row, 3);
    EXPECT_EQ(b.Ids(), (QList<int>{2, 3, 1}));
    EXPECT_EQ(b.row, 1);
    // An update of another row that moves it: still query 2.
    Insert(1, {}, "121220260950");
    EXPECT_EQ(a.Ids(), (QList<int>{3, 2, 1}));
    EXPECT_EQ(a.row, 2);
}

TEST_F(QueryListHandlerTest, RemovalDuringARefreshStaysDrawableUntilTheEnd)
{
    Insert(1, QStringLiteral("msg=\"first\""));
    Insert(2);
    a.row = 1;
    Event(3);
    Event(0, QStringLiteral("<query id=\"1\" destination=\"1\" raised=\"1\"/>"));
    // Not rebuilt yet: the old row still draws from live memory.
    ASSERT_EQ(a.Ids(), (QList<int>{1, 2}));
    EXPECT_EQ(a.QueryAt(1)->data, QStringLiteral("first"));
    EXPECT_EQ(a.row, 1);
    Insert(4, {}, "121220260930");
    Event(4);
    EXPECT_EQ(a.Ids(), (QList<int>{4, 2}));
    EXPECT_EQ(b.Ids(), (QList<int>{4, 2}));
}

TEST_F(QueryListHandlerTest, RefreshEndsWithTheSameRowsAndSelection)
{
    // The same events with and without a refresh around them leave the
    // frames showing and selecting the same.
    const auto run = [this](bool refresh) {
        Queries::AllQueries().clear();
        a.mymessages.clear();
        a.row = 0;
        Insert(10, {}, "121220260900");
        Insert(11, {}, "121220260930");
        a.row = 2;  // query 11
        if (refresh)
            Event(3);
        Insert(12, {}, "121220260910");
        Insert(13, {}, "121220260800");
        Event(0, QStringLiteral("<query id=\"10\" destination=\"1\" raised=\"1\"/>"));
        if (refresh)
            Event(4);
        return std::make_pair(a.Ids(), a.row);
    };
    const auto plain = run(false);
    const auto refreshed = run(true);
    EXPECT_EQ(plain.first, (QList<int>{13, 12, 11}));
    EXPECT_EQ(plain.second, 3);
    EXPECT_EQ(refreshed, plain);
}

TEST_F(QueryListHandlerTest, AlertsDecidedByTheFirstFrameShowingTheQuery)
{
    a.wavQueryAlert = QStringLiteral("a-query.wav");
    a.wavMessageAlert = QStringLiteral("a-message.wav");
    b.wavQueryAlert = QStringLiteral("b-query.wav");
    b.wavMessageAlert = QStringLiteral("b-message.wav");
    struct Case {
        const char *row;
        bool aShows;
        const char *expected;  // nullptr: nothing plays
    };
    const Case cases[] = {
        {"destination=\"2\" book=\"5123\" time=\"121220261000\"", true, "a-query.wav"},
        {"destination=\"2\" book=\"0\" time=\"121220261000\"", true, "a-message.wav"},
        {"destination=\"2\" book=\"5123\" time=\"121220260800\"", true, nullptr},  // before the start
        {"destination=\"2\" book=\"5123\" time=\"121220260900\"", true, nullptr},  // at the start
        {"destination=\"2\" book=\"-4\" time=\"121220261000\"", true, nullptr},
        {"destination=\"0\" raised=\"2\" book=\"5123\" time=\"121220261000\"", true, nullptr},
        {"destination=\"2\" book=\"5123\" time=\"121220261000\"", false, "b-query.wav"},
    };
    int id = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        played.clear();
        a.visible = [&c](const TQuery &) { return c.aShows; };
        Event(0, QStringLiteral("<query id=\"%1\" %2/>").arg(++id).arg(QLatin1String(c.row)));
        EXPECT_EQ(played, c.expected ? QStringList{QString::fromLatin1(c.expected)} : QStringList{});
    }
    // An update never sounds.
    played.clear();
    a.visible = [](const TQuery &) { return true; };
    Event(0, QStringLiteral("<query id=\"101\" destination=\"2\" book=\"5123\" time=\"121220261005\"/>"));
    EXPECT_TRUE(played.isEmpty());
    // The deciding frame without a file: nothing, even though b has one.
    a.wavQueryAlert.clear();
    Event(0, QStringLiteral("<query id=\"200\" destination=\"2\" book=\"5\" time=\"121220261000\"/>"));
    EXPECT_TRUE(played.isEmpty());
    // A file the player cannot play empties that frame's field for the run.
    a.wavQueryAlert = QStringLiteral("broken.wav");
    failing << QStringLiteral("broken.wav");
    Event(0, QStringLiteral("<query id=\"201\" destination=\"2\" book=\"5\" time=\"121220261000\"/>"));
    EXPECT_EQ(played, QStringList{QStringLiteral("broken.wav")});
    EXPECT_TRUE(a.wavQueryAlert.isEmpty());
    EXPECT_EQ(a.Ids().size(), 9);  // the event went to its end
}

TEST_F(QueryListHandlerTest, ADriversSenderNamesTheDriver)
{
    auto d = std::make_unique<TdriverDetails>();
    d->drNumber = 40;
    d->drno = QStringLiteral("40");
    d->despno = QStringLiteral("A7");
    DriverListHandler->AddDriver(std::move(d));
    Event(0, QStringLiteral("<query id=\"1\" destination=\"2\" fromoptr=\"drv A7\"/>"));
    ASSERT_EQ(a.mymessages.size(), 1u);
    EXPECT_EQ(a.mymessages[0]->dno, 40);
}

} // namespace
