// The Ombrel job-modify dialog against the demo site run as an "ombrel"
// site: a job opened from its docket, driver pay and waiting-time lines,
// pricing by "priceombrel", the override box, and the priced save.
#include "screens/jobmodify/JobEditSession.h"
#include "screens/jobmodify/JobModEntries.h"
#include "screens/jobmodify/TFJobMod.h"
#include "screens/jobmodify/TStepAnimation.h"
#include "screens/jobmodify/TStopAddress.h"

#include "GuiWait.h"
#include "JobModifyFixture.h"
#include "Readability.h"

#include "commands/CommandServices.h"
#include "commands/ScreenServices.h"
#include "core/Globals.h"
#include "core/TFQivP.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"
#include "model/TService.h"
#include "model/TStop.h"
#include "platform/MessageDialog.h"

#include <QCheckBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <gtest/gtest.h>

namespace {

using DialogDriver = JobModDialogDriver;

class OmbrelDialogTest : public JobModifyServerTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(JobModifyServerTest::SetUp());
        savedClient_ = ClientCode;
        ClientCode = QStringLiteral("Ombrel");
    }
    void TearDown() override
    {
        ClientCode = savedClient_;
        JobModifyServerTest::TearDown();
    }
    QString savedClient_;
};

TEST_F(OmbrelDialogTest, DocketJobWithWaitingTimeAndOverrideSavesAsPriced)
{
    auto row = Row(1620);
    QStringList loads;
    DialogDriver driver([&](TFJobMod &d) {
        loads = Sent(QStringLiteral("booking"), QStringLiteral("book=\"1620\""));
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Ombrel Mods"));
        EXPECT_EQ(d.size(), QSize(908, 568));
        ASSERT_TRUE(WaitIdle(d));
        // Driver pay on every line and its totals (the job is allocated).
        EXPECT_TRUE(d.DAmountEx[0]->isVisible());
        EXPECT_EQ(d.CallerText->text(), QStringLiteral("Ivy Park"));
        EXPECT_TRUE(d.man0->isVisible());
        EXPECT_EQ(d.Code[1]->text(), QStringLiteral("KG"));
        EXPECT_TRUE(d.Qty[1]->text().isEmpty());
        // Unticked: no amount ex or driver pay can be typed, "E" lines included.
        for (int i = 0; i < 2; ++i) {
            EXPECT_FALSE(d.AmountEx[size_t(i)]->isEnabled()) << i;
            EXPECT_FALSE(d.DAmountEx[size_t(i)]->isEnabled()) << i;
        }
        EXPECT_TRUE(d.wtp->isEnabled());
        // The tab order: leg buttons, then each line's code, quantity, ex
        // and driver pay, OK and Cancel, ... the waiting times last.
        EXPECT_EQ(d.Button2->nextInFocusChain(), d.Code[0]);
        EXPECT_EQ(d.Code[0]->nextInFocusChain(), d.Qty[0]);
        EXPECT_EQ(d.DAmountEx[0]->nextInFocusChain(), d.Code[1]);
        EXPECT_EQ(d.DAmountEx[5]->nextInFocusChain(), d.Button3);
        EXPECT_EQ(d.wtp->nextInFocusChain(), d.wtd);

        // A pick-up waiting time becomes a "WP" line on the first free line,
        // priced by the server; a second value changes its quantity.
        server->clearRequests();
        TypeAndLeaveSettled(d.wtp, QStringLiteral("15"));
        ASSERT_TRUE(WaitIdle(d));
        EXPECT_EQ(d.Code[2]->text(), QStringLiteral("WP"));
        EXPECT_EQ(d.session.DropStop()->SServices[2]->qty, Money(15));
        EXPECT_EQ(d.wtp->text(), QStringLiteral("15"));
        EXPECT_FALSE(Sent(QStringLiteral("despatch"), QStringLiteral("command=\"priceombrel\"")).isEmpty());
        EXPECT_NE(d.DAmountEx[2]->text(), QString());
        TypeAndLeaveSettled(d.wtp, QStringLiteral("20"));
        ASSERT_TRUE(WaitIdle(d));
        EXPECT_EQ(d.session.DropStop()->SServices.size(), 3u);
        EXPECT_EQ(d.session.DropStop()->SServices[2]->qty, Money(20));
        EXPECT_EQ(d.session.DropStop()->SServices[2]->dqty, Money(20));
        SaveGrab(&d, QStringLiteral("ombrel-waiting"));
        ExpectReadable(&d, QStringLiteral("ombrel-waiting"));

        // Ticked: amount ex and driver pay of every line open up; typed
        // amounts stand (no server pricing).
        QTest::mouseClick(d.man0, Qt::LeftButton);
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(d.AmountEx[size_t(i)]->isEnabled()) << i;
            EXPECT_TRUE(d.DAmountEx[size_t(i)]->isEnabled()) << i;
        }
        server->clearRequests();
        TypeAndLeaveSettled(d.DAmountEx[0], QStringLiteral("15.00"));
        ASSERT_TRUE(WaitIdle(d));
        EXPECT_EQ(d.session.DropStop()->SServices[0]->dpay, Money(15));
        EXPECT_TRUE(Sent(QStringLiteral("despatch"), QStringLiteral("priceombrel")).isEmpty());

        // On the second leg the pick-up waiting time is off; a delivery
        // waiting time goes onto that leg's own lines.
        QTest::mouseClick(d.Button2, Qt::LeftButton);
        ASSERT_TRUE(WaitIdle(d));
        ASSERT_EQ(d.currentLeg(), 1);
        EXPECT_FALSE(d.wtp->isEnabled());
        TypeAndLeaveSettled(d.wtd, QStringLiteral("10"));
        ASSERT_TRUE(WaitIdle(d));
        EXPECT_EQ(d.Code[1]->text(), QStringLiteral("WD"));
        EXPECT_EQ(d.session.StopAt(2)->SServices[1]->qty, Money(10));

        // A stop added after the last copies its lines but never the server's
        // stop id.
        QTest::mouseClick(d.Button6, Qt::LeftButton);
        ASSERT_TRUE(WaitIdle(d));
        ASSERT_EQ(d.session.StopCount(), 4);
        EXPECT_EQ(d.session.StopAt(3)->stopid, 0);
        EXPECT_EQ(d.session.StopAt(2)->stopid, 15102);

        QTest::mouseClick(d.Button3, Qt::LeftButton);
        EXPECT_TRUE(WaitClosed(d));
    });
    ScriptedMessageAnswerer answers;
    EXPECT_TRUE(ScreenServices.ModifyListJob(row.get(), true, true));
    EXPECT_EQ(answers.count(), 0) << answers.texts().join(QLatin1Char('|')).toStdString();

    ASSERT_FALSE(loads.isEmpty());
    EXPECT_TRUE(loads.first().contains(QStringLiteral("cust=\"*\" fromdocket=\"true\" command=\"STATUS\"")))
        << loads.first().toStdString();
    const QStringList saves = Sent(QStringLiteral("despatch"), QStringLiteral("command=\"replace\""));
    ASSERT_EQ(saves.size(), 1);
    EXPECT_TRUE(saves.first().contains(QStringLiteral("noreprice=\"true\"")));
    EXPECT_TRUE(saves.first().contains(QStringLiteral("overridepay=\"true\"")));
    EXPECT_FALSE(saves.first().contains(QStringLiteral("overriderating")));
    EXPECT_FALSE(saves.first().contains(QStringLiteral("cconv")));
    EXPECT_TRUE(saves.first().contains(QStringLiteral("Added 1 legs")) ||
                saves.first().contains(QStringLiteral("Added 1 leg")));
}

