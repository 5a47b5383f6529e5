// "Message Driver" reads the driver's messages of the day (and the query's
// photo) as it opens, once its own loop runs: closed while that request
// waits, by its close box, its Cancel button or Escape, it ends, and so does
// the action that opened it, whether the reply then comes, is refused or
// times out; nothing more is asked or said, and the link is free. Left open,
// it shows the history when the reply comes, modal meanwhile.
#include "ClosedWhileOpening.h"
#include "QStringPrint.h"
#include "DemoLogin.h"
#include "ModalDialogRun.h"
#include "Readability.h"

#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "platform/DialogOpening.h"
#include "platform/MessageDialog.h"
#include "screens/messages/TFMessageDriver.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

const TOpeningRequest History{QStringLiteral("despatch"), QStringLiteral("<mobmess"),
                              QStringLiteral("<refuse module=\"despatch\" element=\"mobmess\" command=\"list\" "
                                             "reason=\"the log is being rebuilt\"/>"),
                              60};

class MessageDriverOpeningTest : public LoggedInServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LoggedInServerTest::SetUp());
        PrefDrMsgShowQueryhistory = true;
    }
    void TearDown() override
    {
        server->control(QStringLiteral("<reset/>"));
        LoggedInServerTest::TearDown();
    }
    // Closed by `goes` while the history waits; the query's photo is never
    // asked for.
    void CloseWhileTheHistoryWaits(DialogGoes goes, ReplyThen then)
    {
        SCOPED_TRACE(CaseName(goes, then));
        ScriptedMessageAnswerer answers;
        bool deleted = true;
        const TClosedWhileOpening r = CloseWhileOpening<TFMessageDriver>(
            *server, History, goes, then, [](TFMessageDriver &d) { return d.CancelButton; },
            [&] { deleted = ShowMessageDriver(1, QStringLiteral("Where is the parcel?"), 77); });
        EXPECT_TRUE(r.closed);
        EXPECT_TRUE(r.returned) << "the action hung on the dialog it opened";
        EXPECT_FALSE(deleted);
        EXPECT_EQ(answers.texts(), QStringList()) << "said after the close";
        EXPECT_TRUE(server->requests(QStringLiteral("signature")).isEmpty()) << "the photo asked for after the close";
        EXPECT_FALSE(FQivP->busy);
        // The link free: the next open reads the history.
        bool read = false;
        {
            DialogRun<TFMessageDriver> run([&](TFMessageDriver &d) {
                read = d.HistView->topLevelItemCount() > 0;
                d.CancelButton->click();
            });
            ShowMessageDriver(1, QString(), 0);
        }
        EXPECT_TRUE(read);
        EXPECT_EQ(answers.texts(), QStringList());
    }
};

TEST_F(MessageDriverOpeningTest, ClosedWhileItsHistoryWaitsItEndsWhateverTheReplyDoes)
{
    for (DialogGoes goes : {DialogGoes::CloseBox, DialogGoes::CancelButton, DialogGoes::Escape})
        for (ReplyThen then : {ReplyThen::Comes, ReplyThen::Refused})
            CloseWhileTheHistoryWaits(goes, then);
}

TEST_F(MessageDriverOpeningTest, ClosedWhileItsHistoryWaitsItEndsWhenTheRequestTimesOut)
{
    CloseWhileTheHistoryWaits(DialogGoes::CloseBox, ReplyThen::TimesOut);
}

TEST_F(MessageDriverOpeningTest, ModalWhileTheHistoryWaitsItShowsItWhenTheReplyComes)
{
    ScriptedMessageAnswerer answers;
    ShowsWhatItReads<TFMessageDriver>(
        *server, History,
        [](TFMessageDriver &d) {
            EXPECT_EQ(QApplication::activeModalWidget(), &d) << "the main window takes keys under the dialog";
            EXPECT_TRUE(OpeningWorkPending(&d));
            EXPECT_EQ(d.HistView->topLevelItemCount(), 0);
            EXPECT_EQ(d.OriginalMessage->toPlainText(), QStringLiteral("Where is the parcel?"));
        },
        [](TFMessageDriver &d) { return d.HistView->topLevelItemCount() > 0 && !OpeningWorkPending(&d); },
        [](TFMessageDriver &d) {
            ExpectReadable(&d, QStringLiteral("message-driver-read"));
            d.CancelButton->click();
        },
        [] { ShowMessageDriver(1, QStringLiteral("Where is the parcel?"), 0); });
    EXPECT_EQ(answers.texts(), QStringList());
}

} // namespace
