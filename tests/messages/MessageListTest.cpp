// The driver message list without a server: the "drmsg" handler feeding two
// frames (filters, log-off requests, order, bulk refresh, delete, clear),
// local clearing, the double-click answers through recording entries, cell
// texts, colours and bold, and the per-frame settings.
#include "DemoSeeds.h"
#include "Readability.h"
#include "TempRegistry.h"

#include "commands/ScreenServices.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/Themes.h"
#include "core/XmlHelpers.h"
#include "frames/joblist/FrameSettings.h"
#include "frames/messages/TFrameMessageList.h"
#include "platform/Clock.h"
#include "platform/Registry.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Builds the UTF-8 XML of one message row. Each arg() fills the lowest-numbered marker still left,
// so the calls must follow the order %1 to %6. Type and data are escaped because they go inside
// quoted attributes. The subid is fixed at 1, so a deletion must name id and subid 1 to hit a row
// made here.
QByteArray Item(int id, int driver, const QString &mtype, const QString &data = QString(),
                const QString &time = QString(), int jobno = 0)
{
    return QStringLiteral("<item id=\"%1\" subid=\"1\"><drmsg driver=\"%2\" mtype=\"%3\" data=\"%4\" time=\"%5\""
                          " jobno=\"%6\" bday=\"45000\" suburb=\"Kew\" cust=\"ACME\"/></item>")
        .arg(id)
        .arg(driver)
        .arg(mtype.toHtmlEscaped(), data.toHtmlEscaped(), time)
        .arg(jobno)
        .toUtf8();
}

// Holds two frames fed by one static handler, so a test can change a setting in one frame and use
// the other as the control. Preferences and ScreenServices are globals, which is why they are
// reset around each test.
class MessageListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before the frames are made, because making a frame reads its stored settings
        // from the registry.
        registry = std::make_unique<TempRegistry>();
        PrefManagedDriverMessages = false;
        PrefDontClearMessages = false;
        PrefShowAllDriverMessages = false;
        ScreenServices.clear();
        a = MakeFrame("FrameMessageList1");
        b = MakeFrame("FrameMessageList2");
    }
    void TearDown() override
    {
        // A test may have deleted a frame and set its pointer to null, as the double-click test
        // does with b, so nulls are skipped; deleting a null pointer does nothing.
        for (TFrameMessageList *f : {a, b})
            if (f)
                f->CloseMessageListFrame();
        delete a;
        delete b;
        ScreenServices.clear();
        PrefManagedDriverMessages = false;
        PrefDontClearMessages = false;
    }
    // The object name has to be set before InitMessageListFrame(), since the stored settings are
    // kept under a key that contains it.
    static TFrameMessageList *MakeFrame(const char *name)
    {
        auto *f = new TFrameMessageList;
        f->setObjectName(QString::fromLatin1(name));
        f->resize(700, 300);
        f->InitMessageListFrame();
        return f;
    }
    // Feeds the handler one server event: 0 adds a row, 1 deletes by key, 2 clears, 3 starts a
    // bulk refresh and 4 ends it. The parsed document dies on return, so a row that is to outlast
    // the call cannot keep pointing into it.
    static void Push(int kind, const QByteArray &item = "<item/>")
    {
        pugi::xml_document doc;
        doc.load_string(item.constData());
        TFrameMessageList::DriverMessageListHandler(kind, doc.document_element(), 0);
    }
    // Returns the ids in list order, top row first, so comparing the result checks both content
    // and order.
    static QList<int> Ids(const TFrameMessageList *f)
    {
        QList<int> out;
        for (const auto &m : f->myDriverMessages)
            out << m->id;
        return out;
    }

    // Released with the fixture, after TearDown() has closed and deleted the frames, so they have
    // the temporary registry for their whole life.
    std::unique_ptr<TempRegistry> registry;
    TFrameMessageList *a = nullptr;
    TFrameMessageList *b = nullptr;
};

