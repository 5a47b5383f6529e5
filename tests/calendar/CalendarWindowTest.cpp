// The despatch calendar and its diary entry dialog on the demo site after a
// demo log-in: the grid and its month moves, the dialog opened from a cell,
// entries stored on the test server, refusals keeping the dialog open, and
// the readability check with grabs.
#include "Readability.h"
#include "MainWindowFixture.h"
#include "ModalDialogRun.h"

#include "commands/ScreenServices.h"
#include "core/Globals.h"
#include "platform/Clock.h"
#include "platform/MessageDialog.h"
#include "screens/calendar/TFDespatchCalendar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Fixture with a logged-in main window and the calendar screens registered, so
// ScreenServices.ShowCalendar opens the real dialog against the test server. ScreenServices is
// global, so it is emptied both before registration and after each test.
class CalendarWindowTest : public MainWindowServerTest
{
protected:
    void SetUp() override
    {
        // A fatal assertion inside the base set-up would return from that function alone. The
        // wrapper stops this set-up too, before a window is built on a failed log-in.
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        MakeMainWindow();
        ShowMainWindow(1200, 800);
        ASSERT_TRUE(WaitForPushedLists());
        ScreenServices.clear();
        RegisterCalendarScreens();
    }
    void TearDown() override
    {
        // Undone in reverse: the screen callbacks go first, then the window, then the server
        // fixture beneath it.
        ScreenServices.clear();
        CloseMainWindow();
        MainWindowServerTest::TearDown();
    }
    // Row and column are model positions, so row 0 is the day names and column 0 the week numbers.
    // visualRect answers in viewport coordinates, which is why the click goes to the viewport and
    // not to the view.
    static void ClickCell(TFDespatchCalendar &w, int row, int column)
    {
        const QRect r = w.CalGrid->visualRect(w.model->index(row, column));
        QTest::mouseClick(w.CalGrid->viewport(), Qt::LeftButton, {}, r.center());
    }
    // Asks the server's own table, so the test compares what was really stored. Callers compare
    // against an earlier count, not a fixed number.
    int Stored() { return server->query(QStringLiteral("SELECT count(*) FROM calendar")).value(0).value(0).toInt(); }
};

} // namespace

