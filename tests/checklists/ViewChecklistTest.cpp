// The driver check-list viewer on the demo site after a demo log-in: the
// lines and pictures of a check list from the test server, the files in the
// private folder, refusals and a failed load, and double clicks through the
// shell-open seam; the picture-id table.
#include "Readability.h"
#include "MainWindowFixture.h"
#include "ModalDialogRun.h"

#include "commands/ScreenServices.h"
#include "frames/jobdetails/TframeJobDetails.h"
#include "platform/MessageDialog.h"
#include "platform/ShellOpen.h"
#include "screens/checklists/TFDespatcherCheckList.h"
#include "screens/checklists/TFviewChecklist.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

// Checks the parser for picture numbers first, then drives the check-list viewer through
// ScreenServices against the test server. A DialogRun callback works on the dialog while
// ShowDriverChecklist is still running and ends it with accept, so the call's result and the
// recorded requests can only be checked afterwards. The opener installed in SetUp collects file
// paths in the member opened instead of launching a program. Message boxes are answered by a
// script inside each fixture test, which also keeps their texts for comparison.
TEST(ChecklistPictureId, ReadsTheNumberAfterTheMarker)
{
    // Blanks after the marker are optional and reading stops at the first non-digit, so "   77
    // taken" gives 77. The value 99999999999 does not fit a 32-bit int and must give 0, not a
    // wrapped number, just as missing digits or a missing marker do.
    struct Case {
        const char *answer;
        int id;
    } cases[] = {{"Photo ID: 123", 123}, {"Photo ID:123", 123},   {"Photo ID:   77 taken", 77},
                 {"Photo ID: abc", 0},   {"Photo ID: 99999999999", 0}, {"no marker", 0}};
    for (const Case &c : cases)
        EXPECT_EQ(ChecklistPictureId(QString::fromLatin1(c.answer), QStringLiteral("Photo ID:")), c.id) << c.answer;
    // The marker is an argument, so the same function reads photo and signature answers.
    EXPECT_EQ(ChecklistPictureId(QStringLiteral("Signature ID: 7001"), QStringLiteral("Signature ID:")), 7001);
}

namespace {

class ViewChecklistTest : public MainWindowServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        MakeMainWindow();
        ShowMainWindow(1200, 800);
        ASSERT_TRUE(WaitForPushedLists());
        // Clearing comes before registering, so the hooks used by these tests are the ones
        // RegisterCheckListScreens puts in.
        ScreenServices.clear();
        RegisterCheckListScreens();
        // Returning true reports a successful open to the caller. toLocalFile turns the URL into a
        // plain path that can be compared with the QDir paths built in the test.
        SetShellOpener([this](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        });
    }
    void TearDown() override
    {
        // The opener captures this fixture, so it has to be taken out before the fixture is
        // destroyed. The window is closed before the base class ends its part.
        SetShellOpener(nullptr);
        ScreenServices.clear();
        CloseMainWindow();
        MainWindowServerTest::TearDown();
    }
    QStringList opened;
};

} // namespace