TEST_F(MessageListTest, EachFrameFiltersByTypePrefixAndLogOffRequestsAlwaysShow)
{
    // The box is a pointer to a member that is itself a QCheckBox pointer, so b->*c.box yields
    // that frame's own check box.
    struct Case {
        QCheckBox *TFrameMessageList::*box;
        const char *hidden;   // a type this box hides
        const char *kept;     // a near miss it keeps
    };
    // The pairs mark out the match: case is ignored and text may follow the prefix, as in
    // "Complete Job 12", but the whole prefix must be there. "Accepted" is not "Accept Job", and
    // "MESSAGE" without its colon is not a message.
    const Case cases[] = {
        {&TFrameMessageList::AcceptMessage, "accept job", "Accepted"},
        {&TFrameMessageList::PickupMessage, "Pickup Job", "Pickups"},
        {&TFrameMessageList::LogonMessage, "LOG ON", "Log Of"},
        {&TFrameMessageList::CompleteMessage, "Complete Job 12", "Complete Stop"},
        {&TFrameMessageList::completestopmessage, "Complete Stop", "Complete Job"},
        {&TFrameMessageList::LogOffMessage, "Log Off", "Log On"},
        {&TFrameMessageList::ArriveMessage, "Arrive Pickup", "Arrived"},
        {&TFrameMessageList::GoingToMessage, "Relocating To", "Relocating"},
        {&TFrameMessageList::CurrentLocationMessage, "Current Suburb", "Current"},
        {&TFrameMessageList::MessageMessage, "message: hello", "MESSAGE"},
    };
    int id = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hidden);
        (b->*c.box)->setChecked(false);
        // The list is not emptied between cases, so ids run on: 1 and 2 for the first pair, 3 and
        // 4 for the second.
        const int hidden = id++, kept = id++;
        Push(0, Item(hidden, 1, QString::fromLatin1(c.hidden)));
        Push(0, Item(kept, 1, QString::fromLatin1(c.kept)));
        // Frame a has every box as it was made, so the row arriving there shows that the type is
        // hidden by b's box and not dropped by the handler.
        EXPECT_TRUE(Ids(a).contains(hidden));
        EXPECT_FALSE(Ids(b).contains(hidden));
        EXPECT_TRUE(Ids(b).contains(kept));
        (b->*c.box)->setChecked(true);
    }
    // A log-off request passes even with "Messages" unticked.
    b->MessageMessage->setChecked(false);
    // The request marker stands in the middle of the type text and in mixed case, and is still
    // recognised.
    Push(0, Item(99, 3, QStringLiteral("MESSAGE: !ReqLogOff! done")));
    ASSERT_FALSE(b->myDriverMessages.empty());
    EXPECT_EQ(b->myDriverMessages.front()->id, 99);
    // For a log-off request the job number column and the message column show fixed texts in place
    // of the row's own.
    EXPECT_EQ(TFrameMessageList::MessageGetText(2, b->myDriverMessages.front().get()), QStringLiteral("REQUEST"));
    EXPECT_EQ(TFrameMessageList::MessageGetText(3, b->myDriverMessages.front().get()),
              QStringLiteral("Driver requests log off"));
}

TEST_F(MessageListTest, NewRowsGoOnTopOrBottomAndTheCurrentRowFollowsToTheLastRow)
{
    // Only b is switched; a keeps adding on top, so the same three events must give opposite
    // orders.
    b->addToTop->setChecked(false);
    for (int id : {1, 2, 3})
        Push(0, Item(id, 1, QStringLiteral("Accept Job")));
    EXPECT_EQ(Ids(a), (QList<int>{3, 2, 1}));
    EXPECT_EQ(Ids(b), (QList<int>{1, 2, 3}));
    // The grid is not the active control: the last row becomes current in both.
    EXPECT_EQ(a->CurrentRow(), 3);
    EXPECT_EQ(b->CurrentRow(), 3);
    EXPECT_EQ(a->MsgList->model()->rowCount(), 3);
}