TEST_F(CalendarWindowTest, GridMovesAndDiaryEntriesReachTheServer)
{
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Ok;
    server->clearRequests();
    const int before = Stored();
    // Set up before ShowCalendar, because that call blocks while the dialog is open. The steps run
    // inside it, and accept() at their end lets it return.
    DialogRun<TFDespatchCalendar> run([&](TFDespatchCalendar &w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("Despatch Calendar"));
        EXPECT_EQ(w.curr, LocalNow().date());
        // A month with six week rows: 31 May 2026 is in the last row.
        w.curr = QDate(2026, 5, 14);
        w.Redisplay();
        // Month names come from QLocale here as well, so the test does not depend on the machine's
        // language. With May shown, 3a is two months back (March) and 2b one ahead (June).
        EXPECT_EQ(w.DateHeader->text(), QLocale().standaloneMonthName(5) + QStringLiteral(" 2026"));
        EXPECT_EQ(w.DateHeader3a->text(), QLocale().standaloneMonthName(3));
        EXPECT_EQ(w.DateHeader2b->text(), QLocale().standaloneMonthName(6));
        // One row of day names plus six weeks. 1 May 2026 is a Friday, so the Sunday-first grid
        // starts on 26 April and the 31st falls alone in row 6.
        EXPECT_EQ(w.model->rowCount(), 7);
        EXPECT_EQ(w.CellText(6, 1), QStringLiteral("31"));
        EXPECT_EQ(w.CellText(0, 1), QStringLiteral("SUN"));
        // The week label is that of the row's Sunday. ISO weeks start on Monday, so 26 April still
        // gives 17, although the 27th opens week 18.
        EXPECT_EQ(w.CellText(1, 0), QString::number(QDate(2026, 4, 26).weekNumber()));
        ExpectReadable(&w, QStringLiteral("despatch-calendar"));
        // The month names move it: two back from 31 January keeps the day.
        w.curr = QDate(2026, 1, 31);
        w.Redisplay();
        QTest::mouseClick(w.DateHeader2b, Qt::LeftButton);
        // February has no 31st, so the day is cut to 28. The cut day is what later moves carry on
        // from: two back gives 28 December, not the 31st.
        EXPECT_EQ(w.curr, QDate(2026, 2, 28));
        QTest::mouseClick(w.DateHeader3a, Qt::LeftButton);
        EXPECT_EQ(w.curr, QDate(2025, 12, 28));
        // One back to 28 November, then two forward to 28 January, which also crosses the year
        // end.
        QTest::mouseClick(w.DateHeader2a, Qt::LeftButton);
        QTest::mouseClick(w.DateHeader3b, Qt::LeftButton);
        EXPECT_EQ(w.curr, QDate(2026, 1, 28));

        // A click on a day opens the diary entry on that day.
        const QDate day = w.CellDate(2, 3);
        {
            DialogRun<TFShowCalOptions> entry([&](TFShowCalOptions &d) {
                EXPECT_EQ(d.windowTitle(), QStringLiteral("Diary Entry"));
                EXPECT_EQ(d.StartDate->date(), day);
                EXPECT_EQ(d.FinishDate->date(), day);
                // The trailing blank belongs to the item's text and must stay in the comparison.
                EXPECT_EQ(d.GroupList->currentText(), QStringLiteral("Personal "));
                EXPECT_EQ(d.ComboBox2->currentText(), QStringLiteral("8"));
                ExpectReadable(&d, QStringLiteral("diary-entry"));
                QTest::keyClicks(d.Edit2, QStringLiteral("Stocktake"));
                QTest::keyClicks(d.Memo1, QStringLiteral("Count the depot"));
                // A bad hour keeps the dialog, as does a group of no item.
                d.ComboBox2->setCurrentText(QStringLiteral("13"));
                QTest::mouseClick(d.OkButton, Qt::LeftButton);
                EXPECT_TRUE(d.isVisible());
                // The hour is put right first, so the next refusal can come from the group alone.
                d.ComboBox2->setCurrentText(QStringLiteral("9"));
                d.GroupList->setCurrentText(QStringLiteral("Nobody"));
                QTest::mouseClick(d.OkButton, Qt::LeftButton);
                EXPECT_TRUE(d.isVisible());
                d.GroupList->setCurrentIndex(4);
                // Both ends count, so a finish two days later makes three days and therefore three
                // rows.
                d.FinishDate->setDate(day.addDays(2));
                d.ComboBox12->setCurrentText(QStringLiteral("PM"));
                // No reply: told, the dialog stays.
                ASSERT_TRUE(server->control(QStringLiteral("<close when=\"before\" module=\"calendar\"/>")));
                QTest::mouseClick(d.OkButton, Qt::LeftButton);
                EXPECT_TRUE(d.isVisible());
                QTest::mouseClick(d.OkButton, Qt::LeftButton);
                EXPECT_FALSE(d.isVisible());
            });
            ClickCell(w, 2, 3);
        }
        w.accept();
    });
    ScreenServices.ShowCalendar();
    EXPECT_EQ(answers.texts(), (QStringList{"Please enter a valid time", "Choose a group from the list",
                                            "The diary entry could not be saved.\r\nno reply from the server"}));
    // Three days stored.
    const auto rows = server->query(QStringLiteral(
        "SELECT name, detail, grp, allday, start, finish FROM calendar ORDER BY id DESC LIMIT 3"));
    // Exactly three more rows also shows that the failed attempt stored nothing.
    ASSERT_EQ(Stored(), before + 3);
    ASSERT_EQ(rows.size(), 3);
    // Newest id first, so rows[2] is the first day and rows[0] the last. The first starts at 0900,
    // the middle one is all day, and the last ends at 2000, which is 8 with PM chosen.
    EXPECT_EQ(rows[2].value(0), QStringLiteral("Stocktake"));
    EXPECT_EQ(rows[2].value(1), QStringLiteral("Count the depot"));
    EXPECT_EQ(rows[2].value(2), QStringLiteral("16"));
    EXPECT_EQ(rows[1].value(3), QStringLiteral("True"));
    EXPECT_TRUE(rows[2].value(4).endsWith(QStringLiteral("0900")));
    EXPECT_TRUE(rows[0].value(5).endsWith(QStringLiteral("2000")));
}
