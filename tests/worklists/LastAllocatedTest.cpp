// The "Last Allocated Jobs" window on rows pushed into a job list handler, at
// a fixed local clock: look-back and day test, order, the one-second start,
// the two-second wait after the minutes change, the wait while the handler is
// busy, and rows that vanish after the list was built.
#include "DemoSeeds.h"
#include "Readability.h"
#include "AllocatedTestSupport.h"
#include "CaptionInk.h"
#include "GuiWait.h"

#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/Themes.h"
#include "platform/Clock.h"
#include "screens/worklists/TFLastAllocated.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <vector>

namespace {

QString Row(int book, const char *timea, const char *timeb, bool completed = false)
{
    QString attrs = QStringLiteral("driver=\"12\" timea=\"%1\" timeb=\"%2\" ready=\"%2\"")
                        .arg(QLatin1String(timea), QLatin1String(timeb));
    if (completed)
        attrs += QStringLiteral(" timec=\"121220260905\"");
    return QString::fromStdString(JobRow(book, attrs.toStdString()));
}

class LastAllocatedTest : public HandlerTest
{
protected:
    void Push(const QString &row, bool completed = false) { PushRow(*handler, 0, row.toStdString(), completed); }
    // A std::vector: Qt's == on two empty QList<int> compares null pointers.
    std::vector<int> Books(int minutes, const QDateTime &at)
    {
        ScopedLocalClock clock(at);
        std::vector<int> out;
        for (const TJobKey &k : LastAllocatedKeys(*handler, minutes, Now()))
            out.push_back(k.book);
        return out;
    }
};

} // namespace

TEST_F(LastAllocatedTest, TodayOnlyWithinTheLookBackLatestFirst)
{
    Push(Row(3001, "111220262350", "111220262300"));         // yesterday 23:50
    Push(Row(3002, "121220260005", "121220260000"));         // today 00:05
    Push(Row(3003, "121220260005", "121220260002"));         // same allocation, later booking
    Push(Row(3004, "121220260008", "121220260001"), true);   // completed list
    Push(Row(3005, "", "121220260001"));                     // not allocated
    const QDateTime at(QDate(2026, 12, 12), QTime(0, 10));
    EXPECT_EQ(Books(60, at), (std::vector<int>{3004, 3003, 3002}));
    EXPECT_EQ(Books(4, at), (std::vector<int>{3004}));
    // The look-back: 999 minutes is 16 h 39 min; 1500 minutes (25 h) is cut
    // to 23 h and its 0 minutes, so at 23:59 it reaches back to 00:59 only.
    const QDateTime late(QDate(2026, 12, 12), QTime(23, 59));
    EXPECT_TRUE(Books(999, late).empty());
    EXPECT_TRUE(Books(1500, late).empty());
    EXPECT_EQ(Books(23 * 60 + 59, late), (std::vector<int>{3004, 3003, 3002}));
}

