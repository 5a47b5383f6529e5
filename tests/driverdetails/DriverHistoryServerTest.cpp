// The driver details window's hours and GPS history pages and its exports
// against the test server: the day chart and records, adding (split, open,
// overnight, refused and restored), deleting, paging, the rostered start; the
// GPS day with its stops, address look-ups by the server and by the web
// service, the trail map hand-over and the exports written and read back.
#include "DriverDetailsFixture.h"
#include "GuiWait.h"
#include "Readability.h"
#include "platform/XlsxRead.h"

#include "core/DateHelpers.h"
#include "platform/Clock.h"
#include "core/Format.h"
#include "core/Tools.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "model/TdriverDetails.h"
#include "platform/DataFolders.h"
#include "platform/MessageDialog.h"
#include "platform/SaveFileDialog.h"
#include "platform/ShellOpen.h"
#include "screens/driverdetails/TDayChart.h"
#include "screens/driverdetails/TFDriverGPSPage.h"
#include "screens/driverdetails/TFDriverHoursPage.h"

#include <QApplication>
#include <QFontMetrics>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "core/Themes.h"
#include "core/Globals.h"

#include <gtest/gtest.h>

namespace {

// Drives the driver details window's hours and GPS pages with simulated clicks and keys, then
// compares what the widgets show with what the test server was sent and now stores. A test opens a
// page through OpenHours or OpenGPS, acts on it, and reads the outcome from the lists and boxes,
// from the server's log of requests and from its drhours_records table. Refusals and failures are
// ordered from the server through control() before the click they are meant for. Message boxes are
// answered and recorded by a ScriptedMessageAnswerer, so a test can also check that nothing was
// said.
class DriverHistoryServerTest : public DriverDetailsServerTest
{
protected:
    // These hooks and settings are globals that outlive a test. Some tests install lambdas that
    // capture their own locals by reference, so the hooks are emptied here before a later test
    // could call into variables that are gone. It runs after a failed ASSERT too.
    void TearDown() override
    {
        ShowDriverSnail = nullptr;
        ZenkReverseGeocode = false;
        WebServiceHost.clear();
        SetSaveFilePrompter(nullptr);
        SetShellOpener(nullptr);
        DriverDetailsServerTest::TearDown();
    }
    // Returns null when the window does not open, so callers assert the result before they use it.
    // The page is handed back after Timer1 has stopped, or after five seconds at most, and once
    // the pending events have been handled.
    TFDriverHoursPage *OpenHours(int drno)
    {
        TFDriverDetails *w = Open(drno);
        if (!w)
            return nullptr;
        QTest::mouseClick(w->pageButtons[TFDriverDetails::pgHours], Qt::LeftButton);
        WaitFor([w] { return !w->Timer1->isActive(); }, 5000);
        QCoreApplication::processEvents();
        return w->hoursPage;
    }
    TFDriverGPSPage *OpenGPS(int drno)
    {
        TFDriverDetails *w = Open(drno);
        if (!w)
            return nullptr;
        // A disabled button takes no clicks, so it is switched on first, whatever state the window
        // left it in for this driver.
        w->pageButtons[TFDriverDetails::pgGPS]->setEnabled(true);
        QTest::mouseClick(w->pageButtons[TFDriverDetails::pgGPS], Qt::LeftButton);
        // Showing the page is not enough: this button loads the fixes of the chosen day into
        // GPSView.
        QTest::mouseClick(w->gpsPage->SpeedButton1, Qt::LeftButton);
        return w->gpsPage;
    }
    // Builds the twelve digits ddMMyyyyHHmm in which the server stores a start or finish. Hour and
    // minute are padded to two digits, so 6:30 ends in 0630. The days argument moves the date:
    // Today12(2, 0, 1) is two o'clock tomorrow morning.
    static QString Today12(int hh, int mm, int days = 0)
    {
        return QDate::currentDate().addDays(days).toString(QStringLiteral("ddMMyyyy")) +
               QStringLiteral("%1%2").arg(hh, 2, 10, QLatin1Char('0')).arg(mm, 2, 10, QLatin1Char('0'));
    }
    // Reads the table itself, past the page, so a test can tell what was stored from what is
    // shown. Each entry is "start-finish", and a record still open ends in the dash. The order
    // comes from startkey, which begins with the year; start begins with the day and would not
    // sort by time across months.
    QStringList Starts(int drno)
    {
        QStringList out;
        for (const QStringList &r :
             server->query(QStringLiteral("SELECT start || '-' || finish FROM drhours_records WHERE drno = %1 ORDER BY startkey")
                               .arg(drno)))
            out << r.value(0);
        return out;
    }
    // Compares the whole text of the first column, so the leading space in captions such as "
    // Stop" has to be given.
    static int Count(QTreeWidget *list, const QString &caption)
    {
        int n = 0;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            n += list->topLevelItem(i)->text(0) == caption ? 1 : 0;
        return n;
    }
    // Sends real key presses, so the box's own handlers run as they do for a user. An empty text
    // types nothing and just leaves the box cleared, which is how the cases without a finish or a
    // break are entered. Taking the focus also makes the box edited before lose it.
    static void Type(QLineEdit *box, const QString &text)
    {
        box->setFocus();
        box->clear();
        QTest::keyClicks(box, text);
    }
};

} // namespace

TEST_F(DriverHistoryServerTest, HoursPageShowsRecordsChartAndTotals)
{
    TFDriverHoursPage *p = OpenHours(1);
    ASSERT_TRUE(p);
    EXPECT_EQ(FDriverDetails->ActivePage(), TFDriverDetails::pgHours);
    // Driver 1 is paid by the hour (35.00): two records of today.
    ASSERT_EQ(p->ListView2->topLevelItemCount(), 2);
    QTreeWidgetItem *first = p->ListView2->topLevelItem(0);
    EXPECT_EQ(first->text(0), QStringLiteral("06:30"));
    EXPECT_EQ(first->text(1), QStringLiteral("12:00"));
    EXPECT_EQ(first->text(2), QStringLiteral("ABC013"));
    EXPECT_EQ(first->text(3), QStringLiteral("5:30"));
    // The rate goes in as cents, 35.00 being 3500, and the time as minutes: 06:30 to 12:00 is 5
    // hours 30, or 330.
    EXPECT_EQ(first->text(5), Format("%m", HoursPay(QStringLiteral("H"), 3500, 330)));
    // The second record adds 285 minutes, 4 hours 45, so the total is 615 minutes.
    EXPECT_EQ(p->TotalTime->text(), HoursMinutesText(330 + 285));
    // The chart: two worked periods and the demo day's stops, in time order.
    EXPECT_EQ(Count(p->ListView1, QStringLiteral(" Dr Hrs")), 2);
    EXPECT_GT(Count(p->ListView1, QStringLiteral(" Stop")), 5);
    // Starting at zero lets the first row pass. The check below allows equal times, since two rows
    // may begin in the same minute.
    TDateTime last = 0;
    TDateTime earliest = 0;  // the first time on the chart: its rows hold the records' too
    for (int i = 0; i < p->ListView1->topLevelItemCount(); ++i) {
        const TListJob *j = TDayChart::JobOf(p->ListView1->topLevelItem(i));
        ASSERT_TRUE(j);
        EXPECT_GE(j->time_p, last);
        last = j->time_p;
        // The demo's jobs are placed around the hour the test runs at: in the
        // small hours a job picked up before the driver's start comes first.
        for (const TDateTime t : {j->time_p, j->time_c})
            if (t > 0 && (earliest <= 0 || t < earliest))
                earliest = t;
    }
    ASSERT_GT(earliest, 0);
    // Times padded to HH:NN sort as text just as they do as times. A record starts at 06:30, so
    // the earliest time can only be that or before it.
    EXPECT_LE(FormatDateTime(QStringLiteral("HH:NN"), earliest), QStringLiteral("06:30"));
    EXPECT_EQ(p->StartTime->text(), FormatDateTime(QStringLiteral("HH:NN"), earliest));
    // The rostered start of the driver file (630).
    EXPECT_EQ(p->Edit3->text(), QStringLiteral("06:30"));
    // A new minimum re-marks the stops: an hour finds none in the demo day.
    p->HoursGPSStopTime->setValue(60);
    EXPECT_EQ(Count(p->ListView1, QStringLiteral(" Stop")), 0);
    // Lowered again before the picture is taken, so that stops of ten minutes and more are marked
    // on it.
    p->HoursGPSStopTime->setValue(10);
    FDriverDetails->resize(1300, 760);
    SaveGrab(FDriverDetails, QStringLiteral("driver-hours"), 200);
    ExpectReadable(FDriverDetails, QStringLiteral("driver-hours"));
}

