// "Add Signature" against the demo site: the job look-up, the upload table
// (extensions in any case, the size limit, legs 1, 2 and 55, a typed job
// never looked up, the file dialog cancelled) with the note the server
// stored, a refused upload, a given job closing after its upload, and "Scan
// Image" through SANE's "test" backend (uploaded as a photo, its temporary
// file deleted), a failed scan, and no scanner at all.
#include "SaneTestConfig.h"

#include "DemoLogin.h"
#include "GuiWait.h"
#include "ModalDialogRun.h"
#include "Readability.h"

#include "core/DateHelpers.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "model/TDriverListHandler.h"
#include "model/TdriverDetails.h"
#include "platform/Clock.h"
#include "platform/FilePicker.h"
#include "platform/MessageDialog.h"
#include "screens/signature/TFAddSignature.h"

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>

#include <pugixml.hpp>

namespace {

// Works the Add Signature dialog through its own widgets while it is open, then judges the outcome
// by the requests the test server logged and the booking it stored. Each test first sets up a SANE
// configuration and a DialogRun, with scripted answers where message boxes or file picks are
// expected, and only then calls ShowAddSignature or ShowAddSignatureForJob. That order matters
// because the DialogRun's function acts on the dialog during that call. The fixture supplies
// booking 1001's day and a temporary folder for the files to upload.
const QString kWrongType = QStringLiteral("You must select either a JPG, PDF or a GIF file");
// Compared exactly, both carriage returns included. The upload table shows that "5 meg" means
// 5,000,000 bytes.
const QString kTooBig = QStringLiteral("Maximum file size is 5 meg,\r\rPlease scale the image smaller to be below this limit");
const QString kUploaded = QStringLiteral("Signature uploaded successfully");

// The attributes of the root of an upload's XML, in order.
QStringList SigAttributes(const QString &text)
{
    pugi::xml_document doc;
    // Text that does not parse gives an empty list, which then fails the caller's comparison.
    if (!doc.load_string(text.toUtf8().constData()))
        return {};
    QStringList out;
    // Document order is kept because the upload table compares the whole list, so a moved
    // attribute fails as much as a wrong one.
    for (pugi::xml_attribute a : doc.document_element().attributes())
        out << QString::fromUtf8(a.name()) + QLatin1Char('=') + QString::fromUtf8(a.value());
    return out;
}

// A job is looked up and uploaded by number and day together, so the fixture reads the day of
// booking 1001 from the database instead of assuming one.
class AddSignatureTest : public LoggedInServerTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp only returns from that function. Without this wrapper
        // the query below would still run after a failed login.
        ASSERT_NO_FATAL_FAILURE(LoggedInServerTest::SetUp());
        const auto rows = server->query(QStringLiteral("SELECT bday FROM bookings WHERE book=1001"));
        ASSERT_EQ(rows.size(), 1);
        // The database keeps the day as a number; the dialog and DateToAttr take it as a
        // TDateTime.
        day = DayNumberToDate(rows[0][0].toInt());
        ASSERT_TRUE(files.isValid());
    }
    // Fills a file of the given size with 'x' and returns its path. The content is no real image
    // or PDF, so an accepted upload depends on extension and size alone. EXPECT is used because
    // gtest's ASSERT macros need a function returning void.
    QString Make(const QString &name, qint64 size)
    {
        const QString path = files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(int(size), 'x'));
        return path;
    }
    QList<TestServer::Logged> Uploads() { return server->requests(QStringLiteral("addsig")); }
    // Counts the notes instead of just looking for one, so a file recorded twice shows up as 2. A
    // missing booking counts as 0.
    int StoredNotes(const QString &filename)
    {
        const auto rows = server->query(QStringLiteral("SELECT xml FROM bookings WHERE book=1001"));
        return rows.isEmpty() ? 0 : int(rows[0][0].count(QStringLiteral("Filename: ") + filename));
    }

    TDateTime day = 0;
    QTemporaryDir files;
};

