// The split dialogs headless against the demo site: the advanced split of
// the demo's three-driver job, its legs, locks, refusals and recording, and
// the simple split with its presets, checks and multi-driver page.
#include "GuiWait.h"
#include "JobListsFixture.h"
#include "LoggedRequests.h"
#include "ModalDialogRun.h"
#include "Readability.h"

#include "commands/ScreenServices.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "model/TDriverListHandler.h"
#include "model/TListJob.h"
#include "platform/Clock.h"
#include "platform/MessageDialog.h"
#include "screens/split/SplitDialogs.h"
#include "screens/split/TFDriverSplitJob.h"
#include "screens/split/TFDriverSplitJobAdvanced.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QToolButton>

#include <functional>

#include <pugixml.hpp>

// Runs each test against the demo server with the drivers loaded and the job lists already pushed,
// and with four split preferences at known values. A test declares a DialogRun first and then
// makes the call that opens the dialog, because that call returns only once the dialog is closed;
// the lambda does the clicking in between. What the call returns, and its percent and move
// arguments, are checked afterwards.
class SplitDialogs : public JobListsServerTest
{
protected:
    void SetUp() override
    {
        // A fatal failure inside the base SetUp returns only from that function, so the wrapper is
        // needed to stop here too.
        ASSERT_NO_FATAL_FAILURE(JobListsServerTest::SetUp());
        StartJobLists(true);
        // Drivers and lists must both be in before a test begins: the tests take job rows and
        // driver details straight from the list handlers and compare their contents.
        ASSERT_TRUE(LoadDrivers());
        ASSERT_TRUE(WaitForPushedLists());
        RegisterSplitDialogs();
        // Filled by position, so this order must stay the order of the members of saved.
        // AdvancedSplit is kept as well, although SetUp does not change it.
        saved = {PrefNoSplitPerc, PrefAllowMultiDriver, PrefNoBigSplits, PrefDefaultDriverSplit, AdvancedSplit};
        PrefNoSplitPerc = false;
        PrefAllowMultiDriver = false;
        PrefNoBigSplits = false;
        PrefDefaultDriverSplit = 0;
    }
    void TearDown() override
    {
        PrefNoSplitPerc = saved.noSplitPerc;
        PrefAllowMultiDriver = saved.multi;
        PrefNoBigSplits = saved.noBig;
        PrefDefaultDriverSplit = saved.preset;
        AdvancedSplit = saved.advanced;
        // The three hooks outlive the fixture object, so they go back to null and no later test
        // reaches the split dialogs through them.
        ScreenServices.onSplitJobDialog = nullptr;
        ScreenServices.onAdvancedSplitDialog = nullptr;
        ScreenServices.onAdvancedSplitDialogByNumber = nullptr;
        JobListsServerTest::TearDown();
    }
    static int TodayNumber() { return DayNumber(Today()); }
    // May give null, so tests assert the result before using it.
    TListJob *Row(int book) const { return JobListHandler->GetJob(book, TodayNumber()); }
    // The split the server holds for a job, as "loadadvancedsplit" answers.
    QString StoredSplit(int book)
    {
        // Asks the server itself under the link's own authid, so the answer shows what was
        // recorded and not what a dialog still holds.
        return server->request(QStringLiteral("despatch"),
                               QStringLiteral("<qiv><advancedsplit command=\"loadadvancedsplit\" book=\"%1\" "
                                              "bday=\"%2\"/></qiv>")
                                   .arg(book)
                                   .arg(DateToYMDAttr(Today())),
                               link->authid);
    }
    QString LastDespatch() const
    {
        // Another despatch request takes the place of the one before, so this has to be read
        // before the test causes further traffic.
        return LastRequestXml(*server, QStringLiteral("despatch"));
    }
    static QLineEdit *Box(TFDriverSplitJobAdvanced &d, int column, int row)
    {
        // The column is the driver's present place on the screen, not his number, and it shifts
        // when a column to its left is deleted. With 12, 15 and 21 shown, deleting column 1 makes
        // Box(d, 1, 0) the box of driver 21.
        return d.drivers[size_t(column)]->Eserv[size_t(row)];
    }
    // Waits for the end of the timer-driven move between legs, however long
    // its many small steps take on a busy machine; the limit only stops a
    // move that never ends.
    static bool LegMoveEnded(TFDriverSplitJobAdvanced &d)
    {
        // qWaitFor keeps the event loop running between its checks, which the timer behind the
        // move needs. It returns true as soon as both flags are down and false when the limit is
        // reached.
        return QTest::qWaitFor([&] { return !d.movingRight && !d.movingLeft; }, 120000);
    }

