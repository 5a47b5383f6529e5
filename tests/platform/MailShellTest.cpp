/*
 * Checks how mail, file opening and data folders are handed to the desktop, without starting a
 * real mail program or viewer. The mail tests put a shell script ahead of the real xdg-email on
 * PATH, then compare the arguments it wrote down or the result made of its exit code. The opener
 * test swaps in a lambda instead. PATH, the opener and the environment belong to the whole
 * process, so what a test changes there reaches later tests unless it is put back.
 */
#include "platform/DataFolders.h"
#include "platform/MailHandOff.h"
#include "platform/ShellOpen.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Puts a stand-in xdg-email first on PATH that records its arguments and exits
// with the given code.
class FakeXdgEmail {
public:
    explicit FakeXdgEmail(int exitCode)
    {
        script_ = dir_.filePath("xdg-email");
        QFile f(script_);
        f.open(QIODevice::WriteOnly);
        f.write(QString("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\nexit %2\n")
                    .arg(dir_.filePath("args"))
                    .arg(exitCode)
                    .toUtf8());
        // Closed before it is run: this flushes the script to disk, and Linux refuses to execute a
        // file still open for writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        savedPath_ = qgetenv("PATH");
        qputenv("PATH", dir_.path().toUtf8() + ":" + savedPath_);
    }
    ~FakeXdgEmail() { qputenv("PATH", savedPath_); }
    QStringList arguments() const
    {
        QFile f(dir_.filePath("args"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QString dir() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QString script_;
    QByteArray savedPath_;
};

} // namespace

TEST(MailHandOff, HandsTheMessageToXdgEmail)
{
    FakeXdgEmail fake(0);
    MailMessage m;
    m.subject = "Job 1234";
    m.body = "Line 1\nLine 2";
    m.recipientAddress = "cust@example.com";
    EXPECT_EQ(HandOffMail(m), MailSuccess);
    EXPECT_EQ(fake.arguments(), QStringList({"--utf8", "--subject", "Job 1234", "--body", "Line 1",
                                             "Line 2", "cust@example.com"}));
}

TEST(MailHandOff, ResultsOfTheHandOff)
{
    QTemporaryDir dir;
    MailMessage m;
    m.attachmentPath = dir.filePath("missing.pdf");
    EXPECT_EQ(HandOffMail(m), MailAttachmentNotFound);   // checked before anything starts

    // With a missing attachment the script would not be reached, and its exit code would not
    // count.
    m.attachmentPath.clear();
    {
        FakeXdgEmail fake(4);
        EXPECT_EQ(HandOffMail(m), MailFailure);
    }
    {
        FakeXdgEmail fake(3);
        EXPECT_EQ(HandOffMail(m), MailNoMailProgram);
    }
}

TEST(MailHandOff, MailtoFormCarriesSubjectBodyAndRecipient)
{
    MailMessage m;
    m.subject = "Job 12 & more";
    m.body = "a b";
    m.recipientAddress = " cust@example.com ";
    m.attachmentPath = "/tmp/x.pdf";
    const QUrl url = MailtoUrl(m);
    EXPECT_EQ(url.scheme(), "mailto");
    // The spaces around the address are gone, the "&" of the subject is escaped so that it does
    // not start a new field, and the attachment is left out.
    EXPECT_EQ(url.toEncoded(), QByteArray("mailto:cust@example.com?subject=Job%2012%20%26%20more&body=a%20b"));
    EXPECT_EQ(MailtoUrl(MailMessage{}).toEncoded(), QByteArray("mailto:"));
}

TEST(ShellOpen, OpenerCanBeReplaced)
{
    QList<QUrl> opened;
    ShellOpener previous = SetShellOpener([&](const QUrl &u) {
        opened.append(u);
        return true;
    });
    EXPECT_TRUE(ShellOpenFile("/tmp/photo.jpg"));
    // Put back before the ASSERT, which leaves the test on failure: the lambda refers to the local
    // list.
    SetShellOpener(previous);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile("/tmp/photo.jpg"));
}

TEST(DataFolders, OverrideAndDefaults)
{
    qputenv("DESPATCH_DATA_DIR", "/tmp/despatch-data/");
    EXPECT_EQ(GetCommonAppDataFolder(), "/tmp/despatch-data");
    qunsetenv("DESPATCH_DATA_DIR");
    EXPECT_FALSE(GetCommonAppDataFolder().isEmpty());
    EXPECT_FALSE(GetCommonAppDataFolder().endsWith('/'));
    EXPECT_FALSE(GetTempFolder().isEmpty());
}
