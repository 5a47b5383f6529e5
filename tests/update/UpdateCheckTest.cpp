// The version check: reading and comparing the version file, and the check of
// the log-in window against the test server's update server.
#include "Readability.h"
#include "ServerFixture.h"
#include "TempRegistry.h"

#include "core/Globals.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "screens/login/TFLogin.h"
#include "screens/login/UpdateCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The other application comes first with a higher version, so a reader that took the first entry
// would return 9.0.0 instead of 5.2.10. In the same way, the 32-bit platform stands before the
// 64-bit one, and the second 64-bit file has an empty size.
const char *const Wrapped = R"(<version>
  <application name="Other" major="9" minor="0" build="0"/>
  <application name="qiv" major="5" minor="2" build="10" description="Fixes">
    <platform cpu="32"><file filename="qiv32" actualfilename="despatch"/></platform>
    <platform cpu="64"><file filename="despatch.new" actualfilename="DESPATCH" filesize="3000000"/>
      <file filename="readme.txt" filesize=""/></platform>
  </application>
</version>)";

TEST(VersionFile, WalkAndCompare)
{
    // `found` tells whether files for the wanted platform were read. The numbers can be filled in
    // without it, as in the "no 64-bit platform" row.
    struct Case { const char *what; QByteArray text; bool found; int major, minor, build; bool newer; };
    const TFileVersion running{5, 2, 9, 3};
    // The offer's build is weighed against the third number of the running version, so 5.2.9 is
    // not newer than 5.2.9.3. A higher number decides before the lower ones: 4.9.99 is older and
    // 5.3.0 is newer. Numbers that can't be read count as 0.
    const Case cases[] = {
        {"wrapper, newer build", Wrapped, true, 5, 2, 10, true},
        {"same release", R"(<application name="Qiv" major="5" minor="2" build="9"><p cpu="64"><f filename="a"/></p></application>)", true, 5, 2, 9, false},
        {"older major", R"(<application name="Qiv" major="4" minor="9" build="99"><p cpu="64"><f filename="a"/></p></application>)", true, 4, 9, 99, false},
        {"newer minor", R"(<application name="QIV" major="5" minor="3" build="0"><p cpu="64"><f filename="a"/></p></application>)", true, 5, 3, 0, true},
        {"declaration first", QByteArray("<?xml version=\"1.0\"?>\n<!-- offered -->\n") + Wrapped, true, 5, 2, 10, true},
        {"non-numeric numbers", R"(<application name="Qiv" major="x" minor="" build="7"><p cpu="64"><f filename="a"/></p></application>)", true, 0, 0, 7, false},
        {"no 64-bit platform", R"(<application name="Qiv" major="6"><p cpu="32"><f filename="a"/></p></application>)", false, 6, 0, 0, true},
        {"not xml", "version 6", false, 0, 0, 0, false},
        {"other application only", R"(<application name="Other" major="9"><p cpu="64"><f filename="a"/></p></application>)", false, 0, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TVersionOffer o = ReadVersionFile(c.text);
        EXPECT_EQ(o.found, c.found);
        // Skips the rows where nothing was read. The offer without a 64-bit platform still goes on
        // with major 6 and counts as newer, so OfferIsNewer alone does not say that there is
        // something to download.
        if (!c.found && !o.major)
            continue;
        EXPECT_EQ(o.major, c.major);
        EXPECT_EQ(o.minor, c.minor);
        EXPECT_EQ(o.build, c.build);
        EXPECT_EQ(OfferIsNewer(o, running), c.newer);
    }
    const TVersionOffer o = ReadVersionFile(Wrapped);
    // Fatal on a mismatch, because the lines below index into the list.
    ASSERT_EQ(o.files.size(), 2);
    EXPECT_EQ(o.files[0].filename, QStringLiteral("despatch.new"));
    EXPECT_EQ(o.files[0].actualfilename, QStringLiteral("DESPATCH"));
    EXPECT_EQ(o.files[0].filesize, 3000000);
    // An empty filesize is read as 0, the same value the update tests use for a file whose size is
    // not stated.
    EXPECT_EQ(o.files[1].filesize, 0);
    EXPECT_EQ(o.description, QStringLiteral("Fixes"));
    // The 32-bit build takes the other platform.
    EXPECT_EQ(ReadVersionFile(Wrapped, false).files[0].filename, QStringLiteral("qiv32"));

    TVersionOffer v;
    v.major = 5;
    v.minor = 2;
    v.build = 7;
    // The minor number is padded to two digits and the build to three, so 5, 2, 7 reads 5.02.007.
    EXPECT_EQ(OfferText(v), QStringLiteral("Version 5.02.007 available"));
    EXPECT_EQ(UpdatePath(QStringLiteral("version.xml"), 3723), QStringLiteral("/version.xml?3723"));
}

// Tests write the settings and the version file first and open the log-in window afterwards, since
// the window's timer starts the check by itself. The registry and the server stay the same within
// one test, so a test can change either and open a second window.
class VersionCheck : public ServerTest
{
protected:
    void SetUp() override
    {
        // A failed ASSERT only leaves the function it stands in. This macro carries the failure
        // on, so nothing below runs without a server.
        ASSERT_NO_FATAL_FAILURE(ServerTest::SetUp());
        RegistryRoot = HKEY_CURRENT_USER;
        // Has to come before the wrapping below, which copies the handler set at this moment and
        // calls that copy from then on.
        RegisterVersionCheck();
        // Counts the checks the window's timer starts.
        TFLogin::VersionCheckHandler = [this, check = TFLogin::VersionCheckHandler](TFLogin *w) {
            check(w);
            // Counted after the real handler has returned, so a count of 1 means that the check
            // has already made its request if it is going to make one.
            ++checks;
        };
    }
    // The handler holds a pointer to this fixture and must not outlive it.
    void TearDown() override { TFLogin::VersionCheckHandler = nullptr; }
    void Settings(const QString &password)
    {
        TRegistry reg(RegistryRoot);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Zenk"), true));
        reg.WriteString(QStringLiteral("UpdateServer"),
                        QStringLiteral("127.0.0.1:%1").arg(server->webPort()));
        reg.WriteString(QStringLiteral("UpdateUser"), QStringLiteral("upd"));
        reg.WriteString(QStringLiteral("UpdatePassword"), password);
    }
    // Base64 lets the XML travel inside an attribute without escaping its quotes and angle
    // brackets. A second call offers a new text under the same name.
    void PutVersion(const QByteArray &text)
    {
        server->request(QStringLiteral("testcontrol"),
                        QStringLiteral("<qiv><updatefile name=\"version.xml\" base64=\"%1\"/></qiv>")
                            .arg(QString::fromLatin1(text.toBase64())));
    }
    // Shows a log-in window and waits until its check has run and the
    // check's request has been answered and taken (the request's manager
    // goes then), however slow the machine.
    void Check(TFLogin &w)
    {
        // Cleared before the window shows, so the requests read afterwards belong to this window
        // alone.
        server->clearRequests();
        ShowAndWaitForTheCheck(w);
        // An empty list proves something only after the wait above: before the check has run there
        // is no manager either.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.findChildren<QNetworkAccessManager *>().isEmpty(); }, 20000));
    }
    void ShowAndWaitForTheCheck(TFLogin &w)
    {
        // Reset for each window, because a test may open several and the wait is for exactly one
        // check.
        checks = 0;
        w.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return checks == 1; }, 20000));
    }
    TempRegistry registry;
    int checks = 0;
};

