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
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <QTimer>

#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// For its lifetime, no file of the process grows past `bytes`: a write past
// it writes what fits and no more, as on a full disk (the signal such a
// write raises is ignored meanwhile).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old{};
    void (*m_signal)(int) = SIG_DFL;
};

// A modal dialog a window opens while a reply runs (a message box, a window
// another window opens), over the middle of `over` when given: `inside`
// runs in its own event loop; then it is answered and goes, as a message
// box does.
void RunModal(const std::function<void()> &inside, const QWidget *over = nullptr)
{
    auto *dialog = new QDialog;
    dialog->setObjectName(QStringLiteral("AModalDialog"));
    dialog->setWindowTitle(QStringLiteral("A modal dialog"));
    dialog->resize(300, 120);
    if (over)
        dialog->move(over->frameGeometry().center() - QPoint(150, 60));
    QTimer::singleShot(0, dialog, [dialog, &inside] {
        inside();
        dialog->accept();
    });
    dialog->exec();
    delete dialog;
}

// A click as the despatcher's, through the window system: it never reaches
// a window that a modal one keeps from the despatcher.
void ClickOnScreen(QWidget *button)
{
    QWidget *window = button->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, button->mapTo(window, button->rect().center()));
}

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
                    TFQivP::EndWaitingRequests();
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
// own) runs inside the first one's wait. Cancel of the first ends the first
// at once, there and then: its connection dropped, its window gone, its link
// free; the other goes on and comes whole. The first's caller, which goes on
// only once the other's has, finds it cancelled; neither leaves a file it
// should not, and each link's next request gets its answer.
TEST_F(DownloadTest, CancelEndsItsDownloadAtOnceThoughOneBegunInsideItsWaitGoesOn)
{
    const auto outerHeld = ThenHold();
    const auto innerHeld = ThenHold();
    TFQivP inner;
    inner.SetLeastFileReplyRate(1);
    QPointer<QDialog> outerWindow;
    bool innerOk = false, endedMeanwhile = false, freeMeanwhile = false, goneMeanwhile = false;
    QString innerFile;
    StepWhen begin([&] { return Reading(); },
                   [&] {
                       outerWindow = ShownProgress();
                       StepWhen cancel(
                           [&] { return outerWindow && ShownDownloadProgress(outerWindow) != nullptr; },
                           [&] {
                               QTest::mouseClick(outerWindow->findChild<QPushButton *>(QStringLiteral("DownloadCancel")),
                                                 Qt::LeftButton);
                               endedMeanwhile = WaitFor([&] { return outerHeld->closed.load(); }, kHoldMs);
                               freeMeanwhile = !link->busy;
                               goneMeanwhile = !outerWindow || !outerWindow->isVisible();
                               innerHeld->release = true;
                           });
                       inner.InitXML(QStringLiteral("qiv"));
                       inner.xml.document_element().append_child("photo").append_attribute("id") = "8102";
                       innerFile = folder.filePath(QStringLiteral("inner.gif"));
                       innerOk = inner.MessageQivFile(QStringLiteral("signature"), 2, 600, innerFile,
                                                      QStringLiteral("a photo"));
                       EXPECT_TRUE(cancel.taken());
                   });
    QString file;
    const bool ok = Fetch(file);
    const bool outerRest = outerHeld->rest;
    EXPECT_TRUE(begin.taken());
    EXPECT_TRUE(endedMeanwhile) << "the Cancel took effect only once the other download ended";
    EXPECT_TRUE(freeMeanwhile) << "the cancelled download's link stayed busy";
    EXPECT_TRUE(goneMeanwhile) << "the cancelled download's window stayed";
    EXPECT_FALSE(outerRest);
    EXPECT_FALSE(ok);
    EXPECT_EQ(link->FailureReason().toStdString(), "the download was cancelled");
    EXPECT_TRUE(innerOk) << inner.FailureReason().toStdString();
    QFile got(innerFile);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_TRUE(got.readAll() == DripBytes(kAnnounced)) << "the other download came whole";
    got.close();
    QFile::remove(innerFile);
    EXPECT_EQ(ShownProgress(), nullptr);
    EXPECT_EQ(TempNames(), QStringList());
    EXPECT_TRUE(WaitFor([&] { return peer.allDone(); }, kHoldMs));
    ThenAnswer("next");
    EXPECT_EQ(Config(), "next");
    ThenAnswer("inner next");
    inner.InitXML(QStringLiteral("qiv"));
    inner.xml.document_element().append_child("getconfig");
    ASSERT_TRUE(inner.MessageQiv(QStringLiteral("qivpconfig"), 1, 1, 10));
    EXPECT_STREQ(inner.xml.document_element().child("getconfig").attribute("result").value(), "inner next");
}

