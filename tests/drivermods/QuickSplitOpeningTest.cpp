// The quick split loads its job as it opens, once its own loop runs: closed
// while that request waits, by its close box, its Cancel button or Escape,
// it ends, and so does the action that opened it, whether the job then
// comes, is refused or times out; nothing more is asked (the pay lines, the
// stored split) or said, and the link is free. Left open it is modal
// meanwhile and shows the split when the job comes.
#include "ClosedWhileOpening.h"
#include "DemoLogin.h"
#include "ModalDialogRun.h"
#include "Readability.h"

#include "core/DateHelpers.h"
#include "core/TFQivP.h"
#include "model/TDriverListHandler.h"
#include "model/TListJob.h"
#include "platform/DialogOpening.h"
#include "platform/MessageDialog.h"
#include "screens/drivermods/TFDriverQuickSplit.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

const TOpeningRequest JobLoad{QStringLiteral("booking"), QStringLiteral("<booking"),
                              QStringLiteral("<refuse module=\"booking\" element=\"booking\" reason=\"job locked\"/>"),
                              10};

class QuickSplitOpeningTest : public LoggedInServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LoggedInServerTest::SetUp());
        ASSERT_TRUE(DriverListHandler && DriverListHandler->GetDriverDetails(21));
        row.book = 1018;
        row.bday = DayNumber(ServerToday());
        row.drno = 21;
        row.client = QStringLiteral("ACME");
        row.fromsub = QStringLiteral("Mascot");
        row.tosub = QStringLiteral("Botany");
    }
    void TearDown() override
    {
        server->control(QStringLiteral("<reset/>"));
        LoggedInServerTest::TearDown();
    }
    void CloseWhileTheJobLoads(DialogGoes goes, ReplyThen then)
    {
        SCOPED_TRACE(CaseName(goes, then));
        ScriptedMessageAnswerer answers;
        const TClosedWhileOpening r = CloseWhileOpening<TFDriverQuickSplit>(
            *server, JobLoad, goes, then, [](TFDriverQuickSplit &d) { return d.CancelButton; },
            [&] { ShowDriverQuickSplit(&row); });
        EXPECT_TRUE(r.closed);
        EXPECT_TRUE(r.returned) << "the action hung on the dialog it opened";
        EXPECT_EQ(answers.texts(), QStringList()) << "said after the close";
        EXPECT_TRUE(server->requests(QStringLiteral("despatch")).isEmpty()) << "asked on after the close";
        EXPECT_FALSE(FQivP->busy);
        // The link free: the next open shows the split.
        bool read = false;
        {
            DialogRun<TFDriverQuickSplit> run([&](TFDriverQuickSplit &d) {
                read = d.QivJob && d.ListView1->topLevelItemCount() > 0;
                d.CancelButton->click();
            });
            ShowDriverQuickSplit(&row);
        }
        EXPECT_TRUE(read);
        EXPECT_EQ(answers.texts(), QStringList());
    }
    TListJob row;
};

TEST_F(QuickSplitOpeningTest, ClosedWhileItsJobLoadsItEndsWhateverTheReplyDoes)
{
    for (DialogGoes goes : {DialogGoes::CloseBox, DialogGoes::CancelButton, DialogGoes::Escape})
        for (ReplyThen then : {ReplyThen::Comes, ReplyThen::Refused})
            CloseWhileTheJobLoads(goes, then);
}

TEST_F(QuickSplitOpeningTest, ClosedWhileItsJobLoadsItEndsWhenTheRequestTimesOut)
{
    CloseWhileTheJobLoads(DialogGoes::CancelButton, ReplyThen::TimesOut);
}

TEST_F(QuickSplitOpeningTest, ModalWhileTheJobLoadsItShowsTheSplitWhenTheJobComes)
{
    ScriptedMessageAnswerer answers;
    ShowsWhatItReads<TFDriverQuickSplit>(
        *server, JobLoad,
        [](TFDriverQuickSplit &d) {
            EXPECT_EQ(QApplication::activeModalWidget(), &d) << "the main window takes keys under the dialog";
            EXPECT_TRUE(OpeningWorkPending(&d));
            EXPECT_EQ(d.JobNumber->text(), QStringLiteral("1018"));
            EXPECT_FALSE(d.QivJob);
            EXPECT_EQ(d.ListView1->topLevelItemCount(), 0);
        },
        [](TFDriverQuickSplit &d) { return d.ListView1->topLevelItemCount() > 0 && !OpeningWorkPending(&d); },
        [](TFDriverQuickSplit &d) {
            EXPECT_TRUE(d.QivJob);
            ExpectReadable(&d, QStringLiteral("quick-split-read"));
            d.CancelButton->click();
        },
        [&] { ShowDriverQuickSplit(&row); });
    EXPECT_EQ(answers.texts(), QStringList());
}

} // namespace
