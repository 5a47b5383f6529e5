// "Futile Reason" asks the server for a futile number as it opens, once its
// own loop runs: closed while that request waits, by its close box, its
// Cancel button or Escape, it ends, and so does the action that opened it,
// whether the number then comes, is refused or times out; nothing is said
// and the link is free. Left open it is modal meanwhile, shows the job at
// once and the number when it comes, and takes no OK before the number.
#include "ClosedWhileOpening.h"
#include "QStringPrint.h"
#include "DialogRun.h"

#include "platform/Beep.h"
#include "platform/DialogOpening.h"
#include "screens/jobstatus/TFFutileJob.h"
#include "screens/jobtimes/TStopDetailsPanel.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

const TOpeningRequest FutileNumber{QStringLiteral("despatch"), QStringLiteral("futileno"),
                                   QStringLiteral("<refuse module=\"despatch\" element=\"job\" command=\"futileno\" "
                                                  "reason=\"numbers used up\"/>"),
                                   60};

class FutileOpeningTest : public DemoDialogTest
{
protected:
    void TearDown() override
    {
        server->control(QStringLiteral("<reset/>"));
        DemoDialogTest::TearDown();
    }
    void CloseWhileTheNumberWaits(DialogGoes goes, ReplyThen then)
    {
        SCOPED_TRACE(CaseName(goes, then));
        TListJob *row = Row(1001);
        ASSERT_TRUE(row);
        ScriptedMessageAnswerer answers;
        int futile = -1;
        QString reason;
        bool made = true;
        const TClosedWhileOpening r = CloseWhileOpening<TFFutileJob>(
            *server, FutileNumber, goes, then, [](TFFutileJob &d) { return d.Button2; },
            [&] { made = GetFutileReason(10, 10, row, futile, reason); });
        EXPECT_TRUE(r.closed);
        EXPECT_TRUE(r.returned) << "the action hung on the dialog it opened";
        EXPECT_FALSE(made);
        EXPECT_EQ(futile, -1);
        EXPECT_EQ(answers.texts(), QStringList()) << "said after the close";
        EXPECT_FALSE(FQivP->busy);
        // The link free: the next open has its number.
        QString number;
        {
            DialogRun<TFFutileJob> run([&](TFFutileJob &d) {
                number = d.FutileNumber->text();
                d.Button2->click();
            });
            GetFutileReason(10, 10, Row(1001), futile, reason);
        }
        EXPECT_FALSE(number.isEmpty());
        EXPECT_EQ(answers.texts(), QStringList());
    }
};

TEST_F(FutileOpeningTest, ClosedWhileItsNumberWaitsItEndsWhateverTheReplyDoes)
{
    for (DialogGoes goes : {DialogGoes::CloseBox, DialogGoes::CancelButton, DialogGoes::Escape})
        for (ReplyThen then : {ReplyThen::Comes, ReplyThen::Refused})
            CloseWhileTheNumberWaits(goes, then);
}

TEST_F(FutileOpeningTest, ClosedWhileItsNumberWaitsItEndsWhenTheRequestTimesOut)
{
    CloseWhileTheNumberWaits(DialogGoes::Escape, ReplyThen::TimesOut);
}

// OK with a reason while the number is still coming would make a futile of
// number 0: it beeps, and the dialog waits for the number.
TEST_F(FutileOpeningTest, ModalWhileTheNumberWaitsItTakesNoOkBeforeTheNumber)
{
    TListJob *row = Row(1001);
    ASSERT_TRUE(row);
    ScriptedMessageAnswerer answers;
    int futile = -1;
    QString reason;
    bool made = false;
    int beeps = 0;
    ShowsWhatItReads<TFFutileJob>(
        *server, FutileNumber,
        [&](TFFutileJob &d) {
            EXPECT_EQ(QApplication::activeModalWidget(), &d) << "the main window takes keys under the dialog";
            EXPECT_TRUE(OpeningWorkPending(&d));
            EXPECT_EQ(d.Panel->JobNumber->text(), QStringLiteral("1001"));
            EXPECT_TRUE(d.FutileNumber->text().isEmpty());
            d.Reason->setText(QStringLiteral("Closed"));
            beeps = BeepCount();
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(BeepCount(), beeps + 1);
        },
        [](TFFutileJob &d) { return !d.FutileNumber->text().isEmpty(); },
        [](TFFutileJob &d) {
            ExpectReadable(&d, QStringLiteral("futile-read"));
            QTest::mouseClick(d.Button1, Qt::LeftButton);
        },
        [&] { made = GetFutileReason(10, 10, row, futile, reason); });
    EXPECT_TRUE(made);
    EXPECT_GT(futile, 0);
    EXPECT_EQ(reason, QStringLiteral("Closed"));
    EXPECT_EQ(answers.texts(), QStringList());
}

} // namespace