TEST_F(VersionCheck, ANewerVersionIsOffered)
{
    Settings(QStringLiteral("upd12345"));
    const TFileVersion v = ProgramFileVersion();
    // One major number above the running program is newer whatever its minor and build are. With a
    // running 5.x the label reads "Version 6.00.001 available".
    PutVersion(QStringLiteral("<application name=\"Qiv\" major=\"%1\" minor=\"0\" build=\"1\"><p cpu=\"64\"><f filename=\"a\"/></p></application>")
                   .arg(v.major + 1).toUtf8());
    TFLogin w;
    Check(w);
    const auto sent = server->requests(QStringLiteral("web"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].path, QStringLiteral("/version.xml"));
    EXPECT_EQ(w.versionLabel->text(), QString::asprintf("Version %d.00.001 available", v.major + 1));
    EXPECT_TRUE(w.versionLabel->isVisible());
    EXPECT_TRUE(w.btnUpdate->isVisible());   // the build folder is writable
}

TEST_F(VersionCheck, NoOfferForTheRunningVersionOrAWrongPassword)
{
    const TFileVersion v = ProgramFileVersion();
    // The running version's release goes in as the offer's build, so the two compare as equal and
    // nothing may be offered.
    PutVersion(QStringLiteral("<application name=\"Qiv\" major=\"%1\" minor=\"%2\" build=\"%3\"><p cpu=\"64\"><f filename=\"a\"/></p></application>")
                   .arg(v.major).arg(v.minor).arg(v.release).toUtf8());
    Settings(QStringLiteral("upd12345"));
    {
        TFLogin w;
        Check(w);
        EXPECT_FALSE(w.versionLabel->isVisible());
        EXPECT_FALSE(w.btnUpdate->isVisible());
    }
    // This version would be offered with the right password, so only the refused log-in can keep
    // the label hidden in the second half.
    PutVersion(QStringLiteral("<application name=\"Qiv\" major=\"%1\"><p cpu=\"64\"><f filename=\"a\"/></p></application>")
                   .arg(v.major + 1).toUtf8());
    Settings(QStringLiteral("wrong"));
    TFLogin w;
    Check(w);
    EXPECT_FALSE(w.versionLabel->isVisible());
}