TEST_F(DriverHistoryServerTest, OneChartRowIsPaintedAlongItsColumns)
{
    TFDriverHoursPage *p = OpenHours(1);
    ASSERT_TRUE(p);
    FDriverDetails->resize(1300, 760);
    QCoreApplication::processEvents();
    // Hour columns wide enough to show a quarter of an hour.
    for (int c = TDayChart::FirstHourColumn; c < p->ListView1->columnCount(); ++c)
        p->ListView1->setColumnWidth(c, 120);
    // A stop row: its bar is red between the columns its times fall in.
    QTreeWidgetItem *row = nullptr;
    // The second condition ends the loop at the first stop row found.
    for (int i = 0; i < p->ListView1->topLevelItemCount() && !row; ++i)
        if (TDayChart::IsStopRow(p->ListView1->topLevelItem(i)))
            row = p->ListView1->topLevelItem(i);
    ASSERT_TRUE(row);
    // The row has to be inside the viewport, because its pixels are read from a picture of the
    // viewport further down.
    p->ListView1->scrollToItem(row);
    QCoreApplication::processEvents();
    const TListJob *j = TDayChart::JobOf(row);
    const TBar bar = p->ListView1->BarOfRow(*j);
    // At 120 pixels an hour, ten pixels are five minutes. A bar longer than that keeps its middle
    // clear of both ticks, so the three red checks look at different places.
    ASSERT_GT(bar.end, bar.start + 10);
    // The demo's jobs are placed around the hour the test runs at, so the
    // bar may stand past the viewport's right edge: scrolled into view, a
    // column's width before its start.
    QScrollBar *across = p->ListView1->horizontalScrollBar();
    across->setValue(std::clamp(bar.start - 120, across->minimum(), across->maximum()));
    QCoreApplication::processEvents();
    const QRect r = p->ListView1->visualItemRect(row);
    // Bar positions count from the left end of the header, not of the view. With the scroll bar at
    // 480, a bar starting at 600 is drawn at 120 in the picture.
    const int left = -across->value();
    const QImage image = p->ListView1->viewport()->grab().toImage();
    // Both ends of what is probed must lie in the picture. Outside it no red would be found, and
    // the check that nothing stands before the bar would pass without having looked at anything.
    ASSERT_GE(left + bar.start - 12, 0);
    ASSERT_LT(left + bar.end + 1, image.width()) << "bar " << bar.start << ".." << bar.end << ", view "
                                                 << image.width() << " wide from " << -left;
    // Looks for one clearly red pixel in the top seven pixel lines of the row, within one pixel
    // either side of x to allow for rounding. The limits accept a range of reds, so a blended edge
    // still counts. The position is given in bar coordinates and shifted by left.
    auto redAround = [&](int x) {
        for (int dx = -1; dx <= 1; ++dx)
            for (int y = r.top(); y <= r.top() + 6; ++y) {
                const QColor c = image.pixelColor(left + x + dx, y);
                if (c.red() > 150 && c.green() < 90 && c.blue() < 90)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(redAround(bar.start));                       // the start tick
    EXPECT_TRUE(redAround((bar.start + bar.end) / 2));       // the bar
    EXPECT_TRUE(redAround(bar.end));                         // the end tick
    EXPECT_FALSE(redAround(bar.start - 12));                 // nothing before it
    // The bar follows a widened hour column.
    const int before = bar.end;
    // The first hour column grows from 120 to 180 pixels. An end that lies in a later column is
    // pushed right by the whole difference, 60 pixels.
    p->ListView1->setColumnWidth(TDayChart::FirstHourColumn, 180);
    const TBar wider = p->ListView1->BarOfRow(*j);
    EXPECT_EQ(wider.end, before + 60);
}

// A worked period from 04:30, entered on the page: the chart's hours reach
// back to "4:00" and its bar starts at half past four, not at 6:30 in the
// "6:00" column with every other time before six.
TEST_F(DriverHistoryServerTest, AWorkedPeriodBeforeSixStandsAtItsTime)
{
    TFDriverHoursPage *p = OpenHours(4);
    ASSERT_TRUE(p);
    FDriverDetails->resize(1300, 760);
    ScriptedMessageAnswerer answers;
    Type(p->dhStart, QStringLiteral("04:30"));
    Type(p->dhFinish, QStringLiteral("09:15"));
    QTest::mouseClick(p->HoursAdd, Qt::LeftButton);
    QTreeWidgetItem *row = nullptr;
    // The search starts afresh on each try and forgets the row found before, because adding the
    // record refills the chart and an item pointer kept from an earlier pass could be dead. The
    // row left after success is the one measured below.
    ASSERT_TRUE(WaitFor([&] {
        row = nullptr;
        for (int i = 0; i < p->ListView1->topLevelItemCount() && !row; ++i)
            if (const TListJob *j = TDayChart::JobOf(p->ListView1->topLevelItem(i));
                j && TDayChart::IsHoursRow(p->ListView1->topLevelItem(i))
                && FormatDateTime(QStringLiteral("hh:nn"), j->time_p) == QLatin1String("04:30"))
                row = p->ListView1->topLevelItem(i);
        return row != nullptr;
    }));
    EXPECT_EQ(answers.count(), 0) << answers.texts().join(QLatin1Char('|')).toStdString();
    QTreeWidgetItem *head = p->ListView1->headerItem();
    EXPECT_EQ(head->text(TDayChart::FirstHourColumn).toStdString(), "4:00");
    // The columns follow hour by hour from the first: 4:00, 5:00, 6:00.
    EXPECT_EQ(head->text(TDayChart::FirstHourColumn + 2).toStdString(), "6:00");
    EXPECT_EQ(p->ListView1->Hours().first, 4);
    // Its bar from half past four to a quarter past nine.
    const TBar bar = p->ListView1->BarOfRow(*TDayChart::JobOf(row));
    QHeaderView *h = p->ListView1->header();
    // Half past four is 30 of 60 minutes, so the bar begins at the middle of the 4:00 column.
    EXPECT_EQ(bar.start, h->sectionPosition(TDayChart::FirstHourColumn) + h->sectionSize(TDayChart::FirstHourColumn) / 2);
    // Nine o'clock is five columns after four, and a quarter past is 15/60 of that column's width:
    // 15 pixels into a column 60 wide. The width is asked of the header, so the check holds for
    // whatever widths the page chose.
    EXPECT_EQ(bar.end, h->sectionPosition(TDayChart::FirstHourColumn + 5) +
                           15 * h->sectionSize(TDayChart::FirstHourColumn + 5) / 60);
    // Drawn there: the start tick's ink at half past four.
    p->ListView1->scrollToItem(row);
    // With the view at its left end, bar positions and picture positions are the same, so
    // bar.start can be used below without a shift.
    p->ListView1->horizontalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    const QRect r = p->ListView1->visualItemRect(row);
    const QImage image = p->ListView1->viewport()->grab().toImage();
    const QColor ground = p->ListView1->palette().color(QPalette::Base);
    bool inked = false;
    for (int dx = -1; dx <= 1; ++dx)
        for (int y = r.top(); y <= r.top() + 6; ++y) {
            const QColor c = image.pixelColor(bar.start + dx, y);
            // Ink is told by its distance in lightness from the list's own background, not by a
            // fixed colour, so the check does not depend on the bar's colour or on a light or dark
            // theme.
            inked = inked || std::abs(c.lightness() - ground.lightness()) > 80;
        }
    EXPECT_TRUE(inked);
    ExpectReadable(FDriverDetails, QStringLiteral("driver-hours-before-six"));
}

// A signed record shows the driver's signature picture, fetched from the
// server into a temporary file that goes again; an unsigned one hides it.
// A bar shows its finish time only where it stands clear of its start time:
// a short stop's two times written over each other read as neither.
TEST(DayChartLabels, FinishTimeOnlyWhereItStandsClearOfTheStart)
{
    QFont f = QApplication::font();
    f.setPointSize(5);
    const QFontMetrics fm(f);
    const QString from = QStringLiteral("07:15"), to = QStringLiteral("07:45");
    // The least width at which both times fit: the two texts, one space between them and a margin
    // of two pixels at each end.
    const int need = fm.horizontalAdvance(from) + fm.horizontalAdvance(to) + fm.horizontalAdvance(QLatin1Char(' ')) + 4;
    struct Case {
        int width;
        bool shown;
    };
    // The widths need - 1 and need stand on either side of the limit, so an error of a single
    // pixel is caught. The bar's start at 100 is arbitrary; only its width decides.
    for (const Case c : {Case{0, false}, Case{10, false}, Case{need - 1, false}, Case{need, true}, Case{400, true}}) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(TDayChart::FinishTimeFits(fm, 100, 100 + c.width, from, to), c.shown);
        if (c.shown) {
            // the finish time starts past the end of the start time
            EXPECT_GT(100 + c.width - 2 - fm.horizontalAdvance(to), 100 + 2 + fm.horizontalAdvance(from));
        }
    }
}

TEST_F(DriverHistoryServerTest, SignedRecordShowsTheSignaturePicture)
{
    TFDriverHoursPage *p = OpenHours(1);
    ASSERT_TRUE(p);
    ASSERT_EQ(p->ListView2->topLevelItemCount(), 2);
    // The click goes to the viewport, which is the widget that receives a list's mouse events and
    // whose coordinates visualItemRect uses. Scrolling first makes sure the row's centre can be
    // hit.
    auto click = [&](int i) {
        QTreeWidgetItem *it = p->ListView2->topLevelItem(i);
        p->ListView2->scrollToItem(it);
        QTest::mouseClick(p->ListView2->viewport(), Qt::LeftButton, {}, p->ListView2->visualItemRect(it).center());
        QCoreApplication::processEvents();
    };
    // Requests made while the page was opening are dropped, so a signature request found below was
    // caused by the click.
    server->clearRequests();
    click(1);  // 12:30, signed (7001)
    bool asked = false;
    for (const auto &r : server->requests(QStringLiteral("signature")))
        asked |= r.text.contains(QStringLiteral("id=\"7001\""));
    EXPECT_TRUE(asked);
    ASSERT_TRUE(p->Image1->isVisible());
    const QPixmap picture = p->Image1->pixmap();
    EXPECT_FALSE(picture.isNull());
    EXPECT_GT(picture.width(), 1);
    EXPECT_FALSE(QFile::exists(GetTempFolder() + QStringLiteral("/spysignature7001.gif")));
    click(0);  // 06:30, not signed
    EXPECT_FALSE(p->Image1->isVisible());
}

TEST_F(DriverHistoryServerTest, AddFormsReachTheServer)
{
    TFDriverHoursPage *p = OpenHours(4);
    ASSERT_TRUE(p);
    ScriptedMessageAnswerer answers;
    // What is typed and what must come of it. records holds the rows that are new after the add,
    // in time order; addElements counts the add commands in the last request; deleteFirst says
    // that a record with the same start has to be deleted before.
    struct Case {
        const char *name, *start, *finish, *breakStart, *breakFinish;
        QStringList records;
        int addElements;
        bool deleteFirst;
    };
    // The order of the cases matters: "no finish" leaves an open record at 06:00, and the last
    // case replaces that one. In "overnight" the finish is earlier than the start, so 02:00 is
    // stored with the next day's date.
    const std::vector<Case> cases = {
        {"break split", "08:00", "17:00", "12:00", "12:30",
         {Today12(8, 0) + "-" + Today12(12, 0), Today12(12, 30) + "-" + Today12(17, 0)}, 2, false},
        {"no finish", "06:00", "", "", "", {Today12(6, 0) + "-"}, 1, false},
        {"overnight", "22:00", "02:00", "", "", {Today12(22, 0) + "-" + Today12(2, 0, 1)}, 1, false},
        {"replaces the same start", "06:00", "07:00", "", "", {Today12(6, 0) + "-" + Today12(7, 0)}, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server->clearRequests();
        // The driver keeps the records of the earlier cases, so each case is judged by the
        // difference from this list.
        const QStringList before = Starts(4);
        Type(p->dhStart, QString::fromLatin1(c.start));
        Type(p->dhFinish, QString::fromLatin1(c.finish));
        Type(p->bStart, QString::fromLatin1(c.breakStart));
        Type(p->bFinish, QString::fromLatin1(c.breakFinish));
        // A typed break start switches dhBreak off, while an empty one leaves it usable.
        EXPECT_EQ(p->dhBreak->isEnabled(), QString::fromLatin1(c.breakStart).isEmpty());
        ASSERT_TRUE(p->HoursAdd->isEnabled());
        QTest::mouseClick(p->HoursAdd, Qt::LeftButton);
        const auto sent = Sent(QStringLiteral("despatch"), QStringLiteral("<drhours"));
        ASSERT_FALSE(sent.isEmpty());
        // Both halves of a split day travel in the same request, so the count is taken within one
        // message. When a record is replaced the delete comes first and the add last; otherwise
        // the first request must hold no delete.
        EXPECT_EQ(sent.last().text.count(QStringLiteral("command=\"add\"")), c.addElements);
        EXPECT_EQ(sent.first().text.contains(QStringLiteral("command=\"delete\"")), c.deleteFirst);
        if (QString::fromLatin1(c.finish).isEmpty()) {
            // A record without a finish leaves the attribute out altogether; it is not sent empty.
            EXPECT_FALSE(sent.last().text.contains(QStringLiteral("finish=")));
        }
        // Takes away the rows that were there before, so that only the new ones remain. When a
        // start is replaced, the old row with the same twelve digits is left in on purpose: had
        // "...0600-" survived beside "...0600-...0700", two rows would remain and the comparison
        // would fail.
        QStringList now = Starts(4);
        for (const QString &r : before)
            if (!c.deleteFirst || !r.startsWith(c.records.first().left(12)))
                now.removeOne(r);
        EXPECT_EQ(now, c.records);
        // The boxes are emptied after an add that succeeded; after a refused one, as the next test
        // checks, they keep what was typed.
        EXPECT_TRUE(p->dhStart->text().isEmpty());
    }
    EXPECT_EQ(answers.count(), 0);
    EXPECT_EQ(p->ListView2->topLevelItemCount(), int(Starts(4).size()));
}

TEST_F(DriverHistoryServerTest, RefusedAddPutsTheReplacedRecordBack)
{
    TFDriverHoursPage *p = OpenHours(1);
    ASSERT_TRUE(p);
    ScriptedMessageAnswerer answers;
    // The record from 06:30 to 12:00 is part of this list. Typing the same start makes the page
    // delete it before it adds the shorter one.
    const QStringList before = Starts(1);
    // Only one add is refused here. The page's next add, which puts the deleted record back, goes
    // through, and that is why the table ends as it began.
    ASSERT_TRUE(server->control(
        QStringLiteral("<refuse module=\"despatch\" element=\"drhours\" command=\"add\" status=\"FAILED\" reason=\"dup\"/>")));
    Type(p->dhStart, QStringLiteral("06:30"));
    Type(p->dhFinish, QStringLiteral("11:00"));
    QTest::mouseClick(p->HoursAdd, Qt::LeftButton);
    // The server's reason is appended on a line of its own, so the user sees both the page's text
    // and the cause.
    EXPECT_EQ(answers.texts(),
              QStringList{QStringLiteral("Failed to write these times. \rMaybe another time has been entered with the same start?\r\ndup")});
    EXPECT_EQ(Starts(1), before);
    EXPECT_EQ(p->dhStart->text(), QStringLiteral("06:30"));
}

// A day split by a break is two records: one half refused while the other is
// stored is said, naming the half not added, and the list shows what the
// server then holds.
TEST_F(DriverHistoryServerTest, ASplitDayWithOneHalfRefusedSaysWhichHalfWasNotAdded)
{
    const int drno = 6;
    // The destructor clears the driver's rows on every way out, a failed ASSERT included. The
    // number in the statement is written out, so it has to change together with drno.
    struct Forget {
        TestServer *s;
        ~Forget() { s->query(QStringLiteral("DELETE FROM drhours_records WHERE drno = 6")); }
    } forget{server};
    TFDriverHoursPage *p = OpenHours(drno);
    ASSERT_TRUE(p);
    const struct {
        int refused; // 1: the half before the break, 2: the half after it
        int from, breakFrom, breakTo, to;
        const char *message;
    } cases[] = {
        {2, 9, 11, 12, 15, "The driver hours before the break were added, but those after it were not.\r\nOverlaps a shift"},
        {1, 16, 18, 19, 21, "The driver hours after the break were added, but those before it were not.\r\nOverlaps a shift"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.refused);
        const QStringList before = Starts(drno);
        // A new answerer for each pass holds that pass's messages only, so the whole list of texts
        // can be compared.
        ScriptedMessageAnswerer answers;
        // The split sends two adds, and nth picks the one to refuse: the first is the half before
        // the break, the second the half after it.
        ASSERT_TRUE(server->control(QStringLiteral("<refuse module=\"despatch\" element=\"drhours\" command=\"add\" "
                                                   "nth=\"%1\" reason=\"Overlaps a shift\"/>")
                                        .arg(c.refused)));
        const auto hhmm = [](int h) { return QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0')); };
        Type(p->dhStart, hhmm(c.from));
        Type(p->dhFinish, hhmm(c.to));
        Type(p->bStart, hhmm(c.breakFrom));
        Type(p->bFinish, hhmm(c.breakTo));
        QTest::mouseClick(p->HoursAdd, Qt::LeftButton);
        EXPECT_EQ(answers.texts(), QStringList{QString::fromLatin1(c.message)});
        // With the second half refused, 09:00 to 11:00 is kept; with the first refused, 19:00 to
        // 21:00.
        const QString kept = c.refused == 2 ? Today12(c.from, 0) + QLatin1Char('-') + Today12(c.breakFrom, 0)
                                            : Today12(c.breakTo, 0) + QLatin1Char('-') + Today12(c.to, 0);
        const QStringList now = Starts(drno);
        EXPECT_EQ(now.size(), before.size() + 1);
        EXPECT_TRUE(now.contains(kept)) << now.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(p->ListView2->topLevelItemCount(), int(now.size()));
        // What was typed stays, for the half to be entered again.
        EXPECT_EQ(p->dhStart->text(), hhmm(c.from));
        if (c.refused == 2)
            ExpectReadable(p->window(), QStringLiteral("driver-hours-half-added"));
        // Resets the server between the cases, so that the refusal ordered for one does not reach
        // the adds of the next.
        server->control(QStringLiteral("<reset/>"));
    }
}

// An add over a record of the same start: its delete refused adds nothing;
// the add and the put-back both refused are said, and the list shows what
// the server then holds (the record gone).
TEST_F(DriverHistoryServerTest, ReplacingAddSaysAFailedDeleteOrPutBack)
{
    // The server's state lives on across this program's tests: the record
    // this test loses is put back at its end, whatever happens.
    server->query(QStringLiteral("DROP TABLE IF EXISTS drhours_kept"));
    // The copy is made before anything is changed. A table of that name left over from an earlier
    // run would make this statement fail, which is why it is dropped first.
    server->query(QStringLiteral("CREATE TABLE drhours_kept AS SELECT * FROM drhours_records WHERE drno = 1"));
    // Declared straight after the copy, so its destructor restores the rows on every way out from
    // here on. The driver's rows are deleted before the copy goes back in, otherwise the records
    // that survived would be there twice.
    struct PutBack {
        TestServer *s;
        ~PutBack()
        {
            s->query(QStringLiteral("DELETE FROM drhours_records WHERE drno = 1"));
            s->query(QStringLiteral("INSERT INTO drhours_records SELECT * FROM drhours_kept"));
            s->query(QStringLiteral("DROP TABLE drhours_kept"));
        }
    } putBack{server};
    TFDriverHoursPage *p = OpenHours(1);
    ASSERT_TRUE(p);
    const QStringList before = Starts(1);
    ASSERT_FALSE(before.isEmpty());
    {
        // Each half of the test has its own scope, so the messages of the refused delete are not
        // mixed with those of the refused adds.
        ScriptedMessageAnswerer answers;
        server->clearRequests();
        ASSERT_TRUE(server->control(QStringLiteral(
            "<refuse module=\"despatch\" element=\"drhours\" command=\"delete\" status=\"LOCKED\" reason=\"In use\"/>")));
        Type(p->dhStart, QStringLiteral("06:30"));
        Type(p->dhFinish, QStringLiteral("11:00"));
        QTest::mouseClick(p->HoursAdd, Qt::LeftButton);
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Failed to add driver hours: the times they replace could "
                                                              "not be deleted.\r\nIn use")});
        // The delete is the first step of a replacement. When it fails the page must stop there,
        // as an add sent anyway would meet the record that still exists.
        EXPECT_TRUE(Sent(QStringLiteral("despatch"), QStringLiteral("command=\"add\"")).isEmpty());
        EXPECT_EQ(Starts(1), before);
        EXPECT_EQ(p->ListView2->topLevelItemCount(), int(before.size()));
        EXPECT_EQ(p->dhStart->text(), QStringLiteral("06:30"));
    }
    {
        ScriptedMessageAnswerer answers;
        server->clearRequests();
        ASSERT_TRUE(server->control(QStringLiteral(
            "<refuse module=\"despatch\" element=\"drhours\" command=\"add\" count=\"2\" status=\"FAILED\" reason=\"dup\"/>")));
        Type(p->dhStart, QStringLiteral("06:30"));
        Type(p->dhFinish, QStringLiteral("11:00"));
        QTest::mouseClick(p->HoursAdd, Qt::LeftButton);
        EXPECT_EQ(Sent(QStringLiteral("despatch"), QStringLiteral("command=\"add\"")).size(), 2);
        // Looks for this text among the messages and does not compare the whole list, since the
        // refused add may be reported as well.
        EXPECT_TRUE(answers.texts().contains(
            QStringLiteral("The driver hours that were replaced could not be put back.\r\ndup")))
            << answers.texts().join(QLatin1Char('|')).toStdString();
        const QStringList now = Starts(1);
        // The delete had gone through and neither add did, so exactly the 06:30 record is missing.
        EXPECT_EQ(now.size(), before.size() - 1);
        EXPECT_EQ(p->ListView2->topLevelItemCount(), int(now.size()));
    }
}

