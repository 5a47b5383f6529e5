// The quick split of a job's driver pay against the demo site: the service
// tally, the stored split, the entry checks, the invariant between the
// original driver's share and what is available, saving in whole cents.
#include "DemoLogin.h"
#include "GuiWait.h"
#include "Readability.h"

#include "core/DateHelpers.h"
#include "core/TFQivP.h"
#include "model/TDriverListHandler.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"
#include "platform/MessageDialog.h"
#include "screens/drivermods/TFDriverQuickSplit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Drives the quick split dialog against the demo server and checks what it shows, what it refuses
// and what it sends. SetUp fills one job row whose original driver is 21, Open builds the dialog
// from that row and lets its events run, and the tests then work on its fields, click handlers and
// buttons. Invariant recomputes the money from the split list, so it can be called after a change
// to show that list, amount and label still agree. A ScriptedMessageAnswerer is created before a
// step that may raise a message, because it both answers the message and records its text.
class QuickSplitServerTest : public LoggedInServerTest
{
protected:
    void SetUp() override
    {
        // A fatal failure inside the base SetUp returns only from that function; the wrapper stops
        // this one too, so nothing below runs without a log-in.
        ASSERT_NO_FATAL_FAILURE(LoggedInServerTest::SetUp());
        ASSERT_TRUE(DriverListHandler && DriverListHandler->GetDriverDetails(15));
        row.book = 1018;
        row.bday = DayNumber(ServerToday());
        row.drno = 21;
        row.client = QStringLiteral("ACME");
        // The blanks are there for the heading check: " Mascot " must read "From Mascot " and
        // "Botany" must read "To Botany ", so the name is trimmed and one blank follows it.
        row.fromsub = QStringLiteral(" Mascot ");
        row.tosub = QStringLiteral("Botany");
        // Forgets what the log-in asked, so that a test can expect an empty or exact list of the
        // dialog's own requests.
        server->clearRequests();
    }
    std::unique_ptr<TFDriverQuickSplit> Open()
    {
        // The dialog is shown, not run modally, so the test keeps control. It loads its job once
        // events are processed, which is why callers can check QivJob as soon as this returns.
        auto d = std::make_unique<TFDriverQuickSplit>(row);
        d->show();
        QCoreApplication::processEvents();
        return d;
    }
    static QStringList Column(QTreeWidget *list, int column)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(column);
        return out;
    }
    // The original driver's share is whatever the others leave. With a pay of 50.00 and others at
    // 12.50 and 0.00, his entry, AvailableSplit and the label must all say 37.50.
    static void Invariant(const TFDriverQuickSplit &d)
    {
        Money others;
        for (const auto &s : d.DriverSplits)
            if (s.drno != d.originalDriver)
                others += s.splitAmount;
        EXPECT_EQ(d.OriginalAmount(), d.AvailableSplit);
        EXPECT_EQ(d.AvailableSplit, d.totalDriverPay - others);
        EXPECT_EQ(d.Available->text(), MoneyText(d.AvailableSplit));
    }
    TListJob row;
};

TEST_F(QuickSplitServerTest, TallyAndStoredSplitWithTheOriginalDriverFirst)
{
    auto d = Open();
    ASSERT_TRUE(d->isVisible());
    ASSERT_TRUE(d->QivJob);
    EXPECT_EQ(d->FromHeading->text(), QStringLiteral("From Mascot "));
    EXPECT_EQ(d->ToHeading->text(), QStringLiteral("To Botany "));
    EXPECT_EQ(d->JobDate->text(), DateText(ServerToday()));
    // The tally: one line per code in any case, sums of every leg.
    Money sum;
    QStringList codes;
    for (const auto &stop : d->QivJob->Stops)
        for (const auto &svc : stop->SServices) {
            sum += svc->dpay;
            if (!codes.contains(QString(svc->Code), Qt::CaseInsensitive))
                codes << QString(svc->Code);
        }
    // The codes were gathered in the order they first occur, so this also fixes the order of the
    // rows and the spelling shown when a code comes in several letter cases.
    EXPECT_EQ(Column(d->ListView2, 0), codes);
    EXPECT_EQ(d->totalDriverPay, sum);
    // With more than 20.00 of pay and 12.50 stored for driver 15, more than 7.50 is left for the
    // original driver, so the shares are not compared at zero.
    EXPECT_GT(sum, Money(20));
    // Leg 1 of the stored split: 15 with 12.50, 12 with an unreadable amount
    // (0); the original driver's own entry and the unknown 9876 are passed
    // over, leg 2 ignored. The original driver changes places with the first.
    ASSERT_EQ(d->DriverSplits.size(), 3u);
    EXPECT_EQ(d->DriverSplits[0].drno, 15);
    EXPECT_EQ(d->DriverSplits[0].splitAmount, Money::FromCents(1250));
    EXPECT_EQ(d->DriverSplits[1].drno, 12);
    EXPECT_TRUE(d->DriverSplits[1].splitAmount.IsZero());
    EXPECT_EQ(d->DriverSplits[2].drno, 21);
    const QStringList drivers = Column(d->ListView1, 0);
    ASSERT_EQ(drivers.size(), 3);
    // The vector holds 15, 12, 21 but the rows read 21, 12, 15. A row number is therefore no index
    // into DriverSplits.
    EXPECT_EQ(drivers[0], DriverListHandler->GetDriverDetails(21)->GetDriverDisplayNumber());
    EXPECT_EQ(drivers[1], DriverListHandler->GetDriverDetails(12)->GetDriverDisplayNumber());
    EXPECT_EQ(drivers[2], DriverListHandler->GetDriverDetails(15)->GetDriverDisplayNumber());
    Invariant(*d);
    ExpectReadable(d.get(), QStringLiteral("quick-split"));
}

