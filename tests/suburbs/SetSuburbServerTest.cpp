/*
 * Runs the driver suburb dialog in its four uses, clear, heading, hold and pick, against a test
 * server. The first three send one command for the driver when a suburb is confirmed; pick sends
 * nothing and hands the name and code back through its arguments. A DialogRun callback is set up
 * before the service is called, because the call returns only after the dialog has closed. The
 * tests then look at the request log, the message boxes and the returned values. Two further tests
 * cover the colours of the suggestion list and the dialog's place on the screen.
 */
#include "commands/ScreenServices.h"
#include "core/Suburbs.h"
#include "core/Themes.h"
#include "model/TDriverListHandler.h"
#include "model/TdriverDetails.h"
#include "platform/MessageDialog.h"
#include "screens/suburbs/TFSetSuburb.h"
#include "screens/suburbs/TFSuburbSearch.h"

#include "LoggedRequests.h"
#include "MainWindowFixture.h"
#include "ModalDialogRun.h"
#include "Readability.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Relies on driver 2 being in the pushed roster, because the dialog does not open for an unknown
// driver; SetUp stops the test if that driver is missing.
class SetSuburbServerTest : public MainWindowServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        ScreenServices.clear();
        TFSetSuburb::Register();
        MakeMainWindow();
        ShowMainWindow(1200, 700);
        ASSERT_TRUE(WaitForPushedLists());
        ASSERT_TRUE(DriverListHandler && DriverListHandler->GetDriverDetails(driver));
        server->clearRequests();
    }
    void TearDown() override
    {
        CloseMainWindow();
        ScreenServices.clear();
        MainWindowServerTest::TearDown();
    }
    // The driver suburb commands sent since the start of the test.
    QStringList Sent() const
    {
        // The text ends after "dr" without a closing quote, so drclear, drheadto and drhold all
        // match. An empty result therefore means that none of the three was sent.
        return RequestsHolding(*server, QStringLiteral("despatch"), QStringLiteral("command=\"dr"));
    }
    // Types a suburb name into the dialog's edit key by key.
    static void TypeSuburb(TFSetSuburb &d, const QString &text)
    {
        d.SuburbName->setFocus();
        // Adds to whatever the edit already holds; a test that types twice has to clear it in
        // between.
        QTest::keyClicks(d.SuburbName, text);
    }
    const int driver = 2;
    ScriptedMessageAnswerer answers;
};

TEST_F(SetSuburbServerTest, ClearModeSendsTheSuburbAndTheVacantTime)
{
    struct Case { const char *time; const char *sentTime; };
    // 14:05 is sent as 1405 without the colon. Midnight is treated like an empty edit: the request
    // then has no time attribute at all.
    const Case cases[] = {{"", nullptr}, {"14:05", "1405"}, {"00:00", nullptr}};
    for (const Case &c : cases) {
        server->clearRequests();
        DialogRun<TFSetSuburb> run([&](TFSetSuburb &d) {
            EXPECT_EQ(d.HeadingLabel->text(), QStringLiteral("Set Driver: Clear Suburb"));
            EXPECT_TRUE(d.ClearTime->isVisible());
            // The time goes in before the suburb, since picking from the list closes the dialog at
            // once and leaves no later chance.
            d.ClearTime->setText(QString::fromLatin1(c.time));
            TypeSuburb(d, QStringLiteral("Carl"));
            ASSERT_TRUE(d.subsearch && d.subsearch->isVisible());
            QTest::keyClick(d.subsearch->StringGrid, Qt::Key_Return);  // pick closes with OK
        });
        ScreenServices.SetDriverClearSuburb(driver, 100, 100);
        const QStringList sent = Sent();
        ASSERT_EQ(sent.size(), 1) << c.time;
        EXPECT_TRUE(sent[0].contains(QStringLiteral("command=\"drclear\""))) << sent[0].toStdString();
        EXPECT_TRUE(sent[0].contains(QStringLiteral("driver=\"2\"")));
        if (c.sentTime)
            EXPECT_TRUE(sent[0].contains(QStringLiteral("time=\"%1\"").arg(QLatin1String(c.sentTime)))) << sent[0].toStdString();
        else
            EXPECT_FALSE(sent[0].contains(QStringLiteral("time="))) << sent[0].toStdString();
    }
    EXPECT_EQ(answers.count(), 0);
}

