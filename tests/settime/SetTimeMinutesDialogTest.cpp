// The Kesh and Vorta set-time dialogs against the demo site: opened through
// the set-time entry on rows of the pushed lists, driven with keys and
// clicks, their saves checked on the server and at the next opening.
#include "DayNumbers.h"
#include "FieldTyping.h"
#include "JobListsFixture.h"
#include "LoggedRequests.h"
#include "ModalDialogRun.h"
#include "Readability.h"
#include "SetTimeDialogSteps.h"

#include "commands/ScreenServices.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/ShellServices.h"
#include "core/TFQivP.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"
#include "platform/MessageDialog.h"
#include "screens/settime/SetTimeDialog.h"
#include "screens/settime/SetTimeEntries.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <pugixml.hpp>

using namespace SetTime;

// Drives the two set-time dialogs through opening, editing and saving, and compares what the boxes
// show, what the server logged and what a second opening brings back. A test first hands its steps
// to a DialogRun, since ShowSetTime does not return until the dialog is closed; the steps run
// while it is open and have to end by closing it. Global preferences, ClientCode and the server's
// stored jobs are shared with other tests, so SetUp keeps copies and TearDown puts them back.
// Message boxes are caught by a ScriptedMessageAnswerer.
class SetTimeMinutesDialogTest : public JobListsServerTest
{
protected:
    void SetUp() override
    {
        // An ASSERT inside a called function leaves only that function, so the macro is what stops
        // this SetUp when the login part fails.
        ASSERT_NO_FATAL_FAILURE(LoggedInServerTest::SetUp());
        StartJobLists(true);
        // Row() looks jobs up in these lists, so they must have arrived before a test body starts.
        ASSERT_TRUE(WaitForPushedLists());
        RegisterSetTime();
        // TearDown restores these by position: a preference added here needs the same index there
        // and a larger array. PrefDoubleCheckJobs is saved but not set below; the test that needs
        // it turns it on itself.
        saved = {PrefTimeModPays, PrefmanualPricedTimeBasedJobs, PrefDoubleCheckJobs, PrefPaysFirst,
                 PrefRepriceTimesOnOpen};
        savedClient = ClientCode;
        PrefTimeModPays = true;
        PrefmanualPricedTimeBasedJobs = true;
        PrefPaysFirst = false;
        PrefRepriceTimesOnOpen = false;
        // The server keeps its state from test to test: the jobs and depot
        // times these tests change are kept aside and put back afterwards.
        server->query(QStringLiteral("CREATE TABLE IF NOT EXISTS minuteskeep(book INTEGER, bday INTEGER, xml TEXT)"));
        // CREATE TABLE IF NOT EXISTS leaves the rows of an earlier test in place, and TearDown
        // does not empty the table, so old copies go first.
        server->query(QStringLiteral("DELETE FROM minuteskeep"));
        server->query(QStringLiteral(
            "INSERT INTO minuteskeep SELECT book, bday, xml FROM bookings WHERE book IN (1640, 1641)"));
        // WHERE 0 matches no row: this copies the columns of jobtimes and nothing else, and the
        // INSERT below fills them.
        server->query(QStringLiteral("CREATE TABLE IF NOT EXISTS minutestimes AS SELECT * FROM jobtimes WHERE 0"));
        server->query(QStringLiteral("DELETE FROM minutestimes"));
        // The range must be the one TearDown deletes: a row deleted there but not copied here
        // would be lost.
        server->query(QStringLiteral(
            "INSERT INTO minutestimes SELECT * FROM jobtimes WHERE stopid BETWEEN 15200 AND 15299"));
        // Done last, so that Sent() finds nothing from the login, the list loading or this setup.
        server->clearRequests();
    }
    void TearDown() override
    {
        PrefTimeModPays = saved[0];
        PrefmanualPricedTimeBasedJobs = saved[1];
        PrefDoubleCheckJobs = saved[2];
        PrefPaysFirst = saved[3];
        PrefRepriceTimesOnOpen = saved[4];
        ClientCode = savedClient;
        // OR REPLACE, because the jobs are still in the table, changed or not, and the kept copy
        // must win.
        server->query(
            QStringLiteral("INSERT OR REPLACE INTO bookings(book, bday, xml) SELECT book, bday, xml FROM minuteskeep"));
        // Deleted before the copy goes back, so that depot times a test added for these stops do
        // not stay behind.
        server->query(QStringLiteral("DELETE FROM jobtimes WHERE stopid BETWEEN 15200 AND 15299"));
        server->query(QStringLiteral("INSERT INTO jobtimes SELECT * FROM minutestimes"));
        ScreenServices.clear();
        ShellServices.onVortaSetTimeOpen = nullptr;
        JobListsServerTest::TearDown();
    }