TEST_F(DriverHistoryServerTest, DeleteSendsTheFullStartAndReloads)
{
    TFDriverHoursPage *p = OpenHours(1);
    ASSERT_TRUE(p);
    // Nothing selected: only the button goes off.
    p->HoursDelete->setEnabled(true);
    // The handler is called directly with no row selected. The button was switched on beforehand,
    // so finding it off afterwards shows that the handler did it.
    p->HoursDeleteClick();
    EXPECT_FALSE(p->HoursDelete->isEnabled());
    server->clearRequests();
    // Selecting a record copies its times into the entry boxes, where the start reads "6:30 am"
    // although the list shows it as 06:30.
    p->ListView2->setCurrentItem(p->ListView2->topLevelItem(0));
    EXPECT_TRUE(p->HoursDelete->isEnabled());
    EXPECT_EQ(p->dhStart->text(), QStringLiteral("6:30 am"));
    QTest::mouseClick(p->HoursDelete, Qt::LeftButton);
    const auto sent = Sent(QStringLiteral("despatch"), QStringLiteral("command=\"delete\""));
    ASSERT_EQ(sent.size(), 1);
    // The start goes out with seconds, fourteen digits ending in 063000, while the table's start
    // column holds twelve.
    EXPECT_TRUE(sent[0].text.contains(QStringLiteral("start=\"%1\"").arg(Today12(6, 30) + QStringLiteral("00"))));
    EXPECT_EQ(Starts(1).size(), 1);
    EXPECT_EQ(p->ListView2->topLevelItemCount(), 1);
}

