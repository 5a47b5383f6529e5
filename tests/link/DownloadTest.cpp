// A file reply the despatcher can follow and stop, against a scripted peer
// over loopback that sends a large file's header and first bytes and then
// holds the rest, as a stalled or dripping line does (the link's least rate
// lowered, so that the hold is never refused as too slow): its progress
// shows the bytes come of the size announced; Cancel, or the console's
// close, ends it at once (before the peer has sent the rest, which it holds
// far longer than any machine takes to show and cancel), the connection
// dropped; a reply that does not come whole leaves no file, neither its own
// nor a temporary one, and a file of its name stays as it was; a request's
// file is its own whatever another window does to the link meanwhile. After
// each, the next request on the same link gets its own answer.
#include "DownloadFailures.h"
#include "RequestPeer.h"
#include "GuiWait.h"
#include "Readability.h"
#include "TempFolderScope.h"

#include "core/Globals.h"
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"
#include "platform/DownloadProgress.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

namespace {

// The size the peer announces and the part it sends at once.
constexpr qint64 kAnnounced = 1000000;
constexpr qint64 kFirst = 1000;
// How long the peer holds the rest before it sends it: far longer than
// showing the progress and cancelling takes on any machine. A link that does
// not end the reply gets it whole once the hold is over, and the test fails.
constexpr int kHoldMs = 30000;

// The bytes of the file the peer sends: a pattern no two offsets of which
// are alike within a line of 251 bytes.
QByteArray DripBytes(qint64 size)
{
    QByteArray bytes(qsizetype(size), '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i % 251);
    return bytes;
}

QByteArray DripHead(qint64 length)
{
    return "QivP/1.0 200 OK\nContent-Type: binary/data\nContent-Length: " + QByteArray::number(length) + "\n\n";
}

QByteArray NextConfigBody(const QByteArray &result)
{
    return "<qiv><getconfig result=\"" + result + "\"/></qiv>";
}

// What the peer did with a reply it held.
struct HeldReply {
    std::atomic<bool> closed{false};    // the link closed the connection while the rest was held
    std::atomic<bool> rest{false};      // the rest went
    std::atomic<bool> release{false};   // the test lets the rest go now
};

// The shown progress window, if any.
QDialog *ShownProgress() { return ShownDownloadProgress(); }

QString LabelText(QWidget *window, const char *name)
{
    const auto *label = window ? window->findChild<QLabel *>(QLatin1String(name)) : nullptr;
    return label ? label->text() : QString();
}

class DownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(peer.port(), 0);
        // New temporary files go where the test sees them.
        ASSERT_TRUE(m_temp.isValid());
        ASSERT_TRUE(folder.isValid());
        link = std::make_unique<TFQivP>();
        // A held reply is never refused as too slow: its first bytes earn it
        // far longer than the hold.
        link->SetLeastFileReplyRate(1);
    }
    void TearDown() override { link.reset(); }