    // Looks the job up afresh under the server's current day and gives null when no lists are
    // running. The tests call it again after a save instead of carrying the old pointer over.
    TListJob *Row(int book)
    {
        return JobListHandler ? JobListHandler->GetJob(book, ServerTodayDayNumber()) : nullptr;
    }

    // The dialog may close some time after the click, as a save waits for the server, and may be
    // destroyed when it does. The QPointer turns null in that case, and testing it first keeps
    // isVisible() from being called on a dead object.
    static void ClickAndWaitClosed(SetTimeDialog &d, QPushButton *button)
    {
        QPointer<SetTimeDialog> guard(&d);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(WaitFor([&] { return !guard || !guard->isVisible(); }));
    }
    // The last logged "despatch" request holding `marker`.
    QString Sent(const char *marker) const
    {
        return LastRequestHolding(*server, QStringLiteral("despatch"), QLatin1String(marker));
    }

    std::array<bool, 5> saved{};
    QString savedClient;
};

TEST_F(SetTimeMinutesDialogTest, KeshDepotTimesRatesAndMarkAsCostedReachTheServer)
{
    ClientCode = QStringLiteral("KESH");
    // Mark as Costed is offered only with this preference on, for a completed job that is not yet
    // costed.
    PrefDoubleCheckJobs = true;
    TListJob *row = Row(1640);
    ASSERT_NE(row, nullptr);
    ScriptedMessageAnswerer answers;
    DialogRun<TFSetTimeKesh> run([&](TFSetTimeKesh &d) {
        EXPECT_EQ(d.windowTitle(), "Set Time Kesh");
        ASSERT_EQ(d.edit(1, FCode)->text(), "T2");
        EXPECT_EQ(d.edit(2, FCode)->text(), "MIN");
        EXPECT_TRUE(d.edit(3, FCode)->isVisible());
        EXPECT_FALSE(d.edit(3, FFrom)->isVisible());
        EXPECT_EQ(d.onSiteLabel(0)->text(), "07:40 to 08:00 (20 mins)");
        EXPECT_EQ(d.onSiteLabel(1)->text(), "09:05 to 09:47 (42 mins)");
        EXPECT_EQ(d.depotBox(SetTimeModel::StartJob)->text(), "07:00");
        EXPECT_EQ(d.depotBox(SetTimeModel::FinishJobDriver)->text(), "15:55");
        // Index -1 means no choice has been made yet, so the depot times shown above do not yet
        // count as return minutes.
        EXPECT_EQ(d.returnList(false)->currentIndex(), -1);
        // The customer's time rate and the kept pay rate.
        EXPECT_EQ(d.edit(1, FChargeRate)->text(), MoneyText(Money(55)));
        EXPECT_EQ(d.edit(1, FPayRate)->text(), MoneyText(Money(30)));
        EXPECT_EQ(d.edit(2, FDelReturn)->text(), "15");
        for (int line : {1, 2}) {
            EXPECT_TRUE(d.manualBox(line)->isVisible()) << line;
            EXPECT_TRUE(d.manualBox(line)->isChecked()) << line;
        }
        EXPECT_FALSE(d.manualBox(3)->isVisible());
        // The ticked manual box is what unlocks this price on a time based line.
        EXPECT_FALSE(d.edit(1, FPriceEx)->isReadOnly());
        EXPECT_TRUE(d.costedButton()->isVisible());
        ExpectReadable(&d, QStringLiteral("settime-kesh"));
        SaveGrab(&d, QStringLiteral("settime-kesh"));

        // "Depot to Depot" from a depot leaving time of 07:30: 10 + 45 minutes.
        EXPECT_TRUE(FocusBox(d.returnList(false)));
        // From -1 the Down key lands on entry 0, the depot to depot choice.
        QTest::keyClick(d.returnList(false), Qt::Key_Down);
        EXPECT_EQ(d.returnList(false)->currentIndex(), 0);
        TypeAndLeave(d.depotBox(SetTimeModel::StartJob), QStringLiteral("0730"));
        WaitForPrices(d);
        EXPECT_EQ(d.depotBox(SetTimeModel::StartJob)->text(), "07:30");
        // Typing in the customer's box also writes the driver's box.
        EXPECT_EQ(d.depotBox(SetTimeModel::StartJobDriver)->text(), "07:30");
        // 07:30 to the 07:40 arrival is 10, and 15:10 at the last stop to 15:55 at the depot is
        // 45.
        EXPECT_EQ(d.edit(1, FDelReturn)->text(), "55");
        EXPECT_EQ(d.edit(1, FQty)->text(), "7:55");  // 07:40 to 15:10 less 30, plus 55
        // The "M" line keeps its return.
        EXPECT_EQ(d.edit(2, FDelReturn)->text(), "15");
        // 475 minutes at 55.00 an hour.
        EXPECT_EQ(d.edit(1, FPriceEx)->text(), MoneyText(Money::FromRaw(4354167)));

        // A new charge rate typed and Mark as Costed pressed at once: the
        // repricing runs first and the button keeps its meaning.
        EXPECT_TRUE(FocusBox(d.edit(1, FChargeRate)));
        d.edit(1, FChargeRate)->selectAll();
        // The box keeps the focus after the last key, so the click on the button is what makes it
        // lose the focus and reprice.
        QTest::keyClicks(d.edit(1, FChargeRate), QStringLiteral("60"));
        ClickAndWaitClosed(d, d.costedButton());
    });
    TDateTime from = 0, to = 0;
    // True tells that the dialog was saved; a cancelled one gives false, as at the end of this
    // test.
    EXPECT_TRUE(ShowSetTime(row, from, to, false));
    EXPECT_TRUE(answers.messages().isEmpty()) << answers.texts().join(" | ").toStdString();

    const QString update = Sent("command=\"update\"");
    ASSERT_FALSE(update.isEmpty());
    EXPECT_EQ(RequestAttr(update, "//pricepay", "overriderating"), "");
    EXPECT_EQ(RequestAttr(update, "//stopaddress[@stopno='1']/service", "creturn"), "55");
    EXPECT_EQ(RequestAttr(update, "//stopaddress[@stopno='1']/service", "units"), "475");
    // 475 minutes at 60.00: 475.00.
    EXPECT_EQ(RequestAttr(update, "//stopaddress[@stopno='1']/service", "fee"), "47500");
    // Rates travel in cents like the fee, 60.00 as 6000, and are tied to a stop by its id.
    EXPECT_EQ(RequestAttr(update, "//stopaddinfo[@key='hourlyCharge']", "value"), "6000");
    EXPECT_EQ(RequestAttr(update, "//stopaddinfo[@key='hourlyPay']", "value"), "3000");
    EXPECT_EQ(RequestAttr(update, "//stopaddinfo[@key='hourlyPay']", "stopid"), "15202");
    const QString times = Sent("startjobdriver");
    // Just the end is compared, since the date in front changes with the server's day.
    EXPECT_TRUE(RequestAttr(times, "//stoptime[@kind='startjob']", "time").endsWith(QLatin1String("0730")));
    EXPECT_TRUE(RequestAttr(times, "//stoptime[@kind='finishjob']", "time").endsWith(QLatin1String("1555")));
    EXPECT_EQ(RequestAttr(Sent("jobcosted"), "//job", "mode"), "jobcosted");

    // Reopened: the rates come back from the server and the job is costed.
    row = Row(1640);
    ASSERT_NE(row, nullptr);
    DialogRun<TFSetTimeKesh> reopened([&](TFSetTimeKesh &d) {
        EXPECT_EQ(d.edit(1, FChargeRate)->text(), MoneyText(Money(60)));
        EXPECT_EQ(d.edit(1, FPayRate)->text(), MoneyText(Money(30)));
        EXPECT_EQ(d.edit(1, FDelReturn)->text(), "55");
        EXPECT_EQ(d.depotBox(SetTimeModel::StartJob)->text(), "07:30");
        // The same job offered the button at the first opening; marked as costed, it no longer
        // does.
        EXPECT_FALSE(d.costedButton()->isVisible());
        ClickAndWaitClosed(d, d.cancelButton());
    });
    EXPECT_FALSE(ShowSetTime(row, from, to, false));
}

