// The driver details window's Driver Files page against the test server: the
// list (the driver's photo hidden), uploads by type, size and refusal with
// pictures of other kinds converted to JPEG, delete, and opening a file (a
// hostile name saved as a base name and not opened, a failed download said
// with its reason).
#include "DownloadFailures.h"
#include "DriverDetailsFixture.h"
#include "Readability.h"
#include "GuiWait.h"

#include "core/LayoutOptions.h"
#include "frames/jobdetails/TframeJobDetails.h"
#include "platform/FilePicker.h"
#include "platform/MessageDialog.h"
#include "platform/ShellOpen.h"
#include "screens/driverdetails/TFDriverFilesPage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace {

// Reads one attribute of the text's root element. A missing attribute comes back as "<absent>"
// rather than as an empty string, so the upload cases can tell a flag that was not sent from one
// sent empty. Text with no root element gives "<absent>" too, because pugixml's null nodes and
// attributes can be queried without failing.
QString SigAttr(const QString &text, const char *name)
{
    pugi::xml_document doc;
    const QByteArray bytes = text.toUtf8();
    doc.load_buffer(bytes.constData(), size_t(bytes.size()));
    const pugi::xml_attribute a = doc.document_element().attribute(name);
    return a ? QString::fromUtf8(a.value()) : QStringLiteral("<absent>");
}

// The root's attribute names in the order they were written.
QStringList SigAttrNames(const QString &text)
{
    pugi::xml_document doc;
    const QByteArray bytes = text.toUtf8();
    doc.load_buffer(bytes.constData(), size_t(bytes.size()));
    QStringList names;
    // pugixml walks attributes in document order, so the list shows the order in which the sender
    // wrote them.
    for (const pugi::xml_attribute a : doc.document_element().attributes())
        names << QString::fromUtf8(a.name());
    return names;
}

// Adds two things to the driver details fixture: the site option that shows the Driver Files page,
// and a shell opener that records paths in place of starting a desktop program. Both are set
// outside the fixture object, so TearDown has to put them back.
class DriverFilesServerTest : public DriverDetailsServerTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp returns only from that function; the macro makes this
        // one stop as well instead of carrying on with a half-built fixture.
        ASSERT_NO_FATAL_FAILURE(DriverDetailsServerTest::SetUp());
        // The site's layout was read at log-on; this site shows the page.
        DriverFiles = true;
        // The lambda holds this, so it must not outlive the fixture. It returns true, which lets
        // the page take the file as opened.
        SetShellOpener([this](const QUrl &url) {
            opened << url.toLocalFile();
            return true;
        });
    }
    void TearDown() override
    {
        // Removed first, while the fixture the lambda points to is still alive.
        SetShellOpener(nullptr);
        DriverFiles = false;
        DriverDetailsServerTest::TearDown();
    }
    // Opens the driver's window and goes to the page by clicking its button, as a user would.
    // Gives nullptr both when the window does not open and when the button is hidden, so callers
    // assert the result before using it.
    TFDriverFilesPage *OpenFiles(int drno)
    {
        TFDriverDetails *w = Open(drno);
        if (!w || w->pageButtons[TFDriverDetails::pgFiles]->isHidden())
            return nullptr;
        QTest::mouseClick(w->pageButtons[TFDriverDetails::pgFiles], Qt::LeftButton);
        return w->filesPage;
    }
    // Local paths handed to the shell opener, in order. Tests compare its size or contents to
    // prove that a file was, or was not, opened.
    QStringList opened;
};

} // namespace