    // The next request gets the header and first bytes of a file of
    // kAnnounced bytes at once, the rest once the test releases it or the
    // hold is over, unless the link closed the connection first.
    std::shared_ptr<HeldReply> ThenHold()
    {
        auto held = std::make_shared<HeldReply>();
        peer.Then([held](RequestPeer::Conn &c) {
            const QByteArray file = DripBytes(kAnnounced);
            if (!c.Send(DripHead(kAnnounced) + file.left(kFirst)))
                return;
            for (int waited = 0; waited < kHoldMs && !held->release; waited += 50)
                if (c.WaitForClose(50)) {
                    held->closed = true;
                    return;
                }
            if (c.Send(file.mid(kFirst)))
                held->rest = true;
        });
        return held;
    }
    void ThenAnswer(const QByteArray &result)
    {
        peer.Then([result](RequestPeer::Conn &c) { c.Send(RequestPeer::Reply(NextConfigBody(result))); });
    }
    void AskFile()
    {
        link->InitXML(QStringLiteral("qiv"));
        link->xml.document_element().append_child("photo").append_attribute("id") = "8101";
    }
    bool Fetch(QString &file, int timeout = 600)
    {
        AskFile();
        return link->MessageQivFile(QStringLiteral("signature"), 2, timeout, file, QStringLiteral("the attachment"));
    }
    std::string Config(int timeout = 10)
    {
        link->InitXML(QStringLiteral("qiv"));
        pugi::xml_node e = link->xml.document_element().append_child("getconfig");
        e.append_attribute("major") = "first";
        e.append_attribute("minor") = "bookno";
        if (!link->MessageQiv(QStringLiteral("qivpconfig"), 1, 1, timeout))
            return "<failed>";
        return link->xml.document_element().child("getconfig").attribute("result").value();
    }
    // The names in a folder.
    static QStringList Names(const QString &path)
    {
        return QDir(path).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    QStringList TempNames() const { return m_temp.Names(); }
    // The link waits for the reply, whose header and first bytes it has
    // read: its progress window says so.
    static bool Reading()
    {
        return ShownProgress() && LabelText(ShownProgress(), "DownloadBytes") == QLatin1String("1000 bytes of 976.6 KB");
    }

    RequestPeer peer;
    PointedAtPeer pointed{peer};
    std::unique_ptr<TFQivP> link;
    QTemporaryDir folder;

private:
    TempFolderScope m_temp;
};

// Cancel in the window, an answerer's Cancel and the console's close each end
// the reply at once, during the link's wait: the request fails with the
// reason, the rest is never read (the peer still held it when the request
// ended, and saw the connection closed), no file is left, the window is gone
// and the next request goes on a new connection.
TEST_F(DownloadTest, CancelOrTheConsolesCloseEndsTheReplyAtOnce)
{
    enum class Stop { WindowCancel, WindowClose, Answerer, ConsoleClose };
    const struct {
        const char *name;
        Stop stop;
        const char *reason;
    } cases[] = {
        {"Cancel in the progress window", Stop::WindowCancel, "the download was cancelled"},
        {"the progress window's close box", Stop::WindowClose, "the download was cancelled"},
        {"an answerer's Cancel", Stop::Answerer, "the download was cancelled"},
        {"the console closing", Stop::ConsoleClose, "the console is closing"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        const auto held = ThenHold();
        std::unique_ptr<ScriptedDownloadAnswerer> answers;
        if (k.stop == Stop::Answerer)
            answers = std::make_unique<ScriptedDownloadAnswerer>(true);
        QString seen, heading;
        StepWhen stop(
            [&] { return k.stop != Stop::Answerer && Reading(); },
            [&] {
                QDialog *window = ShownProgress();
                seen = LabelText(window, "DownloadBytes");
                heading = LabelText(window, "DownloadHeading");
                if (k.stop == Stop::WindowCancel)
                    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("DownloadCancel")),
                                      Qt::LeftButton);
                else if (k.stop == Stop::WindowClose)
                    window->close();
                else
                    TFQivP::EndFileReplies();
            });
        QString file;
        const bool ok = Fetch(file);
        const bool restSent = held->rest;
        EXPECT_FALSE(ok);
        EXPECT_FALSE(restSent) << "the reply ended only once the peer had sent it whole";
        EXPECT_EQ(link->FailureReason().toStdString(), k.reason);
        EXPECT_EQ(FailedRequestReason(link.get()).toStdString(), k.reason);
        EXPECT_EQ(EndedByClosing(link.get()), k.stop == Stop::ConsoleClose);
        EXPECT_TRUE(file.isEmpty());
        if (k.stop == Stop::Answerer) {
            ASSERT_EQ(answers->asked().size(), 1);
            EXPECT_EQ(answers->asked()[0].what.toStdString(), "the attachment");
        } else {
            EXPECT_TRUE(stop.taken());
        }
        if (k.stop == Stop::WindowCancel || k.stop == Stop::WindowClose) {
            EXPECT_EQ(heading.toStdString(), "Downloading the attachment from the server");
            EXPECT_EQ(seen.toStdString(), "1000 bytes of 976.6 KB");
        }
        EXPECT_EQ(ShownProgress(), nullptr);
        EXPECT_FALSE(link->busy);
        EXPECT_FALSE(DespatchBusy);
        EXPECT_EQ(TempNames(), QStringList());
        // The link dropped the connection: the peer sees it closed.
        EXPECT_TRUE(WaitFor([&] { return held->closed.load(); }, kHoldMs));
        EXPECT_TRUE(WaitFor([&] { return peer.allDone(); }, kHoldMs));
        ThenAnswer("next");
        EXPECT_EQ(Config(), "next");
        ASSERT_GE(peer.requests(), 2);
        EXPECT_NE(peer.connectionOf(peer.requests() - 1), peer.connectionOf(peer.requests() - 2))
            << "the next request goes on a new connection";
        EXPECT_EQ(link->FailureReason().toStdString(), "");
    }
}