// The Kesh save taken in part: the job times stored, its hourly rates or its
// depot times refused. Said as such with the server's reason; the dialog
// stays open for another OK.
TEST_F(SetTimeMinutesDialogTest, KeshSaysWhatWasSavedWhenItsRatesOrDepotTimesAreRefused)
{
    ClientCode = QStringLiteral("KESH");
    // Each control text makes the server refuse one part of the save, picked by its element, while
    // the job update itself goes through.
    const struct {
        const char *control, *message;
    } cases[] = {
        {"<refuse module=\"despatch\" element=\"stopaddinfo\" command=\"add\" reason=\"Rates are locked\"/>",
         "The job times were saved but the lines' hourly rates were not.\r\nRates are locked"},
        {"<refuse module=\"despatch\" element=\"stoptime\" command=\"stoptime\" reason=\"Depot times are locked\"/>",
         "The job times were saved but the depot times were not.\r\nDepot times are locked"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.control);
        TListJob *row = Row(1640);
        ASSERT_NE(row, nullptr);
        // Sent() below must find this case's update, not that of the case before.
        server->clearRequests();
        ScriptedMessageAnswerer answers;
        bool stayed = false;
        DialogRun<TFSetTimeKesh> run([&](TFSetTimeKesh &d) {
            // The opening prices are awaited before the refusal is set, so the save is what meets
            // it.
            WaitForPrices(d);
            ASSERT_TRUE(server->control(QString::fromLatin1(c.control)));
            QTest::mouseClick(d.okButton(), Qt::LeftButton);
            // The message is the sign that the server has answered; visibility read any earlier
            // would say nothing about what the refusal does to the dialog.
            EXPECT_TRUE(WaitFor([&] { return answers.count() > 0; }));
            stayed = d.isVisible();
            if (&c == &cases[0])
                ExpectReadable(&d, QStringLiteral("settime-kesh-rates-refused"));
            ClickAndWaitClosed(d, d.cancelButton());
        });
        TDateTime from = 0, to = 0;
        // False, although the job times are already stored: closing with Cancel decides the
        // result, not the part that went through.
        EXPECT_FALSE(ShowSetTime(row, from, to, false));
        EXPECT_TRUE(stayed);
        // The joined texts match only if exactly one message came, as a second would add a bar.
        EXPECT_EQ(answers.texts().join(QLatin1Char('|')), QString::fromLatin1(c.message));
        EXPECT_FALSE(Sent("command=\"update\"").isEmpty());
        // Lifts the refusal, which would otherwise still be in force for the next case.
        server->control(QStringLiteral("<reset/>"));
    }
}