TEST_F(ViewChecklistTest, ShowsTheLinesWithTheirPicturesAndOpensThem)
{
    ScriptedMessageAnswerer answers;
    // The fallback answers a box nobody expected, so the test does not wait on it; the empty
    // texts() check further down then reports it.
    answers.fallback = MsgResult::Ok;
    server->clearRequests();
    // The expected names differ in the picture id and the third number: 8001 and 2 for list item
    // 1, 7001 and 4 for list item 3.
    const QString photo = QDir(ProcessFolder()).filePath(QStringLiteral("checklistPhoto_8001_5_2_2.jpg"));
    const QString sig = QDir(ProcessFolder()).filePath(QStringLiteral("checklistPhoto_7001_5_4_2.gif"));
    bool result = false;
    {
        // The dialog reference is only good inside this callback, which is why the results checked
        // after it are the files, the requests and the return value.
        DialogRun<TFviewChecklist> run([&](TFviewChecklist &d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("View Checklist"));
            EXPECT_EQ(d.checklistID->text(), QStringLiteral("5"));
            EXPECT_EQ(d.checklistDriver->text(), QStringLiteral("2"));
            EXPECT_EQ(d.checklistDate->text(), QStringLiteral("12/12/2026"));
            // Four lines ("LINE" counts; other elements do not), in order.
            ASSERT_EQ(d.ChecklistAnswers->count(), 4);
            // 0 is the text line, 1 the two photo lines and 2 the signature line. The count was
            // asserted just before, so indexing questions up to 3 stays in range.
            const int types[4] = {0, 1, 1, 2};
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(d.questions[size_t(i)]->questionType, types[i]) << i;
            // Each list item carries its own widget, and its labels are found by object name.
            // findChild gives null for an unknown name and the callers use the result directly, so
            // renaming a label in the row widget breaks this lookup.
            auto label = [&](int item, const char *name) {
                return d.ChecklistAnswers->itemWidget(d.ChecklistAnswers->item(item))
                    ->findChild<QLabel *>(QString::fromLatin1(name));
            };
            EXPECT_EQ(label(0, "Answer")->text(), QStringLiteral("Yes, all working"));
            EXPECT_EQ(label(1, "question")->text(), QStringLiteral("Photo of the load"));
            EXPECT_TRUE(label(1, "Answer")->text().isEmpty());
            EXPECT_EQ(label(3, "question")->text(), QStringLiteral("Signature name:"));
            EXPECT_EQ(label(3, "Answer")->text(), QStringLiteral("K. Walsh"));
            // Thumbnails for the loadable pictures only.
            EXPECT_FALSE(label(0, "linePhoto")->isVisible());
            EXPECT_TRUE(label(1, "linePhoto")->isVisible());
            EXPECT_TRUE(label(3, "linePhoto")->isVisible());
            EXPECT_EQ(label(1, "linePhoto")->size(), QSize(63, 63));
            ExpectReadable(&d, QStringLiteral("view-checklist"));
            // Double clicks: a text line opens nothing; a picture line and its image open the file.
            auto doubleClick = [&](int item) {
                // An item view gets its mouse events through its viewport, so both clicks go
                // there. The single click comes first so that the row has already been pressed
                // when the double click arrives.
                const QPoint at = d.ChecklistAnswers->visualItemRect(d.ChecklistAnswers->item(item)).topLeft() + QPoint(5, 5);
                QTest::mouseClick(d.ChecklistAnswers->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(d.ChecklistAnswers->viewport(), Qt::LeftButton, {}, at);
            };
            doubleClick(0);
            EXPECT_TRUE(opened.isEmpty());
            // The signature's image is clicked before the photo's row, which is why the expected
            // list holds sig first and photo second.
            QTest::mouseDClick(label(3, "linePhoto"), Qt::LeftButton);
            doubleClick(1);
            EXPECT_EQ(opened, (QStringList{sig, photo})) << opened.join(QLatin1Char(' ')).toStdString();
            d.accept();
        });
        result = ScreenServices.ShowDriverChecklist(5, 2, EncodeDate(2026, 12, 12));
    }
    EXPECT_TRUE(result);
    // A normal run must raise no message box at all.
    EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join('|').toStdString();
    EXPECT_TRUE(QFile::exists(photo));
    EXPECT_TRUE(QFile::exists(sig));
    // The requests: the list, then one picture per photo or signature line.
    const auto despatch = server->requests(QStringLiteral("despatch"));
    ASSERT_EQ(despatch.size(), 1);
    EXPECT_TRUE(despatch[0].text.contains(QStringLiteral("<version version=\"1.0\" id=\"\"/>")))
        << despatch[0].text.toStdString();
    EXPECT_TRUE(despatch[0].text.contains(QStringLiteral("<driverchecklist driver=\"2\" id=\"5\"/>")));
    const auto photos = server->requests(QStringLiteral("photo"));
    // One request goes out for each photo line, in line order: 8001, then 8002. The signature
    // travels under its own module and is counted separately.
    ASSERT_EQ(photos.size(), 2);
    EXPECT_TRUE(photos[0].text.contains(QStringLiteral("<photo id=\"8001\"/>")));
    EXPECT_TRUE(photos[1].text.contains(QStringLiteral("<photo id=\"8002\"/>")));
    ASSERT_EQ(server->requests(QStringLiteral("signature")).size(), 1);
}

TEST_F(ViewChecklistTest, RefusalsAndAFailedLoad)
{
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Ok;
    server->clearRequests();
    // An id of 0 and a driver of -1 are refused before anything is sent, which the empty request
    // list proves.
    EXPECT_FALSE(ScreenServices.ShowDriverChecklist(0, 2, 0));
    EXPECT_FALSE(ScreenServices.ShowDriverChecklist(5, -1, 0));
    EXPECT_TRUE(server->requests(QStringLiteral("despatch")).isEmpty());
    // The connection is dropped before a reply, so this call passes both argument checks and fails
    // in loading. It is queued only after the check that nothing had been sent.
    ASSERT_TRUE(server->control(QStringLiteral("<close when=\"before\" module=\"despatch\"/>")));
    EXPECT_FALSE(ScreenServices.ShowDriverChecklist(5, 2, 0));
    EXPECT_EQ(answers.texts(), (QStringList{"Invalid ChecklistID \"0\", cannot view checklist.",
                                            "Invalid driver number \"-1\", cannot view checklist.",
                                            "Failed to load checklist \"5\" for driver \"2\" from server"}));
    // An unknown check list: the header alone.
    DialogRun<TFviewChecklist> run([&](TFviewChecklist &d) {
        EXPECT_EQ(d.ChecklistAnswers->count(), 0);
        EXPECT_TRUE(d.checklistDate->text().isEmpty());
        d.accept();
    });
    // An unknown list is not a failure: the dialog still opens and the call returns true once it
    // is accepted. The date argument 0 shows as an empty text.
    EXPECT_TRUE(ScreenServices.ShowDriverChecklist(99, 2, 0));
}