TEST_F(MessageListTest, ABulkRefreshDrawsOnlyAtItsEndAndOnlyWhenSubscribedWithRefresh)
{
    Push(3);
    EXPECT_FALSE(a->dontdraw);  // neither managed nor show-all: no refresh subscription
    PrefManagedDriverMessages = true;
    Push(3);
    EXPECT_TRUE(a->dontdraw);
    EXPECT_TRUE(b->dontdraw);
    // During the refresh the rows are stored but the grid is not told: two messages are held while
    // the model still reports no rows. Event 4 brings the model level with the list.
    Push(0, Item(1, 1, QStringLiteral("Log On")));
    Push(0, Item(2, 1, QStringLiteral("Log On")));
    EXPECT_EQ(a->myDriverMessages.size(), 2u);
    EXPECT_EQ(a->MsgList->model()->rowCount(), 0);
    Push(4);
    EXPECT_FALSE(a->dontdraw);
    EXPECT_EQ(a->MsgList->model()->rowCount(), 2);
    EXPECT_EQ(b->CurrentRow(), 2);
}

TEST_F(MessageListTest, DeleteRemovesTheKeyedRowEverywhereAndClearEmptiesEveryFrame)
{
    for (int id : {1, 2, 3})
        Push(0, Item(id, 1, QStringLiteral("Log On")));
    // Rows are keyed by id and subid together, so this removes row 2 and the next push, with subid
    // 7, matches nothing.
    Push(1, "<item id=\"2\" subid=\"1\"/>");
    Push(1, "<item id=\"2\" subid=\"7\"/>");  // another key: nothing
    EXPECT_EQ(Ids(a), (QList<int>{3, 1}));
    EXPECT_EQ(Ids(b), (QList<int>{3, 1}));
    Push(2);
    EXPECT_TRUE(a->myDriverMessages.empty());
    EXPECT_EQ(b->MsgList->model()->rowCount(), 0);
    // Current rows count from 1, so 0 means that there is none.
    EXPECT_EQ(b->CurrentRow(), 0);
}

TEST_F(MessageListTest, LocalClearingRemovesTheDriversRowsInEveryFrameUnlessSwitchedOff)
{
    Push(0, Item(1, 7, QStringLiteral("Log On")));
    Push(0, Item(2, 8, QStringLiteral("Log On")));
    // Row 50 lies above the maxid of 40 passed below, so its removal shows that the limit is not
    // applied here.
    Push(0, Item(50, 7, QStringLiteral("Arrive Pickup")));
    PrefDontClearMessages = true;
    TFrameMessageList::ClearDriverMessages(a, 7, 40);
    EXPECT_EQ(Ids(b).size(), 3);
    PrefDontClearMessages = false;
    // maxid plays no part locally.
    TFrameMessageList::ClearDriverMessages(a, 7, 40);
    EXPECT_EQ(Ids(a), (QList<int>{2}));
    EXPECT_EQ(Ids(b), (QList<int>{2}));
    // The Delete key and "ClearAll" act on this frame only.
    Push(0, Item(3, 9, QStringLiteral("Log On")));
    a->MsgList->setFocus();
    // Frame a now holds 3 above 2, so row 1 is id 3; the Delete key takes that one and b keeps
    // both.
    a->SetCurrentRow(1);
    a->MsgListKeyUp(Qt::Key_Delete);
    EXPECT_EQ(Ids(a), (QList<int>{2}));
    EXPECT_EQ(Ids(b), (QList<int>{3, 2}));
    b->btnClearAllClick();
    EXPECT_TRUE(b->myDriverMessages.empty());
    EXPECT_EQ(Ids(a), (QList<int>{2}));
}