    // Holds the preferences as they were before the test, for TearDown to put back.
    struct {
        bool noSplitPerc, multi, noBig;
        int preset;
        bool advanced;
    } saved{};
};

TEST_F(SplitDialogs, DemoSplitOpensByNumberWithItsThreeDriversAndMovesTwoLegs)
{
    // Values the dialog would not produce by chance: afterwards move must have been set to false
    // while percent must still be 7.
    int percent = 7;
    bool move = true;
    DialogRun<TFDriverSplitJobAdvanced> run([&](TFDriverSplitJobAdvanced &d) {
        // An ASSERT inside the lambda leaves only the lambda, not the test around it; it guards
        // the indexing of the columns below.
        ASSERT_EQ(d.drivers.size(), 3u);
        EXPECT_EQ(d.drivers[0]->EDriv->text(), QStringLiteral("12"));
        EXPECT_EQ(d.drivers[2]->EDriv->text(), QStringLiteral("21"));
        // Driver columns are 66 pixels wide and 73 apart (a share of eight
        // characters shows whole); the add button and totals follow the last.
        EXPECT_EQ(d.drivers[2]->EDriv->x(), 11 + 2 * 73);
        // With three columns the button stands at 94 + 146 = 240 and the totals at 91 + 146 = 237;
        // both shift by 73 for each column added or deleted.
        EXPECT_EQ(d.SpeedButton1->x(), 94 + 2 * 73);
        EXPECT_EQ(d.totals[0]->x(), 91 + 2 * 73);
        EXPECT_TRUE(d.SpeedButton1->isVisible());
        // Button1 steps back and is off on the first leg, as Button2, which steps on, is off on
        // the last.
        EXPECT_FALSE(d.Button1->isEnabled());
        EXPECT_EQ(d.JobNumber->text(), QStringLiteral("1030"));
        EXPECT_FALSE(d.ReturnFlag->isVisible());
        // Leg 0 shows stop 1: STD and FUEL.
        EXPECT_EQ(d.serviceFields[0]->text(), QStringLiteral("STD"));
        EXPECT_EQ(d.serviceFields[1]->text(), QStringLiteral("FUEL"));
        EXPECT_TRUE(d.serviceFields[2]->text().isEmpty());
        EXPECT_EQ(Box(d, 0, 0)->text(), QStringLiteral("50%"));
        EXPECT_EQ(Box(d, 1, 0)->text(), QStringLiteral("30%+5.00"));
        EXPECT_EQ(Box(d, 2, 0)->text(), QStringLiteral("$10.00"));
        EXPECT_TRUE(Box(d, 2, 1)->text().isEmpty());   // 0% shows empty
        // Percentages and fixed parts are summed apart: 50% and 30%+5.00 make 80%+5.00. The $10.00
        // of the third driver is a money amount and is left out of the total.
        EXPECT_EQ(d.totals[0]->text(), QStringLiteral("80%+5.00"));
        EXPECT_EQ(d.totals[1]->text(), QStringLiteral("100%"));
        EXPECT_TRUE(d.totals[2]->text().isEmpty());
        // isHidden asks whether the box itself was hidden, whatever the state of the window around
        // it.
        EXPECT_TRUE(Box(d, 0, 2)->isHidden());
        // Enter in a service box moves the focus on.
        Box(d, 0, 0)->setFocus();
        QTest::keyClick(Box(d, 0, 0), Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), Box(d, 0, 1));
        // Enter in a dialog normally presses its default button, so the dialog being open still
        // shows that the box kept the key for itself.
        EXPECT_TRUE(d.isVisible());
        // Next twice: two legs on.
        QTest::mouseClick(d.Button2, Qt::LeftButton);
        // Clicked without waiting for the first move to end; both clicks must count, so the dialog
        // has to end on leg 2.
        QTest::mouseClick(d.Button2, Qt::LeftButton);
        EXPECT_TRUE(LegMoveEnded(d));
        EXPECT_EQ(d.currentLeg, 2);
        // A leg takes 267 pixels of the strip, so two legs on is an offset of 534. The value is
        // settled only after the wait above.
        EXPECT_EQ(d.stripOffset(), 2 * 267);
        EXPECT_FALSE(d.Button2->isEnabled());
        EXPECT_TRUE(d.Button1->isEnabled());
        EXPECT_EQ(d.serviceFields[1]->text(), QStringLiteral("EXP"));
        // The same boxes serve each leg in turn: this one read 50% on leg 0 and is refilled with
        // the values of leg 2.
        EXPECT_EQ(Box(d, 0, 0)->text(), QStringLiteral("34%"));
        EXPECT_EQ(d.totals[1]->text(), QStringLiteral("100%"));
        ExpectReadable(&d, QStringLiteral("advanced-split"));
        SaveGrab(&d, QStringLiteral("advanced-split-leg2"));
        // Columns deleted down to the last, which stays.
        ScriptedMessageAnswerer answers;
        // Deleted from the right, so the indexes of the columns still to be deleted stay valid.
        // The third click meets the last column and gives the message in place of a deletion.
        QTest::mouseClick(d.drivers[2]->EDel, Qt::LeftButton);
        QTest::mouseClick(d.drivers[1]->EDel, Qt::LeftButton);
        QTest::mouseClick(d.drivers[0]->EDel, Qt::LeftButton);
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("You cannot delete all drivers from a job.")});
        ASSERT_EQ(d.drivers.size(), 1u);
        EXPECT_EQ(d.SpeedButton1->x(), 94);
        // With one driver left the total is just his own share.
        EXPECT_EQ(d.totals[0]->text(), QStringLiteral("34%"));
        QTest::mouseClick(d.Button4, Qt::LeftButton);
    });
    EXPECT_EQ(ScreenServices.AdvancedSplitDialogByNumber(QPoint(20, 20), 1030, Today(), percent, move,
                                                         QString(), 0),
              0);
    EXPECT_FALSE(move);
    EXPECT_EQ(percent, 7);
}