// The console's close ends a text request waiting too, whatever its
// time-out: the request fails at once as the console closing (which its
// window leaves unsaid), the connection dropped before the peer sent its
// answer; the next request gets its own.
TEST_F(DownloadTest, TheConsolesCloseEndsATextRequestToo)
{
    std::atomic<bool> answered{false}, closed{false};
    peer.Then([&](RequestPeer::Conn &c) {
        if (c.WaitForClose(kHoldMs)) {
            closed = true;
            return;
        }
        answered = c.Send(RequestPeer::Reply(NextConfigBody("late")));
    });
    StepWhen close([&] { return link->busy && peer.requests() == 1; }, [] { TFQivP::EndWaitingRequests(); });
    EXPECT_EQ(Config(600), "<failed>");
    const bool answeredFirst = answered;
    EXPECT_TRUE(close.taken());
    EXPECT_FALSE(answeredFirst) << "the request ended only once the peer answered";
    EXPECT_EQ(link->FailureReason().toStdString(), "the console is closing");
    EXPECT_TRUE(EndedByClosing(link.get()));
    EXPECT_FALSE(link->busy);
    EXPECT_FALSE(DespatchBusy);
    EXPECT_TRUE(WaitFor([&] { return closed.load(); }, kHoldMs));
    ThenAnswer("next");
    EXPECT_EQ(Config(), "next");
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
        rlim_t sizeLimit = 0; // the most a file of the process may take (0: no limit)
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
        // The disk full, as the file's writes see it: each past the limit
        // writes less than it was given, and sets no error of the file's.
        {"a write that fails mid-download",
         [](RequestPeer::Conn &c) { c.Send(DripHead(kAnnounced) + DripBytes(kAnnounced)); }, false, 1, 600,
         Place::Folder, "the file could not be written", rlim_t(kAnnounced / 10)},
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
            {
                std::optional<FileSizeLimit> limit;
                if (k.sizeLimit > 0)
                    limit.emplace(k.sizeLimit);
                EXPECT_FALSE(Fetch(file, k.timeout));
            }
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

// The progress window lives while its reply does: the window it came up over
// (a floating list, a message box) may go meanwhile, and its Cancel stays.
// It stays in sight over the other windows.
TEST_F(DownloadTest, TheProgressWindowStaysWhenTheWindowItCameUpOverGoes)
{
    auto *over = new QWidget;
    over->setObjectName(QStringLiteral("AFloatingList"));
    over->resize(400, 300);
    over->show();
    QApplication::setActiveWindow(over);
    ASSERT_TRUE(QTest::qWaitForWindowActive(over));
    const auto held = ThenHold();
    bool onTop = false, stayed = false;
    StepWhen gone([&] { return Reading(); },
                  [&] {
                      // Kept in sight over the console's other windows by
                      // the window manager (a floating list opened over it,
                      // the main window clicked).
                      onTop = ShownProgress()->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
                      delete over;
                      QDialog *window = ShownProgress();
                      stayed = window != nullptr;
                      if (window)
                          QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("DownloadCancel")),
                                            Qt::LeftButton);
                  });
    QString file;
    EXPECT_FALSE(Fetch(file));
    const bool restSent = held->rest;
    EXPECT_TRUE(gone.taken());
    EXPECT_TRUE(stayed) << "the progress window went with the window it came up over";
    EXPECT_TRUE(onTop) << "the progress window may fall behind another";
    EXPECT_FALSE(restSent) << "the reply ended only once the peer had sent it whole";
    EXPECT_EQ(link->FailureReason().toStdString(), "the download was cancelled");
    EXPECT_EQ(ShownProgress(), nullptr);
    EXPECT_TRUE(WaitFor([&] { return peer.allDone(); }, kHoldMs));
}

