// End to end: the job details frame's downloads against the test server, the
// server sending slowly or holding the rest of a file (its "drip" control):
// the despatcher cancels an attachment or the PDF document as it comes, and
// is told so; nothing of the file is left; the next download on the same
// link comes whole. And the attachment viewer opened while the day's
// distance grid comes on the same link neither drops nor takes the grid's
// file.
#include "DownloadFailures.h"
#include "GuiWait.h"
#include "JobDetailsFixture.h"
#include "ModalDialogRun.h"
#include "TempFolderScope.h"

#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/TFQivP.h"
#include "frames/jobdetails/TframeJobDetails.h"
#include "model/DistanceGrid.h"
#include "platform/DownloadProgress.h"
#include "platform/MessageDialog.h"
#include "platform/ShellOpen.h"
#include "screens/lookups/TFQivSearchCustomer.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

QDialog *ShownDownload() { return ShownDownloadProgress(); }

class JobDetailsDownloadTest : public JobDetailsServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(JobDetailsServerTest::SetUp());
        PrefNoPreDisplay = true;
        SetShellOpener([this](const QUrl &u) {
            opened << u.toLocalFile();
            return true;
        });
    }
    void TearDown() override
    {
        SetShellOpener({});
        ASSERT_TRUE(server->control(QStringLiteral("<release/>")));
        PrefNoPreDisplay = false;
        PdfDocument.clear();
        ResetDistanceGrid();
        JobDetailsServerTest::TearDown();
    }
    // Job 1001 shown with one attachment of its own, "one.gif"; its row.
    int ShowAnAttachment()
    {
        const QString path = m_files.filePath(QStringLiteral("one.gif"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return -1;
        f.write("GIF89a-bytes");
        f.close();
        // What an earlier test opened of it.
        for (const QString &name : AttachmentFiles())
            QFile::remove(QDir(OpenedFilesFolder()).filePath(name));
        frame->OptionShowFiles->setChecked(true);
        frame->OptionNotes->setChecked(true);
        frame->ShowJob(1001, ServerTodayDayNumber(), 0, QString(), nullptr, true, false, true, false);
        if (frame->currentBook != 1001)
            return -1;
        const int before = frame->ListView1->count();
        {
            ScriptedMessageAnswerer answers;
            answers.fallback = MsgResult::Ok;
            frame->LMDFMDrop1FMDragDrop({path});
        }
        server->clearRequests();
        return frame->ListView1->count() == before + 1 ? before : -1;
    }
    // Chooses the attachment's row, found by its name: the frame shows the
    // job again, its attachment list made anew, once the server has pushed
    // the change the upload made (whenever that comes).
    bool ChooseTheAttachment()
    {
        for (int i = 0; i < frame->ListView1->count(); ++i)
            if (frame->ListView1->item(i)->text() == QLatin1String("one.gif")) {
                frame->ListView1->setCurrentRow(i);
                return true;
            }
        return false;
    }
    // The files of the folder of opened files named after the attachment.
    QStringList AttachmentFiles() const
    {
        return QDir(OpenedFilesFolder()).entryList({QStringLiteral("one*")}, QDir::Files | QDir::Hidden);
    }

    QStringList opened;

private:
    QTemporaryDir m_files;
};

// The despatcher cancels an attachment coming slowly (in the progress window,
// while the link waits): the frame says it was cancelled, opens nothing and
// leaves no file of it; the list is usable again, and the next open of it on
// the same link comes whole.
TEST_F(JobDetailsDownloadTest, AnAttachmentCancelledAsItComesSaysSoAndLeavesNoFile)
{
    ASSERT_GE(ShowAnAttachment(), 0);
    // The server sends four bytes and holds the rest for as long as it is
    // not released: no download ends whole before the despatcher's Cancel.
    ASSERT_TRUE(server->control(QStringLiteral("<drip module=\"signature\" first=\"4\"/>")));
    bool listOff = false;
    StepWhen cancel([] { return ShownDownload() != nullptr; },
                    [&] {
                        listOff = !frame->ListView1->isEnabled();
                        QTest::mouseClick(ShownDownload()->findChild<QPushButton *>(QStringLiteral("DownloadCancel")),
                                          Qt::LeftButton);
                    });
    {
        ScriptedMessageAnswerer answers;
        answers.fallback = MsgResult::Ok;
        ASSERT_TRUE(ChooseTheAttachment());
        frame->ListView1DblClick();
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Unable to download file\r\nthe download was cancelled")});
    }
    EXPECT_TRUE(cancel.taken());
    EXPECT_TRUE(listOff) << "the list waits with the download";
    EXPECT_TRUE(frame->ListView1->isEnabled());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(AttachmentFiles(), QStringList());
    EXPECT_EQ(ShownDownload(), nullptr);
    EXPECT_FALSE(FQivP->busy);

    ASSERT_TRUE(ChooseTheAttachment());
    frame->ListView1DblClick();
    ASSERT_EQ(opened.size(), 1);
    QFile got(opened[0]);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), QByteArray("GIF89a-bytes"));
    EXPECT_EQ(AttachmentFiles(), QStringList{QStringLiteral("one.gif")});
}