TEST_F(SplitDialogs, EditedSplitIsRecordedAndReloaded)
{
    int percent = 0;
    bool move = false;
    DialogRun<TFDriverSplitJobAdvanced> run([&](TFDriverSplitJobAdvanced &d) {
        ASSERT_EQ(d.drivers.size(), 3u);
        // The box must have the focus first, because the typed text is worked on when the focus
        // leaves it.
        Box(d, 0, 0)->setFocus();
        Box(d, 0, 0)->setText(QStringLiteral("45"));
        QTest::keyClick(Box(d, 0, 0), Qt::Key_Tab);
        EXPECT_EQ(Box(d, 0, 0)->text(), QStringLiteral("45%"));
        // Recomputed from the new entry: 45% and 30%+5.00 give 75%+5.00, the money amount again
        // left out.
        EXPECT_EQ(d.totals[0]->text(), QStringLiteral("75%+5.00"));
        // Leg 1, then delete driver 15: each remaining driver keeps his values.
        QTest::mouseClick(d.Button2, Qt::LeftButton);
        EXPECT_TRUE(LegMoveEnded(d));
        ScriptedMessageAnswerer answers;
        // Driver 21 moves from column 2 to column 1 and must bring his 20%-2.50 of this leg with
        // him, not take over what driver 15 had there.
        QTest::mouseClick(d.drivers[1]->EDel, Qt::LeftButton);
        ASSERT_EQ(d.drivers.size(), 2u);
        EXPECT_EQ(d.drivers[1]->EDriv->text(), QStringLiteral("21"));
        EXPECT_EQ(d.drivers[1]->EDriv->x(), 11 + 73);
        EXPECT_EQ(Box(d, 1, 0)->text(), QStringLiteral("20%-2.50"));
        EXPECT_EQ(d.SpeedButton1->x(), 94 + 73);
        // A driver added by number; an unknown one is refused.
        QTest::mouseClick(d.SpeedButton1, Qt::LeftButton);
        ASSERT_EQ(d.drivers.size(), 3u);
        EXPECT_EQ(d.SpeedButton1->x(), 94 + 2 * 73);
        QLineEdit *added = d.drivers[2]->EDriv;
        EXPECT_EQ(QApplication::focusWidget(), added);
        QTest::keyClicks(added, QStringLiteral("9998"));
        QTest::keyClick(added, Qt::Key_Tab);
        // Gives the event loop 20 ms, so that the message is up and the focus is back in the
        // number box before either is looked at.
        QTest::qWait(20);
        EXPECT_EQ(answers.last().text, QStringLiteral("Unable to find this driver number"));
        EXPECT_EQ(QApplication::focusWidget(), added);
        // Replaces the refused number whole; typing keys would have added to it.
        added->setText(QStringLiteral("4"));
        QTest::keyClick(added, Qt::Key_Tab);
        EXPECT_EQ(d.drivers[2]->drno, 4);
        EXPECT_EQ(QApplication::focusWidget(), Box(d, 2, 0));
        // Not followed by a Tab: the click on Button3 must take in an entry that is still being
        // edited.
        Box(d, 2, 0)->setText(QStringLiteral("10"));
        QTest::mouseClick(d.Button3, Qt::LeftButton);
    });
    // The result is the joining driver, and none was given here (the last argument is 0), so it is
    // 0 even though the split was recorded.
    EXPECT_EQ(ScreenServices.AdvancedSplitDialogByNumber(QPoint(20, 20), 1030, Today(), percent, move,
                                                         QString(), 0),
              0);
    const QString stored = StoredSplit(1030);
    // The dialog's leg 0 is legno 1 on the server. Driver 15 was deleted while leg 1 was showing,
    // yet he is gone from here too, and seq has closed up so that 21 is now 1. Driver 4 was given
    // a share only on the other leg and stands at 0% on both lines.
    EXPECT_TRUE(stored.contains(QStringLiteral("<leg legno=\"1\"><driver driver=\"12\" seq=\"0\" serv0=\"45%\" "
                                               "serv1=\"100%\"/><driver driver=\"21\" seq=\"1\" serv0=\"$10.00\" "
                                               "serv1=\"0%\"/><driver driver=\"4\" seq=\"2\" "
                                               "serv0=\"0%\" serv1=\"0%\"/></leg>")))
        << stored.toStdString();
    // The 10 typed on the dialog's leg 1, printed as 10%; that leg has a single service line,
    // hence serv0 alone.
    EXPECT_TRUE(stored.contains(QStringLiteral("<driver driver=\"4\" seq=\"2\" serv0=\"10%\"/>")))
        << stored.toStdString();
    // Opened again: the recorded split.
    DialogRun<TFDriverSplitJobAdvanced> again([&](TFDriverSplitJobAdvanced &d) {
        ASSERT_EQ(d.drivers.size(), 3u);
        EXPECT_EQ(Box(d, 0, 0)->text(), QStringLiteral("45%"));
        EXPECT_EQ(d.drivers[2]->EDriv->text(), QStringLiteral("4"));
        QTest::mouseClick(d.Button4, Qt::LeftButton);
    });
    ScreenServices.AdvancedSplitDialogByNumber(QPoint(20, 20), 1030, Today(), percent, move, QString(), 0);
}