TEST_F(AddSignatureTest, TypedJobIsLookedUpAndShown)
{
    // Set up before the dialog opens, so that its search for scanners reads this configuration and
    // not the machine's own.
    SaneTestConfig sane;
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Ok;
    DialogRun<TFAddSignature> drive([&](TFAddSignature &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Add Signature"));
        EXPECT_EQ(QApplication::focusWidget(), d.Edit1);
        EXPECT_FALSE(d.CustomerLabel->isVisible());
        EXPECT_EQ(d.Edit2->date(), LocalNow().date());
        EXPECT_EQ(d.PODDate->text(), DateTextBlank(FromQDateTime(LocalNow())));
        EXPECT_EQ(d.SpeedButton1->toolTip(), QStringLiteral("Search for thie job"));
        // The dialog starts on today's date, but the booking is on `day`, and the look-up sends
        // the date along with the number.
        d.Edit2->setDate(ToQDate(day));
        QTest::keyClicks(d.Edit1, QStringLiteral("999999"));
        QTest::mouseClick(d.SpeedButton1, Qt::LeftButton);
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Failed to locate this job")});
        EXPECT_EQ(d.myJob, nullptr);
        EXPECT_TRUE(d.JobNoCaption->text().isEmpty());
        // The blanks must be trimmed: the request checked at the end carries book="1001".
        d.Edit1->setText(QStringLiteral(" 1001 "));
        QTest::mouseClick(d.SpeedButton1, Qt::LeftButton);
        // Still the one message from the failed look-up; a successful one shows none.
        EXPECT_EQ(answers.count(), 1);
        ASSERT_NE(d.myJob, nullptr);
        EXPECT_EQ(d.JobNoCaption->text(), QStringLiteral("1001"));
        EXPECT_EQ(d.custcodeCaption->text(), QStringLiteral("ACME : Acme Engineering Pty Ltd"));
        // With no driver list, or no driver 12 in it, the caption is expected to be empty.
        const TdriverDetails *driver = DriverListHandler ? DriverListHandler->GetDriverDetails(12) : nullptr;
        EXPECT_EQ(d.DriverCaption->text(),
                  driver ? driver->despno.str() + QStringLiteral(" : ") + driver->drname.str() : QString());
        EXPECT_EQ(d.pickupSuburb->text(), QStringLiteral("Dandenong South"));
        EXPECT_EQ(d.pickupaddress1->text(), QStringLiteral("Acme Engineering"));
        EXPECT_EQ(d.deliverySuburb->text(), QStringLiteral("Fitzroy"));
        EXPECT_EQ(d.ServiceCaption->text(), QStringLiteral("STD"));
        EXPECT_TRUE(d.pickupTimeCaption->text().startsWith(QStringLiteral("P/U : ")));
        EXPECT_TRUE(d.CustomerLabel->isVisible());
        d.printedName->setText(QStringLiteral("J Citizen"));
        ExpectReadable(&d, QStringLiteral("add-signature"));
        SaveGrab(&d, QStringLiteral("add-signature"));
        QTest::mouseClick(d.Button2, Qt::LeftButton);
    });
    ShowAddSignature();
    const auto looked = server->requests(QStringLiteral("booking"));
    // One request for 999999 and one for 1001, so the second is the one to inspect.
    ASSERT_EQ(looked.size(), 2);
    EXPECT_TRUE(looked[1].text.contains(QStringLiteral("<version version=\"1.0\" id=\"\"/><booking book=\"1001\" "
                                                       "bday=\"%1\" cust=\"*\" command=\"STATUS\"/>")
                                            .arg(DateToAttr(day))))
        << looked[1].text.toStdString();
}

