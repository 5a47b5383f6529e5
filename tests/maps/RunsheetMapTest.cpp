// The run-sheet map frame against the demo site: the "runsheet" request and
// the walk of its reply (one scripted reply per case), the stop cards, the
// route it draws and the modal window.
#include "GuiWait.h"
#include "MainWindowFixture.h"
#include "Readability.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Themes.h"
#include "frames/maps/TFrameRunsheet.h"
#include "platform/MessageDialog.h"
#include "shell/TFLaunch.h"

#include <QApplication>
#include <QListView>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Input pairs are longitude first; the result names both numbers and puts latitude first, so
// 144.9631,-37.8136 becomes lat:-37.8136,lon:144.9631. The numbers are carried over as written,
// not reformatted: -37.90 keeps its zero and 1e2 its exponent. An empty list is valid and gives
// "[]", whereas one malformed pair empties the whole result.
TEST(RunsheetRouteTest, RouteTexts)
{
    // The result goes into the createRoute command as script text (see DemoRunSheet), so anything
    // after the closing bracket, as in the last row, must give an empty text and not be carried
    // along.
    const std::pair<const char *, const char *> cases[] = {
        {"[[144.9631,-37.8136],[145.0,-37.90]]", "[{lat:-37.8136,lon:144.9631},{lat:-37.90,lon:145.0}]"},
        {" [ [1e2 , -5] ] ", "[{lat:-5,lon:1e2}]"},
        {"[]", "[]"},
        {"[[1]]", ""},
        {"[[1,2,3]]", ""},
        {"[[1,\"2\"]]", ""},
        {"[[1,2]", ""},
        {"{\"a\":1}", ""},
        {"[[1,2]]);alert(1);//", ""},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(RunsheetRouteText(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

// A stop card as painted in either theme: white with black text (pale blue
// when chosen) in Classic; the theme's list colour with its text colour in
// Dark Mode, the chosen card in the theme's heading colour. The colours the
// readability check is told are the ones painted.
TEST(RunsheetCardTest, CardsArePaintedInTheThemesColours)
{
    // CurrentTheme is a global shared by all tests in the process. Its value is kept here and put
    // back at the end; the checks between are EXPECTs, which do not leave the function, so the
    // restore is reached even when a colour is wrong.
    BuildThemeList();
    const int before = CurrentTheme;
    // A lone stop is numbered 1 and has no bars above or below, so nothing but the card and its
    // texts is painted.
    std::vector<TRsStop> stops(1);
    stops[0].Suburb = QStringLiteral("Dandenong South");
    stops[0].name = QStringLiteral("Acme Engineering");
    TRunsheetStopModel model(stops, nullptr);
    TRunsheetCardDelegate delegate;
    // Theme 1 is the one with white cards, theme 0 the dark one. The ink is the same whether or
    // not the card is chosen; just the card colour changes.
    const struct {
        int theme;
        bool chosen;
        QColor card, ink;
    } cases[] = {
        {1, false, Qt::white, Qt::black},
        {1, true, QColor(0xE8, 0xF0, 0xFF), Qt::black},
        {0, false, QColor(0x2D, 0x2F, 0x32), Qt::white},
        {0, true, QColor(0x36, 0x41, 0x4A), Qt::white},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.theme << (c.chosen ? " chosen" : ""));
        CurrentTheme = c.theme;
        // Magenta is none of the expected colours, so a pixel the delegate leaves unpainted fails
        // the comparison. The format has no alpha channel, so the colours read back are opaque
        // like the expected ones.
        QImage image(640, 85, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QStyleOptionViewItem option;
        option.rect = image.rect();
        option.state = c.chosen ? QStyle::State_Selected : QStyle::State_None;
        {
            // The inner block ends the painter before the image is read, so all its drawing has
            // reached the pixels.
            QPainter p(&image);
            delegate.paint(&p, option, model.index(0, 0));
        }
        // Inside the card, clear of its texts.
        EXPECT_EQ(image.pixelColor(300, 72), c.card);
        // The number "1" is drawn in the ink.
        bool inked = false;
        // Looks through a box 40 wide and 30 high for one pixel of the exact ink. Smoothed glyph
        // edges blend ink and card, so most pixels of the number may differ; the search ends at
        // the first match.
        for (int y = 4; y < 34 && !inked; ++y)
            for (int x = 47; x < 87 && !inked; ++x)
                inked = image.pixelColor(x, y) == c.ink;
        EXPECT_TRUE(inked);
        // CellInks is what the readability check is told, so its ink must match the painted one.
        // For a chosen card the reported background is not compared.
        for (const TCellInk &ink : delegate.CellInks(model.index(0, 0))) {
            EXPECT_EQ(ink.colour, c.ink);
            if (!c.chosen)
                EXPECT_EQ(ink.background, c.card);
        }
    }
    CurrentTheme = before;
}

// A bar joins two neighbouring stops and takes its colour from both: green when both are complete,
// orange when the upper is complete and the lower open, black when the upper is open and the lower
// complete. With two stops, the first one's lower bar and the second one's upper bar are the same
// join, so both must be orange.
TEST(RunsheetCardTest, BarsForOneTwoAndThreeStops)
{
    const QColor green(0x0E, 0xD1, 0x45), orange(0xFF, 0x7F, 0x27), black(Qt::black);
    // Sets nothing but the complete flag; every other field of a stop keeps its default.
    auto stops = [](std::initializer_list<bool> complete) {
        std::vector<TRsStop> s;
        for (bool c : complete) {
            s.emplace_back();
            s.back().complete = c;
        }
        return s;
    };
    // A lone stop has no neighbour on either side, so both bars are off and their colours do not
    // matter.
    TCardBars b = StopCardBars(stops({false}), 0);
    EXPECT_FALSE(b.upper);
    EXPECT_FALSE(b.lower);
    // Two: the first has only a lower bar, the second only an upper bar.
    auto two = stops({true, false});
    b = StopCardBars(two, 0);
    EXPECT_FALSE(b.upper);
    EXPECT_TRUE(b.lower);
    EXPECT_EQ(b.lowerColour, orange);
    b = StopCardBars(two, 1);
    EXPECT_TRUE(b.upper);
    EXPECT_FALSE(b.lower);
    EXPECT_EQ(b.upperColour, orange);
    // Three: complete, complete, open.
    auto three = stops({true, true, false});
    // The middle of three sees two joins: stops 0 and 1 are both complete, giving green above;
    // stop 2 is open, giving orange below.
    b = StopCardBars(three, 1);
    EXPECT_TRUE(b.upper && b.lower);
    EXPECT_EQ(b.upperColour, green);
    EXPECT_EQ(b.lowerColour, orange);
    // Only this stop complete, the next too: green below; an open one above
    // a complete one: black above the complete one.
    three = stops({false, true, true});
    b = StopCardBars(three, 1);
    EXPECT_EQ(b.upperColour, black);
    EXPECT_EQ(b.lowerColour, green);
}

class RunsheetMapTest : public MainWindowServerTest
{
protected:
    // A fatal failure in the base SetUp returns from that function alone, so the macro is needed
    // to stop here too. The pushed lists must have arrived before a load, because the stops take
    // their addresses from the jobs in them.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        MakeMainWindow();
        ShowMainWindow(1400, 800);
        ASSERT_TRUE(WaitForPushedLists());
    }
    // The frame goes first, while the main window and the server it was loaded from still exist;
    // the base class is torn down last.
    void TearDown() override
    {
        frame.reset();
        CloseFloatingAndMainWindows();
        MainWindowServerTest::TearDown();
    }
    // Scripts the server's reply if one is given, otherwise lets it answer from its demo data,
    // then loads a new frame. The driver must be set before InitRunsheetFrame, which sends the
    // request. The returned reference is good until the next Load, which replaces the frame.
    TFrameRunsheet &Load(int drno, const QString &reply = QString())
    {
        if (!reply.isEmpty()) {
            // An ASSERT cannot be used here: it returns without a value, and this function returns
            // a reference.
            EXPECT_TRUE(server->control(QStringLiteral("<reply>%1</reply>").arg(reply)));
        }
        frame = std::make_unique<TFrameRunsheet>();
        frame->driver = drno;
        frame->InitRunsheetFrame(false);
        return *frame;
    }
    std::unique_ptr<TFrameRunsheet> frame;
};

TEST_F(RunsheetMapTest, DemoRunSheet)
{
    Load(5);
    // Fatal unless there is exactly one request, since its text is read by index next.
    const auto sent = server->requests(QStringLiteral("runsheet"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].text.contains(QStringLiteral("<runsheet command=\"list\" driver=\"5\" dumpall=\"true\"")))
        << sent[0].text.toStdString();
    ASSERT_EQ(frame->StopsList.size(), 3u);
    EXPECT_EQ(frame->rsID, 13700);
    const TRsStop &first = frame->StopsList[0];
    EXPECT_EQ(first.actions.size(), 3u);
    EXPECT_EQ(first.stopID, 13701);
    EXPECT_EQ(first.route, QStringLiteral("[{lat:-38.0205,lon:145.2012},{lat:-37.9700,lon:145.1500},{lat:-37.9000,lon:145.0800}]"));
    // The card texts: suburb and postcode, name, address, ETA, actions.
    EXPECT_EQ(TRunsheetCardDelegate::CardTexts(first),
              (QStringList{"Dandenong South 3175", "Acme Engineering", "12 Foundry Road", "",
                           TimeStampText(first.ETD, false), "3"}));
    EXPECT_TRUE(TimeStampText(first.ETD, false).startsWith(QStringLiteral("08:30")));
    // The second stop's first action is of a job the lists do not hold: the
    // address comes from the second.
    EXPECT_EQ(frame->StopsList[1].name, QStringLiteral("Bluegum Florists"));
    EXPECT_EQ(frame->StopsList[1].postcode, 3065);
    EXPECT_EQ(frame->ControlList1->model()->rowCount(), 3);

    // Plotted a second after the load; no clearRoute.
    frame->Server()->ClearQueue();
    // The load only starts the timer. With the queue just cleared, the one command that then
    // appears must come from the timer.
    EXPECT_TRUE(frame->Timer1->isActive());
    ASSERT_TRUE(WaitFor([&] { return frame->Server()->QueueLength() == 1; }));
    const QString route = frame->Server()->QueuedCommands().first();
    EXPECT_TRUE(route.startsWith(QStringLiteral("createRoute({name:'runsheet', colour:'green',markers:false,opacity:1,"
                                                "numberdots:true,fullarrows:true},[{'lat':-38.0205,'lon':145.2012,"
                                                "'numberbackground':'blue','numberforeground':'white','number':'1',"
                                                "'colour':'blue','custompath':[{lat:")))
        << route.toStdString();
    EXPECT_EQ(route.count(QStringLiteral("'custompath':[")), 3);
    EXPECT_TRUE(route.endsWith(QStringLiteral("}]);")));

    // A click on the second card queues at once, that stop red.
    frame->Server()->ClearQueue();
    // The frame has to be shown and exposed first, so that the list is laid out and visualRect
    // gives the place where the click must land.
    frame->resize(900, 400);
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    const QRect second = frame->ControlList1->visualRect(frame->ControlList1->model()->index(1, 0));
    QTest::mouseClick(frame->ControlList1->viewport(), Qt::LeftButton, {}, second.center());
    // Checked without waiting: unlike the load, a click does not go through the timer's delay. Row
    // 1 is the stop numbered 2.
    ASSERT_EQ(frame->Server()->QueueLength(), 1);
    EXPECT_TRUE(frame->Server()->QueuedCommands().first().contains(
        QStringLiteral("'numberbackground':'red','numberforeground':'black','number':'2','colour':'red'")));

    // The last stop without a route: two elements and a trailing comma.
    frame->StopsList[2].route.clear();
    frame->hotItem = -1;
    // In the expected ending, "}]}" closes the second stop's path and element, and the comma after
    // it is left from the skipped third. A script array allows one trailing comma without gaining
    // an element.
    EXPECT_TRUE(frame->RouteCommand().endsWith(QStringLiteral("}]},]);"))) << frame->RouteCommand().toStdString();
    EXPECT_EQ(frame->RouteCommand().count(QStringLiteral("'custompath'")), 2);
}

TEST_F(RunsheetMapTest, ReplyWalk)
{
    // The three vectors run in parallel, one entry per expected stop: its id, how many actions it
    // has, and whether it has a route text.
    struct Case {
        const char *name;
        const char *reply;
        std::vector<int> stopIds;
        std::vector<size_t> actions;
        std::vector<bool> routed;
    };
    // Element names match in any case, as RSS and RSA show. In the third case stop 31 starts with
    // a note, so its rsa is not reached and the count is 0; stop 32 reads ids 2 and 3, ends at the
    // note and leaves id 4, so the count is 2.
    const Case cases[] = {
        {"two rs of the driver: the first only",
         "<qiv><runsheet STATUS='SUCCESS'><rs driver='5' rsid='1'><rss stopid='11' route='[[1,2]]'/></rs>"
         "<rs driver='5' rsid='2'><rss stopid='21'/></rs></runsheet></qiv>",
         {11}, {0}, {true}},
        {"an rss ahead of the driver's rs is read; nothing after the rs",
         "<qiv><runsheet STATUS='SUCCESS'><rs driver='9' rsid='1'><rss stopid='91'/></rs><RSS stopid='12'/>"
         "<rs driver='5' rsid='2'><rss stopid='22'/></rs><rss stopid='23'/></runsheet></qiv>",
         {12, 22}, {0, 0}, {false, false}},
        {"actions end at the first child that is not rsa",
         "<qiv><runsheet STATUS='SUCCESS'><rs driver='5'><rss stopid='31'><note/><rsa id='1'/></rss>"
         "<rss stopid='32'><rsa id='2'/><RSA id='3'/><note/><rsa id='4'/></rss></rs></runsheet></qiv>",
         {31, 32}, {0, 2}, {false, false}},
        {"a bad route leaves that stop undrawn and keeps the rest",
         "<qiv><runsheet STATUS='SUCCESS'><rs driver='5'><rss stopid='41' route='[[1,2],[x]]'/>"
         "<rss stopid='42' route='[[3,4]]'/></rs></runsheet></qiv>",
         {41, 42}, {0, 0}, {false, true}},
        {"no rs of the driver", "<qiv><runsheet STATUS='SUCCESS'><rs driver='6'><rss/></rs></runsheet></qiv>", {}, {}, {}},
    };
    for (const Case &c : cases) {
        // Each case gets a new frame, so no stops are left over from the case before.
        Load(5, QString::fromLatin1(c.reply));
        std::vector<int> ids;
        std::vector<size_t> actions;
        std::vector<bool> routed;
        for (const TRsStop &s : frame->StopsList) {
            ids.push_back(s.stopID);
            actions.push_back(s.actions.size());
            routed.push_back(!s.route.isEmpty());
        }
        EXPECT_EQ(ids, c.stopIds) << c.name;
        EXPECT_EQ(actions, c.actions) << c.name;
        EXPECT_EQ(routed, c.routed) << c.name;
    }
}

TEST_F(RunsheetMapTest, FailuresAreReported)
{
    // Must exist before the first load: it answers the message boxes in place of a user and keeps
    // their texts in order, one for each of the four loads.
    ScriptedMessageAnswerer answers;
    Load(5, QStringLiteral("<qiv><runsheet STATUS='FAILED' REASON=': no such driver'/></qiv>"));
    Load(5, QStringLiteral("<qiv/>"));
    ASSERT_TRUE(server->control(QStringLiteral("<refuse element=\"runsheet\" command=\"list\" status=\"FAILED\" reason=\": refused\"/>")));
    Load(5);
    ASSERT_TRUE(server->control(QStringLiteral("<close when=\"before\"/>")));
    Load(5);
    // The reason follows the line break exactly as the server sent it, which is why two of the
    // texts begin with a colon.
    const QString failed = QStringLiteral("Failed to load runsheet: the run sheet could not be read.\r\n");
    EXPECT_EQ(answers.texts(), (QStringList{failed + ": no such driver",
                                            failed + "the server's reply has no \"runsheet\" section",
                                            failed + ": refused", failed + "no reply from the server"}));
    EXPECT_TRUE(frame->StopsList.empty());
}

TEST_F(RunsheetMapTest, ModalWindow)
{
    // ShowRunsheetMap returns only after the window has closed, so the checks run from a timer
    // inside its event loop. The flag proves they ran; without it, a window that never opened
    // would pass.
    bool ran = false;
    // The load pumps events before the window shows: wait for the window.
    QTimer poll;
    poll.start(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *launch = qobject_cast<TFLaunch *>(QApplication::activeModalWidget());
        if (!launch || ran)
            return;
        // The waits below run the event loop, and ran is not set until the end, so a timer left
        // running would enter this handler again.
        poll.stop();
        EXPECT_EQ(launch->windowTitle(), QStringLiteral("Job Map"));
        auto *f = launch->findChild<TFrameRunsheet *>();
        ASSERT_TRUE(f);
        EXPECT_EQ(f->StopsList.size(), 3u);
        // An empty queue alone would also be true before the route is queued. With the timer
        // stopped as well, the route has been queued and then fetched by the page.
        EXPECT_TRUE(WaitFor([f] { return !f->Timer1->isActive() && f->Server()->QueueLength() == 0; }, 30000))
            << "the page polls the route";
        SaveGrab(launch, QStringLiteral("runsheetmap"), 1500);
        ExpectReadable(launch, QStringLiteral("run-sheet map"));
        ran = true;
        launch->close();
    });
    ShowRunsheetMap(5);
    EXPECT_TRUE(ran);
}

TEST_F(RunsheetMapTest, ARunSheetNotReadOpensNoWindowAndIsSaid)
{
    const QString failed = QStringLiteral("Failed to load runsheet: the run sheet could not be read.\r\n");
    struct Case { const char *control, *reason; };
    // Each control text makes the server fail the request in a different way: a status, an error
    // form, a reply without the section, or a closed connection. The reason is the tail of the
    // message expected for it.
    const Case cases[] = {
        {"<refuse element=\"runsheet\" command=\"list\" status=\"FAILED\" reason=\": refused\"/>", ": refused"},
        {"<refuse element=\"runsheet\" command=\"list\" status=\"LOCKED\" reason=\": refused\"/>", ": refused"},
        {"<refuse element=\"runsheet\" command=\"list\" form=\"commanderror\" reason=\": refused\"/>", ": refused"},
        {"<refuse element=\"runsheet\" command=\"list\" form=\"nosection\"/>", "the server's reply has no \"runsheet\" section"},
        {"<close when=\"before\"/>", "no reply from the server"},
        {"", ""},   // read: the window opens
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control);
        const bool refused = *c.control != 0;
        ScriptedMessageAnswerer answers;
        answers.fallback = MsgResult::Ok;
        bool opened = false;
        QTimer poll;
        poll.start(20);
        // Closes the window as soon as it is seen, since ShowRunsheetMap would otherwise not
        // return.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto *launch = qobject_cast<TFLaunch *>(QApplication::activeModalWidget())) {
                opened = true;
                launch->close();
            }
        });
        // Forgets the requests of earlier cases, so the count of one below belongs to this case
        // and also shows that a failed load is not retried.
        server->clearRequests();
        if (refused) {
            ASSERT_TRUE(server->control(QLatin1String(c.control)));
        }
        ShowRunsheetMap(5);
        EXPECT_EQ(server->requests(QStringLiteral("runsheet")).size(), 1);
        // A failure gives one message and no window; a run sheet that was read gives a window and
        // no message.
        if (refused) {
            EXPECT_FALSE(opened) << "an empty run sheet was shown";
            EXPECT_EQ(answers.texts(), QStringList{failed + QLatin1String(c.reason)});
        } else {
            EXPECT_TRUE(opened);
            EXPECT_EQ(answers.count(), 0);
        }
    }
}

} // namespace