TEST_F(DriverFilesServerTest, ListsTheDriversFilesWithoutThePhoto)
{
    TFDriverFilesPage *p = OpenFiles(1);
    ASSERT_TRUE(p);
    EXPECT_EQ(FDriverDetails->ActivePage(), TFDriverDetails::pgFiles);
    // 1_driverphoto.jpg is on the server but not listed.
    EXPECT_EQ(Column(p->lstFiles, 0),
              (QStringList{QStringLiteral("licence.pdf"), QStringLiteral("insurance.gif"), QStringLiteral("vehicle.jpg")}));
    EXPECT_EQ(Column(p->lstFiles, 1).value(0), QStringLiteral("Driver licence"));
    // Asserted rather than expected, since the next lines index the first entry.
    ASSERT_EQ(p->Files().size(), 3u);
    EXPECT_EQ(p->Files()[0].id, 14100);
    EXPECT_GT(p->Files()[0].timestamp, 0);
    for (const char *name : {"1_driverphoto.jpg", "1_DRIVERPHOTO.JPG"})
        EXPECT_TRUE(TFDriverFilesPage::IsReservedPhotoName(1, QLatin1String(name), false)) << name;
    // The last argument decides whether the .jpeg spelling counts: with false only .jpg is
    // reserved, with true 1_DriverPhoto.JPEG is reserved as well. Case is ignored either way.
    EXPECT_FALSE(TFDriverFilesPage::IsReservedPhotoName(1, QStringLiteral("1_driverphoto.jpeg"), false));
    EXPECT_TRUE(TFDriverFilesPage::IsReservedPhotoName(1, QStringLiteral("1_DriverPhoto.JPEG"), true));
    // The whole number has to match: driver 11's photo name is not reserved for driver 1.
    EXPECT_FALSE(TFDriverFilesPage::IsReservedPhotoName(1, QStringLiteral("11_driverphoto.jpg"), true));
    SaveGrab(FDriverDetails, QStringLiteral("driver-files"), 200);
    ExpectReadable(FDriverDetails, QStringLiteral("driver-files"));
}

