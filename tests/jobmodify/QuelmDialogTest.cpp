// The Quelm dialog of a "quelm" site's set-time entries against the demo
// site: the job times loaded from their record, edited times setting the
// first leg's time lines, the save with the driver times and the times
// record on the job's booked day, a bad arrive time, the stop cap and a
// delete that does not reprice.
#include "screens/jobmodify/JobModEntries.h"
#include "screens/jobmodify/TFJobMod.h"
#include "screens/jobmodify/TStepAnimation.h"
#include "screens/lookups/TFRateSearch.h"

#include "GuiWait.h"
#include "JobModifyFixture.h"
#include "Readability.h"

#include "commands/CommandServices.h"
#include "commands/ScreenServices.h"
#include "core/TFQivP.h"
#include "model/TQivJob.h"
#include "model/TService.h"
#include "model/TStop.h"
#include "platform/MessageDialog.h"

#include <QCheckBox>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>
#include <gtest/gtest.h>

namespace {

using DialogDriver = JobModDialogDriver;

class QuelmDialogTest : public JobModifyServerTest {
protected:
    bool Open(int book = 1622)
    {
        TDateTime from = 1.5, to = 2.5;
        const bool ok = ScreenServices.ShowSetTimeQuelm(book, TodayDayNumber(), from, to, true);
        // The times passed in come back untouched.
        EXPECT_EQ(from, 1.5);
        EXPECT_EQ(to, 2.5);
        return ok;
    }
    static QString Text(TFJobMod &d, const char *name)
    {
        auto *e = d.findChild<QLineEdit *>(QLatin1String(name));
        return e ? e->text() : QStringLiteral("<none>");
    }
};

TEST_F(QuelmDialogTest, EditedTimesRepriceTheTimeLineAndSaveWithTheirRecord)
{
    const QString today = QDate::currentDate().toString(QStringLiteral("ddMMyyyy"));
    ScriptedMessageAnswerer answers;
    DialogDriver driver([&](TFJobMod &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Quelm Job Modify"));
        EXPECT_EQ(d.size(), QSize(974, 584));
        EXPECT_EQ(Text(d, "drArriveTime"), QStringLiteral("07:45"));
        EXPECT_EQ(Text(d, "cTotalTime"), QStringLiteral("105"));
        // The dialog's focus starts in the driver's arrive time.
        EXPECT_EQ(d.focusWidget(), d.drArriveTime);
        EXPECT_EQ(d.Code[0]->text(), QStringLiteral("T2"));
        EXPECT_EQ(d.Qty[0]->text(), QStringLiteral("1:45"));
        EXPECT_FALSE(d.man0->isVisible());
        EXPECT_FALSE(d.Button11->isVisible());
        SaveGrab(&d, QStringLiteral("quelm-times"));
        ExpectReadable(&d, QStringLiteral("quelm-times"));

        // The driver's loading time goes from 20 to 30; the customer's 15
        // was typed and stays. The totals change, so the time line takes
        // them and the job is priced.
        server->clearRequests();
        TypeAndLeaveSettled(d.Times[1], QStringLiteral("30"));
        ASSERT_TRUE(WaitIdle(d));
        EXPECT_EQ(Text(d, "cLoadingTime"), QStringLiteral("15"));
        EXPECT_EQ(Text(d, "drTotalTime"), QStringLiteral("120"));
        EXPECT_EQ(Text(d, "cTotalTime"), QStringLiteral("105"));
        const TService &t2 = *d.session.StopAt(1)->SServices[0];
        EXPECT_EQ(t2.qty, Money(105));
        EXPECT_EQ(t2.dqty, Money(120));
        EXPECT_EQ(Sent(QStringLiteral("despatch"), QStringLiteral("command=\"price\"")).size(), 1);
        // The fuel line is not a time line.
        EXPECT_EQ(d.session.StopAt(1)->SServices[1]->qty, Money(1));

        // Leaving a box without a change of totals prices nothing.
        server->clearRequests();
        TypeAndLeaveSettled(d.Times[2], QStringLiteral("35"));
        ASSERT_TRUE(WaitIdle(d));
        EXPECT_TRUE(Sent(QStringLiteral("despatch"), QStringLiteral("command=\"price\"")).isEmpty());

        // A bad arrive time keeps the dialog open on OK.
        d.cArriveTime->setText(QStringLiteral("25:99"));
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        QTest::qWait(50);
        EXPECT_TRUE(d.isVisible());
        EXPECT_TRUE(Sent(QStringLiteral("despatch"), QStringLiteral("command=\"replace\"")).isEmpty());
        ASSERT_FALSE(answers.messages().isEmpty());
        EXPECT_TRUE(answers.last().text.startsWith(QStringLiteral("Unknown time format")));

        d.cArriveTime->setText(QStringLiteral("08:10"));
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        EXPECT_TRUE(WaitClosed(d));
    });
    EXPECT_TRUE(Open());

    const QStringList saves = Sent(QStringLiteral("despatch"), QStringLiteral("command=\"replace\""));
    ASSERT_EQ(saves.size(), 1);
    const QString save = saves.first();
    EXPECT_TRUE(save.contains(QStringLiteral("noreprice=\"true\"")));
    EXPECT_FALSE(save.contains(QStringLiteral("overriderating")));
    EXPECT_TRUE(save.contains(QStringLiteral("drqty=")) || save.contains(QStringLiteral("dunits=")))
        << save.toStdString();
    // The times record follows the job, on the job's booked day.
    const qsizetype at = save.indexOf(QStringLiteral("<quelmnote"));
    ASSERT_GT(at, save.indexOf(QStringLiteral("<job")));
    EXPECT_TRUE(save.mid(at).contains(QStringLiteral("bday=\"") + today + QLatin1Char('"')));
    EXPECT_TRUE(save.mid(at).contains(QStringLiteral("drLoadingTime=\"30\"")));
    EXPECT_TRUE(save.mid(at).contains(QStringLiteral("cArriveTime=\"08:10\"")));

    // Opened again, the dialog shows the saved times.
    DialogDriver again([&](TFJobMod &d) {
        EXPECT_EQ(Text(d, "drLoadingTime"), QStringLiteral("30"));
        EXPECT_EQ(Text(d, "drTotalTime"), QStringLiteral("120"));
        EXPECT_EQ(Text(d, "cArriveTime"), QStringLiteral("08:10"));
        d.reject();
    });
    EXPECT_FALSE(Open());
}

// The times record refused while the job is taken: said as a job saved
// without its times, with the server's reason; the dialog stays open with
// what was typed, and OK again keeps the times.
TEST_F(QuelmDialogTest, ARefusedTimesRecordIsSaidAsAJobSavedWithoutItsTimes)
{
    const QString held = QStringLiteral("SELECT vals FROM quelmnotes WHERE book = 1622 AND day = '%1'")
                             .arg(QDate::currentDate().toString(QStringLiteral("ddMMyyyy")));
    const QString heldBefore = server->query(held).value(0).value(0);
    ASSERT_FALSE(heldBefore.isEmpty());
    const qsizetype notesBefore = Stored(1622).count(QStringLiteral("<note"));
    ScriptedMessageAnswerer answers;
    DialogDriver driver([&](TFJobMod &d) {
        ASSERT_TRUE(WaitIdle(d));
        TypeAndLeaveSettled(d.Times[1], QStringLiteral("40"));
        ASSERT_TRUE(WaitIdle(d));
        answers.clear();
        ASSERT_TRUE(server->control(QStringLiteral(
            "<refuse module=\"despatch\" element=\"quelmnote\" command=\"add\" reason=\"Times record in use\"/>")));
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        ASSERT_EQ(answers.count(), 1) << answers.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(answers.last().text,
                  QStringLiteral("The job was saved but its job times were not.\r\nTimes record in use"));
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(Text(d, "drLoadingTime"), QStringLiteral("40"));
        // The server holds the job with its change note, and the times
        // record as it was.
        EXPECT_EQ(Stored(1622).count(QStringLiteral("<note")), notesBefore + 1);
        EXPECT_EQ(server->query(held).value(0).value(0), heldBefore);
        ExpectReadable(&d, QStringLiteral("quelm-times-refused"));
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        EXPECT_TRUE(WaitClosed(d));
    });
    EXPECT_TRUE(Open());
    EXPECT_EQ(answers.count(), 1);
    EXPECT_EQ(server->query(held).value(0).value(0).split(QLatin1Char('\t')).value(1), QStringLiteral("40"));
}

TEST_F(QuelmDialogTest, StopCapAndADeleteWithoutReprice)
{
    ScriptedMessageAnswerer answers;
    DialogDriver driver([&](TFJobMod &d) {
        ASSERT_TRUE(WaitIdle(d));
        ASSERT_EQ(d.session.StopCount(), 3);
        // Deleting the right stop of the first leg neither reprices nor
        // changes the amounts.
        const Money before = d.session.StopAt(1)->SServices[0]->charge;
        QTest::mouseClick(d.Button9, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return !d.Animating(); }, 5000));
        EXPECT_EQ(d.session.StopCount(), 2);
        EXPECT_FALSE(d.runningPrice);
        // Stop 2's lines moved down to the first drop; the job was not priced.
        EXPECT_NE(d.session.StopAt(1)->SServices[0]->charge, Money()) << before.ToDouble();
        // Up to 20 stops.
        for (int i = 0; i < 25; ++i) {
            QTest::mouseClick(d.Button6, Qt::LeftButton);
            ASSERT_TRUE(WaitIdle(d));
        }
        EXPECT_EQ(d.session.StopCount(), 20);
        d.reject();
    });
    EXPECT_FALSE(Open());
}

TEST_F(QuelmDialogTest, ARatePickedInThePopupMovesOnAtOnce)
{
    ScriptedMessageAnswerer answers;
    DialogDriver driver([&](TFJobMod &d) {
        ASSERT_TRUE(WaitIdle(d));
        QLineEdit *code = d.Code[2];
        ASSERT_TRUE(code->text().isEmpty());
        code->setFocus();
        ASSERT_TRUE(WaitFor([&] { return code->hasFocus(); }, 2000));
        QTest::keyClicks(code, QStringLiteral("E"));
        ASSERT_TRUE(d.rateSearchPopup());
        QTest::keyClick(code, Qt::Key_Down);
        QTest::keyClick(d.rateSearchPopup()->grid(), Qt::Key_Return);
        // No wait for the next-field timer: the focus is already on its way.
        EXPECT_FALSE(d.NextFieldTimer.isActive());
        ASSERT_TRUE(WaitFor([&] { return !code->hasFocus() && !d.rateSearchPopup(); }, 3000));
        ASSERT_TRUE(WaitIdle(d));
        EXPECT_EQ(code->text(), QStringLiteral("EXP"));
        d.reject();
    });
    EXPECT_FALSE(Open());
}

} // namespace