TEST_F(AddSignatureTest, UploadTableForATypedJob)
{
    SaneTestConfig sane;
    // Extensions match in any case. JPEG goes out as type 8 with the photo flag, PDF as 9 with the
    // pdf flag, GIF as 7 with no flag. The size limit is inclusive: 5,000,000 bytes are sent and
    // 5,000,001 are refused. The last row, without a file name, cancels the file dialog and
    // expects neither a message nor an upload.
    struct Case {
        QString file;    // empty: the file dialog is cancelled
        qint64 size;
        int leg;
        int type;        // 0: nothing sent
        const char *flag;
        QString box;
    } cases[] = {
        {QStringLiteral("a.JPG"), 100, 1, 8, "photo", kUploaded},
        {QStringLiteral("b.JPEG"), 100, 2, 8, "photo", kUploaded},
        {QStringLiteral("c.Pdf"), 100, 55, 9, "pdf", kUploaded},
        {QStringLiteral("d.GIF"), 100, 3, 7, nullptr, kUploaded},
        {QStringLiteral("e.png"), 100, 1, 0, nullptr, kWrongType},
        {QStringLiteral("f.bmp"), 100, 1, 0, nullptr, kWrongType},
        {QStringLiteral("g.jpg"), 5000000, 1, 8, "photo", kUploaded},
        {QStringLiteral("h.jpg"), 5000001, 1, 0, nullptr, kTooBig},
        {QString(), 0, 1, 0, nullptr, QString()},
    };
    ScriptedFileAnswerer picks;
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Ok;
    QString timestamp;
    DialogRun<TFAddSignature> drive([&](TFAddSignature &d) {
        d.Edit2->setDate(ToQDate(day));
        // Taken from the dialog's own fields, so the expected value does not depend on the test's
        // clock. Every uploaded row is compared with this one value, so it must stay the same from
        // file to file.
        timestamp = DateTimeToAttr(d._podDate + d._podTime);
        EXPECT_EQ(d.PODTime->text(), TimeText(d._podTime));
        for (const Case &c : cases) {
            SCOPED_TRACE(c.file.toStdString());
            // Requests and messages are cleared for each row, so the counts below belong to that
            // row alone.
            server->clearRequests();
            answers.clear();
            d.Edit1->setText(QStringLiteral("1001"));     // typed, never looked up
            d.legNo->setValue(c.leg);
            d.printedName->setText(QStringLiteral(" Pat Lee "));
            if (c.file.isEmpty())
                picks.push(std::nullopt);
            else
                picks.push(Make(c.file, c.size));
            QTest::mouseClick(d.Button1, Qt::LeftButton);
            // Whether the file was sent, refused or never picked, a dialog opened without a given
            // job stays open with both buttons usable.
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(answers.texts(), c.box.isEmpty() ? QStringList() : QStringList{c.box});
            EXPECT_TRUE(d.Button1->isEnabled());
            EXPECT_TRUE(d.Button2->isEnabled());
            const auto sent = Uploads();
            // ASSERT and not EXPECT, since sent[0] is read further down.
            ASSERT_EQ(sent.size(), c.type ? 1 : 0);
            // No file name may be left over from one row to the next.
            EXPECT_TRUE(FQivP->globalFilename.isEmpty());
            EXPECT_TRUE(d.tempfilename.isEmpty());
            if (!c.type) {
                // When nothing was sent the typed job stays, ready for another file to be picked.
                EXPECT_EQ(d.Edit1->text(), QStringLiteral("1001"));
                continue;
            }
            EXPECT_EQ(sent[0].contentType, c.type);
            // Leg 1 is sent as realstopno -1 and any other leg as one less: 2 gives 1, 3 gives 2,
            // 55 gives 54. The name loses its outer blanks, and the file name goes without its
            // folder but with its case unchanged.
            QStringList expected{QStringLiteral("remoteId=1001"), QStringLiteral("remoteDay=") + DateToAttr(day),
                                 QStringLiteral("stop=%1").arg(c.leg),
                                 QStringLiteral("realstopno=%1").arg(c.leg == 1 ? -1 : c.leg - 1),
                                 QStringLiteral("name=Pat Lee"), QStringLiteral("timestamp=") + timestamp,
                                 QStringLiteral("filename=") + c.file};
            if (c.flag)
                expected << QLatin1String(c.flag) + QStringLiteral("=true");
            EXPECT_EQ(SigAttributes(sent[0].text), expected);
            // The file's bytes end the body. Comparing at most the last 100 spares a full
            // comparison of the 5,000,000 byte file.
            EXPECT_TRUE(sent[0].body.endsWith(QByteArray(int(qMin<qint64>(c.size, 100)), 'x')));
            EXPECT_EQ(StoredNotes(c.file), 1);
            // ready for the next file: the job number, leg and name cleared
            EXPECT_TRUE(d.Edit1->text().isEmpty());
            EXPECT_EQ(d.legNo->value(), 1);
            EXPECT_TRUE(d.printedName->text().isEmpty());
            EXPECT_EQ(QApplication::focusWidget(), d.Edit1);
        }
        // One file dialog per row, refused rows included: type and size are judged after the file
        // is picked.
        EXPECT_EQ(picks.requests().size(), int(std::size(cases)));
        EXPECT_FALSE(picks.requests()[0].save);
        // With no filter any file can be picked, which is how a PNG or BMP gets as far as the type
        // check.
        EXPECT_TRUE(picks.requests()[0].filter.isEmpty());
        EXPECT_TRUE(d.Button3->isEnabled());   // cancelling the file dialog gives the scan back
        QTest::mouseClick(d.Button2, Qt::LeftButton);
    });
    ShowAddSignature();
}