TEST_F(QuickSplitServerTest, SplitAndDeleteKeepTheInvariantAndTheChecksHold)
{
    auto d = Open();
    ASSERT_TRUE(d->QivJob);
    ScriptedMessageAnswerer answers;
    const Money available = d->AvailableSplit;
    const QString seven = DriverListHandler->GetDriverDetails(7)->GetDriverDisplayNumber();
    // The rows for 15 and 21 show that the original driver counts as already in the split. Those
    // for driver 7 pass the driver checks and fail on the amount alone: empty text has its own
    // message, zero and unreadable text share one, and the last is a single cent too much.
    struct Case { QString driver; QString amount; QString message; } refused[] = {
        {QStringLiteral("99999"), QStringLiteral("1"), QStringLiteral("Invalid driver")},
        {QStringLiteral("15"), QStringLiteral("1"), QStringLiteral("Can not use driver that job is already split too")},
        {QStringLiteral("21"), QStringLiteral("1"), QStringLiteral("Can not use driver that job is already split too")},
        {seven, QString(), QStringLiteral("Invalid amount")},
        {seven, QStringLiteral("0"), QStringLiteral("Please enter a valid amount")},
        {seven, QStringLiteral("x"), QStringLiteral("Please enter a valid amount")},
        {seven, (available + Money::FromCents(1)).ToWireText(),
         QStringLiteral("Can not split more then the available amount: $") + available.ToWireText()},
    };
    for (const Case &c : refused) {
        // Cleared for each case, so that the count of 1 below belongs to this entry alone.
        answers.clear();
        d->Edit1->setText(c.driver);
        d->amount->setText(c.amount);
        d->SplitClick();
        ASSERT_EQ(answers.count(), 1) << c.driver.toStdString() << " " << c.amount.toStdString();
        EXPECT_EQ(answers.last().text, c.message);
        EXPECT_EQ(d->DriverSplits.size(), 3u);
        Invariant(*d);
    }
    // The amount's exit rewrites a good value plainly.
    d->amount->setText(QStringLiteral("2.50"));
    EXPECT_TRUE(d->AmountExit());
    EXPECT_EQ(d->amount->text(), QStringLiteral("2.5"));

    // Exactly what is available: the original driver keeps nothing.
    answers.clear();
    d->Edit1->setText(seven);
    d->amount->setText(available.ToWireText());
    d->SplitClick();
    EXPECT_EQ(answers.count(), 0);
    ASSERT_EQ(d->DriverSplits.size(), 4u);
    EXPECT_TRUE(d->AvailableSplit.IsZero());
    EXPECT_EQ(d->Available->text(), MoneyText(Money()));
    Invariant(*d);
    EXPECT_TRUE(d->Edit1->text().isEmpty());

    // Deleting gives exactly that amount back; the first row cannot go.
    d->ListView1->topLevelItem(3)->setSelected(true);
    // The question is asked inside DeleteClick, so its answer has to be queued before the call.
    answers.push(MsgResult::Ok);
    d->DeleteClick();
    EXPECT_EQ(d->AvailableSplit, available);
    EXPECT_EQ(d->DriverSplits.size(), 3u);
    Invariant(*d);
    answers.clear();
    d->ListView1->clearSelection();
    d->ListView1->topLevelItem(0)->setSelected(true);
    answers.push(MsgResult::Ok);
    d->DeleteClick();
    // Two messages: the confirmation comes first, and the original driver is refused only after it
    // was answered with Ok.
    ASSERT_EQ(answers.count(), 2);
    EXPECT_EQ(answers.last().text, QStringLiteral("Cannot delete original driver"));
    // Cancelled: nothing changes.
    d->ListView1->clearSelection();
    d->ListView1->topLevelItem(1)->setSelected(true);
    answers.push(MsgResult::Cancel);
    d->DeleteClick();
    EXPECT_EQ(d->DriverSplits.size(), 3u);
}