TEST_F(SplitDialogs, UncompletedJobIsLockedAndTheJoiningDriverReturnedAfterRecording)
{
    TListJob *row = Row(1031);
    ASSERT_TRUE(row);
    // Default 3 leaves 70% with the job's driver and gives the remaining 30% to the one joining.
    PrefDefaultDriverSplit = 3;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    int percent = 5;
    bool move = true;
    DialogRun<TFDriverSplitJobAdvanced> run([&](TFDriverSplitJobAdvanced &d) {
        // Pulled back 10 pixels inside the screen's right and bottom.
        EXPECT_EQ(d.pos(), QPoint(screen.right() + 1 - 10 - 888, screen.bottom() + 1 - 10 - 459));
        ASSERT_EQ(d.drivers.size(), 2u);
        // The lock takes away every way to change who shares the job, while the shares themselves
        // can still be edited below.
        EXPECT_TRUE(d.drivers[0]->EDriv->isReadOnly());
        EXPECT_FALSE(d.drivers[1]->EDel->isVisible());
        EXPECT_FALSE(d.SpeedButton1->isVisible());
        EXPECT_EQ(Box(d, 0, 0)->text(), QStringLiteral("70%"));
        EXPECT_EQ(Box(d, 1, 0)->text(), QStringLiteral("30%"));
        EXPECT_EQ(d.serviceFields[3]->text(), QStringLiteral("KG"));
        EXPECT_FALSE(d.Button2->isEnabled());
        // Over 100% refused with the site's setting on.
        PrefNoBigSplits = true;
        Box(d, 1, 0)->setText(QStringLiteral("40"));
        ScriptedMessageAnswerer answers;
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(answers.last().text,
                  QStringLiteral("Split information pays the drivers more than 100% (110%)\r"
                                 "You can't pay the drivers more than the job is worth"));
        // A refusal by the server: its text, the dialog open.
        Box(d, 1, 0)->setText(QStringLiteral("30"));
        // The shares are back at 100% so that the request gets past the dialog's own check and
        // reaches the server. This refusal meets one request only; the Move Job click further down
        // goes through.
        ASSERT_TRUE(server->control(QStringLiteral("<refuse module=\"despatch\" element=\"advancedsplit\" "
                                                   "command=\"advancedsplit\" reason=\"Split is locked\"/>")));
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(answers.last().text, QStringLiteral("Failed to record the split\r\nSplit is locked"));
        ExpectReadable(&d, QStringLiteral("advanced-split-locked"));
        QTest::mouseClick(d.Button5, Qt::LeftButton);
    });
    // Asks for a place 5 pixels from the corner, where the dialog cannot fit, to force the pull
    // back inside the screen.
    EXPECT_EQ(ScreenServices.AdvancedSplitDialog(screen.bottomRight() - QPoint(5, 5), row, percent, move,
                                                 QStringLiteral("15"), 15),
              15);
    // Set by Move Job; the first test shows that a dialog left by Button4 turns the same starting
    // value to false.
    EXPECT_TRUE(move);
    EXPECT_EQ(percent, 5);
    // Move Job leaves the job's own driver (12) out.
    EXPECT_TRUE(LastDespatch().contains(QStringLiteral("<leg legno=\"1\"><driver driver=\"15\" seq=\"0\" "
                                                       "serv0=\"30%\" serv1=\"30%\" serv2=\"30%\" serv3=\"30%\"/>"
                                                       "</leg>")))
        << LastDespatch().toStdString();
    EXPECT_TRUE(LastDespatch().contains(QStringLiteral("newdriver=\"15\"")));
}