// A modal dialog opened while the reply runs (over the progress window's
// place) does not keep the despatcher from its Cancel, nor is it covered by
// the progress window, which stands clear of it; the Cancel ends the reply
// at once, while the dialog is still open: the peer sees the connection
// closed before the dialog goes.
TEST_F(DownloadTest, CancelEndsTheReplyAtOnceWhileAModalDialogIsOpen)
{
    const auto held = ThenHold();
    bool reached = false, clear = false, closedMeanwhile = false;
    StepWhen dialog([&] { return Reading(); },
                    [&] {
                        RunModal(
                            [&] {
                                // Once the dialog is the window in front.
                                WaitFor([] { return QApplication::activeModalWidget() != nullptr; }, kHoldMs);
                                QDialog *window = ShownProgress();
                                reached = window != nullptr;
                                if (!window)
                                    return;
                                clear = !window->frameGeometry().intersects(
                                    QApplication::activeModalWidget()->frameGeometry());
                                ClickOnScreen(window->findChild<QPushButton *>(QStringLiteral("DownloadCancel")));
                                closedMeanwhile = WaitFor([&] { return held->closed.load(); }, kHoldMs);
                            },
                            ShownProgress());
                    });
    QString file;
    EXPECT_FALSE(Fetch(file));
    const bool restSent = held->rest;
    EXPECT_TRUE(dialog.taken());
    EXPECT_TRUE(reached);
    EXPECT_TRUE(clear) << "the progress window covers the modal dialog";
    EXPECT_TRUE(closedMeanwhile) << "the Cancel took effect only once the dialog went";
    EXPECT_FALSE(restSent);
    EXPECT_EQ(link->FailureReason().toStdString(), "the download was cancelled");
    EXPECT_EQ(TempNames(), QStringList());
    EXPECT_TRUE(WaitFor([&] { return peer.allDone(); }, kHoldMs));
    ThenAnswer("next");
    EXPECT_EQ(Config(), "next");
}