TEST_F(SetSuburbServerTest, UnreadableTimeAndMissingSuburbKeepTheDialogOpen)
{
    DialogRun<TFSetSuburb> run([&](TFSetSuburb &d) {
        // OK without a suburb puts the focus back into the name edit instead of closing.
        d.OkButton->click();  // no suburb yet
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(d.SuburbName->hasFocus());
        d.ClearTime->setText(QStringLiteral("25:99"));
        // Typing alone selects a suburb, so the second OK gets past the suburb check and fails on
        // the time: 25 is no hour and 99 no minute.
        TypeSuburb(d, QStringLiteral("Carl"));
        d.OkButton->click();
        EXPECT_TRUE(d.isVisible());
        ASSERT_GE(answers.count(), 1);
        EXPECT_TRUE(answers.last().text.startsWith(QStringLiteral("Unknown time format. Try ")));
        // Both attempts left the dialog open, so the test has to close it for the service call to
        // return.
        d.reject();
    });
    ScreenServices.SetDriverClearSuburb(driver, 100, 100);
    EXPECT_TRUE(Sent().isEmpty());
}

TEST_F(SetSuburbServerTest, HeadingAndHoldSearchNamesOnly)
{
    struct Case { bool heading; const char *heading_text; const char *command; };
    // Heading and hold differ here in their title and command only; neither shows the time edit
    // that clear mode has.
    const Case cases[] = {{true, "Set Driver: Heading To Suburb", "drheadto"}, {false, "Set Driver: Hold Suburb", "drhold"}};
    for (const Case &c : cases) {
        server->clearRequests();
        QString picked;
        DialogRun<TFSetSuburb> run([&](TFSetSuburb &d) {
            EXPECT_EQ(d.HeadingLabel->text(), QString::fromLatin1(c.heading_text));
            EXPECT_FALSE(d.ClearTime->isVisible());
            EXPECT_TRUE(d.SuburbName->hasFocus());
            if (c.heading) {
                ExpectReadable(&d, QStringLiteral("set_suburb_heading"));
                EXPECT_TRUE(d.grab().save(QStringLiteral(GRAB_DIR "/set-suburb-heading.png")));
            }
            // a postcode selects no suburb by its postcode
            TypeSuburb(d, QStringLiteral("3000"));
            // Digits may leave nothing selected, or something whose name matches; only a hit by
            // the postcode itself is ruled out.
            if (d.selected) {
                EXPECT_NE(d.selected->postcode, 3000);
            }
            // Otherwise the search would run for "3000Ri".
            d.SuburbName->clear();
            TypeSuburb(d, QStringLiteral("Ri"));
            ASSERT_TRUE(d.selected);
            // Copied out while the dialog is still there, for the check after the call has
            // returned.
            picked = d.selected->name.str();
            d.OkButton->click();
        });
        if (c.heading)
            ScreenServices.SetDriverHeadingSuburb(driver, 100, 100);
        else
            ScreenServices.SetDriverHoldSuburb(driver, 100, 100);
        const QStringList sent = Sent();
        ASSERT_EQ(sent.size(), 1);
        EXPECT_TRUE(sent[0].contains(QStringLiteral("command=\"%1\"").arg(QLatin1String(c.command))));
        EXPECT_TRUE(picked.startsWith(QStringLiteral("Ri"), Qt::CaseInsensitive));
    }
}