TEST_F(AddSignatureTest, RefusedUploadSaysSoAndStaysOpen)
{
    SaneTestConfig sane;
    // Sent before the dialog opens, so that the upload meets the refusal.
    server->control(QStringLiteral("<refuse module=\"addsig\" element=\"sig\" reason=\"disk full\"/>"));
    ScriptedFileAnswerer picks{Make(QStringLiteral("r.gif"), 10)};
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Ok;
    DialogRun<TFAddSignature> drive([&](TFAddSignature &d) {
        d.Edit2->setDate(ToQDate(day));
        d.Edit1->setText(QStringLiteral("1001"));
        QTest::mouseClick(d.Button1, Qt::LeftButton);
        // A given job normally closes the dialog after its upload. A refusal must keep it open
        // with the job still filled in, so the user can try again.
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.Edit1->text(), QStringLiteral("1001"));
        EXPECT_TRUE(d.Button1->isEnabled());
        QTest::mouseClick(d.Button2, Qt::LeftButton);
    });
    ShowAddSignatureForJob(1001, day);
    EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Failed to upload file")});
    // A refused upload must leave no trace in the stored booking.
    EXPECT_EQ(StoredNotes(QStringLiteral("r.gif")), 0);
}

TEST_F(AddSignatureTest, GivenJobIsShownAtOnceAndClosesAfterOneUpload)
{
    SaneTestConfig sane;
    ScriptedFileAnswerer picks{Make(QStringLiteral("pod.pdf"), 50)};
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Ok;
    // Starts as true so that the check below also fails if the dialog's function never ran. It is
    // set inside that function because the dialog cannot be asked once the call has returned.
    bool open = true;
    DialogRun<TFAddSignature> drive([&](TFAddSignature &d) {
        EXPECT_FALSE(d.Edit1->isEnabled());
        EXPECT_FALSE(d.Edit2->isEnabled());
        EXPECT_EQ(d.Edit1->text(), QStringLiteral("1001"));
        EXPECT_EQ(d.JobNoCaption->text(), QStringLiteral("1001"));
        EXPECT_EQ(d.deliverySuburb->text(), QStringLiteral("Fitzroy"));
        d.legNo->setValue(2);
        // Button2 is not clicked in this test: the upload itself has to close the dialog.
        QTest::mouseClick(d.Button1, Qt::LeftButton);
        open = d.isVisible();
    });
    ShowAddSignatureForJob(1001, day);
    EXPECT_FALSE(open);
    EXPECT_EQ(answers.texts(), QStringList{kUploaded});
    ASSERT_EQ(Uploads().size(), 1);
    EXPECT_EQ(StoredNotes(QStringLiteral("pod.pdf")), 1);
    // Read from the database, so the type is checked as the server stored it and not only as it
    // was sent.
    const auto stored = server->query(QStringLiteral("SELECT xml FROM bookings WHERE book=1001"));
    EXPECT_TRUE(stored[0][0].contains(QStringLiteral("code=\"PDF\"")));
}