// The PDF document cancelled as it comes (an answerer's Cancel): said, nothing
// opened, no file left in the temporary folder; the next try opens it.
TEST_F(JobDetailsDownloadTest, ThePdfDocumentCancelledAsItComesSaysSoAndLeavesNoFile)
{
    TempFolderScope temp;
    ASSERT_TRUE(temp.isValid());
    frame->ShowJob(1015, ServerTodayDayNumber(), 0, QString(), nullptr, true, false, true, false);
    ASSERT_EQ(frame->currentBook, 1015);
    PdfDocument = QStringList{QStringLiteral("jobpdf")};
    ASSERT_TRUE(server->control(QStringLiteral("<drip module=\"qivpbinaryfiles\" first=\"10\"/>")));
    {
        ScriptedDownloadAnswerer cancel(true);
        ScriptedMessageAnswerer answers;
        answers.fallback = MsgResult::Ok;
        frame->btnPrintPdfClick();
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Unable to download file\r\nthe download was cancelled")});
        ASSERT_EQ(cancel.asked().size(), 1);
        EXPECT_EQ(cancel.asked()[0].what, QStringLiteral("the PDF document"));
    }
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(temp.Names(QStringLiteral("qivp-")), QStringList());
    EXPECT_TRUE(frame->btnPrintPdf->isEnabled());

    frame->btnPrintPdfClick();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(QFileInfo(opened[0]).size() > 0);
    EXPECT_EQ(temp.Names(QStringLiteral("qivp-")), QStringList{QFileInfo(opened[0]).fileName()});
}