TEST_F(SplitDialogs, AdvancedSplitRefusalsAndTheConfirmationInstead)
{
    TListJob *row = Row(1031);
    ASSERT_TRUE(row);
    int percent = 9;
    bool move = true;
    {
        // Each part has its own answerer, so its list of texts starts empty.
        ScriptedMessageAnswerer answers;
        // The joining driver is the job's own driver 12, which is refused before a dialog opens.
        // The refusal still resets move to false.
        EXPECT_EQ(AdvancedSplitDialog(QPoint(0, 0), row, percent, move, QStringLiteral("12"), 12), 0);
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("You can't split the job with the same driver")});
        EXPECT_FALSE(move);
    }
    {
        // An unknown job (no demo job has this number): nothing shown at all.
        ScriptedMessageAnswerer answers;
        EXPECT_EQ(AdvancedSplitDialogByNumber(QPoint(0, 0), 1039, Today(), percent, move, QString(), 15), 0);
        EXPECT_TRUE(answers.texts().isEmpty());
    }
    // With percentages switched off, a yes or no question takes the place of both dialogs, which
    // is why no DialogRun is needed here.
    PrefNoSplitPerc = true;
    for (MsgResult answer : {MsgResult::Yes, MsgResult::No}) {
        // Two answers, one for the question of each call that follows.
        ScriptedMessageAnswerer answers{answer, answer};
        // Set again on each pass, because Yes writes 0 into it and No must be seen to leave the 9
        // alone.
        percent = 9;
        const int simple = SplitJobDialog(QPoint(0, 0), row, percent, move, QString(), 0);
        const int advanced = AdvancedSplitDialog(QPoint(0, 0), row, percent, move, QStringLiteral("15"), 15);
        // The result is the joining driver handed in, which is 0 for this call, so Yes and No look
        // the same.
        EXPECT_EQ(simple, 0);
        EXPECT_EQ(advanced, answer == MsgResult::Yes ? 15 : 0);
        EXPECT_EQ(percent, answer == MsgResult::Yes ? 0 : 9);
        ASSERT_EQ(answers.texts().size(), 2);
        EXPECT_EQ(answers.texts()[0], QStringLiteral("Are you sure you want to split this job with driver "));
        EXPECT_EQ(answers.texts()[1], QStringLiteral("Are you sure you want to split this job with driver 15"));
    }
}