TEST_F(MessageListTest, DoubleClickAnswersByKindAndClearsByTheAnswer)
{
    int mobileInfo = 0, acceptReject = 0;
    int direct = 0;
    bool mobileAnswer = false;
    int arAnswer = TScreenServices::arClosed;
    int directResult = 0;
    bool directQuick = true;
    // These entries stand in for the dialogs. Each counts its calls and returns the answer set by
    // the current case; they hold references to this test's locals, so they must not be called
    // once its body has ended.
    ScreenServices.onShowMobileInfo = [&](int drno, const QString &, const QString &status) {
        ++mobileInfo;
        EXPECT_EQ(drno, 4);
        // The text handed over is the row's data, "unit status: ok", not its type, "Status
        // Report".
        EXPECT_TRUE(status.startsWith(QLatin1String("Unit Status:"), Qt::CaseInsensitive));
        return mobileAnswer;
    };
    ScreenServices.onAnswerAcceptReject = [&](const TDriverQuery &m, QPoint, const QString &) {
        ++acceptReject;
        EXPECT_TRUE(m.IsLogOffRequest());
        return arAnswer;
    };
    ScreenServices.onShowDirectDriver = [&](int, const TDriverQuery *m, QPoint, bool &quickOnly) {
        ++direct;
        EXPECT_NE(m, nullptr);
        quickOnly = directQuick;
        return directResult;
    };
    // One frame only.
    b->CloseMessageListFrame();
    delete b;
    // TearDown() would otherwise close and delete the frame a second time.
    b = nullptr;
    // Clears first, so each case starts from the same five rows, which read 45, 40, 30, 20, 10
    // because new ones go on top. Driver 4 has 10 and 20; driver 5 has 30, 40 and 45.
    const auto fill = [&] {
        Push(2);
        Push(0, Item(10, 4, QStringLiteral("Status Report"), QStringLiteral("unit status: ok")));
        Push(0, Item(20, 4, QStringLiteral("MESSAGE: !REQLOGOFF! home")));
        Push(0, Item(30, 5, QStringLiteral("Accept Job")));
        Push(0, Item(40, 5, QStringLiteral("Arrive Pickup")));
        Push(0, Item(45, 5, QStringLiteral("Pickup Job")));
    };
    // Finds the row by id, as its position depends on the order of arrival, and makes it current
    // because the double-click acts on the current row. MessageAt() counts from 1.
    const auto open = [&](int id) {
        for (int r = 1; r <= int(a->myDriverMessages.size()); ++r)
            if (a->MessageAt(r)->id == id)
                a->SetCurrentRow(r);
        a->MsgListDblClick();
    };
    // Local mode throughout (the managed requests are checked against the server).
    struct Case {
        const char *what;
        int open;
        bool mobile;
        int ar;
        int result;
        bool quick;
        QList<int> left;
    };
    // A status answer removes only its own row: 20, of the same driver, stays. A rejected log-off
    // clears all of driver 4's rows, 20 and 10. A quick direct answer, sent or delete, clears all
    // of driver 5's, even 45, which is newer than the opened 40. A typed one clears nothing when
    // sent (1), and only row 40 when sent and deleted (3).
    const Case cases[] = {
        {"status kept when closed", 10, false, 0, 0, true, {45, 40, 30, 20, 10}},
        {"status cleared by a button", 10, true, 0, 0, true, {45, 40, 30, 20}},
        {"log-off request closed", 20, false, TScreenServices::arClosed, 0, true, {45, 40, 30, 20, 10}},
        {"log-off request rejected", 20, false, TScreenServices::arRejected, 0, true, {45, 40, 30}},
        {"direct cancelled", 40, false, 0, 0, true, {45, 40, 30, 20, 10}},
        {"direct sent quick", 40, false, 0, 1, true, {20, 10}},
        {"direct sent typed", 40, false, 0, 1, false, {45, 40, 30, 20, 10}},
        {"direct delete", 40, false, 0, 2, true, {20, 10}},
        {"direct sent and delete, typed", 40, false, 0, 3, false, {45, 30, 20, 10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fill();
        mobileAnswer = c.mobile;
        arAnswer = c.ar;
        directResult = c.result;
        directQuick = c.quick;
        open(c.open);
        EXPECT_EQ(Ids(a), c.left);
    }
    // The counts add up to the nine cases, two status, two log-off and five direct: one dialog for
    // each double-click.
    EXPECT_EQ(mobileInfo, 2);
    EXPECT_EQ(acceptReject, 2);
    EXPECT_EQ(direct, 5);
}

TEST_F(MessageListTest, CellTextsColoursAndBoldAtTheMinutesEdge)
{
    // Sets the time that decides what counts as today: a message of 14 March shows its time alone,
    // one of any other day has day and month in front.
    ScopedLocalClock clock(QDateTime(QDate(2026, 3, 14), QTime(10, 30, 0)));
    ServerClockOffset = 0;
    UsaSettings = false;
    TDriverQuery m;
    m.drno = 7;
    // Differs from the plain number 7 so that the driver column can be seen to show this text and
    // not drno.
    m.despno = QStringLiteral("07");
    m.jobno = 1234;
    m.mtype = QStringLiteral("Complete Job");
    m.suburb = QStringLiteral("Kew");
    struct Text {
        QDate day;
        const char *time;
    };
    const Text texts[] = {
        {QDate(2026, 3, 14), "10:25"},
        {QDate(2026, 2, 14), "14/02 10:25"},  // same day of the month, earlier month
        {QDate(2026, 3, 13), "13/03 10:25"},
    };
    for (const Text &t : texts) {
        m.time = FromQDateTime(QDateTime(t.day, QTime(10, 25)));
        EXPECT_EQ(TFrameMessageList::MessageGetText(0, &m), QString::fromLatin1(t.time));
    }
    EXPECT_EQ(TFrameMessageList::MessageGetText(1, &m), QStringLiteral("07"));
    EXPECT_EQ(TFrameMessageList::MessageGetText(2, &m), QStringLiteral("1234"));
    EXPECT_EQ(TFrameMessageList::MessageGetText(3, &m), QStringLiteral("Complete Job Kew"));
    // A zero time means no time and must give an empty cell, not the date that zero stands for.
    m.time = 0;
    EXPECT_EQ(TFrameMessageList::MessageGetText(0, &m), QString());

    struct Colour {
        const char *mtype;
        TColor colour;
    };
    // Colours go by the same kind of case-blind prefix: both "Complete Stop" and "Complete Job"
    // take the drop colour, while "Completed" matches neither and stays white.
    const Colour colours[] = {
        {"Accept Job", a->acceptColour->Selected()}, {"pickup job", a->PUColour->Selected()},
        {"Complete Stop", a->DropColour->Selected()}, {"Complete Job", a->DropColour->Selected()},
        {"Completed", 0x00FFFFFF}, {"CLEAR", a->ClearColour->Selected()},
        {"Message: hi", a->msgColour->Selected()}, {"Log On", 0x00FFFFFF},
    };
    for (const Colour &c : colours) {
        m.mtype = QString::fromLatin1(c.mtype);
        EXPECT_EQ(a->RowColour(m), c.colour) << c.mtype;
    }

    a->Minutes->setValue(5);
    struct Age {
        int seconds;
        bool bold;
    };
    // Five minutes are 300 seconds: 299 is still bold and 300 no longer is. Negative ages are
    // times ahead of the server's clock, and the same limit holds for them.
    for (const Age &age : {Age{0, true}, Age{299, true}, Age{300, false}, Age{-299, true}, Age{-300, false}}) {
        // Times are counted in days, so seconds are divided by 86400.
        m.time = ServerNow() - age.seconds / 86400.0;
        EXPECT_EQ(a->IsRecent(m), age.bold) << age.seconds;
    }
    // Zero minutes turns bold off altogether, even for a message of this very moment.
    a->Minutes->setValue(0);
    m.time = ServerNow();
    EXPECT_FALSE(a->IsRecent(m));
}

// Each message kind's row in its kind's colour: in Classic the colours the
// frame is made with, in Dark Mode a dark shade of the same hue (the pale
// green and blue stayed light on the dark theme), the text reading on it in
// both; a colour the despatcher chose stays what he chose.
TEST_F(MessageListTest, EachKindsRowFollowsTheTheme)
{
    const char *kinds[] = {"Accept Job", "Pickup Job", "Complete Job", "MESSAGE: running late", "CLEAR", "Log On"};
    for (int i = 0; i < 6; ++i)
        Push(0, Item(300 + i, 7, QString::fromLatin1(kinds[i]), QString(), QStringLiteral("14032026102500"), 1200 + i));
    a->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(a));
    ASSERT_EQ(a->myDriverMessages.size(), 6u);
    // The theme is shared by the whole program, so the one found here is put back at the end.
    const int inForce = CurrentTheme;
    // Gives the model's row, counted from 0, unlike MessageAt() and SetCurrentRow(). Looking up by
    // id is needed because the first message pushed, 300, ends up at the bottom.
    auto rowOf = [&](int id) {
        for (size_t r = 0; r < a->myDriverMessages.size(); ++r)
            if (a->myDriverMessages[r]->id == id)
                return int(r);
        return -1;
    };
    // Hue is an angle, so the shorter way round counts: 350 and 10 differ by 340 one way and 20
    // the other, and the result is 20.
    auto hueDistance = [](const QColor &x, const QColor &y) {
        const int d = std::abs(x.hslHue() - y.hslHue()) % 360;
        return std::min(d, 360 - d);
    };
    for (const int theme : {1, 0}) {
        UseThemeEverywhere(theme);
        SCOPED_TRACE(theme == 0 ? "Dark Mode" : "Classic");
        // no row selected: each painted in its own colour
        a->MsgList->selectionModel()->clear();
        a->MsgList->viewport()->update();
        // Lets the pending theme and repaint events run before the picture is taken.
        QCoreApplication::processEvents();
        const QImage painted = a->MsgList->viewport()->grab().toImage();
        // Stops before the sixth kind, "Log On", which has no colour of its own to compare.
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(kinds[i]);
            const int r = rowOf(300 + i);
            ASSERT_GE(r, 0);
            const QModelIndex cell = a->MsgList->model()->index(r, 3);
            const QColor back = cell.data(Qt::BackgroundRole).value<QColor>();
            // RowColour() gives the colour before the theme is applied, so it serves as the
            // reference in both themes.
            const QColor classic = ColorToQColor(a->RowColour(*a->myDriverMessages[size_t(r)]));
            const QRect rect = a->MsgList->visualRect(cell);
            // Samples the message column three pixels in from its right edge, where these short
            // texts leave the background bare.
            EXPECT_EQ(painted.pixelColor(rect.right() - 3, rect.center().y()).rgb(), back.rgb())
                << "painted as its colour";
            if (theme == 1) {
                EXPECT_EQ(back, classic);
            } else if (i == 4) {
                EXPECT_EQ(back, ThemeColour(ThemeTagGrid)) << "a clear row's cream is the theme's list colour";
            } else {
                EXPECT_LT(back.lightnessF(), 0.3) << back.name().toStdString() << " for "
                                                  << classic.name().toStdString();
                // Allows 12 degrees of drift: the shade may darken but must still be recognisable
                // as the same colour.
                EXPECT_LE(hueDistance(back, classic), 12) << back.name().toStdString() << " for "
                                                          << classic.name().toStdString();
            }
        }
    }
    UseThemeEverywhere(inForce);
    // Checked after the theme is restored, so this reads the frame in the theme the test began
    // with.
    ExpectReadable(a, QStringLiteral("message-kinds"));
    // the despatcher's own colour for pick-ups stays in Dark Mode
    a->PUColour->SetSelected(0x0000A5FF);
    UseThemeEverywhere(0);
    const int r = rowOf(301);
    EXPECT_EQ(a->MsgList->model()->index(r, 3).data(Qt::BackgroundRole).value<QColor>(), QColor(0xFF, 0xA5, 0x00));
    UseThemeEverywhere(inForce);
}