TEST_F(SetSuburbServerTest, PickReturnsTheSuburbOnlyWhenOneWasChosen)
{
    // Start values no suburb would give, so that any write to the arguments after a cancelled pick
    // shows up.
    QString name = QStringLiteral("kept");
    int code = -1;
    {
        DialogRun<TFSetSuburb> run([](TFSetSuburb &d) { d.CancelButton->click(); });
        EXPECT_FALSE(ScreenServices.PickDriverSuburb(driver, 10, 10, QStringLiteral("Pick"), name, code));
    }
    {
        // accept() goes past the OK button, which would have refused to close without a suburb.
        // Pick must still return false, so the dialog's result alone does not decide.
        DialogRun<TFSetSuburb> run([](TFSetSuburb &d) { d.accept(); });
        EXPECT_FALSE(ScreenServices.PickDriverSuburb(driver, 10, 10, QStringLiteral("Pick"), name, code));
    }
    EXPECT_EQ(name, QStringLiteral("kept"));
    EXPECT_EQ(code, -1);
    {
        DialogRun<TFSetSuburb> run([](TFSetSuburb &d) {
            EXPECT_EQ(d.HeadingLabel->text(), QStringLiteral("Set New Driver Suburb"));
            TypeSuburb(d, QStringLiteral("Carl"));
            d.OkButton->click();
        });
        EXPECT_TRUE(ScreenServices.PickDriverSuburb(driver, 10, 10, QStringLiteral("Set New Driver Suburb"), name, code));
    }
    EXPECT_TRUE(name.startsWith(QStringLiteral("Carl")));
    EXPECT_GT(code, 0);
    EXPECT_TRUE(Sent().isEmpty());
    // not in the roster: nothing opens
    EXPECT_FALSE(ScreenServices.PickDriverSuburb(98765, 10, 10, QStringLiteral("Pick"), name, code));
}

TEST_F(SetSuburbServerTest, RefusalShowsTheReasonAndStays)
{
    // The rule names only drhold, which is the command the hold call at the end sends.
    ASSERT_TRUE(server->control(QStringLiteral("<refuse element=\"job\" command=\"drhold\" reason=\"Driver is busy\"/>")));
    DialogRun<TFSetSuburb> run([&](TFSetSuburb &d) {
        TypeSuburb(d, QStringLiteral("Carl"));
        d.OkButton->click();
        // A refused command must not close the dialog; the user can read the reason and choose
        // again.
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(answers.last().text, QStringLiteral("The driver's suburb was not set: Driver is busy"));
        d.reject();
    });
    ScreenServices.SetDriverHoldSuburb(driver, 100, 100);
}

// The suggestion list is made after its dialog took the theme: it shows in
// the theme in force too, not in the default light colours.
TEST_F(SetSuburbServerTest, SuggestionListShowsInTheThemeInForce)
{
    // The theme applies to the whole program, so the one found here is put back at the end for
    // later tests.
    const int before = CurrentTheme;
    for (const int theme : {0, 1}) {
        SCOPED_TRACE(theme);
        // Switched before the dialog opens, so the dialog and the list created later both start
        // under this theme.
        UseThemeEverywhere(theme);
        DialogRun<TFSetSuburb> run([&](TFSetSuburb &d) {
            TypeSuburb(d, QStringLiteral("Ri"));
            // The list exists only once something has been typed, so it is looked up after
            // TypeSuburb.
            auto *list = d.findChild<TFSuburbSearch *>();
            ASSERT_TRUE(list && list->isVisible());
            const QPalette p = list->StringGrid->palette();
            // Lightness runs from 0 to 255, so below 128 counts as dark; theme 0 is expected to be
            // dark and theme 1 light.
            const bool darkGround = p.color(QPalette::Base).lightness() < 128;
            EXPECT_EQ(darkGround, theme == 0) << p.color(QPalette::Base).name().toStdString();
            // A right background is not enough: text left in the other theme's colour would be
            // hard to read, so the two must lie more than 100 apart.
            EXPECT_GT(std::abs(p.color(QPalette::Text).lightness() - p.color(QPalette::Base).lightness()), 100);
            d.reject();
        });
        ScreenServices.SetDriverHeadingSuburb(driver, 100, 100);
    }
    UseThemeEverywhere(before);
}

TEST_F(SetSuburbServerTest, PlacedInsideTheScreenNearTheRightEdge)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    DialogRun<TFSetSuburb> run([&](TFSetSuburb &d) {
        EXPECT_LE(d.frameGeometry().right(), screen.right());
        // Together with the check above this wants the dialog flush with the edge, at most two
        // pixels short, not just somewhere on the screen.
        EXPECT_GE(d.frameGeometry().right(), screen.right() - 2);
        d.reject();
    });
    // Asks for a left edge only 50 pixels from the right border, so the dialog has to be moved
    // left to fit. On a screen 1920 wide starting at 0, right() is 1919, the position asked for is
    // 1869, and the frame must end between 1917 and 1919.
    ScreenServices.SetDriverHoldSuburb(driver, screen.right() - 50, 100);
}

} // namespace