// A modal dialog open while a large reply comes (a box answered late, say):
// the reply keeps coming into its file meanwhile, and what the link holds
// of it in memory stays bounded (a few megabytes, however large the reply;
// the peer's sending is held by the network beyond that). Measured once the
// peer has sent the whole reply, with the dialog still open; the file comes
// whole.
TEST_F(DownloadTest, AModalDialogKeepsALargeReplyComingWithItsMemoryBounded)
{
    constexpr qint64 kLarge = qint64(64) << 20;
    constexpr qint64 kMostHeld = qint64(4) << 20;
    const QByteArray whole = DripBytes(kLarge);
    // The header and a first megabyte at once, the rest once the dialog is
    // open.
    std::atomic<bool> sentAll{false}, release{false};
    peer.Then([&](RequestPeer::Conn &c) {
        if (!c.Send(DripHead(kLarge) + whole.left(1 << 20)))
            return;
        for (int waited = 0; waited < kHoldMs && !release; waited += 20)
            if (!c.Pause(20))
                return;
        sentAll = c.Send(whole.mid(1 << 20));
    });
    const QString target = folder.filePath(QStringLiteral("large.bin"));
    bool cameMeanwhile = false, wholeMeanwhile = false;
    qint64 mostHeld = 0;
    // The most the link holds unread, looked at as the test waits.
    const auto held = [&] {
        if (link->TCPSocket)
            mostHeld = qMax(mostHeld, link->TCPSocket->bytesAvailable());
    };
    // Once the link has read the body's first megabyte (its window says so).
    StepWhen dialog([&] { return LabelText(ShownProgress(), "DownloadBytes") == QLatin1String("1.0 MB of 64.0 MB"); },
                    [&] {
                        RunModal([&] {
                            release = true;
                            cameMeanwhile = WaitFor(
                                [&] {
                                    held();
                                    return sentAll.load();
                                },
                                kHoldMs);
                            // The reply read whole with the dialog still
                            // open: its file there, its window gone.
                            wholeMeanwhile = WaitFor(
                                [&] {
                                    held();
                                    return QFileInfo(target).size() == kLarge && ShownProgress() == nullptr;
                                },
                                kHoldMs);
                        });
                    });
    QString file = target;
    ASSERT_TRUE(Fetch(file));
    EXPECT_TRUE(dialog.taken());
    EXPECT_TRUE(cameMeanwhile);
    EXPECT_LE(mostHeld, kMostHeld) << "the link held " << mostHeld << " bytes of the reply in memory";
    EXPECT_TRUE(wholeMeanwhile) << "the reply stopped coming while the dialog was open";
    QFile got(file);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_TRUE(got.readAll() == whole) << "the file came whole";
    got.close();
    QFile::remove(file);
}