TEST_F(AddSignatureTest, ScanIsUploadedAsAPhotoAndItsFileDeleted)
{
    SaneTestConfig sane;
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Ok;
    bool open = true;
    DialogRun<TFAddSignature> drive([&](TFAddSignature &d) {
        ASSERT_TRUE(d.Button3->isEnabled());
        d.printedName->setText(QStringLiteral("Scanned"));
        // Scan and upload are both over when the click returns, so the visibility read next is
        // already the final one.
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        open = d.isVisible();
    });
    ShowAddSignatureForJob(1001, day);
    EXPECT_FALSE(open);
    EXPECT_TRUE(answers.texts().isEmpty());   // no success message on this path
    const auto sent = Uploads();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].contentType, 8);
    const QStringList attrs = SigAttributes(sent[0].text);
    EXPECT_TRUE(attrs.contains(QStringLiteral("photo=true")));
    EXPECT_TRUE(attrs.contains(QStringLiteral("name=Scanned")));
    // The dialog picks the scan's file name itself, so the test recovers it from the upload.
    // "filename=" has 9 characters, hence mid(9).
    QString filename;
    for (const QString &a : attrs)
        if (a.startsWith(QStringLiteral("filename=")))
            filename = a.mid(9);
    ASSERT_TRUE(filename.endsWith(QStringLiteral(".jpg"))) << filename.toStdString();
    // The upload carries only the bare name, so the file is looked for in the system's temporary
    // folder.
    EXPECT_FALSE(QFile::exists(QDir::temp().filePath(filename)));
    // the bytes after the XML are a JPEG image
    EXPECT_TRUE(sent[0].body.contains(QByteArray("\xFF\xD8\xFF", 3)));
    EXPECT_EQ(StoredNotes(filename), 1);
}

// Each opening looks for scanners in a SANE session of its own, with the
// system's "tamarack" driver configured beside the test driver: it frees its
// device list when a session ends, and a second opening freed it again (the
// console aborted on "Manually Upload Signatures" after the pricing summary,
// which looks for scanners too, had opened). Opened, scanned, opened again.
TEST_F(AddSignatureTest, OpenedAgainAndAgainWithEverySystemDriverSession)
{
    if (!SaneTestConfig::SystemDriver(QStringLiteral("tamarack")))
        GTEST_SKIP() << "the system's SANE has no tamarack driver";
    SaneTestConfig sane;
    // Must follow the construction of `sane`, whose constructor writes a dll.conf with the test
    // backend alone; this call replaces it.
    SaneTestConfig::Backends("tamarack\ntest\n");
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Ok;
    // Openings 0 and 2 only look for scanners and are closed with Button2; opening 1 scans between
    // them.
    for (int opening = 0; opening < 3; ++opening) {
        bool scanner = false;
        DialogRun<TFAddSignature> drive([&](TFAddSignature &d) {
            scanner = d.Button3->isEnabled();
            QTest::mouseClick(opening == 1 ? d.Button3 : d.Button2, Qt::LeftButton);
        });
        // The scan needs a job to go to, and with a given job the dialog closes by itself after
        // the upload.
        if (opening == 1)
            ShowAddSignatureForJob(1001, day);
        else
            ShowAddSignature();
        // `scanner` is false again at the start of each round, so an opening whose function never
        // ran fails here.
        EXPECT_TRUE(scanner) << "opening " << opening;
    }
    EXPECT_EQ(Uploads().size(), 1);
    EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(AddSignatureTest, FailedScanSendsNothingAndNoScannerDisablesTheButton)
{
    {
        // The device is still listed and fails only when read, so Button3 can be clicked and the
        // error comes from the scan itself.
        SaneTestConfig failing(SaneTestConfig::Colour(1, 8, "read-status-code \"SANE_STATUS_JAMMED\"\n"));
        ScriptedMessageAnswerer answers;
        answers.fallback = MsgResult::Ok;
        DialogRun<TFAddSignature> drive([&](TFAddSignature &d) { QTest::mouseClick(d.Button3, Qt::LeftButton); });
        ShowAddSignatureForJob(1001, day);
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("Unable to scan the image")});
        EXPECT_TRUE(Uploads().isEmpty());
    }
    // Writes an empty dll.conf over the failing one, in the same folder. The next search therefore
    // finds no backend, not even the test one.
    SaneTestConfig none(QByteArray(), false);
    DialogRun<TFAddSignature> drive([&](TFAddSignature &d) {
        EXPECT_FALSE(d.scannerFound());
        EXPECT_FALSE(d.Button3->isEnabled());
        EXPECT_FALSE(d.Button3->toolTip().isEmpty());
        // a cancelled file dialog leaves it disabled
        ScriptedFileAnswerer picks{std::nullopt};
        // In the upload table the same cancellation ends with Button3 enabled. The button's state
        // afterwards must therefore follow whether a scanner was found, not simply be switched on.
        QTest::mouseClick(d.Button1, Qt::LeftButton);
        EXPECT_FALSE(d.Button3->isEnabled());
        QTest::mouseClick(d.Button2, Qt::LeftButton);
    });
    ShowAddSignature();
}

} // namespace