TEST_F(DriverHistoryServerTest, RecordsArePagedByHundreds)
{
    // A page holds a hundred records. A full page cannot tell whether more follow, so the two
    // sizes stand on either side of that limit.
    for (const int n : {100, 99}) {
        SCOPED_TRACE(n);
        // Cleared on each pass, so the driver has exactly n records and nothing is left of the
        // pass before.
        server->query(QStringLiteral("DELETE FROM drhours_records WHERE drno = 3"));
        const int day = DayNumber(FromQDate(QDate::currentDate()));
        // One record for each minute from midnight keeps the keys distinct: i = 75 gives 01:15,
        // with startkey ending in 011500. The finish stays empty, so they are all open.
        for (int i = 0; i < n; ++i)
            server->query(QStringLiteral("INSERT INTO drhours_records(drno, startkey, day, start, finish, rego, brk, signo,"
                                         " faults) VALUES(3, '%1', %2, '%3', '', '', 0, 0, '')")
                              .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                                   QStringLiteral("%1%2").arg(i / 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')) +
                                   QStringLiteral("00"))
                              .arg(day)
                              .arg(Today12(i / 60, i % 60)));
        TFDriverHoursPage *p = OpenHours(3);
        ASSERT_TRUE(p);
        // Opening the page has already loaded the records once. The log is emptied and the load
        // repeated, so only the requests of this load are counted.
        server->clearRequests();
        p->LoadDriverHours();
        EXPECT_EQ(p->ListView2->topLevelItemCount(), n);
        // After 100 records one follow-up read goes out and brings nothing more, so the list still
        // has 100 rows. After 99 the page was short and no follow-up is needed.
        EXPECT_EQ(Sent(QStringLiteral("qivpisam"), QStringLiteral("command=\"read\"")).size(), n == 100 ? 1 : 0);
        // Open records add no minutes.
        p->ShowDriverHoursTotal();
        EXPECT_EQ(p->TotalTime->text(), QStringLiteral("0"));
    }
}