TEST_F(SplitDialogs, SimpleSplitPresetsFollowTheSitesDefault)
{
    TListJob *row = Row(1031);
    ASSERT_TRUE(row);
    // The preference doubles as the id of the preset button, and text is the percentage it puts in
    // the box. For -1 no preset applies: the box is empty, and checkedId of a button group with
    // nothing checked is itself -1.
    const struct {
        int pref;
        const char *text;
    } cases[] = {{0, "0"}, {1, "50"}, {2, "30"}, {3, "70"}, {4, "20"}, {5, "80"}, {-1, ""}};
    for (const auto &c : cases) {
        // Set before the dialog opens, since the preset is taken over on opening.
        PrefDefaultDriverSplit = c.pref;
        int percent = 0;
        bool move = false;
        DialogRun<TFDriverSplitJob> run([&](TFDriverSplitJob &d) {
            EXPECT_EQ(d.Edit2->text(), QLatin1String(c.text)) << c.pref;
            EXPECT_EQ(d.presets->checkedId(), c.pref) << c.pref;
            EXPECT_FALSE(d.onMultiDriverPage());
            EXPECT_EQ(QApplication::focusWidget(), d.Edit1);
            if (c.pref == 2)
                ExpectReadable(&d, QStringLiteral("split-job"));
            QTest::mouseClick(d.Button2, Qt::LeftButton);
        });
        EXPECT_EQ(SplitJobDialog(QPoint(10, 10), row, percent, move, QString(), 0), 0);
    }
}

TEST_F(SplitDialogs, SimpleSplitChecksTheDriverAndReturnsTheChoice)
{
    TListJob *row = Row(1031);
    ASSERT_TRUE(row);
    // Driver 15 is on a channel list; 21 on none.
    TdriverDetails *available = DriverListHandler->GetDriverDetails(15);
    ASSERT_TRUE(available);
    // Set by hand so that the outcome rests on this flag alone: 15 is accepted, and 21, although a
    // known driver, is refused as not available.
    available->visible = true;
    TdriverDetails *hidden = DriverListHandler->GetDriverDetails(21);
    ASSERT_TRUE(hidden);
    hidden->visible = false;
    // A result of 0 marks the refused case, where percent must keep the -1 it started with. The
    // blank in the first percentage must be ignored, giving 40, and a move gives 0 with the box
    // left empty.
    struct Case {
        const char *what;
        const char *percentage;
        bool move;
        int result;
        int percent;
    } cases[] = {
        {"split", "40 ", false, 15, 40},
        {"move", "", true, 15, 0},
        {"over 100", "101", false, 0, -1},
    };
    for (const Case &c : cases) {
        int percent = -1;
        bool move = false;
        DialogRun<TFDriverSplitJob> run([&](TFDriverSplitJob &d) {
            // The driver text handed to the call is filled in beforehand; 99 is used because no
            // such driver exists.
            EXPECT_EQ(d.Edit1->text(), QStringLiteral("99"));
            // Unknown, then unavailable driver: said in the error line.
            d.Edit1->setFocus();
            QTest::keyClick(d.Edit1, Qt::Key_Tab);
            QTest::qWait(20);
            EXPECT_EQ(d.ErrorDetails->text(), QStringLiteral("Driver doesn't exist")) << c.what;
            // The focus returns to the number after a refusal, so the next try can be typed at
            // once.
            EXPECT_EQ(QApplication::focusWidget(), d.Edit1);
            d.Edit1->setText(QStringLiteral("21"));
            QTest::keyClick(d.Edit1, Qt::Key_Tab);
            QTest::qWait(20);
            EXPECT_EQ(d.ErrorDetails->text(), QStringLiteral("Driver Not available")) << c.what;
            d.Edit1->setText(QStringLiteral("15"));
            QTest::keyClick(d.Edit1, Qt::Key_Tab);
            EXPECT_TRUE(d.ErrorDetails->text().isEmpty());
            if (c.move) {
                QTest::mouseClick(d.MoveJob, Qt::LeftButton);
                EXPECT_EQ(d.Button1->text(), QStringLiteral("Move Job"));
                EXPECT_FALSE(d.Edit2->isEnabled());
                EXPECT_FALSE(d.RadioGroup1->isEnabled());
            }
            // Setting a text from code works on a disabled box too, so the move case can share
            // this line.
            d.Edit2->setText(QLatin1String(c.percentage));
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            if (c.result == 0) {
                EXPECT_TRUE(d.isVisible());
                EXPECT_EQ(d.ErrorDetails->text(), QStringLiteral("Split percentage must be from 0 to 100"));
                // A refused entry keeps the dialog open, and the call below returns only when it
                // closes, so this case has to cancel.
                QTest::mouseClick(d.Button2, Qt::LeftButton);
            }
        });
        EXPECT_EQ(SplitJobDialog(QPoint(10, 10), row, percent, move, QStringLiteral("99"), 0), c.result) << c.what;
        EXPECT_EQ(percent, c.percent) << c.what;
        EXPECT_EQ(move, c.move) << c.what;
    }
}