// A download begun while another waits (another window's, on a link of its
// own) runs inside the first one's wait, which can end only after it:
// Cancel of the first ends it too, so that the first ends at once, as a
// Cancel does, not once the other has come whole. Both fail as cancelled,
// neither leaves a file, and each link's next request gets its answer.
TEST_F(DownloadTest, CancelEndsADownloadBegunInsideItsWait)
{
    const auto outerHeld = ThenHold();
    const auto innerHeld = ThenHold();
    TFQivP inner;
    inner.SetLeastFileReplyRate(1);
    QDialog *outerWindow = nullptr;
    bool innerOk = true, innerWindowShown = false;
    QString innerReason;
    StepWhen begin([&] { return Reading(); },
                   [&] {
                       outerWindow = ShownProgress();
                       StepWhen cancel(
                           [&] { return ShownDownloadProgress(outerWindow) != nullptr; },
                           [&] {
                               innerWindowShown = true;
                               QTest::mouseClick(outerWindow->findChild<QPushButton *>(QStringLiteral("DownloadCancel")),
                                                 Qt::LeftButton);
                           });
                       inner.InitXML(QStringLiteral("qiv"));
                       inner.xml.document_element().append_child("photo").append_attribute("id") = "8102";
                       QString innerFile;
                       innerOk = inner.MessageQivFile(QStringLiteral("signature"), 2, 600, innerFile,
                                                      QStringLiteral("a photo"));
                       innerReason = inner.FailureReason();
                   });
    QString file;
    const bool ok = Fetch(file);
    const bool outerRest = outerHeld->rest, innerRest = innerHeld->rest;
    EXPECT_TRUE(begin.taken());
    EXPECT_TRUE(innerWindowShown);
    EXPECT_FALSE(innerOk);
    EXPECT_EQ(innerReason.toStdString(), "the download was cancelled");
    EXPECT_FALSE(innerRest) << "the inner download ended only once the peer had sent it whole";
    EXPECT_FALSE(ok);
    EXPECT_EQ(link->FailureReason().toStdString(), "the download was cancelled");
    EXPECT_FALSE(outerRest) << "the cancelled download ended only once the peer had sent it whole";
    EXPECT_EQ(ShownProgress(), nullptr);
    EXPECT_EQ(TempNames(), QStringList());
    EXPECT_TRUE(WaitFor([&] { return outerHeld->closed.load() && innerHeld->closed.load(); }, kHoldMs));
    EXPECT_TRUE(WaitFor([&] { return peer.allDone(); }, kHoldMs));
    ThenAnswer("next");
    EXPECT_EQ(Config(), "next");
    ThenAnswer("inner next");
    inner.InitXML(QStringLiteral("qiv"));
    inner.xml.document_element().append_child("getconfig");
    ASSERT_TRUE(inner.MessageQiv(QStringLiteral("qivpconfig"), 1, 1, 10));
    EXPECT_STREQ(inner.xml.document_element().child("getconfig").attribute("result").value(), "inner next");
}

// The console's close ends file replies only: a text request waiting then
// still gets its answer (its caller says what came of it).
TEST_F(DownloadTest, TheConsolesCloseLeavesATextRequestItsAnswer)
{
    peer.Then([](RequestPeer::Conn &c) {
        c.Pause(300) && c.Send(RequestPeer::Reply(NextConfigBody("late")));
    });
    StepWhen close([&] { return link->busy && peer.requests() == 1; }, [] { TFQivP::EndFileReplies(); });
    EXPECT_EQ(Config(), "late");
    EXPECT_TRUE(close.taken());
}