TEST_F(DriverFilesServerTest, UploadsByTypeSizeAndRefusal)
{
    TFDriverFilesPage *p = OpenFiles(2);
    ASSERT_TRUE(p);
    QTemporaryDir dir;
    // Writes a file of exactly the given size filled with 'x'. The content is no real PDF or GIF,
    // so the cases using it turn on name and size alone. The file is closed when the lambda
    // returns, so its bytes are on disk before the page reads them.
    auto make = [&](const QString &name, qint64 size) {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(int(size), 'x'));
        return path;
    };
    QImage png(40, 30, QImage::Format_RGB32);
    png.fill(Qt::red);
    png.save(dir.filePath(QStringLiteral("scan.png")));
    // Converted, it would be sent as the driver's photo.
    png.save(dir.filePath(QStringLiteral("2_driverphoto.png")));
    const QString uploaded = QStringLiteral("File uploaded successfully");
    const QString wrongType = QStringLiteral("You must select either a JPG, PDF or a GIF file");
    const QString tooBig =
        QStringLiteral("Maximum file size is 5 meg,\r\rPlease scale the image smaller to be below this limit");
    const QString reserved = QStringLiteral(
        "Cannot upload driver file with this filename as it is reserved for the driver photo. Please use the Full "
        "Driver Details screen to change the driver photo.");
    // Never created, so choosing it exercises the box for a file that cannot be opened.
    const QString missing = dir.filePath(QStringLiteral("missing.pdf"));
    // One choice in the file dialog and what must follow from it. The photo and pdf pointers may
    // be null only where sentName is empty, because the loop leaves such cases before reading
    // them.
    struct Case {
        QString chosen;      // empty: the dialog is cancelled
        QString sentName;    // empty: nothing sent
        int type;
        const char *photo, *pdf;
        QString box;
        const char *refusal = nullptr;
    };
    // The size limit is 5,000,000 bytes inclusive, not 5 x 1024 x 1024: big.pdf at 5000000 is sent
    // and bigger.pdf at 5000001 gets the box. A name keeps its case when sent, as report.PDF
    // shows, while scan.png changes its ending to .jpg because it is converted.
    const Case cases[] = {
        {dir.filePath(QStringLiteral("scan.png")), QStringLiteral("scan.jpg"), 8, "true", "<absent>", uploaded},
        {make(QStringLiteral("report.PDF"), 100), QStringLiteral("report.PDF"), 9, "<absent>", "true", uploaded},
        {make(QStringLiteral("form.gif"), 100), QStringLiteral("form.gif"), 7, "<absent>", "<absent>", uploaded},
        {make(QStringLiteral("big.pdf"), 5000000), QStringLiteral("big.pdf"), 9, "<absent>", "true", uploaded},
        {make(QStringLiteral("bigger.pdf"), 5000001), {}, 0, nullptr, nullptr, tooBig},
        {make(QStringLiteral("notes.txt"), 100), {}, 0, nullptr, nullptr, wrongType},
        {make(QStringLiteral("2_driverphoto.JPEG"), 100), {}, 0, nullptr, nullptr, reserved},
        {make(QStringLiteral("2_DriverPhoto.jpg"), 100), {}, 0, nullptr, nullptr, reserved},
        {dir.filePath(QStringLiteral("2_driverphoto.png")), {}, 0, nullptr, nullptr, reserved},
        {missing, {}, 0, nullptr, nullptr, QStringLiteral("Failed to open file\r") + missing},
        {QString(), {}, 0, nullptr, nullptr, {}},
        {make(QStringLiteral("refused.pdf"), 100), QStringLiteral("refused.pdf"), 9, "<absent>", "true",
         QStringLiteral("Failed to send file\rrefused.pdf\r\ndisk full"), "disk full"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        // The refusal is set up on the server before the click, so that this case's upload is the
        // one that meets it.
        if (c.refusal) {
            ASSERT_TRUE(server->control(
                QStringLiteral("<refuse module=\"adddriverdocument\" element=\"sig\" reason=\"%1\"/>").arg(c.refusal)));
        }
        // Drops the requests of earlier cases, so the count below belongs to this one alone.
        server->clearRequests();
        ScriptedMessageAnswerer answers;
        answers.fallback = MsgResult::Ok;
        ScriptedFileAnswerer files;
        // An empty optional stands for a cancelled dialog, which must give no box and send
        // nothing.
        files.push(c.chosen.isEmpty() ? std::optional<QString>() : std::optional<QString>(c.chosen));
        QTest::mouseClick(p->Button16, Qt::LeftButton);
        // Compares the whole list, so an extra box fails the case as surely as a missing one.
        EXPECT_EQ(answers.texts(), c.box.isEmpty() ? QStringList() : QStringList{c.box});
        // Both buttons must be usable again after every outcome, be it success, refusal or cancel.
        EXPECT_TRUE(p->Button16->isEnabled());
        EXPECT_TRUE(p->Button17->isEnabled());
        const auto sent = server->requests(QStringLiteral("adddriverdocument"));
        // Guards the sent[0] reads below, and proves that a file turned down on the page never
        // reaches the server.
        ASSERT_EQ(sent.size(), c.sentName.isEmpty() ? 0 : 1);
        if (c.sentName.isEmpty())
            continue;
        EXPECT_EQ(sent[0].contentType, c.type);
        EXPECT_EQ(SigAttr(sent[0].text, "filename"), c.sentName);
        EXPECT_EQ(SigAttr(sent[0].text, "drno"), QStringLiteral("2"));
        // The file's name leads, the driver follows, the type flag ends.
        EXPECT_EQ(SigAttrNames(sent[0].text).mid(0, 2), (QStringList{QStringLiteral("filename"), QStringLiteral("drno")}));
        EXPECT_EQ(SigAttr(sent[0].text, "photo"), QLatin1String(c.photo));
        EXPECT_EQ(SigAttr(sent[0].text, "pdf"), QLatin1String(c.pdf));
        if (!c.refusal) {
            EXPECT_TRUE(Column(p->lstFiles, 0).contains(c.sentName));
        }
    }
    // The converted picture was a real JPEG and is gone from the private folder.
    EXPECT_FALSE(QFile::exists(ProcessFolder() + QStringLiteral("/driverfiles/scan.jpg")));
    // Looks up the stored bytes through the document's id, since the binary is kept under 'photo',
    // the id and '.jpg'. Only the first two bytes are fetched, as hex; FFD8 is the marker that
    // starts a JPEG, so a PNG merely renamed would not pass.
    const QStringList stored = server->query(QStringLiteral("SELECT hex(substr(b.bytes, 1, 2)) FROM driverdocs d JOIN "
                                                            "binaryfiles b ON b.name = 'photo' || d.id || '.jpg' "
                                                            "WHERE d.filename = 'scan.jpg'"))
                                   .value(0);
    // With no matching row value(0) is an empty string, so the check fails instead of reading past
    // the end.
    EXPECT_EQ(stored.value(0), QStringLiteral("FFD8"));
}