// The time, driver and job number columns show their texts whole, in bold
// (a recent message) and at the larger text sizes a despatcher sets.
TEST_F(MessageListTest, TimeDriverAndJobNumberShowWholeAtEveryTextSize)
{
    a->Minutes->setValue(5);
    const QString now = DateTimeToAttr(ServerNow());
    Push(0, Item(1, 42, QStringLiteral("Pickup Job"), QString(), now, 100338));
    Push(0, Item(2, 1234, QStringLiteral("Arrive Pickup"), QString(), now, 9100338));
    // Two days old, so this row is not bold but its time cell carries the date as well; the two
    // rows above have the short time in bold. Both ways a cell can grow wide are covered.
    Push(0, Item(3, 7, QStringLiteral("Complete Job"), QString(), DateTimeToAttr(ServerNow() - 2), 100225));
    ASSERT_EQ(a->MsgList->model()->rowCount(), 3);
    for (int size : {9, 11, 14, 18}) {
        a->FontSize->setValue(size);
        QStringList cut;
        // The message column, 3, is left out, since it may run on past the edge.
        for (int c = 0; c < 3; ++c)
            cut += CutCells(a->MsgList, c);
        EXPECT_EQ(cut.join(QStringLiteral("; ")).toStdString(), "") << "text size " << size;
    }
}