// An attachment opened is handed to the desktop's program, which may read it
// a while later: it stays, private to the despatcher, when the window it was
// opened from goes (the despatcher closed it as the file came).
TEST_F(JobDetailsDownloadTest, AnOpenedAttachmentOutlivesTheWindowItWasOpenedFrom)
{
    ASSERT_GE(ShowAnAttachment(), 0);
    ASSERT_TRUE(ChooseTheAttachment());
    frame->ListView1DblClick();
    ASSERT_EQ(opened.size(), 1);
    CloseFrame();
    QFile got(opened[0]);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly)) << "the file went with its window";
    EXPECT_EQ(got.readAll(), QByteArray("GIF89a-bytes"));
    EXPECT_EQ(QFileInfo(QFileInfo(opened[0]).path()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

// The despatcher opens the Customer Search (a modal dialog that searches on
// the same link) while an attachment comes: the attachment's reply is read
// while the dialog stays open, its header come after the dialog opened; or
// the despatcher clicks the Downloading window's Cancel over the dialog, and
// the download ends there and then, its window gone and the link free, so
// the dialog's own search finds its customers. Once the dialog closes, the
// attachment opens, or its cancel is said.
TEST_F(JobDetailsDownloadTest, AnAttachmentComesOrIsCancelledWhileADialogIsOpen)
{
    const struct {
        const char *name;
        const char *control;
        bool cancel;
    } cases[] = {
        {"its header come after the dialog opened", "<late module=\"signature\" seconds=\"1\"/>", false},
        {"cancelled with a click over the dialog", "<drip module=\"signature\" first=\"4\"/>", true},
    };
    ASSERT_GE(ShowAnAttachment(), 0);
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        opened.clear();
        for (const QString &name : AttachmentFiles())
            QFile::remove(QDir(OpenedFilesFolder()).filePath(name));
        ASSERT_TRUE(server->control(QString::fromLatin1(k.control)));
        bool cameMeanwhile = false, endedMeanwhile = false, searched = false;
        DialogRun<TFQivSearchCustomer> drive([&](TFQivSearchCustomer &search) {
            if (k.cancel) {
                QDialog *shown = nullptr;
                if (WaitFor([&] { return (shown = ShownDownload()) != nullptr; })) {
                    auto *cancel = shown->findChild<QPushButton *>(QStringLiteral("DownloadCancel"));
                    QTest::mouseClick(shown->windowHandle(), Qt::LeftButton, {},
                                      cancel->mapTo(shown, cancel->rect().center()));
                }
                endedMeanwhile = WaitFor([] { return !FQivP->busy && ShownDownload() == nullptr; });
            } else {
                cameMeanwhile = WaitFor([&] { return AttachmentFiles() == QStringList{QStringLiteral("one.gif")}; });
            }
            // The dialog's own search, on the link the attachment used.
            // The despatcher clicks back into the dialog and types.
            search.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&search));
            const int before = search.searchesSent();
            search.CustomerName->setFocus();
            QTest::keyClicks(search.CustomerName, QStringLiteral("ACM"));
            searched = WaitFor([&] { return search.searchesSent() > before && !FQivP->busy; })
                       && search.SearchList->item(0, 0) && search.SearchList->item(0, 0)->text() == QLatin1String("ACME");
            search.reject();
        });
        StepWhen open([] { return !server->requests(QStringLiteral("signature")).isEmpty(); },
                      [] {
                          QLineEdit customer;
                          QString clno, name;
                          SearchCustomer(&customer, clno, name, 117);
                      });
        ScriptedMessageAnswerer answers;
        answers.fallback = MsgResult::Ok;
        ASSERT_TRUE(ChooseTheAttachment());
        frame->ListView1DblClick();
        EXPECT_TRUE(open.taken());
        EXPECT_TRUE(searched) << "the dialog's search found nothing";
        if (k.cancel) {
            EXPECT_TRUE(endedMeanwhile) << "the download ended only once the dialog closed";
            EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Unable to download file\r\nthe download was cancelled")});
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_EQ(AttachmentFiles(), QStringList());
        } else {
            EXPECT_TRUE(cameMeanwhile) << "the attachment came only once the dialog closed";
            EXPECT_EQ(answers.texts(), QStringList());
            EXPECT_EQ(opened.size(), 1);
        }
        EXPECT_FALSE(FQivP->busy);
        EXPECT_TRUE(frame->ListView1->isEnabled());
        ASSERT_TRUE(server->control(QStringLiteral("<release/>")));
    }
}

// The day's distance grid comes on the main link while the despatcher opens
// an attachment: the viewer is told the link is busy and touches nothing of
// the grid's request, whose file comes whole and is loaded; no file is left
// in the temporary folder, and the attachment's is never written.
TEST_F(JobDetailsDownloadTest, TheGridComesWholeThoughTheAttachmentViewerOpensMeanwhile)
{
    ASSERT_GE(ShowAnAttachment(), 0);
    TempFolderScope temp;
    ASSERT_TRUE(temp.isValid());
    // The grid's header and first bytes come at once, the rest once the
    // viewer has been opened.
    ASSERT_TRUE(server->control(QStringLiteral("<drip module=\"rawdistance\" first=\"1000\"/>")));
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Ok;
    // Once the grid's header and first bytes were read: its progress says
    // so (or, where a download is written under its own name as it comes,
    // its file is there).
    StepWhen meanwhile(
        [&] {
            const QDialog *shown = ShownDownload();
            const QLabel *bytes = shown ? shown->findChild<QLabel *>(QStringLiteral("DownloadBytes")) : nullptr;
            return FQivP->busy
                   && ((bytes && bytes->text().startsWith(QLatin1String("1000 bytes of ")))
                       || !temp.Names(QStringLiteral("qivp-")).isEmpty());
        },
                       [&] {
                           EXPECT_TRUE(ChooseTheAttachment());
                           frame->ListView1DblClick();
                           ASSERT_TRUE(server->control(QStringLiteral("<release/>")));
                       });
    LoadDistanceGrid();
    EXPECT_TRUE(meanwhile.taken());
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Unable to download file\r\nthe link to the server is busy")});
    EXPECT_GT(GetDistance(0, 5, 4), 0);
    EXPECT_LT(GetDistance(0, 5, 4), 20);
    EXPECT_EQ(temp.Names(), QStringList());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(AttachmentFiles(), QStringList());
    EXPECT_TRUE(frame->ListView1->isEnabled());
}

} // namespace