TEST_F(DriverFilesServerTest, DeletesAndOpensFiles)
{
    TFDriverFilesPage *p = OpenFiles(1);
    ASSERT_TRUE(p);
    // A PDF opens with the desktop's program from the private folder.
    p->lstFiles->setCurrentItem(p->lstFiles->topLevelItem(0));
    // The slot is called directly, and the checks right after it rely on the download being
    // finished when it returns.
    p->lstFilesDblClick();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].startsWith(ProcessFolder())) << opened[0].toStdString();
    EXPECT_TRUE(opened[0].endsWith(QStringLiteral("/licence.pdf")));
    QFile got(opened[0]);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_TRUE(got.readAll().startsWith("%PDF"));
    EXPECT_TRUE(p->lstFiles->isEnabled());
    // A hostile name is saved as a base name in the private folder, never opened.
    server->query(QStringLiteral("UPDATE driverdocs SET filename = '../evil.sh' WHERE id = 14101"));
    // Reads the list again, so the name changed on the server reaches the page.
    p->btnDriverFilesClick();
    ASSERT_EQ(Column(p->lstFiles, 0).value(1), QStringLiteral("../evil.sh"));
    p->lstFiles->setCurrentItem(p->lstFiles->topLevelItem(1));
    {
        ScriptedMessageAnswerer answers;
        answers.fallback = MsgResult::Ok;
        p->lstFilesDblClick();
        // Still the one entry from licence.pdf above; the count is not reset between these steps.
        EXPECT_EQ(opened.size(), 1);
        ASSERT_EQ(answers.texts().size(), 1);
        // The box names where the file was saved: "../evil.sh" has become evil.sh inside
        // driverfiles. Had the name been followed as a path, the file would lie one folder up,
        // which the next check rules out.
        EXPECT_TRUE(answers.texts()[0].endsWith(ProcessFolder() + QStringLiteral("/driverfiles/evil.sh")));
        EXPECT_FALSE(QFile::exists(ProcessFolder() + QStringLiteral("/evil.sh")));
    }
    EXPECT_TRUE(p->lstFiles->isEnabled());
    // A download that fails is said, opens nothing and leaves the list usable.
    server->query(QStringLiteral("DELETE FROM binaryfiles WHERE name = 'photo14102.jpg'"));
    // Only the binary was deleted, so the row is still listed and can be chosen.
    p->lstFiles->setCurrentItem(p->lstFiles->topLevelItem(2));
    {
        ScriptedMessageAnswerer answers;
        answers.fallback = MsgResult::Ok;
        p->lstFilesDblClick();
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Unable to download file\r\nno reply from the server")});
    }
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(p->lstFiles->isEnabled());
    // Delete asks first; No sends nothing.
    server->clearRequests();
    p->lstFiles->setCurrentItem(p->lstFiles->topLevelItem(0));
    // Answers are used in order over three clicks: No to the first question; Yes and then Ok for
    // the refused delete, which shows a question and a failure box; Yes to the last question. The
    // count therefore goes 1, 3, 4.
    ScriptedMessageAnswerer asked{MsgResult::No, MsgResult::Yes, MsgResult::Ok, MsgResult::Yes};
    QTest::mouseClick(p->Button17, Qt::LeftButton);
    EXPECT_EQ(asked.texts(), QStringList{QStringLiteral("Delete the file \"licence.pdf\"?")});
    EXPECT_TRUE(Sent(QStringLiteral("despatch"), QStringLiteral("driverfiledelete")).isEmpty());
    EXPECT_EQ(Column(p->lstFiles, 0).size(), 3);
    // Refused: the server's reason, and the list still as the server holds it.
    ASSERT_TRUE(server->control(QStringLiteral(
        "<refuse module=\"despatch\" element=\"job\" command=\"driverfiledelete\" reason=\"file is locked\"/>")));
    QTest::mouseClick(p->Button17, Qt::LeftButton);
    // Asserted because texts()[2] is read next: entries 0 and 1 are the two questions, 2 is the
    // failure box.
    ASSERT_EQ(asked.count(), 3);
    EXPECT_EQ(asked.texts()[2], QStringLiteral("Failed to delete file file is locked"));
    EXPECT_TRUE(Column(p->lstFiles, 0).contains(QStringLiteral("licence.pdf")));
    EXPECT_EQ(server->query(QStringLiteral("SELECT id FROM driverdocs WHERE id = 14100")).size(), 1);
    // Yes: the row goes on the server and from the list.
    server->clearRequests();
    p->lstFiles->setCurrentItem(p->lstFiles->topLevelItem(0));
    QTest::mouseClick(p->Button17, Qt::LeftButton);
    // Only the question was added, so a delete that works shows no box of its own.
    EXPECT_EQ(asked.count(), 4);
    EXPECT_EQ(Column(p->lstFiles, 0).size(), 2);
    EXPECT_FALSE(Column(p->lstFiles, 0).contains(QStringLiteral("licence.pdf")));
    EXPECT_TRUE(server->query(QStringLiteral("SELECT id FROM driverdocs WHERE id = 14100")).isEmpty());
    ASSERT_EQ(Sent(QStringLiteral("despatch"), QStringLiteral("driverfiledelete")).size(), 1);
}