TEST_F(SplitDialogs, MultiDriverPageAssignsTheExtraLinesDrivers)
{
    PrefAllowMultiDriver = true;
    TListJob *row = Row(1031);
    ASSERT_TRUE(row);
    int percent = 0;
    bool move = false;
    DialogRun<TFDriverSplitJob> run([&](TFDriverSplitJob &d) {
        EXPECT_TRUE(d.onMultiDriverPage());
        EXPECT_EQ(d.Edit2->text(), QStringLiteral("0"));
        EXPECT_EQ(d.serviceBoxes[0]->text(), QStringLiteral("STD"));
        EXPECT_EQ(d.serviceBoxes[3]->text(), QStringLiteral("KG"));
        EXPECT_FALSE(d.driverBoxes[3]->isHidden());
        EXPECT_TRUE(d.driverBoxes[4]->isHidden());
        EXPECT_TRUE(d.drNoButtons[5]->isHidden());
        const QString despno = row->despno.str();
        // Row 0 starts with the job's own driver, or with the joining driver 15 when the job has
        // none or 0.
        const QString own = !despno.isEmpty() && despno != QLatin1String("0") ? despno : QStringLiteral("15");
        EXPECT_EQ(d.driverBoxes[0]->text(), own);
        // The button carries the joining driver's number. A press puts him in the box and turns
        // the button into Clear; the next press undoes both.
        EXPECT_EQ(d.drNoButtons[2]->text(), QStringLiteral("15"));
        // DrNo twice: back to the job's driver.
        QTest::mouseClick(d.drNoButtons[2], Qt::LeftButton);
        EXPECT_EQ(d.driverBoxes[2]->text(), QStringLiteral("15"));
        EXPECT_EQ(d.drNoButtons[2]->text(), QStringLiteral("Clear"));
        QTest::mouseClick(d.drNoButtons[2], Qt::LeftButton);
        EXPECT_EQ(d.driverBoxes[2]->text(), row->despno.str());
        EXPECT_EQ(d.drNoButtons[2]->text(), QStringLiteral("15"));
        QTest::mouseClick(d.drNoButtons[3], Qt::LeftButton);
        // Row 1 resolves on leaving: an unknown driver becomes row 0's.
        d.driverBoxes[1]->setFocus();
        d.driverBoxes[1]->setText(QStringLiteral("nobody"));
        QTest::keyClick(d.driverBoxes[1], Qt::Key_Tab);
        EXPECT_EQ(d.driverBoxes[1]->text(), own);
        d.driverBoxes[1]->setFocus();
        // Left in the box without a Tab, so Button3 must still take it in.
        d.driverBoxes[1]->setText(QStringLiteral("21"));
        ExpectReadable(&d, QStringLiteral("split-multi-driver"));
        SaveGrab(&d, QStringLiteral("split-multi-driver"));
        QTest::mouseClick(d.Button3, Qt::LeftButton);
    });
    EXPECT_EQ(SplitJobDialog(QPoint(10, 10), row, percent, move, QStringLiteral("15"), 0), 0);
    // Row 0 is not sent; mdrnoN is box N. Box 1 has the typed 21, box 2 is back at 12 after its
    // two presses, and box 3 has 15. Boxes 4 and 5 are hidden but are sent all the same, with the
    // job's driver.
    EXPECT_EQ(LastDespatch(), QStringLiteral("<qiv><multidriver book=\"1031\" bday=\"%1\" mdrno1=\"21\" "
                                             "mdrno2=\"12\" mdrno3=\"15\" mdrno4=\"12\" mdrno5=\"12\"/></qiv>")
                                  .arg(DateToAttr(Today())));
    // The row comes back with the further drivers.
    EXPECT_TRUE(WaitFor([&] {
        // Fetched anew on each check, not through the older pointer, so the test does not depend
        // on the update reusing the same object. The row's array does not go by line: the 15 sent
        // as mdrno3 stands at index 2.
        const TListJob *r = Row(1031);
        return r && r->mdrno[1] == 21 && r->mdrno[2] == 15;
    }));

    // Not taken (refused, no reply, a busy link): said with why, and the
    // dialog stays open with the despatcher's entries for another try,
    // which the server then takes.
    ScriptedMessageAnswerer answers;
    const QString extras = QStringLiteral("SELECT xml FROM bookings WHERE book=1031");
    // The booking as it is before the faults; each failed try must leave it exactly so.
    const QString held = server->query(extras).value(0).value(0);
    DialogRun<TFDriverSplitJob> again([&](TFDriverSplitJob &d) {
        ASSERT_FALSE(d.driverBoxes[3]->isHidden());
        d.driverBoxes[3]->setFocus();
        // Selected first, so that the typed 7 replaces the driver already there.
        d.driverBoxes[3]->selectAll();
        QTest::keyClicks(d.driverBoxes[3], QStringLiteral("7"));
        const struct {
            const char *name;
            std::function<void()> fault;
            QString said;
        } cases[] = {
            {"refused", [&] {
                 ASSERT_TRUE(server->control(QStringLiteral(
                     "<refuse module=\"despatch\" element=\"multidriver\" reason=\"Job 1031 is invoiced\"/>")));
             }, QStringLiteral("Failed to assign drivers to the job\r\nJob 1031 is invoiced")},
            {"busy link", [&] { link->busy = true; },
             QStringLiteral("Failed to assign drivers to the job\r\nthe link to the server is busy")},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            // Emptied for each case, so that exactly one message per try can be demanded.
            answers.clear();
            c.fault();
            QTest::mouseClick(d.Button3, Qt::LeftButton);
            // Freed straight after the click: the later tries need the link, and in the refused
            // case this changes nothing.
            link->busy = false;
            EXPECT_EQ(answers.texts(), QStringList{c.said});
            EXPECT_TRUE(d.isVisible());
            EXPECT_TRUE(d.onMultiDriverPage());
            EXPECT_EQ(d.driverBoxes[3]->text(), QStringLiteral("7"));
            EXPECT_EQ(server->query(extras).value(0).value(0), held);
        }
        answers.clear();
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(d.isVisible());
    });
    // The row is fetched again because the list was updated since the first call.
    EXPECT_EQ(SplitJobDialog(QPoint(10, 10), Row(1031), percent, move, QString(), 0), 0);
    EXPECT_TRUE(LastDespatch().contains(QStringLiteral("mdrno3=\"7\""))) << LastDespatch().toStdString();
    // The server holds driver 7 on the delivery's third further line.
    pugi::xml_document stored;
    const QByteArray text = server->query(extras).value(0).value(0).toUtf8();
    ASSERT_TRUE(stored.load_buffer(text.constData(), size_t(text.size())));
    const pugi::xml_node drop = stored.document_element().find_child_by_attribute("stopaddress", "stopno", "1");
    // pugixml answers a search in a missing node with an empty node and an empty attribute as 0,
    // so a missing stop or line fails the comparison and does not crash.
    EXPECT_EQ(drop.find_child_by_attribute("service", "servno", "3").attribute("drno").as_int(), 7);
}