TEST_F(OmbrelDialogTest, WaitingTimeWithoutARateAddsNoLine)
{
    // Bluegum has no "WP" rate: the code stays, the box shows the time, no
    // line is added.
    auto row = Row(1002);
    ScriptedMessageAnswerer answers;
    DialogDriver driver([&](TFJobMod &d) {
        ASSERT_TRUE(WaitIdle(d));
        // Not allocated: no driver pay column.
        EXPECT_FALSE(d.DAmountEx[0]->isVisible());
        EXPECT_FALSE(d.TotalPay->isVisible());
        const size_t lines = d.session.DropStop()->SServices.size();
        ASSERT_LT(lines, 6u);
        TypeAndLeaveSettled(d.wtp, QStringLiteral("12"));
        ASSERT_TRUE(WaitIdle(d));
        ASSERT_GE(answers.count(), 1);
        EXPECT_EQ(answers.messages().first().text, QStringLiteral("Failed to find this rate."));
        EXPECT_EQ(d.session.DropStop()->SServices.size(), lines);
        EXPECT_EQ(d.Code[lines]->text(), QStringLiteral("WP"));
        EXPECT_EQ(d.Qty[lines]->text(), QStringLiteral("12"));
        d.reject();
    });
    EXPECT_FALSE(ScreenServices.ModifyListJob(row.get()));
    // Opened without a docket, the load asks for none.
    const QStringList loads = Sent(QStringLiteral("booking"), QStringLiteral("book=\"1002\""));
    ASSERT_FALSE(loads.isEmpty());
    EXPECT_FALSE(loads.first().contains(QStringLiteral("fromdocket")));
}