TEST_F(DriverHistoryServerTest, RosteredStartIsStored)
{
    TFDriverHoursPage *p = OpenHours(2);
    ASSERT_TRUE(p);
    ScriptedMessageAnswerer answers;
    Type(p->Edit3, QStringLiteral("07:45"));
    // The time is stored when the box loses the focus, so moving on to another box is what sends
    // it.
    p->dhRego->setFocus();
    QCoreApplication::processEvents();
    // The time travels as a plain number of hours and minutes, so 07:45 becomes 745 without the
    // leading zero.
    EXPECT_TRUE(Sent(QStringLiteral("despatch"), QStringLiteral("starttime=\"745\"")).size() == 1);
    EXPECT_TRUE(server->query(QStringLiteral("SELECT record FROM drivers WHERE number = 2"))
                    .value(0)
                    .value(0)
                    .contains(QStringLiteral("dr_rosteredstart=\"745\"")));
    // The driver list in memory must follow as well, not just the server; there the time is kept
    // as a fraction of a day.
    EXPECT_EQ(DriverListHandler->GetDriverDetails(2)->drRosteredStartTime, EncodeTime(7, 45));
    // An emptied box clears the rostered start: zero is sent, and zero is kept in the driver list.
    Type(p->Edit3, QString());
    p->dhRego->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(Sent(QStringLiteral("despatch"), QStringLiteral("starttime=\"0\"")).size(), 1);
    EXPECT_EQ(DriverListHandler->GetDriverDetails(2)->drRosteredStartTime, 0.0);
    // Moving to Close sends nothing.
    server->clearRequests();
    Type(p->Edit3, QStringLiteral("08:00"));
    FDriverDetails->Button1->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Sent(QStringLiteral("despatch"), QStringLiteral("setrosteredtime")).isEmpty());
    EXPECT_EQ(answers.count(), 0);
}