TEST_F(VersionCheck, TheOldProgramIsReportedAndDeletedAtTheNextStart)
{
    // UpdateProgramPath is not replaced in this fixture, so the leftover has to lie beside the
    // test program itself. An empty file will do, as only its presence counts.
    const QString old = QCoreApplication::applicationFilePath() + QStringLiteral(".old");
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    Settings(QStringLiteral("upd12345"));
    TFLogin w;
    // Waits for the check alone, because no request is expected: a start that finds the old
    // program reports it and leaves the server unasked.
    ShowAndWaitForTheCheck(w);
    EXPECT_EQ(w.versionLabel->text(), QStringLiteral("UPDATE SUCCESSFUL"));
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(server->requests(QStringLiteral("web")).isEmpty());
}

TEST(FileDownload, ProgressInMillionsOfBytes)
{
    TFFileDownload w;
    w.filesize = 3000000;
    // Bytes are divided by 1,000,000 and shown with one decimal: 2500000 becomes 2.5 and 3000000
    // becomes 3.0.
    w.IdHTTPWork(2500000);
    EXPECT_EQ(w.Label2->text(), QStringLiteral("Downloaded 2.5mb of 3.0mb"));
    w.Label4->setText(QStringLiteral("Faster job lists and a new heading menu."));
    // With its signals blocked the timer can't reach its slot when the window is shown.
    w.Timer1->blockSignals(true);   // shown without downloading
    w.show();
    QDir().mkpath(QStringLiteral(GRAB_DIR));
    w.grab().save(QStringLiteral(GRAB_DIR "/file_download.png"));
    ExpectReadable(&w, QStringLiteral("file_download"));
    // A size of 0 must still give a readable text and not upset the progress.
    w.filesize = 0;
    w.IdHTTPWork(100000);
    EXPECT_EQ(w.Label2->text(), QStringLiteral("Downloaded 0.1mb of 0.0mb"));
}