// A file reply that does not come whole leaves no file: not the one it was
// to write (a file of that name, there before, stays as it was), not a
// temporary one beside it, not a new one of the temporary folder. The
// request fails with what went wrong: a reply whose body stopped short is
// not "no reply", and one that came but could not be written is the
// workstation's fault, not the server's.
TEST_F(DownloadTest, AReplyThatDoesNotComeWholeLeavesNoFile)
{
    const QByteArray earlier("an earlier file of the name");
    enum class Place { Folder, NoFolder, FolderOfTheName };
    const struct {
        const char *name;
        RequestPeer::Script script;
        bool cancel;      // the answerer cancels it once its window would show
        qint64 leastRate; // the link's least rate (0: its own)
        int timeout;      // the request's, in seconds
        Place place;      // where the file goes (not Folder: only a given file)
        const char *reason;
    } cases[] = {
        {"cancelled",
         [](RequestPeer::Conn &c) { c.Send(DripHead(kAnnounced) + DripBytes(kFirst)) && c.WaitForClose(kHoldMs); },
         true, 1, 600, Place::Folder, "the download was cancelled"},
        // Its first bytes earn it a sixteenth of a second past the time-out.
        {"too slow: stalled after its first bytes",
         [](RequestPeer::Conn &c) { c.Send(DripHead(kAnnounced) + DripBytes(kFirst)) && c.WaitForClose(kHoldMs); },
         false, 0, 1, Place::Folder, "the download was cut short"},
        {"too large",
         [](RequestPeer::Conn &c) { c.Send(DripHead(qint64(2) << 30) + DripBytes(kFirst)) && c.WaitForClose(kHoldMs); },
         false, 1, 600, Place::Folder, "the reply is too large"},
        {"the server gone mid-body",
         [](RequestPeer::Conn &c) {
             if (c.Send(DripHead(kAnnounced) + DripBytes(kFirst)))
                 c.Close();
         },
         false, 1, 600, Place::Folder, "the download was cut short"},
        {"no folder to write in", [](RequestPeer::Conn &c) { c.Send(DripHead(kFirst) + DripBytes(kFirst)); }, false,
         1, 600, Place::NoFolder, "the file could not be written"},
        {"a folder of the file's name", [](RequestPeer::Conn &c) { c.Send(DripHead(kFirst) + DripBytes(kFirst)); },
         false, 1, 600, Place::FolderOfTheName, "the file could not be written"},
    };
    for (const auto &k : cases) {
        for (const bool named : {true, false}) {
            if (k.place != Place::Folder && !named)
                continue;
            SCOPED_TRACE(std::string(k.name) + (named ? ", into a given file" : ", into a temporary file"));
            const QString place = k.place == Place::NoFolder ? folder.filePath(QStringLiteral("gone")) : folder.path();
            const QString target = place + QStringLiteral("/reply.gif");
            if (k.place == Place::FolderOfTheName)
                ASSERT_TRUE(QDir(place).mkdir(QStringLiteral("reply.gif")));
            else if (named && k.place == Place::Folder) {
                QFile before(target);
                ASSERT_TRUE(before.open(QIODevice::WriteOnly));
                before.write(earlier);
            }
            peer.Then(k.script);
            link->SetLeastFileReplyRate(k.leastRate);
            ScriptedDownloadAnswerer answers(k.cancel);
            QString file = named ? target : QString();
            EXPECT_FALSE(Fetch(file, k.timeout));
            EXPECT_EQ(link->FailureReason().toStdString(), k.reason);
            EXPECT_EQ(FailedRequestReason(link.get()).toStdString(), k.reason);
            EXPECT_EQ(Names(folder.path()),
                      named && k.place != Place::NoFolder ? QStringList{QStringLiteral("reply.gif")} : QStringList());
            if (k.place == Place::FolderOfTheName) {
                EXPECT_TRUE(QFileInfo(target).isDir());
                EXPECT_TRUE(QDir(place).rmdir(QStringLiteral("reply.gif")));
            } else if (named && k.place == Place::Folder) {
                QFile after(target);
                ASSERT_TRUE(after.open(QIODevice::ReadOnly));
                EXPECT_EQ(after.readAll(), earlier);
                after.close();
                QFile::remove(target);
            }
            EXPECT_EQ(TempNames(), QStringList());
            EXPECT_FALSE(link->busy);
            EXPECT_TRUE(WaitFor([&] { return peer.allDone(); }, kHoldMs));
            link->SetLeastFileReplyRate(1);
            ThenAnswer("next");
            EXPECT_EQ(Config(), "next");
        }
    }
}

// A reply that comes whole replaces a file of its name, and nothing else is
// left beside it.
TEST_F(DownloadTest, AWholeReplyTakesItsFilesName)
{
    const QString target = folder.filePath(QStringLiteral("reply.gif"));
    QFile before(target);
    ASSERT_TRUE(before.open(QIODevice::WriteOnly));
    before.write("an earlier file of the name");
    before.close();
    const QByteArray bytes = DripBytes(5000);
    peer.Then([bytes](RequestPeer::Conn &c) { c.Send(DripHead(bytes.size()) + bytes); });
    QString file = target;
    ASSERT_TRUE(Fetch(file));
    EXPECT_EQ(file, target);
    QFile after(target);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);
    EXPECT_EQ(Names(folder.path()), QStringList{QStringLiteral("reply.gif")});
    EXPECT_EQ(TempNames(), QStringList());
}