TEST_F(DriverHistoryServerTest, GPSDayLoadsWithStopsAndDistances)
{
    TFDriverGPSPage *g = OpenGPS(3);
    ASSERT_TRUE(g);
    // The demo day has a fixed 1031 rows, and the row numbers below rely on it: row 0 is 7:00 and
    // row 20 is 7:20, one row a minute there.
    EXPECT_EQ(g->GPSView->topLevelItemCount(), 17 * 60 + 11);
    EXPECT_TRUE(g->DistanceTraveled->text().endsWith(QStringLiteral(" kms")));
    int stops = 0;
    // Counts the fixes marked as part of a stop, not the stops themselves, so one long stop
    // contributes many.
    for (const TGPSFix &f : g->Fixes())
        stops += f.stop ? 1 : 0;
    EXPECT_GT(stops, 100);
    // A moving row shows km/h of the knots, its heading and limit.
    QTreeWidgetItem *moving = g->GPSView->topLevelItem(20);   // 7:20
    // 22 knots times 1.852 is 40.7 km/h, and the fraction is cut off, so the row shows 40.
    EXPECT_EQ(moving->text(TFDriverGPSPage::gcSpeed), QString::number(int(std::floor(22 * 1.852))));
    EXPECT_EQ(moving->text(TFDriverGPSPage::gcHeading), CompassDirection(360));
    EXPECT_EQ(moving->text(TFDriverGPSPage::gcLimit), QStringLiteral("60"));
    // A selection of one block shows its distance; two blocks show none.
    g->GPSView->topLevelItem(15)->setSelected(true);
    g->GPSView->topLevelItem(16)->setSelected(true);
    g->GPSCalculateSelectedTravel();
    // isVisibleTo asks whether the label would show if the page did, so the answer does not depend
    // on the window being on the screen.
    EXPECT_TRUE(g->SelectedTravelled->isVisibleTo(g));
    // Rows 15 and 16 stay selected. Row 30 leaves a gap after them, and a distance across rows
    // that were not selected would mean nothing.
    g->GPSView->topLevelItem(30)->setSelected(true);
    g->GPSCalculateSelectedTravel();
    EXPECT_FALSE(g->SelectedTravelled->isVisibleTo(g));
    // Ctrl+A selects every row.
    g->GPSView->setFocus();
    QTest::keyClick(g->GPSView, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(g->GPSView->selectedItems().size(), g->GPSView->topLevelItemCount());
    // A date change alone empties the list.
    g->GPSDate->setDate(g->GPSDate->date().addDays(-1));
    EXPECT_EQ(g->GPSView->topLevelItemCount(), 0);
    // The day before is loaded just when the button is pressed; until then no rows of another date
    // stand under the new one.
    QTest::mouseClick(g->SpeedButton1, Qt::LeftButton);
    EXPECT_GT(g->GPSView->topLevelItemCount(), 0);
    g->GPSView->clearSelection();
    g->GPSView->scrollToItem(g->GPSView->topLevelItem(0));
    FDriverDetails->resize(1300, 760);
    SaveGrab(FDriverDetails, QStringLiteral("driver-gps-history"), 200);
    ExpectReadable(FDriverDetails, QStringLiteral("driver-gps-history"));
}

// Opened while Dark Mode is in force, every page of the window has the
// theme's colours from the start, those made after the window's own
// controls (hours, GPS, files) too; the check's own theme switch would
// colour them and hide that they never took it.
TEST_F(DriverHistoryServerTest, PagesOpenedInDarkModeTakeTheTheme)
{
    const int before = CurrentTheme;
    // Set before the window is opened, since the test is about the colours the pages take while
    // they are being made.
    CurrentTheme = 0;
    TFDriverGPSPage *g = OpenGPS(3);
    ASSERT_TRUE(g);
    ASSERT_GT(g->GPSView->topLevelItemCount(), 0);
    EXPECT_EQ(g->GPSView->palette().color(QPalette::Base), ThemeColour(ThemeTagGrid));
    EXPECT_EQ(g->GPSView->palette().color(QPalette::Text), ThemeColour(ThemeTagGrid + 1));
    EXPECT_EQ(FDriverDetails->hoursPage->palette().color(QPalette::Window), ThemeColour(0));
    const QStringList findings = ReadabilityFindings(FDriverDetails);
    // Only findings that name GPSView fail the test, but all of them are printed to help find the
    // cause.
    EXPECT_TRUE(findings.filter(QStringLiteral("GPSView")).isEmpty()) << findings.join('\n').toStdString();
    // The theme is a global, so the value from before is put back for the tests that follow.
    CurrentTheme = before;
}

TEST_F(DriverHistoryServerTest, AddressesByTheServer)
{
    // Sends the look-up to the despatch server; the test after this one gives a WebServiceHost
    // instead. TearDown clears both.
    ZenkReverseGeocode = true;
    TFDriverGPSPage *g = OpenGPS(3);
    ASSERT_TRUE(g);
    for (int i = 40; i < 45; ++i)
        g->GPSView->topLevelItem(i)->setSelected(true);
    server->clearRequests();
    QTest::mouseClick(g->QueryLocationDetails, Qt::LeftButton);
    const auto sent = Sent(QStringLiteral("despatch"), QStringLiteral("revgeocode"));
    // The selected rows go out together in one request, with one coord element for each.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].text.count(QStringLiteral("<coord ")), 5);
    // The addresses end in their place in the request. Row 40 ending in (1) and row 44 in (5)
    // shows that the answers landed on the rows they were asked for.
    EXPECT_TRUE(g->GPSView->topLevelItem(40)->text(TFDriverGPSPage::gcDetails).endsWith(QStringLiteral("(1)")));
    EXPECT_TRUE(g->GPSView->topLevelItem(44)->text(TFDriverGPSPage::gcDetails).endsWith(QStringLiteral("(5)")));
    EXPECT_FALSE(FDriverDetails->busy);
    EXPECT_TRUE(g->QueryLocationDetails->isEnabled());
    EXPECT_TRUE(FDriverDetails->Button1->isEnabled());
    EXPECT_FALSE(g->LOCATIONSTATUS->isVisibleTo(g));
    // A failed request says so and restores the buttons.
    ScriptedMessageAnswerer answers;
    // The connection is closed before a reply comes. The five rows are still selected, so the
    // second click asks for the same addresses again.
    ASSERT_TRUE(server->control(QStringLiteral("<close module=\"despatch\" when=\"before\"/>")));
    QTest::mouseClick(g->QueryLocationDetails, Qt::LeftButton);
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Failed to look up address details")});
    EXPECT_FALSE(FDriverDetails->busy);
    EXPECT_TRUE(g->QueryLocationDetails->isEnabled());
}

TEST_F(DriverHistoryServerTest, AddressesByTheWebServiceInBatches)
{
    WebServiceHost = QStringLiteral("http://127.0.0.1:%1").arg(server->webPort());
    TFDriverGPSPage *g = OpenGPS(3);
    ASSERT_TRUE(g);
    // posts is the number of web requests expected, repeats included, and sizes the rows in each.
    // firstFilled tells whether the first selected row ends up with an address.
    struct Case {
        const char *name, *control;
        int rows, posts;
        std::vector<int> sizes;   // rows per post
        bool firstFilled;
    };
    // Rows go out by the hundred, so 250 make 100, 100 and 50. In the last case the two failures
    // use up both tries of the first batch: 100, the same 100 again, then the remaining 50, and
    // just those 50 get addresses.
    const std::vector<Case> cases = {
        {"plain", "", 250, 3, {100, 100, 50}, true},
        {"gzip", "<bulkencoding how=\"gzip\" count=\"100\"/>", 120, 2, {100, 20}, true},
        {"deflate", "<bulkencoding how=\"deflate\" count=\"100\"/>", 30, 1, {30}, true},
        {"failed batch is skipped", "<webfail path=\"/bulk\" how=\"503\" count=\"2\"/>", 150, 3, {100, 100, 50}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Addresses from the case before are wiped, so any text found afterwards was written by
        // this one.
        for (int i = 0; i < g->GPSView->topLevelItemCount(); ++i)
            g->GPSView->topLevelItem(i)->setText(TFDriverGPSPage::gcDetails, QString());
        g->GPSView->clearSelection();
        for (int i = 10; i < 10 + c.rows; ++i)
            g->GPSView->topLevelItem(i)->setSelected(true);
        if (*c.control) {
            ASSERT_TRUE(server->control(QString::fromLatin1(c.control)));
        }
        server->clearRequests();
        QTest::mouseClick(g->QueryLocationDetails, Qt::LeftButton);
        const auto posts = server->requests(QStringLiteral("web"));
        ASSERT_EQ(int(posts.size()), c.posts);
        for (size_t k = 0; k < c.sizes.size() && k < size_t(posts.size()); ++k) {
            EXPECT_EQ(posts[qsizetype(k)].path, QStringLiteral("/bulk"));
            // Each row takes two form fields, its latitude and its longitude, so a batch of 100
            // rows has 200.
            EXPECT_EQ(int(posts[qsizetype(k)].fields.size()), 2 * c.sizes[k]);
        }
        EXPECT_EQ(posts[0].fields.value(0).first, QStringLiteral("lat1"));
        EXPECT_EQ(posts[0].fields.value(1).first, QStringLiteral("lon1"));
        EXPECT_EQ(!g->GPSView->topLevelItem(10)->text(TFDriverGPSPage::gcDetails).isEmpty(), c.firstFilled);
        // The numbering starts again in every batch. For 250 rows the last one is (250 - 1) % 100
        // + 1 = 50, and for 120 it is 20.
        EXPECT_TRUE(g->GPSView->topLevelItem(9 + c.rows)->text(TFDriverGPSPage::gcDetails).endsWith(
            QStringLiteral(" %1").arg((c.rows - 1) % 100 + 1)));
        EXPECT_TRUE(g->GPSView->topLevelItem(10 + c.rows)->text(TFDriverGPSPage::gcDetails).isEmpty());
        EXPECT_FALSE(FDriverDetails->busy);
        EXPECT_TRUE(g->QueryLocationDetails->isEnabled());
        // The encoding was ordered for up to 100 replies, far more than a case uses, so it is
        // switched off before the next one.
        ASSERT_TRUE(server->control(QStringLiteral("<bulkencoding how=\"none\"/>")));
    }
    // Ids outside the batch are left alone.
    g->GPSView->clearSelection();
    for (int i = 0; i < g->GPSView->topLevelItemCount(); ++i)
        g->GPSView->topLevelItem(i)->setText(TFDriverGPSPage::gcDetails, QString());
    g->GPSView->topLevelItem(5)->setSelected(true);
    g->GPSView->topLevelItem(6)->setSelected(true);
    // The ids count from 1 within the batch: 1 is row 5 and 2 is row 6. The reply names 0, 3 and
    // 2, out of order, so only row 6 gets its text. Rows 4 and 7, where 0 and 3 would fall, stay
    // empty, and so does row 5, which got no answer.
    ASSERT_TRUE(server->control(QStringLiteral(
        "<webreply path=\"/bulk\">&lt;results&gt;&lt;row id=\"0\"&gt;&lt;result&gt;Zero&lt;/result&gt;&lt;/row&gt;"
        "&lt;row id=\"3\"&gt;&lt;result&gt;Three&lt;/result&gt;&lt;/row&gt;"
        "&lt;row id=\"2\"&gt;&lt;result&gt;Two&lt;/result&gt;&lt;/row&gt;&lt;/results&gt;</webreply>")));
    QTest::mouseClick(g->QueryLocationDetails, Qt::LeftButton);
    EXPECT_EQ(g->GPSView->topLevelItem(4)->text(TFDriverGPSPage::gcDetails), QString());
    EXPECT_EQ(g->GPSView->topLevelItem(5)->text(TFDriverGPSPage::gcDetails), QString());
    EXPECT_EQ(g->GPSView->topLevelItem(6)->text(TFDriverGPSPage::gcDetails), QStringLiteral("Two"));
    EXPECT_EQ(g->GPSView->topLevelItem(7)->text(TFDriverGPSPage::gcDetails), QString());
}

TEST_F(DriverHistoryServerTest, ShowOnMapHandsTheSelectionOver)
{
    TFDriverGPSPage *g = OpenGPS(3);
    ASSERT_TRUE(g);
    ScriptedMessageAnswerer answers;
    int calls = 0;
    QString caption;
    std::vector<TLocation> points;
    int driver = 0;
    // Stands in for the map: it keeps what was handed over and counts the calls, so the test needs
    // no map window.
    ShowDriverSnail = [&](int drno, TDateTime, const QString &c, std::vector<TLocation> p) {
        ++calls;
        driver = drno;
        caption = c;
        points = std::move(p);
    };
    // Nothing is selected yet, so the user is told how to select and the map is not called.
    QTest::mouseClick(g->Button12, Qt::LeftButton);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("You must select a range of Lat/Longs before they can be "
                                                          "mapped\rPressing Control+'A' will select all rows")});
    for (int i = 20; i < 30; ++i)
        g->GPSView->topLevelItem(i)->setSelected(true);
    QTest::mouseClick(g->Button12, Qt::LeftButton);
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(driver, 3);
    EXPECT_TRUE(caption.startsWith(QStringLiteral("  Driver ")));
    ASSERT_EQ(points.size(), 10u);
    // The trail is handed over in the order of time, earliest fix first.
    EXPECT_LT(points.front().stamp, points.back().stamp);
    // The points carry the speed in km/h, 40 for 22 knots, the same figure as the list shows.
    EXPECT_EQ(points.front().speed, int(std::floor(22 * 1.852)));
}