TEST_F(OmbrelDialogTest, DriverPayLeftTowardsALegButtonIsNotPriced)
{
    auto row = Row(1620);
    ScriptedMessageAnswerer answers;
    DialogDriver driver([&](TFJobMod &d) {
        ASSERT_TRUE(WaitIdle(d));
        QTest::mouseClick(d.man0, Qt::LeftButton);
        struct Case { const char *name; QWidget *to; bool reprice; };
        const Case cases[] = {{"Next Leg", d.Button2, false}, {"a code box", d.Code[0], true}};
        for (const Case &c : cases) {
            ASSERT_TRUE(WaitIdle(d));
            d.activateWindow();
            d.DAmountEx[0]->setFocus();
            ASSERT_TRUE(WaitFor([&] { return d.DAmountEx[0]->hasFocus(); }, 2000)) << c.name;
            d.DAmountEx[0]->setText(QStringLiteral("7.50"));
            c.to->setFocus();
            EXPECT_EQ(d.runningPrice, c.reprice) << c.name;
            EXPECT_EQ(d.session.DropStop()->SServices[0]->dpay, Money::FromDouble(7.5)) << c.name;
        }
        ASSERT_TRUE(WaitIdle(d));
        d.reject();
    });
    EXPECT_FALSE(ScreenServices.ModifyListJob(row.get()));
    EXPECT_EQ(answers.count(), 0);
}