// The return minutes are typed by hand here, 20 for the customer and 15 for the driver, so that a
// mix-up of the two sides shows in the request and at the reopening.
TEST_F(SetTimeMinutesDialogTest, VortaShowsNotesTotalsAndKeepsItsReturns)
{
    ClientCode = QStringLiteral("PEVRIN");
    TListJob *row = Row(1641);
    ASSERT_NE(row, nullptr);
    ScriptedMessageAnswerer answers;
    bool openDuring = false;
    DialogRun<TFSetTimeVorta> run([&](TFSetTimeVorta &d) {
        // The flag is true only while the dialog is open, so it is read inside the run and again
        // after it.
        openDuring = ShellServices.VortaSetTimeOpen();
        EXPECT_EQ(d.windowTitle(), "Set Times Pevrin Group");
        ASSERT_EQ(d.edit(1, FCode)->text(), "T2");
        EXPECT_EQ(d.costingNote()->toPlainText(),
                  "Waited 20 minutes for the forklift.\nNo charge for the second pallet.\n"
                  "Toll road charged to the customer.\n");
        // Line 1 and stop 2's service, its levy in the inclusive total.
        EXPECT_EQ(d.totalBox(0)->text(), MoneyText(Money::FromRaw(3465000)));
        EXPECT_EQ(d.totalBox(1)->text(), MoneyText(Money::FromRaw(3480000)));
        EXPECT_EQ(d.onSiteLabel(0)->text(), "08:10 to 08:40 (30 mins)");
        // The Kesh dialog opens with these boxes ticked under the same preferences; this one does
        // not.
        EXPECT_FALSE(d.manualBox(1)->isChecked());
        EXPECT_TRUE(d.manualBox(1)->isVisible());
        ExpectReadable(&d, QStringLiteral("settime-vorta"));
        SaveGrab(&d, QStringLiteral("settime-vorta"));

        TypeAndLeave(d.edit(1, FDelReturn), QStringLiteral("20"));
        TypeAndLeave(d.edit(1, FDReturn), QStringLiteral("15"));
        WaitForPrices(d);
        // F2 in the code box: the pick-up stop's 08:10 to 08:40, less the 20 break, plus the 20 return.
        EXPECT_TRUE(FocusBox(d.edit(1, FCode)));
        // F2 overwrites the from and to boxes but leaves the break and the returns. 30 - 20 + 20
        // is 30 again, which only happens to equal the bare span.
        QTest::keyClick(d.edit(1, FCode), Qt::Key_F2);
        EXPECT_EQ(d.edit(1, FFrom)->text(), "08:10");
        EXPECT_EQ(d.edit(1, FTo)->text(), "08:40");
        EXPECT_EQ(d.edit(1, FQty)->text(), "30");
        // OK is pressed once the repricing started by F2 has ended.
        WaitForPrices(d);
        ClickAndWaitClosed(d, d.okButton());
    });
    TDateTime from = 0, to = 0;
    EXPECT_TRUE(ShowSetTime(row, from, to, false));
    EXPECT_TRUE(openDuring);
    EXPECT_FALSE(ShellServices.VortaSetTimeOpen());
    EXPECT_TRUE(answers.messages().isEmpty()) << answers.texts().join(" | ").toStdString();
    const QString update = Sent("command=\"update\"");
    ASSERT_FALSE(update.isEmpty());
    EXPECT_EQ(RequestAttr(update, "//stopaddress[@stopno='1']/service", "creturn"), "20");
    EXPECT_EQ(RequestAttr(update, "//stopaddress[@stopno='1']/service", "dreturn"), "15");
    // Times go out as hhmm numbers without a leading zero, 08:10 as 810.
    EXPECT_EQ(RequestAttr(update, "//stopaddress[@stopno='1']/service", "cstart"), "810");

    row = Row(1641);
    ASSERT_NE(row, nullptr);
    // The row was fetched again, so the boxes now show what the save left behind and not what was
    // typed into the first dialog.
    DialogRun<TFSetTimeVorta> reopened([&](TFSetTimeVorta &d) {
        EXPECT_EQ(d.edit(1, FDelReturn)->text(), "20");
        EXPECT_EQ(d.edit(1, FDReturn)->text(), "15");
        EXPECT_EQ(d.edit(1, FTo)->text(), "08:40");
        ClickAndWaitClosed(d, d.cancelButton());
    });
    EXPECT_FALSE(ShowSetTime(row, from, to, false));
}