// In the floating Driver Messages window (418 pixels wide) the message
// column runs on past the window's edge: every heading's caption still
// shows whole, where its column begins.
TEST_F(MessageListTest, EveryHeadingShowsWholeInTheFloatingWindowsWidth)
{
    a->resize(418, 317);
    a->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(a));
    QCoreApplication::processEvents();
    const QHeaderView *header = a->MsgList->horizontalHeader();
    const int shown = header->viewport()->width();
    // Without this overrun the captions would fit anyway and the checks below would prove nothing.
    ASSERT_GT(header->sectionViewportPosition(3) + header->sectionSize(3), shown) << "the message column runs on";
    for (int c = 0; c < 4; ++c) {
        const QString caption = a->MsgList->model()->headerData(c, Qt::Horizontal).toString();
        SCOPED_TRACE(caption.toStdString());
        // Where the header draws the caption in its section.
        QStyleOptionHeader opt;
        opt.initFrom(header);
        opt.rect = QRect(header->sectionViewportPosition(c), 0, header->sectionSize(c), header->height());
        opt.section = c;
        opt.text = caption;
        // An alignment given by the model wins over the header's default. It matters because a
        // caption centred in a column that runs on would be drawn partly beyond the visible edge.
        const QVariant own = a->MsgList->model()->headerData(c, Qt::Horizontal, Qt::TextAlignmentRole);
        opt.textAlignment = own.isValid() ? Qt::Alignment(own.toInt()) : header->defaultAlignment();
        const QRect label = header->style()->subElementRect(QStyle::SE_HeaderLabel, &opt, header);
        const QRect text = header->style()->itemTextRect(header->fontMetrics(), label, int(opt.textAlignment), true,
                                                          caption);
        // QRect::right() is the last pixel inside the rectangle, so the limit is shown - 1.
        EXPECT_LE(text.right(), shown - 1) << "drawn from " << text.left() << " to " << text.right() << " of " << shown;
        // Guards the other way to lose text: a section too narrow for its caption.
        EXPECT_GE(text.width(), header->fontMetrics().horizontalAdvance(caption));
    }
    ExpectReadable(a, QStringLiteral("drmsg-floating-width"));
}