TEST_F(DriverHistoryServerTest, ExportsWriteFilesAndSheets)
{
    TFDriverGPSPage *g = OpenGPS(3);
    ASSERT_TRUE(g);
    // The folder is removed with all its files when the test ends, so the CSV files need no
    // clearing up.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ScriptedMessageAnswerer answers;
    for (int i = 0; i < 20; ++i)
        g->GPSView->topLevelItem(i)->setSelected(true);
    // CSV: the despatcher names the file.
    const QString csvPath = dir.filePath(QStringLiteral("audit.csv"));
    // Answers in place of the save dialog with a path in the temporary folder, and checks the
    // filter the page offers.
    SetSaveFilePrompter([&](const QString &filter) {
        EXPECT_EQ(filter, QStringLiteral("Excel CSV|*.csv"));
        return csvPath;
    });
    FDriverDetails->LocationsExportCSV->setChecked(true);
    QTest::mouseClick(g->ExportExcel, Qt::LeftButton);
    QFile f(csvPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // Lines end in CR LF and are split at the LF, so the CR stays on the end of each.
    EXPECT_EQ(lines.value(0), QByteArray("Time,Lat,Long,Speed,Heading,,Details\r"));
    EXPECT_EQ(lines.size(), 22);   // header, 20 rows, the empty rest after the last CR LF
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("CSV File has exported to\r") + csvPath});
    EXPECT_TRUE(g->ExportExcel->isEnabled());
    // The sheet: opened with the desktop's program, stop rows red, distances.
    QString opened;
    // Catches the file that would be opened and starts no program; returning true reports success
    // to the page.
    SetShellOpener([&](const QUrl &url) {
        opened = url.toLocalFile();
        return true;
    });
    FDriverDetails->LocationsExportCSV->setChecked(false);
    FDriverDetails->locationsExportIncludeDistanceCalc->setChecked(true);
    QTest::mouseClick(g->ExportExcel, Qt::LeftButton);
    ASSERT_FALSE(opened.isEmpty());
    const TXlsxContent x = ReadXlsx(opened);
    ASSERT_TRUE(x.ok) << x.error.toStdString();
    EXPECT_TRUE(x.Cell(QStringLiteral("A1")).startsWith(QStringLiteral("Driver Audit for Driver ")));
    EXPECT_EQ(x.Colour(QStringLiteral("A3")), QStringLiteral("FF0000"));   // 7:00 is a stop
    // The title and the headings take rows 1 and 2 and the twenty fixes rows 3 to 22, so the
    // distance stands in the next row, 23.
    EXPECT_EQ(x.Cell(QStringLiteral("H23")), QStringLiteral("Distance travelled :"));
    // The sheet's path was chosen by the page, not by the test, so the file is deleted by hand.
    QFile::remove(opened);
    // The completed work, messages and paperwork exports: CSV headers.
    FDriverDetails->LocationsExportCSV->setChecked(true);
    struct Case {
        QPushButton *button;
        const char *header;
    };
    for (const Case &c : std::vector<Case>{
             {FDriverDetails->Button14, "\"Job No\",Client,\"From Name\",From,\"To Name\",To,Rate,Qty,Ready,Alloc,Pickup,Complete\r\n"},
             {FDriverDetails->Button10, "Time,Details,\"From Optr\",\"Job No\",\"Job Date\",Message\r\n"},
             {FDriverDetails->Button13, "\"Job No\",Date,Client,From,To,Rate,\"Picked Up\",Completed\r\n"}}) {
        SCOPED_TRACE(c.header);
        // All three exports write to the same path. Removing the file first means that an export
        // which wrote nothing fails to open instead of passing on old contents.
        QFile::remove(csvPath);
        // click() presses the button whether or not its page is the one showing.
        c.button->click();
        QFile out(csvPath);
        ASSERT_TRUE(out.open(QIODevice::ReadOnly));
        EXPECT_TRUE(out.readAll().startsWith(c.header));
        EXPECT_TRUE(c.button->isEnabled());
    }
    // An unwritable file is named in an error.
    SetSaveFilePrompter([](const QString &) { return QStringLiteral("/nonexistent-folder/out.csv"); });
    // The messages of the exports before are dropped, so exactly one, the error, is expected.
    answers.clear();
    FDriverDetails->Button14->click();
    ASSERT_EQ(answers.count(), 1);
    EXPECT_TRUE(answers.texts().value(0).contains(QStringLiteral("/nonexistent-folder/out.csv")));
    // The button must come back after a failure too, so that the export can be tried again.
    EXPECT_TRUE(FDriverDetails->Button14->isEnabled());
}