// With the override box ticked a driver pay or an amount ex typed on a line
// that holds no service adds the line (blank ones before it too), and the
// save carries it; a box left blank adds nothing. (The lines are counted from
// those the job has when opened.)
TEST_F(OmbrelDialogTest, PayOrAmountTypedOnALineWithoutAServiceAddsTheLine)
{
    const auto pay = &TFJobMod::DAmountEx, ex = &TFJobMod::AmountEx;
    const std::vector<AmountPastTheLines> cases = {
        {"blank pay box", pay, 1, "", 0},
        {"blank ex box", ex, 1, "", 0},
        {"pay a line past the next", pay, 1, "12.00", 2},
        {"ex on the next", ex, 0, "5.00", 3},
    };
    auto row = Row(1620);
    ScriptedMessageAnswerer answers;
    int held = 0;
    DialogDriver driver([&](TFJobMod &d) {
        ASSERT_NO_FATAL_FAILURE(TypeAmountsPastTheLines(d, cases, &held));
        const TStop *drop = d.session.DropStop();
        EXPECT_EQ(drop->SServices[size_t(held + 1)]->dpay, Money(12));
        EXPECT_EQ(drop->SServices[size_t(held + 2)]->charge, Money(5));
        EXPECT_EQ(drop->SServices[size_t(held + 2)]->gst, Money::FromCents(50));
        EXPECT_EQ(answers.count(), 0) << answers.texts().join(QLatin1Char('|')).toStdString();
        ExpectReadable(&d, QStringLiteral("ombrel-amount-on-empty-line"));
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        EXPECT_TRUE(WaitClosed(d));
    });
    EXPECT_TRUE(ScreenServices.ModifyListJob(row.get()));
    const QStringList lines = StoredLines(Stored(1620), 1);
    ASSERT_EQ(lines.size(), held + 3) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(lines.mid(held), (QStringList{QStringLiteral(" 0 0 0"), QStringLiteral(" 0 0 1200"),
                                            QStringLiteral(" 500 50 0")}));
}

TEST_F(OmbrelDialogTest, OkWhileAnotherRequestWaitsSavesOnceAfterIt)
{
    auto row = Row(1620);
    DialogDriver driver([&](TFJobMod &d) {
        ASSERT_TRUE(WaitIdle(d));
        server->clearRequests();
        ASSERT_TRUE(server->control(QStringLiteral("<late module=\"despatch\" seconds=\"1\"/>")));
        bool pressed = false;
        QTimer presser;
        QObject::connect(&presser, &QTimer::timeout, [&] {
            if (pressed || !FQivP->busy)
                return;
            pressed = true;
            QTest::mouseClick(d.Button3, Qt::LeftButton);
            EXPECT_TRUE(d.isVisible());
        });
        presser.start(10);
        d.RunPrice();
        EXPECT_TRUE(WaitClosed(d));
        EXPECT_TRUE(pressed);
    });
    ScriptedMessageAnswerer answers;
    EXPECT_TRUE(ScreenServices.ModifyListJob(row.get()));
    EXPECT_EQ(Sent(QStringLiteral("despatch"), QStringLiteral("command=\"replace\"")).size(), 1);
    EXPECT_EQ(answers.count(), 0) << answers.texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(OmbrelDialogTest, FixedPriceColoursTheFirstLineWhateverTheOverride)
{
    // A job already read in full: the dialog works on a copy.
    JobEditSession loaded;
    ASSERT_TRUE(loaded.LoadJobByJobNo(*FQivP, 1620, TodayDayNumber()));
    loaded.myJob->flags = QStringLiteral("F");
    DialogDriver driver([&](TFJobMod &d) {
        ASSERT_TRUE(WaitIdle(d));
        for (QLineEdit *e : {d.Code[0], d.AmountEx[0], d.AmountInc[0]})
            EXPECT_TRUE(e->styleSheet().contains(QStringLiteral("#ff8080"))) << e->objectName().toStdString();
        EXPECT_TRUE(d.AmountInc[0]->isReadOnly());
        QTest::mouseClick(d.man0, Qt::LeftButton);
        ASSERT_TRUE(WaitIdle(d));
        d.ShowServices(d.session.DropStop());
        // Ticked: still coloured; amount ex opens, amount inc stays locked.
        EXPECT_TRUE(d.AmountEx[0]->styleSheet().contains(QStringLiteral("#ff8080")));
        EXPECT_FALSE(d.AmountEx[0]->isReadOnly());
        EXPECT_TRUE(d.AmountEx[0]->isEnabled());
        EXPECT_TRUE(d.AmountInc[0]->isReadOnly());
        d.reject();
    });
    EXPECT_FALSE(ScreenServices.ModifyLoadedJob(loaded.myJob.get()));
    EXPECT_EQ(QString(loaded.myJob->flags), QStringLiteral("F"));
}

} // namespace