// The update in a temporary program folder with a small ELF stand-in program.
class Update : public VersionCheck
{
protected:
    // Sets up two different ELF files: a copy of /bin/true is the installed program and the bytes
    // of /bin/false are the update. The global hooks then point the update at this copy and record
    // the restart instead of running it.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(VersionCheck::SetUp());
        Settings(QStringLiteral("upd12345"));
        program = dir.filePath(QStringLiteral("prog"));
        QFile::copy(QStringLiteral("/bin/true"), program);
        // Gives rights to owner and group but none to others, a pattern a newly written file is
        // unlikely to have, so the full update can show that the rights were carried over.
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                           | QFile::ExeGroup);
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        oldBytes = f.readAll();
        QFile e(QStringLiteral("/bin/false"));
        ASSERT_TRUE(e.open(QIODevice::ReadOnly));
        newBytes = e.readAll();
        // If both were equal, a swapped program could not be told from an untouched one.
        ASSERT_NE(oldBytes, newBytes);
        previousFolder = QDir::currentPath();
        // The tests look for the downloaded files in this folder, so it is made the current one
        // for the test.
        QDir::setCurrent(dir.path());
        UpdateProgramPath = [this] { return program; };
        StartUpdatedProgram = [this](const QString &p, const QStringList &, const QString &folder) {
            // Kept as "program|folder", so one string comparison checks both the path and the
            // working folder.
            started << p + QLatin1Char('|') + folder;
            return true;
        };
    }
    void TearDown() override
    {
        // Leaves the temporary folder before it is removed along with the fixture.
        QDir::setCurrent(previousFolder);
        // The replaced hook reads a member of this fixture, so it must go before the fixture does.
        UpdateProgramPath = [] { return QCoreApplication::applicationFilePath(); };
        VersionCheck::TearDown();
    }
    void Offer(const QString &filename, const QString &actual, qint64 size, const QByteArray &bytes)
    {
        const TFileVersion v = ProgramFileVersion();
        // Minor and build are left out and read as 0; the higher major is enough to make the offer
        // newer. `actual` is the name the file should have once installed.
        PutVersion(QStringLiteral("<version><application name=\"Qiv\" major=\"%1\" description=\"Better\">"
                                  "<p cpu=\"64\"><f filename=\"%2\" actualfilename=\"%3\" filesize=\"%4\"/>"
                                  "<f filename=\"notes.txt\"/></p></application></version>")
                       .arg(v.major + 1)
                       .arg(filename, actual)
                       .arg(size)
                       .toUtf8());
        server->request(QStringLiteral("testcontrol"),
                        QStringLiteral("<qiv><updatefile name=\"notes.txt\">notes</updatefile></qiv>"));
        // Null and empty differ here: QByteArray() puts no file on the server, while
        // QByteArray("") puts one of zero bytes.
        if (!bytes.isNull())
            server->request(QStringLiteral("testcontrol"),
                            QStringLiteral("<qiv><updatefile name=\"%1\" base64=\"%2\"/></qiv>")
                                .arg(filename, QString::fromLatin1(bytes.toBase64())));
    }
    // Opens the log-in window, waits for the offer and presses "Update".
    void RunUpdate(TFLogin &w)
    {
        Check(w);
        ASSERT_TRUE(w.btnUpdate->isVisible());
        // The tests look at the results straight after this click, so the whole update has to run
        // before it returns.
        QTest::mouseClick(w.btnUpdate, Qt::LeftButton);
    }
    QByteArray Program()
    {
        QFile f(program);
        // A program that can't be opened gives an empty array, which equals neither the old nor
        // the new bytes.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QString program;
    QString previousFolder;
    QByteArray oldBytes;
    QByteArray newBytes;
    QStringList started;
};