// A reply comes while a modal dialog is open (the despatcher opened a
// screen, or a box came up, while the server still prepared the answer):
// its header and its body are read as they come, whether the dialog opened
// before the header or during the body, text and file replies alike. With
// the dialog still open the text reply is in the link's document, or the
// file whole under its name and its window gone, and the link is free: the
// dialog's own request on it gets its answer. Once the dialog closes the
// request returns with its own reply.
TEST_F(DownloadTest, AReplyIsReadAsItComesWhateverModalDialogIsOpen)
{
    const QByteArray whole = DripBytes(kAnnounced);
    const struct {
        const char *name;
        bool file;
        bool beforeHeader; // the dialog opens before the header comes, else in the body
    } cases[] = {
        {"a text reply, the dialog open before its header", false, true},
        {"a file reply, the dialog open before its header", true, true},
        {"a file reply, the dialog open during its body", true, false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        auto go = std::make_shared<std::atomic<bool>>(false);
        auto headerSent = std::make_shared<std::atomic<bool>>(false);
        const QByteArray text = NextConfigBody("late");
        const bool file = k.file, before = k.beforeHeader;
        peer.Then([=](RequestPeer::Conn &c) {
            const QByteArray reply = file ? DripHead(kAnnounced) + whole : RequestPeer::Reply(text);
            // Before the header: nothing until the dialog is open. In the
            // body: the header and the first bytes, the rest once it is.
            const qsizetype first = before ? 0 : reply.indexOf("\n\n") + 2 + kFirst;
            if (first > 0 && !c.Send(reply.left(first)))
                return;
            *headerSent = !before;
            for (int waited = 0; waited < kHoldMs && !*go; waited += 20)
                if (!c.Pause(20))
                    return;
            *headerSent = true;
            c.Send(reply.mid(first));
        });
        const QString target = folder.filePath(QStringLiteral("reply.bin"));
        bool readMeanwhile = false, headerLate = false, freeMeanwhile = false;
        std::string dialogsAnswer;
        StepWhen dialog(
            [&] { return link->busy && peer.requests() >= 1 && (before || Reading()); },
            [&] {
                RunModal([&] {
                    headerLate = !headerSent->load();
                    *go = true;
                    readMeanwhile = WaitFor(
                        [&] {
                            if (file)
                                return QFileInfo(target).size() == kAnnounced && ShownProgress() == nullptr;
                            return !link->busy && peer.allDone();
                        },
                        kHoldMs);
                    freeMeanwhile = !link->busy;
                    ThenAnswer("asked from the dialog");
                    dialogsAnswer = Config();
                });
            });
        bool ok;
        std::string answer;
        if (file) {
            QString got = target;
            AskFile();
            ok = link->MessageQivFile(QStringLiteral("signature"), 2, 600, got, QStringLiteral("the attachment"));
            EXPECT_EQ(got, target);
        } else {
            answer = Config(600);
            ok = answer == "late";
        }
        EXPECT_TRUE(dialog.taken());
        EXPECT_EQ(headerLate, before) << "the header came before the dialog opened";
        EXPECT_TRUE(readMeanwhile) << "the reply was not read while the dialog was open";
        EXPECT_TRUE(freeMeanwhile) << "the link stayed busy with a reply read whole";
        EXPECT_EQ(dialogsAnswer, "asked from the dialog");
        EXPECT_TRUE(ok) << answer;
        EXPECT_FALSE(link->busy);
        EXPECT_EQ(ShownProgress(), nullptr);
        QFile::remove(target);
        EXPECT_TRUE(WaitFor([&] { return peer.allDone(); }, kHoldMs));
    }
}

// A reply read while its caller still waits in a dialog's loop frees the
// link, and a request made then (a repricing timer, the dialog's own)
// brings its own check and callback: the first request is judged by its own
// reply and runs its own callback once, whatever the second one's reply
// said.
TEST_F(DownloadTest, ARequestMadeBeforeTheFirstsCallerTookItsReplyLeavesTheFirstItsOwn)
{
    const struct {
        const char *name;
        bool judged; // the first request judged (a refusal), else given a callback
    } cases[] = {
        {"a refusal read under a dialog stays a refusal", true},
        {"the first request's callback runs once, on its own reply", false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        auto go = std::make_shared<std::atomic<bool>>(false);
        const QByteArray first = k.judged ? QByteArray("<qiv><getconfig STATUS=\"FAILURE\" reason=\"Job is invoiced\"/></qiv>")
                                          : NextConfigBody("first");
        peer.Then([go, first](RequestPeer::Conn &c) {
            for (int waited = 0; waited < kHoldMs && !*go; waited += 20)
                if (!c.Pause(20))
                    return;
            c.Send(RequestPeer::Reply(first));
        });
        std::vector<std::string> firstCalls, secondCalls;
        std::string secondsAnswer;
        bool readMeanwhile = false;
        StepWhen dialog([&] { return link->busy && peer.requests() >= 1; },
                        [&] {
                            RunModal([&] {
                                *go = true;
                                readMeanwhile = WaitFor([&] { return !link->busy && peer.allDone(); }, kHoldMs);
                                ThenAnswer("second");
                                link->InitXML(QStringLiteral("qiv"));
                                link->xml.document_element().append_child("getconfig").append_attribute("major") =
                                    "first";
                                const auto record = [this, &secondCalls](void *, pugi::xml_document *) {
                                    secondCalls.push_back(
                                        link->xml.document_element().child("getconfig").attribute("result").value());
                                };
                                if (link->MessageQiv(QStringLiteral("qivpconfig"), 1, 1, 10, record, nullptr))
                                    secondsAnswer =
                                        link->xml.document_element().child("getconfig").attribute("result").value();
                            });
                        });
        link->InitXML(QStringLiteral("qiv"));
        link->xml.document_element().append_child("getconfig").append_attribute("major") = "first";
        if (k.judged) {
            const TReplyJudgement j =
                SendAndJudge(*link, QStringLiteral("qivpconfig"), 600, 1, 1, TReplyContract::RefusalOnly);
            EXPECT_FALSE(j) << "the refusal was taken for the later request's success";
            EXPECT_EQ(j.reason.toStdString(), "Job is invoiced");
        } else {
            const auto record = [this, &firstCalls](void *, pugi::xml_document *) {
                firstCalls.push_back(link->xml.document_element().child("getconfig").attribute("result").value());
            };
            EXPECT_TRUE(link->MessageQiv(QStringLiteral("qivpconfig"), 1, 1, 600, record, nullptr));
            EXPECT_EQ(firstCalls, std::vector<std::string>{"first"});
            EXPECT_EQ(link->xml.document_element().child("getconfig").attribute("result").value(), std::string("first"));
        }
        EXPECT_TRUE(dialog.taken());
        EXPECT_TRUE(readMeanwhile) << "the first reply was not read under the dialog";
        EXPECT_EQ(secondsAnswer, "second");
        EXPECT_EQ(secondCalls, std::vector<std::string>{"second"});
        EXPECT_FALSE(link->busy);
        EXPECT_TRUE(WaitFor([&] { return peer.allDone(); }, kHoldMs));
    }
}

// Cancel of a file reply while a modal dialog is open, clicked with the
// mouse through the window system (one dialog, or one opened over another),
// and the console's close under a dialog, end the reply there and then,
// wherever the reply stood (waiting for its header, or in its body): the
// connection dropped, the Downloading window gone and the link free at once,
// so that the dialog's own request on the same link gets its answer. The
// request fails with its reason once the dialogs are gone.
TEST_F(DownloadTest, AReplyEndedUnderADialogFreesItsLinkAtOnce)
{
    enum class Stop { Click, ConsoleClose };
    const struct {
        const char *name;
        Stop stop;
        int dialogs;       // dialogs open, one over the other
        bool beforeHeader; // the reply's header has not come yet
        const char *reason;
        // The Downloading window is the active one as the dialogs open (the
        // despatcher clicked it): a dialog without a parent hangs off it.
        bool progressActive = false;
    } cases[] = {
        {"Cancel clicked over a dialog, in the body", Stop::Click, 1, false, "the download was cancelled"},
        {"Cancel clicked over a dialog, before the header", Stop::Click, 1, true, "the download was cancelled"},
        {"Cancel clicked over a dialog opened over another", Stop::Click, 2, false, "the download was cancelled"},
        {"Cancel clicked over dialogs opened from the Downloading window", Stop::Click, 2, false,
         "the download was cancelled", true},
        {"the console's close under a dialog", Stop::ConsoleClose, 1, false, "the console is closing"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        std::shared_ptr<HeldReply> held;
        auto closedEarly = std::make_shared<std::atomic<bool>>(false);
        if (k.beforeHeader)
            peer.Then([closedEarly](RequestPeer::Conn &c) { *closedEarly = c.WaitForClose(kHoldMs); });
        else
            held = ThenHold();
        bool clicked = false, endedMeanwhile = false, windowGone = false, freeMeanwhile = false;
        std::string dialogsAnswer;
        const std::function<void()> inside = [&] {
            WaitFor([] { return QApplication::activeModalWidget() != nullptr; }, kHoldMs);
            QPointer<QDialog> window = ShownProgress();
            if (k.stop == Stop::Click) {
                // "Waiting for the server..." before the header: it shows once
                // the reply has taken a second.
                clicked = WaitFor([&] { return (window = ShownProgress()) != nullptr; }, kHoldMs);
                if (window)
                    ClickOnScreen(window->findChild<QPushButton *>(QStringLiteral("DownloadCancel")));
            } else {
                TFQivP::EndWaitingRequests();
                clicked = true;
            }
            endedMeanwhile = WaitFor(
                [&] { return held ? held->closed.load() : closedEarly->load(); }, kHoldMs);
            windowGone = ShownProgress() == nullptr;
            freeMeanwhile = !link->busy;
            ThenAnswer("asked from the dialog");
            dialogsAnswer = Config();
        };
        StepWhen dialog([&] { return link->busy && peer.requests() >= 1 && (k.beforeHeader || Reading()); },
                        [&] {
                            if (k.progressActive) {
                                ShownProgress()->activateWindow();
                                EXPECT_TRUE(QTest::qWaitForWindowActive(ShownProgress()));
                            }
                            if (k.dialogs == 2)
                                RunModal([&] { RunModal(inside); });
                            else
                                RunModal(inside);
                        });
        QString file;
        const bool ok = Fetch(file);
        EXPECT_TRUE(dialog.taken());
        EXPECT_TRUE(clicked);
        EXPECT_TRUE(endedMeanwhile) << "the reply ended only once the dialog went";
        EXPECT_TRUE(windowGone) << "the Downloading window stayed up";
        EXPECT_TRUE(freeMeanwhile) << "the link stayed busy";
        EXPECT_EQ(dialogsAnswer, "asked from the dialog");
        EXPECT_FALSE(ok);
        EXPECT_EQ(link->FailureReason().toStdString(), k.reason);
        EXPECT_EQ(FailedRequestReason(link.get()).toStdString(), k.reason);
        EXPECT_FALSE(link->busy);
        EXPECT_FALSE(DespatchBusy);
        EXPECT_EQ(TempNames(), QStringList());
        EXPECT_TRUE(WaitFor([&] { return peer.allDone(); }, kHoldMs));
        ThenAnswer("next");
        EXPECT_EQ(Config(), "next");
    }
}

// A file request answered by the server's refusal (an XML document whose
// section refuses the request, as its header says or not) is refused with
// the server's reason: no file is written, and a file of its name stays as
// it was. A file that is an XML document and refuses nothing is the file.
TEST_F(DownloadTest, AFileReplyThatIsTheServersRefusalIsNoFile)
{
    const QByteArray earlier("an earlier file of the name");
    const struct {
        const char *name;
        const char *type;
        QByteArray body;
        const char *reason; // null: the body is the file
    } cases[] = {
        {"a refusal sent as the file's type", "binary/data",
         R"(<qiv><photo STATUS="ERROR" REASON="photo 8101 is withheld"/></qiv>)", "photo 8101 is withheld"},
        {"a refusal sent as XML", "text/xml",
         "\r\n<qiv><photo STATUS=\"FAILED\" REASON=\"photo 8101 is withheld\"/></qiv>\r\n",
         "photo 8101 is withheld"},
        {"a section of command ERROR", "image/gif", R"(<qiv><photo command="ERROR" reason="no such photo"/></qiv>)",
         "no such photo"},
        {"an XML file that refuses nothing", "image/gif", R"(<qiv><photo id="8101" STATUS="SUCCESS"/></qiv>)",
         nullptr},
        {"an attached document", "image/gif", R"(<invoice><photo status="draft"/></invoice>)", nullptr},
    };
    const QString target = folder.filePath(QStringLiteral("reply.gif"));
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        QFile before(target);
        ASSERT_TRUE(before.open(QIODevice::WriteOnly));
        before.write(earlier);
        before.close();
        const QByteArray reply = "QivP/1.0 200 OK\nContent-Type: " + QByteArray(k.type) + "\nContent-Length: "
                                 + QByteArray::number(k.body.size()) + "\n\n" + k.body;
        peer.Then([reply](RequestPeer::Conn &c) { c.Send(reply); });
        QString file = target;
        const bool ok = Fetch(file);
        QFile after(target);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        const QByteArray now = after.readAll();
        after.close();
        if (k.reason) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(link->FailureReason().toStdString(), k.reason);
            EXPECT_EQ(FailedRequestReason(link.get()).toStdString(), k.reason);
            EXPECT_EQ(now, earlier);
        } else {
            EXPECT_TRUE(ok);
            EXPECT_EQ(link->FailureReason().toStdString(), "");
            EXPECT_EQ(now, k.body);
        }
        EXPECT_EQ(Names(folder.path()), QStringList{QStringLiteral("reply.gif")});
        EXPECT_EQ(TempNames(), QStringList());
        EXPECT_FALSE(link->busy);
        ThenAnswer("next");
        EXPECT_EQ(Config(), "next");
    }
    QFile::remove(target);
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