// Every demo driver has a day to show: drivers without hand-made history get
// theirs from their own jobs of the demo day (a completed job and so a work
// order, the jobs sent and reported on his message log, his log-on in the
// hours, and fixes that stay in the demo's suburbs and stand at his stops).
TEST_F(DriverHistoryServerTest, DemoDriversHaveTheirDayOnEveryHistoryPage)
{
    ScriptedMessageAnswerer answers;
    // Read once before the loop, so all four drivers are judged by the same answer.
    const bool dayBegun = LocalNow().time() >= QTime(0, 5);
    for (const int drno : {13, 27, 44, 60}) {
        SCOPED_TRACE(drno);
        TFDriverGPSPage *g = OpenGPS(drno);
        ASSERT_TRUE(g);
        ASSERT_GT(g->GPSView->topLevelItemCount(), 0);
        int standing = 0;
        for (const TGPSFix &f : g->Fixes()) {
            EXPECT_TRUE(f.lat > -38.4 && f.lat < -37.4 && f.lon > 144.4 && f.lon < 145.6) << f.lat << " " << f.lon;
            // A speed of zero marks a fix where he stood still; at least one is wanted for the
            // day.
            standing += f.speed == 0 ? 1 : 0;
        }
        EXPECT_GT(standing, 0);
        // These fixes carry their address from the start: no look-up has been asked for at this
        // point.
        EXPECT_FALSE(g->GPSView->topLevelItem(0)->text(TFDriverGPSPage::gcDetails).isEmpty());
        TFDriverDetails *w = FDriverDetails.data();
        if (drno == 44) {
            w->resize(1300, 760);
            // For the picture, the list is scrolled to three rows above the first moving fix, so
            // standing and moving rows are both in view. Fixes and list rows share the same index,
            // and max keeps the row from falling below zero.
            for (int i = 0; i < g->GPSView->topLevelItemCount(); ++i)
                if (g->Fixes()[size_t(i)].speed > 0) {
                    g->GPSView->scrollToItem(g->GPSView->topLevelItem(std::max(0, i - 3)), QAbstractItemView::PositionAtTop);
                    break;
                }
            SaveGrab(w, QStringLiteral("driver-gps-demo-driver"), 200);
            ExpectReadable(w, QStringLiteral("driver-gps-demo-driver"));
        }
        QTest::mouseClick(w->pageButtons[TFDriverDetails::pgCompleted], Qt::LeftButton);
        // The completed jobs may arrive after the click, so they are waited for.
        EXPECT_TRUE(WaitFor([w] { return w->CompletedJobList->topLevelItemCount() > 0; }, 5000));
        QTest::mouseClick(w->pageButtons[TFDriverDetails::pgWorkOrder], Qt::LeftButton);
        EXPECT_GT(w->WorkOrderList->topLevelItemCount(), 0);
        QTest::mouseClick(w->pageButtons[TFDriverDetails::pgMessages], Qt::LeftButton);
        const QStringList details = Column(w->HistView, 1);
        EXPECT_TRUE(details.contains(QStringLiteral("Dr Message"))) << details.join('|').toStdString();
        // In the day's first minutes his jobs' steps are still to come: the
        // log only holds his log-on.
        if (dayBegun) {
            EXPECT_GT(w->HistView->topLevelItemCount(), 1);
            EXPECT_TRUE(details.contains(QStringLiteral("Job Sent"))) << details.join('|').toStdString();
        }
        w->SetDriver(drno);
        TFDriverHoursPage *p = OpenHours(drno);
        ASSERT_TRUE(p);
        // The only record is his log-on of the day.
        ASSERT_EQ(p->ListView2->topLevelItemCount(), 1);
        EXPECT_FALSE(p->ListView2->topLevelItem(0)->text(2).isEmpty()) << "the driver's rego";
        if (drno == 44) {
            FDriverDetails->resize(1300, 760);
            ExpectReadable(FDriverDetails, QStringLiteral("driver-hours-demo-driver"));
        }
    }
    // Checked after the last driver: none of the pages may have raised a message for any of the
    // four.
    EXPECT_EQ(answers.count(), 0) << answers.texts().join('|').toStdString();
}