TEST_F(Update, AFullUpdateSwapsTheProgramAndTheNextStartCleansUp)
{
    // The installed name differs from "prog" in case only and must still be taken as the running
    // program.
    Offer(QStringLiteral("prog.bin"), QStringLiteral("PROG"), newBytes.size(), newBytes);
    ScriptedMessageAnswerer answers;
    {
        TFLogin w;
        RunUpdate(w);
        EXPECT_FALSE(w.isVisible());   // the log-in ended with Cancel
        EXPECT_EQ(w.result(), QDialog::Rejected);
    }
    EXPECT_EQ(answers.count(), 0);
    EXPECT_EQ(Program(), newBytes);
    EXPECT_EQ(QFile::permissions(program), QFile::permissions(program + QStringLiteral(".old")));
    EXPECT_TRUE(QFile::exists(program + QStringLiteral(".old")));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("notes.txt"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("prog.bin"))));
    EXPECT_EQ(started, QStringList{program + QLatin1Char('|') + dir.path()});

    // The .old file left by the swap is what this second window finds, reports and deletes.
    TFLogin next;
    ShowAndWaitForTheCheck(next);
    EXPECT_EQ(next.versionLabel->text(), QStringLiteral("UPDATE SUCCESSFUL"));
    EXPECT_FALSE(QFile::exists(program + QStringLiteral(".old")));
}

TEST_F(Update, FailedDownloadsLeaveTheOldProgram)
{
    struct Case { const char *what; QString filename; qint64 size; QByteArray bytes; bool message; };
    // Each row fails for one reason. Where the size is 0 the length can't be what gives the file
    // away, and "short" states 10 bytes more than are served. Only a file missing from the server
    // fails without a message.
    const QList<Case> cases = {
        {"not on the server", QStringLiteral("prog.bin"), 0, QByteArray(), false},
        {"empty", QStringLiteral("prog.bin"), 0, QByteArray(""), true},
        {"short", QStringLiteral("prog.bin"), newBytes.size() + 10, newBytes, true},
        {"not an ELF program", QStringLiteral("prog.bin"), 0, QByteArray("#!/bin/sh\nexit 0\n"), true},
        {"a path", QStringLiteral("../prog.bin"), 0, newBytes, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The rounds share one server, so the file of the round before is removed; otherwise a
        // later round could be served the wrong one.
        server->request(QStringLiteral("testcontrol"),
                        QStringLiteral("<qiv><updatefile name=\"prog.bin\" delete=\"true\"/></qiv>"));
        Offer(c.filename, QStringLiteral("prog"), c.size, c.bytes);
        ScriptedMessageAnswerer answers;
        TFLogin w;
        RunUpdate(w);
        EXPECT_FALSE(w.btnUpdate->isVisible());
        EXPECT_EQ(answers.count(), c.message ? 1 : 0);
        if (c.message) {
            EXPECT_EQ(answers.last().text, QStringLiteral("Update failed, update file was not downloaded correctly"));
        }
        EXPECT_EQ(Program(), oldBytes);
        // A leftover would also spoil the next round, whose window would report a finished update
        // instead of making an offer.
        EXPECT_FALSE(QFile::exists(program + QStringLiteral(".old")));
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("prog.bin"))));
        EXPECT_TRUE(started.isEmpty());
    }
}

TEST_F(Update, AClosedConnectionStopsTheUpdate)
{
    Offer(QStringLiteral("prog.bin"), QStringLiteral("prog"), 0, newBytes);
    // The count of 2 makes a single repeated request fail as well. Unlike a damaged file, a broken
    // connection ends the update without a message.
    server->request(QStringLiteral("testcontrol"),
                    QStringLiteral("<qiv><webfail path=\"/prog.bin\" how=\"close\" count=\"2\"/></qiv>"));
    ScriptedMessageAnswerer answers;
    TFLogin w;
    RunUpdate(w);
    EXPECT_EQ(answers.count(), 0);
    EXPECT_EQ(Program(), oldBytes);
    EXPECT_TRUE(started.isEmpty());
}

} // namespace