// Read by the window's own timer (its ticks counted, the times between
// them measured), not by waits of a guessed length: a tick comes when its
// interval is up or later, never sooner than a coarse timer's 5%.
TEST_F(LastAllocatedTest, WindowBuildsOnceAfterTheStartWaitsForBusyAndDebouncesTheMinutes)
{
    Push(Row(3010, "121220260930", "121220260900"));
    Push(Row(3011, "121220260945", "121220260900"));
    ScopedLocalClock clock(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
    auto *w = new TFLastAllocated;
    QSignalSpy ticks(w->Timer1, &QTimer::timeout);  // after the window's own slot
    handler->busy = true;
    w->show();
    EXPECT_TRUE(w->Timer1->isActive());
    EXPECT_EQ(w->Timer1->interval(), 1000); // the one-second start
    ASSERT_TRUE(WaitFor([&] { return ticks.count() >= 1; }));
    EXPECT_EQ(w->refreshCount, 0); // waits while the handler is busy
    EXPECT_TRUE(w->Timer1->isActive());
    handler->busy = false;
    ASSERT_TRUE(WaitFor([&] { return w->refreshCount > 0; }));
    EXPECT_EQ(w->refreshCount, 1);
    EXPECT_FALSE(w->Timer1->isActive());
    EXPECT_EQ(w->jl->rowCount(), 2);
    EXPECT_EQ(w->jl->index(0, 0).data().toString(), QStringLiteral("3011"));
    EXPECT_EQ(w->jl->headerData(7, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Allocated"));

    // Typing 2, 0 (20 minutes) digit by digit, the second key 0.6 s after
    // the first (the window's turns held meanwhile, as a busy machine may):
    // one rebuild, two seconds after the last key.
    w->SpinEdit1->setValue(2);
    QTest::qSleep(600);
    QElapsedTimer sinceLastKey;
    sinceLastKey.start();
    w->SpinEdit1->setValue(20);
    const int before = int(ticks.count());
    ASSERT_TRUE(WaitFor([&] { return ticks.count() > before; }));
    EXPECT_GE(sinceLastKey.elapsed(), 2000 * 95 / 100) << "rebuilt sooner than two seconds after the last key";
    EXPECT_EQ(w->refreshCount, 2);
    EXPECT_FALSE(w->Timer1->isActive()) << "a second rebuild is due";
    EXPECT_EQ(w->jl->Keys().size(), 1u);

    // A job that leaves the lists paints an empty row; a click on it does nothing.
    PushRow(*handler, 1, JobRow(3011, "driver=\"12\""), false);
    EXPECT_EQ(w->jl->index(0, 0).data().toString(), QString());
    w->JobListClick(0);
    w->JobListClick(5);
    w->grab().save(QStringLiteral(GRAB_DIR "/last_allocated_fixture.png"));
    ExpectReadable(w, QStringLiteral("last_allocated_fixture"));
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TFLastAllocated::Instance(), nullptr);
}

// The customers' names and the suburbs show whole.
TEST_F(LastAllocatedTest, CustomersAndSuburbsShowWhole)
{
    const bool names = PrefCustomerName;
    PrefCustomerName = true;
    Push(QString::fromStdString(JobRow(3020, "driver=\"12\" timea=\"121220260930\" timeb=\"121220260900\" "
                                             "cname=\"Acme Engineering Pty Ltd\" froms=\"Dandenong South\" "
                                             "tos=\"Port Melbourne\"")));
    Push(QString::fromStdString(JobRow(3021, "driver=\"14\" timea=\"121220260940\" timeb=\"121220260900\" "
                                             "cname=\"Koru Freight Forwarding\" froms=\"Tullamarine\" "
                                             "tos=\"South Melbourne\"")));
    ScopedLocalClock clock(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
    auto *w = new TFLastAllocated;
    w->RefreshLastAllocated();
    ASSERT_EQ(w->jl->rowCount(), 2);
    QStringList cut;
    for (int c : {3, 4, 5})
        cut += CutCells(w->JobList, c);
    EXPECT_EQ(cut.join(QStringLiteral("; ")).toStdString(), "");
    delete w;
    PrefCustomerName = names;
}

// The list's cream rows and black text in Classic; the theme's list colours
// in Dark Mode, following each theme switch; the heading keeps its blue and
// its titles are written in the ink that reads on it (white on that light
// blue read at 1.7:1: the titles could hardly be made out).
TEST_F(LastAllocatedTest, ListColoursFollowTheTheme)
{
    const int before = CurrentTheme;
    CurrentTheme = 1;
    auto *w = new TFLastAllocated;
    w->show();
    const struct {
        int theme;
        const char *paper, *ink;
    } cases[] = {{1, "#fffbf0", "#000000"}, {0, "#2d2f32", "#ffffff"}, {1, "#fffbf0", "#000000"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.theme);
        CurrentTheme = c.theme;
        ApplyTheme(w);
        const QString sheet = w->JobList->styleSheet();
        EXPECT_TRUE(sheet.contains(QStringLiteral("QTableView { background: %1; color: %2;")
                                       .arg(QLatin1String(c.paper), QLatin1String(c.ink))))
            << sheet.toStdString();
        EXPECT_TRUE(sheet.contains(QStringLiteral("QHeaderView::section { background: rgb(166, 202, 240); color: #000000;")))
            << sheet.toStdString();
        EXPECT_GE(CaptionInkPixels(w->JobList->horizontalHeader()), 100) << "the titles stand out from the heading";
        const QImage shown = w->JobList->viewport()->grab().toImage();
        EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() - 4).name(), QLatin1String(c.paper));
    }
    CurrentTheme = before;
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(LastAllocatedTest, EmptyListKeepsOneEmptyRow)
{
    TLastAllocatedModel m;
    EXPECT_EQ(m.rowCount(), 1);
    EXPECT_EQ(m.index(0, 3).data().toString(), QString());
    EXPECT_EQ(m.JobAt(0), nullptr);
}