// A file that could not be downloaded is said with the reason, nothing is
// opened or left of it, and the list is usable again; asked for again while
// the first still comes, the link's request is kept and that file opens.
TEST_F(DriverFilesServerTest, AFailedDownloadIsSaidWithItsReason)
{
    TFDriverFilesPage *p = OpenFiles(2);
    ASSERT_TRUE(p);
    // A file of this test's own on the server, whatever other tests left.
    QTemporaryDir dir;
    // The process id keeps the name apart from files that other runs may have left on the server.
    const QString name = QStringLiteral("failing-%1.pdf").arg(QCoreApplication::applicationPid());
    {
        QFile f(dir.filePath(name));
        // The inner block closes the file, so its content is written out before the upload picks
        // it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("%PDF-1.4 a driver's file");
    }
    {
        ScriptedMessageAnswerer answers;
        answers.fallback = MsgResult::Ok;
        ScriptedFileAnswerer files;
        files.push(dir.filePath(name));
        QTest::mouseClick(p->Button16, Qt::LeftButton);
        ASSERT_EQ(answers.texts(), QStringList{QStringLiteral("File uploaded successfully")});
    }
    // Found by name, as driver 2 may have other files in the list. A missing name gives -1, which
    // the next line stops on.
    const int row = int(Column(p->lstFiles, 0).indexOf(name));
    ASSERT_GE(row, 0);
    const QString local = ProcessFolder() + QStringLiteral("/driverfiles/") + name;
    for (const DownloadFailureCase &c : DownloadFailureCases(QStringLiteral("signature"), QStringLiteral("photo"))) {
        SCOPED_TRACE(c.name);
        opened.clear();
        // A case with c.again leaves the file behind, so it is removed here; otherwise the
        // existence check could pass or fail on an earlier case's copy.
        QFile::remove(local);
        p->lstFiles->setCurrentItem(p->lstFiles->topLevelItem(row));
        // The helper is handed the double click as a callback, so the same failure cases can be
        // run against whatever starts the download.
        EXPECT_EQ(RunDownloadFailure(*server, FDriverDetails->Link(), c, [p] { p->lstFilesDblClick(); }), c.Said());
        // When the file is asked for again it must open exactly once; in the other cases nothing
        // opens.
        EXPECT_EQ(opened, c.again ? QStringList{local} : QStringList());
        EXPECT_EQ(QFile::exists(local), c.again);
        EXPECT_TRUE(p->lstFiles->isEnabled());
        // A link left busy would show that the failed download was not fully wound up.
        EXPECT_FALSE(FDriverDetails->Link()->busy);
    }
}

TEST_F(DriverFilesServerTest, PageButtonFollowsTheSiteOption)
{
    // Overrides what SetUp chose, and has to come before the window is opened. Open is used
    // instead of OpenFiles, whose nullptr would not tell a hidden button from a window that failed
    // to open.
    DriverFiles = false;
    TFDriverDetails *w = Open(1);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->pageButtons[TFDriverDetails::pgFiles]->isHidden());
}