// Another window that touches the link while a file reply comes (as the
// attachment viewer did: names its own file on the link's shared member, is
// refused as busy, and clears the name) neither drops nor takes the waiting
// request's file: it comes whole into the file its request named, and the
// other window's file is never written.
TEST_F(DownloadTest, ARequestsFileIsItsOwnWhateverAnotherWindowDoesMeanwhile)
{
    enum class Caller { Named, Temporary, SharedMember };
    const struct {
        const char *name;
        Caller caller;
    } cases[] = {
        {"a request naming its file", Caller::Named},
        {"a request asking for a temporary file", Caller::Temporary},
        {"a request naming its file on the shared member", Caller::SharedMember},
    };
    const QByteArray whole = DripBytes(kAnnounced);
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        const QString own = folder.filePath(QStringLiteral("own.bin"));
        const QString others = folder.filePath(QStringLiteral("others.gif"));
        const auto held = ThenHold();
        bool refused = false, refusedToo = false;
        StepWhen meanwhile([&] { return Reading(); },
                           [&] {
                               link->globalFilename = others;
                               link->InitXML(QStringLiteral("qiv"));
                               link->xml.document_element().append_child("photo").append_attribute("id") = "7";
                               refused = !link->MessageQiv(QStringLiteral("signature"), 1, 2, 120);
                               link->globalFilename.clear();
                               QString second = others;
                               refusedToo = !link->MessageQivFile(QStringLiteral("signature"), 2, 120, second);
                               held->release = true;
                           });
        QString file = k.caller == Caller::Named ? own : QString();
        bool ok;
        if (k.caller == Caller::SharedMember) {
            link->globalFilename = own;
            AskFile();
            ok = link->MessageQiv(QStringLiteral("signature"), 1, 2, 600);
            file = link->globalFilename;
            link->globalFilename.clear();
        } else {
            ok = Fetch(file);
        }
        EXPECT_TRUE(meanwhile.taken());
        EXPECT_TRUE(refused);
        EXPECT_TRUE(refusedToo);
        ASSERT_TRUE(ok);
        if (k.caller == Caller::Temporary)
            EXPECT_EQ(QFileInfo(file).absolutePath(), QDir::tempPath());
        else
            EXPECT_EQ(file, own);
        QFile got(file);
        ASSERT_TRUE(got.open(QIODevice::ReadOnly));
        EXPECT_TRUE(got.readAll() == whole) << "the file came whole";
        got.close();
        QFile::remove(file);
        EXPECT_FALSE(QFile::exists(others));
        EXPECT_EQ(Names(folder.path()), QStringList());
        EXPECT_EQ(TempNames(), QStringList());
        ThenAnswer("next");
        EXPECT_EQ(Config(), "next");
    }
}

// The progress window as the despatcher sees it, in both themes, while the
// reply waits: the heading, the bar and the bytes come of the size announced.
TEST_F(DownloadTest, TheProgressWindowIsReadable)
{
    const auto held = ThenHold();
    StepWhen look([&] { return Reading(); },
                  [&] {
                      ExpectReadable(ShownProgress(), "download-progress");
                      held->release = true;
                  });
    QString file;
    ASSERT_TRUE(Fetch(file));
    EXPECT_TRUE(look.taken());
    QFile::remove(file);
    EXPECT_EQ(ShownProgress(), nullptr);
}

TEST(DownloadProgressText, TheBytesComeOfTheSizeAnnounced)
{
    EXPECT_EQ(DownloadBytesText({QString(), 0, -1}).toStdString(), "Waiting for the server...");
    EXPECT_EQ(DownloadBytesText({QString(), 0, 1000}).toStdString(), "0 bytes of 1000 bytes");
    EXPECT_EQ(DownloadBytesText({QString(), 1536, 655360}).toStdString(), "1.5 KB of 640.0 KB");
    EXPECT_EQ(DownloadBytesText({QString(), 312487500, 624975000}).toStdString(), "298.0 MB of 596.0 MB");
    EXPECT_EQ(DownloadBytesText({QString(), 1073741824, 1073741824}).toStdString(), "1.0 GB of 1.0 GB");
    EXPECT_EQ(DownloadHeading({QString(), 0, -1}).toStdString(), "Downloading a file from the server");
    EXPECT_EQ(DownloadHeading({QStringLiteral("the distance grid"), 0, -1}).toStdString(),
              "Downloading the distance grid from the server");
}

} // namespace