TEST_F(MessageListTest, SettingsRoundTripOnTheMainWindowOnlyAndTheSiteDefaultsFillGaps)
{
    // Not on a main window: closing writes nothing.
    a->LogonMessage->setChecked(false);
    a->CloseMessageListFrame();
    TRegistry reg;
    const QString key = FrameSettingsKey(QStringLiteral("frmMessageList"), QStringLiteral("FrameMessageList1"));
    ASSERT_TRUE(reg.OpenKey(key, true));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("logon")));
    // Stored values come back through the controls.
    reg.WriteBool(QStringLiteral("pickup"), false);
    reg.WriteInteger(QStringLiteral("size"), 12);
    reg.WriteInteger(QStringLiteral("minutes"), 15);
    reg.WriteInteger(QStringLiteral("msgcolour"), 0x00123456);
    reg.WriteBool(QStringLiteral("addtotop"), false);
    // The new frame takes the same name and so reads the same key; the values written above must
    // reach its controls.
    delete a;
    a = MakeFrame("FrameMessageList1");
    EXPECT_FALSE(a->PickupMessage->isChecked());
    // Nothing was stored for this box, so it comes up ticked by default.
    EXPECT_TRUE(a->AcceptMessage->isChecked());
    EXPECT_EQ(a->FontSize->value(), 12);
    // The stored size has to reach the grid's font as well as the spin box.
    EXPECT_EQ(a->MsgList->font().pointSize(), 12);
    EXPECT_EQ(a->Minutes->value(), 15);
    EXPECT_EQ(a->msgColour->Selected(), 0x00123456);
    EXPECT_FALSE(a->addToTop->isChecked());
    EXPECT_FALSE(a->btnClearAll->isVisibleTo(a));  // local mode
}

} // namespace