TEST_F(QuickSplitServerTest, SavesWholeCentsAndAFailedSaveKeepsTheDialog)
{
    {
        auto d = Open();
        ASSERT_TRUE(d->QivJob);
        ScriptedMessageAnswerer answers;
        d->Edit1->setText(DriverListHandler->GetDriverDetails(7)->GetDriverDisplayNumber());
        // The half cent must not survive: the request below carries 1234 and the dialog reads back
        // 12.34.
        d->amount->setText(QStringLiteral("12.345"));
        d->SplitClick();
        ASSERT_EQ(d->DriverSplits.size(), 4u);
        // Refused: told, still open.
        server->control(QStringLiteral("<refuse module=\"despatch\" element=\"quicksplit\" reason=\"locked\"/>"));
        QTest::mouseClick(d->SaveButton, Qt::LeftButton);
        ASSERT_EQ(answers.count(), 1);
        EXPECT_EQ(answers.last().text, QStringLiteral("The split was not saved: locked"));
        EXPECT_TRUE(d->isVisible());
        // The refusal served only the first save. Its request is dropped here, so that the one
        // counted below is the second.
        server->clearRequests();
        QTest::mouseClick(d->SaveButton, Qt::LeftButton);
        EXPECT_FALSE(d->isVisible());
        // A successful save also ends with Rejected, so the result code must not be read as "not
        // saved".
        EXPECT_EQ(d->result(), QDialog::Rejected);
        const auto sent = server->requests(QStringLiteral("despatch"));
        ASSERT_EQ(sent.size(), 1);
        EXPECT_TRUE(sent[0].text.contains(QStringLiteral("originaldriver=\"21\"")));
        EXPECT_TRUE(sent[0].text.contains(QStringLiteral("<split drno=\"7\" amount=\"1234\"/>")));
        EXPECT_TRUE(sent[0].text.contains(QStringLiteral("bday=\"%1\"").arg(ServerToday() == 0 ? QString() : FormatDateTime(QStringLiteral("yyyymmdd"), ServerToday()))));
    }
    // Read back: 12.34 for driver 7; the unreadable share of 12 is now 0.00.
    auto again = Open();
    ASSERT_TRUE(again->QivJob);
    bool found = false;
    for (const auto &s : again->DriverSplits)
        if (s.drno == 7) {
            found = true;
            EXPECT_EQ(s.splitAmount, Money::FromCents(1234));
        }
    // Without this flag the loop would pass unnoticed if driver 7 were missing from the stored
    // split.
    EXPECT_TRUE(found);
    Invariant(*again);
}

TEST_F(QuickSplitServerTest, NoDriverOpensNothingAndAnImpossibleDayCloses)
{
    ScriptedMessageAnswerer answers;
    row.drno = 0;
    ShowDriverQuickSplit(&row);
    ShowDriverQuickSplit(nullptr);
    EXPECT_TRUE(server->requests().isEmpty());
    EXPECT_EQ(answers.count(), 0);

    // Month 13 and day 32, with the year written in the short and in the long form.
    for (int day : {1261332, 20261332}) {
        row.drno = 21;
        row.bday = day;
        answers.clear();
        auto d = Open();
        ASSERT_EQ(answers.count(), 1) << day;
        EXPECT_EQ(answers.last().text, QStringLiteral("Error loading job details"));
        // The dialog may still be visible when Open returns, so its closing is waited for.
        EXPECT_TRUE(WaitFor([&] { return !d->isVisible(); }));
    }
    // An unknown job as well.
    row.bday = DayNumber(ServerToday());
    row.book = 999999;
    answers.clear();
    auto d = Open();
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers.last().text, QStringLiteral("Error loading job details"));
    // Holds for all the dialogs of this test: without a job, the despatch module is not asked for
    // anything.
    EXPECT_TRUE(server->requests(QStringLiteral("despatch")).isEmpty());
}

} // namespace
