// The request link against the real test server over loopback.
#include "ServerFixture.h"
#include "GuiWait.h"

#include "core/Globals.h"
#include "core/DateHelpers.h"
#include "core/ShellServices.h"
#include "core/TFQivP.h"
#include "platform/MessageDialog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>
#include <sstream>

namespace {

QString Attr(const pugi::xml_node &n, const char *name)
{
    return QString::fromUtf8(n.attribute(name).value());
}

QString Text(const pugi::xml_node &n)
{
    std::ostringstream out;
    n.print(out, "", pugi::format_raw);
    return QString::fromStdString(out.str());
}

// A request document with one section.
pugi::xml_node Section(TFQivP &link, const char *name)
{
    link.InitXML(QStringLiteral("qiv"));
    return link.xml.document_element().append_child(name);
}

// Records the warnings Qt prints while it lives (a read of a socket that is
// not open, and the like).
class QtWarnings
{
public:
    QtWarnings()
    {
        s_seen.clear();
        s_previous = qInstallMessageHandler(&Record);
    }
    ~QtWarnings() { qInstallMessageHandler(s_previous); }
    QStringList seen() const { return s_seen; }

private:
    static void Record(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type != QtDebugMsg && type != QtInfoMsg)
            s_seen << message;
        if (s_previous)
            s_previous(type, context, message);
    }
    inline static QStringList s_seen;
    inline static QtMessageHandler s_previous = nullptr;
};

class LinkTest : public LinkedServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LinkedServerTest::SetUp());
        DespatchBusy = false;
    }

    // Sends getconfig for (major, minor) on `l` and returns the result, or
    // "<failed>" when the request failed.
    static QString Config(TFQivP &l, const QString &minor, int timeout = 10)
    {
        pugi::xml_node e = Section(l, "getconfig");
        e.append_attribute("major") = "first";
        e.append_attribute("minor") = minor.toUtf8().constData();
        if (!l.MessageQiv(QStringLiteral("qivpconfig"), 1, 1, timeout))
            return QStringLiteral("<failed>");
        return Attr(l.xml.document_element(), "result");
    }
};

// ---- Framing and content types ----

TEST_F(LinkTest, TextRequestCarriesHeaderAndDocumentAndReadsTheReply)
{
    EXPECT_EQ(Config(*link, QStringLiteral("bookno")), QStringLiteral("100001"));
    EXPECT_TRUE(link->xmlActive);
    const auto sent = server->requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].module, QStringLiteral("qivpconfig"));
    EXPECT_EQ(sent[0].contentType, 1);
    EXPECT_EQ(sent[0].responseType, 1);
    // The document text (ended by CR LF) and one LF.
    EXPECT_EQ(sent[0].body, QByteArray("<qiv><getconfig major=\"first\" minor=\"bookno\"/></qiv>\r\n\n"));
    EXPECT_FALSE(link->busy);
    EXPECT_FALSE(DespatchBusy);
}

TEST_F(LinkTest, WindowsCodePageTextBothWaysWithLengthInBytes)
{
    // "Zoë €" is five characters and five bytes on the wire.
    pugi::xml_node e = Section(*link, "getconfig");
    e.append_attribute("major") = "first";
    e.append_attribute("minor") = "Zo\xc3\xab \xe2\x82\xac";
    ASSERT_TRUE(server->control(QStringLiteral("<reply module=\"qivpconfig\"><getconfig result=\"Zoë €\"/></reply>")));
    ASSERT_TRUE(link->MessageQiv(QStringLiteral("qivpconfig"), 1, 1, 10));
    EXPECT_EQ(Attr(link->xml.document_element(), "result"), QStringLiteral("Zoë €"));
    const auto sent = server->requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].body.contains("minor=\"Zo\xeb \x80\""));
    EXPECT_TRUE(sent[0].text.contains(QStringLiteral("Zoë €")));
}

TEST_F(LinkTest, MixedUploadSendsTextThenFileWithNoSeparator)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sig.gif"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray file("GIF89a\x00\x01\x02\xff binary", 17);
    f.write(file);
    f.close();
    Section(*link, "signature").append_attribute("book") = "7";
    link->globalFilename = path;
    ASSERT_TRUE(link->MessageQiv(QStringLiteral("despatch"), 7, 7, 10));
    // A reply of a mixed type is not read into the document.
    EXPECT_TRUE(link->xmlActive);
    EXPECT_FALSE(link->xml.document_element());
    const auto sent = server->requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].contentType, 7);
    EXPECT_EQ(sent[0].body, QByteArray("<qiv><signature book=\"7\"/></qiv>\r\n") + file);
    EXPECT_EQ(sent[0].text, QStringLiteral("<qiv><signature book=\"7\"/></qiv>"));
    // The connection is still in step for the next request.
    EXPECT_EQ(Config(*link, QStringLiteral("bookno")), QStringLiteral("100001"));

    // A file that grows while it is sent (a signature still being written):
    // only the bytes measured first go, so the length sent is true and the
    // next request still gets its own reply.
    const QString growing = dir.filePath(QStringLiteral("growing.gif"));
    QFile start(growing);
    ASSERT_TRUE(start.open(QIODevice::WriteOnly));
    start.write(QByteArray(4 << 20, 'a'));
    start.close();
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        QFile g(growing);
        if (!g.open(QIODevice::Append))
            return;
        const QByteArray more(64 * 1024, 'b');
        for (int i = 0; i < 512 && !stop; ++i) {
            g.write(more);
            g.flush();
        }
    });
    server->clearRequests();
    Section(*link, "signature").append_attribute("book") = "8";
    link->globalFilename = growing;
    // Megabytes to a server process on a busy machine: time enough for them.
    const bool sentGrowing = link->MessageQiv(QStringLiteral("despatch"), 7, 7, 60);
    stop = true;
    writer.join();
    EXPECT_TRUE(sentGrowing);
    EXPECT_EQ(Config(*link, QStringLiteral("bookno")), QStringLiteral("100001"));
}

TEST_F(LinkTest, SendFileUploadsTheSizePrefixAndTheBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.bin"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray bytes(1234, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    f.write(bytes);
    f.close();
    ASSERT_TRUE(link->SendFile(path));
    const auto sent = server->requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].module, QStringLiteral("qivpsavebinaryfiles"));
    EXPECT_EQ(sent[0].contentType, 4);
    ASSERT_EQ(sent[0].body.size(), 1250);
    EXPECT_EQ(sent[0].body.left(16), QByteArray("            1234"));
    EXPECT_EQ(sent[0].body.mid(16), bytes);
    const pugi::xml_node upload = TFQivP::GetFirstNode(QStringLiteral("upload"), link->xml.document_element());
    EXPECT_EQ(Attr(upload, "STATUS"), QStringLiteral("SUCCESS"));
    EXPECT_FALSE(link->hasSendbuf);

    EXPECT_FALSE(link->SendFile(dir.filePath(QStringLiteral("missing.bin"))));
    EXPECT_EQ(server->requests().size(), 1);

    // More than the connection takes at once: what the kernel leaves goes
    // through the socket after what it took, every byte in its place.
    server->clearRequests();
    const QString bigPath = dir.filePath(QStringLiteral("big.bin"));
    QFile big(bigPath);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    QByteArray many(6 << 20, '\0');
    for (int i = 0; i < many.size(); ++i)
        many[i] = char((i * 131) >> 8 ^ i);
    big.write(many);
    big.close();
    ASSERT_TRUE(link->SendFile(bigPath));
    const auto sentBig = server->requests();
    ASSERT_EQ(sentBig.size(), 1);
    ASSERT_EQ(sentBig[0].body.size(), 16 + many.size());
    EXPECT_TRUE(sentBig[0].body.mid(16) == many);
    EXPECT_EQ(Config(*link, QStringLiteral("bookno")), QStringLiteral("100001"));
}

// Requests go out without waiting for the acknowledgement of the last one:
// the connection has no send delay, also after it is made again.
TEST_F(LinkTest, TheConnectionSendsWithoutDelay)
{
    EXPECT_EQ(Config(*link, QStringLiteral("bookno")), QStringLiteral("100001"));
    ASSERT_TRUE(link->TCPSocket);
    EXPECT_EQ(link->TCPSocket->socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);
    ASSERT_TRUE(server->control(QStringLiteral("<close module=\"qivpconfig\" when=\"before\"/>")));
    EXPECT_EQ(Config(*link, QStringLiteral("bookno")), QStringLiteral("<failed>"));
    EXPECT_EQ(Config(*link, QStringLiteral("bookno")), QStringLiteral("100001"));
    EXPECT_EQ(link->TCPSocket->socketOption(QAbstractSocket::LowDelayOption).toInt(), 1);
}

TEST_F(LinkTest, FileRepliesLandInAFileAndReuseAGivenName)
{
    QTemporaryDir data;
    QDir(data.path()).mkpath(QStringLiteral("binary"));
    QFile img(data.filePath(QStringLiteral("binary/logo.jpg")));
    ASSERT_TRUE(img.open(QIODevice::WriteOnly));
    const QByteArray picture("\xff\xd8\xff\xe0 not really a jpeg \x00\x01", 24);
    img.write(picture);
    img.close();
    TestServer own;
    ASSERT_TRUE(own.start(data.path())) << own.errorText().toStdString();
    QivPPort = QString::number(own.requestPort());

    Section(*link, "loadimage").append_attribute("filename") = "logo.jpg";
    ASSERT_TRUE(link->MessageQiv(QStringLiteral("qivpbinaryfiles"), 1, 4, 60));
    const QString first = link->globalFilename;
    EXPECT_TRUE(first.endsWith(QLatin1String(".bin")));
    EXPECT_FALSE(link->xmlActive);
    QFile got(first);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), picture);
    got.close();

    // The name once set is used again for the next file reply.
    Section(*link, "loadimage").append_attribute("filename") = "logo.jpg";
    ASSERT_TRUE(link->MessageQiv(QStringLiteral("qivpbinaryfiles"), 1, 3, 60));
    EXPECT_EQ(link->globalFilename, first);
    QFile::remove(first);

    // A reply file that cannot be replaced (a folder holds its name): the
    // request fails instead of leaving the caller an old file, and the
    // connection stays in step for the next request.
    QTemporaryDir blocked;
    link->globalFilename = blocked.path();
    Section(*link, "loadimage").append_attribute("filename") = "logo.jpg";
    EXPECT_FALSE(link->MessageQiv(QStringLiteral("qivpbinaryfiles"), 1, 4, 60));
    EXPECT_FALSE(link->busy);
    EXPECT_FALSE(DespatchBusy);
    link->globalFilename = first;
    Section(*link, "loadimage").append_attribute("filename") = "logo.jpg";
    ASSERT_TRUE(link->MessageQiv(QStringLiteral("qivpbinaryfiles"), 1, 4, 60));
    QFile again(first);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), picture);
    again.close();
    QFile::remove(first);

    // A file the server does not hold: an empty reply, a failed request.
    Section(*link, "loadimage").append_attribute("filename") = "none.jpg";
    link->globalFilename.clear();
    EXPECT_FALSE(link->MessageQiv(QStringLiteral("qivpbinaryfiles"), 1, 4, 60));
}

// ---- Waiting, refusal, time-outs and broken replies ----

TEST_F(LinkTest, SecondRequestWhileWaitingIsRefusedAndOtherLinksMayRun)
{
    ASSERT_TRUE(server->control(QStringLiteral("<late module=\"qivpconfig\" seconds=\"0.6\"/>")));
    TFQivP other;
    bool refused = false, busyDuringWait = false, otherOk = false, busyAfterNested = false;
    // While the request waits at the server.
    const qsizetype asked = server->requests(QStringLiteral("qivpconfig")).size();
    StepWhen meanwhile([&] { return server->requests(QStringLiteral("qivpconfig")).size() > asked; }, [&] {
        busyDuringWait = DespatchBusy;
        pugi::xml_node e = link->xml.document_element();
        refused = !link->MessageQiv(QStringLiteral("qivpconfig"), 1, 1, 10);
        Q_UNUSED(e);
        // A nested request on another link: DespatchBusy stays set afterwards
        // because the outer request still waits.
        Section(other, "xmlload").append_attribute("filename") = "none.xml";
        otherOk = other.MessageQiv(QStringLiteral("qivpsmallfiles"), 1, 1, 10);
        busyAfterNested = DespatchBusy;
    });
    EXPECT_EQ(Config(*link, QStringLiteral("bookno")), QStringLiteral("100001"));
    EXPECT_TRUE(busyDuringWait);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(otherOk);
    EXPECT_TRUE(busyAfterNested);
    EXPECT_FALSE(DespatchBusy);
    // The refused request sent nothing.
    EXPECT_EQ(server->requests(QStringLiteral("qivpconfig")).size(), 1);
}

TEST_F(LinkTest, TimeOutClosesTheConnectionSoALateReplyIsNotTakenForTheNext)
{
    // The reply comes three seconds late: well after the request's time-out
    // of one second, however slowly the machine runs the wait.
    constexpr int LateMs = 3000;
    ASSERT_TRUE(server->control(QStringLiteral("<late module=\"qivpconfig\" seconds=\"%1\"/>"
                                               "<reply module=\"qivpconfig\"><getconfig result=\"late\"/></reply>")
                                    .arg(LateMs / 1000)));
    QElapsedTimer sinceAsked;
    sinceAsked.start();
    EXPECT_EQ(Config(*link, QStringLiteral("x"), 1), QStringLiteral("<failed>"));
    EXPECT_FALSE(link->busy);
    EXPECT_FALSE(DespatchBusy);
    EXPECT_FALSE(link->Connected());
    // The next request reconnects and gets its own answer, also after the
    // late one would have arrived.
    EXPECT_EQ(Config(*link, QStringLiteral("bookno")), QStringLiteral("100001"));
    while (sinceAsked.elapsed() < LateMs + 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(Config(*link, QStringLiteral("bookno")), QStringLiteral("100001"));
}

TEST_F(LinkTest, TimeOutZeroPollsOnce)
{
    // A time-out of zero is one poll, not a wait without end: the reply, ten
    // seconds late, is not waited for.
    ASSERT_TRUE(server->control(QStringLiteral("<late module=\"qivpconfig\" seconds=\"10\"/>")));
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(Config(*link, QStringLiteral("bookno"), 0), QStringLiteral("<failed>"));
    EXPECT_LT(t.elapsed(), 5000) << "returned long before the reply was due";
}

TEST_F(LinkTest, ConnectionDroppedBeforeOrDuringTheReplyFailsThenReconnects)
{
    for (const char *when : {"before", "middle"}) {
        SCOPED_TRACE(when);
        ASSERT_TRUE(server->control(QStringLiteral("<close module=\"qivpconfig\" when=\"%1\"/>").arg(when)));
        EXPECT_EQ(Config(*link, QStringLiteral("bookno")), QStringLiteral("<failed>"));
        EXPECT_FALSE(link->busy);
        EXPECT_FALSE(DespatchBusy);
        EXPECT_EQ(Config(*link, QStringLiteral("bookno")), QStringLiteral("100001"));
    }
}

TEST_F(LinkTest, ConnectingAndReconnectingLeaveNoSocketWarnings)
{
    // Nothing is read from a socket that is not open: a fresh link's first
    // connection, a reconnection after a drop, a reopened open connection and
    // a reply of length 0.
    QtWarnings warnings;
    EXPECT_EQ(Config(*link, QStringLiteral("bookno")), QStringLiteral("100001"));
    ASSERT_TRUE(server->control(QStringLiteral("<close module=\"qivpconfig\" when=\"before\"/>")));
    EXPECT_EQ(Config(*link, QStringLiteral("bookno")), QStringLiteral("<failed>"));
    EXPECT_EQ(Config(*link, QStringLiteral("bookno")), QStringLiteral("100001"));
    link->Connect();
    EXPECT_EQ(Config(*link, QStringLiteral("bookno")), QStringLiteral("100001"));
    ASSERT_TRUE(server->control(QStringLiteral("<raw module=\"qivpconfig\">QivP/1.0 200 OK\nContent-Length: 0\n\n</raw>")));
    EXPECT_EQ(Config(*link, QStringLiteral("bookno")), QStringLiteral("<failed>"));
    EXPECT_EQ(Config(*link, QStringLiteral("bookno")), QStringLiteral("100001"));
    EXPECT_TRUE(warnings.seen().isEmpty()) << warnings.seen().join(QLatin1Char('\n')).toStdString();
}

TEST_F(LinkTest, ReplyHeadersAndBodiesOfEveryShape)
{
    struct Case
    {
        const char *raw; // the whole reply; crlf: its LFs sent as CR LF
        bool crlf;
        bool result;
        bool active;
        const char *rootName;
    };
    const Case cases[] = {
        // Content-Length 0: a failed request.
        {"QivP/1.0 200 OK\nContent-Length: 0\n\n", false, false, true, ""},
        // No Content-Length at all.
        {"QivP/1.0 200 OK\nContent-Type: text/xml\n\n", false, false, true, ""},
        // The header ends with the Content-Length line.
        {"QivP/1.0 200 OK\nContent-Type: text/xml\nContent-Length: 15\n\n<qiv><a/></qiv>", false, true, true, "qiv"},
        // CR LF line ends.
        {"QivP/1.0 200 OK\nContent-Length: 15\nConnection: persistent\n\n<qiv><b/></qiv>", true, true, true, "qiv"},
        // Not XML: answered, the document empty and inactive.
        {"QivP/1.0 200 OK\nContent-Length: 9\n\nnot xml!!", false, true, false, ""},
        // Two roots are not one XML document: answered, nothing read.
        {"QivP/1.0 200 OK\nContent-Length: 21\n\n<qiv/><qiv><a/></qiv>", false, true, false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.raw);
        const QString sections = QStringLiteral("<raw module=\"qivpconfig\" crlf=\"%1\">").arg(c.crlf ? "true" : "false")
                                 + QString::fromLatin1(c.raw).toHtmlEscaped() + QStringLiteral("</raw>");
        ASSERT_TRUE(server->control(sections));
        Section(*link, "getconfig");
        EXPECT_EQ(link->MessageQiv(QStringLiteral("qivpconfig"), 1, 1, 10), c.result);
        EXPECT_FALSE(DespatchBusy);
        EXPECT_FALSE(link->busy);
        if (c.result) {
            EXPECT_EQ(link->xmlActive, c.active);
            EXPECT_EQ(QString::fromUtf8(link->xml.document_element().name()), QString::fromLatin1(c.rootName));
        }
        // The link is usable afterwards.
        EXPECT_EQ(Config(*link, QStringLiteral("bookno")), QStringLiteral("100001"));
    }
    ASSERT_TRUE(server->control(QStringLiteral("<nonxml module=\"qivpconfig\" body=\"Zoë is not XML\"/>")));
    Section(*link, "getconfig");
    EXPECT_TRUE(link->MessageQiv(QStringLiteral("qivpconfig"), 1, 1, 10));
    EXPECT_FALSE(link->xmlActive);
    EXPECT_EQ(link->XmlText(), QStringLiteral("Zoë is not XML"));
}

TEST_F(LinkTest, RepliesOfMegabytesAreReadWholeAndLeaveTheLinkInStep)
{
    // Read as the bytes come: a body of megabytes, as text that is not XML
    // (with and without markup in it) and as a document, arrives whole
    // and decoded, and the next request on the link gets its own answer. A
    // document after megabytes of blanks is a document: its first '<' comes
    // well after the first megabyte the connection holds at a time.
    auto Repeated = [](const QString &piece, qsizetype size) {
        QString text;
        text.reserve(size + piece.size());
        while (text.size() < size)
            text += piece;
        text.truncate(size);
        return text;
    };
    // A body as an attribute of a test-control section: line ends survive.
    auto Attribute = [](const QString &text) {
        return text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("&#10;"));
    };
    const QString plain = Repeated(QStringLiteral("Zoë's request failed: the service's log follows, & more\n"),
                                   10 * 1024 * 1024);
    const QString markup = Repeated(QStringLiteral("<p>Zoë's <b>request</b> failed & its log <follows\n"),
                                    2 * 1024 * 1024 + 7);
    const QString value = plain.left(2 * 1024 * 1024);
    const QString late = QStringLiteral("after the blanks");
    struct Case
    {
        const char *name;
        QString fault;
        QString text; // the text kept (not XML) or the attribute read (XML)
        bool xml;
    };
    const Case cases[] = {
        {"text", QStringLiteral("<nonxml module=\"qivpconfig\" body=\"%1\"/>").arg(Attribute(plain)), plain, false},
        {"markup", QStringLiteral("<nonxml module=\"qivpconfig\" body=\"%1\"/>").arg(Attribute(markup)), markup,
         false},
        {"document",
         QStringLiteral("<reply module=\"qivpconfig\"><qiv><getconfig result=\"%1\"/></qiv></reply>")
             .arg(Attribute(value)),
         value, true},
        {"document after blanks",
         QStringLiteral("<nonxml module=\"qivpconfig\" body=\"%1\"/>")
             .arg(Attribute(QString(3 * 1024 * 1024, QLatin1Char(' '))
                            + QStringLiteral("<qiv><getconfig result=\"%1\"/></qiv>").arg(late))),
         late, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(server->control(c.fault));
        Section(*link, "getconfig");
        ASSERT_TRUE(link->MessageQiv(QStringLiteral("qivpconfig"), 1, 1, 60));
        EXPECT_EQ(link->xmlActive, c.xml);
        if (c.xml) {
            const pugi::xml_node section = link->xml.document_element().child("getconfig");
            EXPECT_TRUE(QString::fromUtf8(section.attribute("result").value()) == c.text);
        } else {
            EXPECT_FALSE(link->xml.document_element());
            const QString kept = link->XmlText();
            EXPECT_EQ(kept.size(), c.text.size());
            EXPECT_TRUE(kept == c.text);
        }
        EXPECT_FALSE(link->busy);
        EXPECT_EQ(Config(*link, QStringLiteral("bookno")), QStringLiteral("100001"));
    }
}

TEST_F(LinkTest, CallbackRunsWhileTheLinkIsStillBusy)
{
    int calls = 0;
    bool busyInside = false;
    void *seen = nullptr;
    int tag = 5;
    Section(*link, "getconfig");
    ASSERT_TRUE(link->MessageQiv(
        QStringLiteral("qivpconfig"), 1, 1, 10,
        [&](void *sender, pugi::xml_document *doc) {
            ++calls;
            seen = sender;
            busyInside = link->busy && doc == nullptr;
        },
        &tag));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, &tag);
    EXPECT_TRUE(busyInside);
}

// ---- Connect ----

TEST_F(LinkTest, ConnectReplacesAHostNameByItsAddressAndRefusesMissingSettings)
{
    ServerAddress = QStringLiteral("localhost");
    EXPECT_EQ(Config(*link, QStringLiteral("bookno")), QStringLiteral("100001"));
    EXPECT_EQ(ServerAddress, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ServerIPVersion, 4);

    struct Case
    {
        const char *host;
        const char *port;
    };
    for (const Case c : {Case{"", "8990"}, Case{"127.0.0.1", ""}, Case{"127.0.0.1", "70000"},
                         Case{"127.0.0.1", "abc"}}) {
        ScriptedMessageAnswerer answers;
        TFQivP fresh;
        ServerAddress = QString::fromLatin1(c.host);
        QivPPort = QString::fromLatin1(c.port);
        EXPECT_EQ(Config(fresh, QStringLiteral("bookno")), QStringLiteral("<failed>"));
        ASSERT_EQ(answers.count(), 1);
        EXPECT_EQ(answers.last().text, QStringLiteral("Server or Port not specified, could not connect to qivp"));
    }
}

TEST_F(LinkTest, ConnectFallsBackToIPv6)
{
    TestServer own;
    if (!own.start(QString(), {QStringLiteral("--address"), QStringLiteral("::1")}))
        GTEST_SKIP() << "no IPv6 loopback here";
    ServerAddress = QStringLiteral("::1");
    QivPPort = QString::number(own.requestPort());
    EXPECT_EQ(Config(*link, QStringLiteral("bookno")), QStringLiteral("100001"));
    EXPECT_EQ(ServerIPVersion, 6);
    EXPECT_EQ(ServerAddress, QStringLiteral("::1"));
}

TEST_F(LinkTest, UnreachableServerAsksTheShellToReconnectThenFails)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    QivPPort = QString::number(closed.serverPort());
    closed.close();
    for (const bool shellAnswer : {false, true}) {
        int asked = 0;
        ShellServices.onListReconnect = [&] {
            ++asked;
            return shellAnswer;
        };
        EXPECT_EQ(Config(*link, QStringLiteral("bookno")), QStringLiteral("<failed>"));
        EXPECT_EQ(asked, 1);
        EXPECT_FALSE(link->busy);
    }
    ShellServices.clear();
}

// ---- Replies ----

TEST(GetFirstNode, FindsTheFirstSectionUnderQivAndSkipsErrorSections)
{
    struct Case
    {
        const char *reply;
        const char *name;
        const char *expectAttr; // value of attribute "id" of the result; nullptr: none
    };
    const Case cases[] = {
        {"<qiv><job id=\"1\"/><job id=\"2\"/></qiv>", "job", "1"},
        {"<QIV><Job id=\"1\"/></QIV>", "JOB", "1"},
        {"<qiv><job id=\"1\" command=\"error\"/><job id=\"2\"/></qiv>", "job", nullptr},
        {"<qiv><job id=\"1\" command=\"preallocate\"/></qiv>", "job", "1"},
        {"<qiv><other id=\"1\"/></qiv>", "job", nullptr},
        {"<getconfig id=\"1\"/>", "getconfig", nullptr},
        {"<?xml version=\"1.0\"?><!-- c --><qiv><job id=\"3\"/></qiv>", "job", "3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(c.reply));
        const pugi::xml_node n = TFQivP::GetFirstNode(QString::fromLatin1(c.name), doc.document_element());
        if (c.expectAttr)
            EXPECT_STREQ(n.attribute("id").value(), c.expectAttr);
        else
            EXPECT_FALSE(n);
    }
    EXPECT_FALSE(TFQivP::GetFirstNode(QStringLiteral("job"), pugi::xml_node()));
}

TEST_F(LinkTest, ErrorSectionFromTheServerCountsAsMissing)
{
    Section(*link, "job").append_attribute("command") = "nosuch";
    ASSERT_TRUE(link->MessageQiv(QStringLiteral("despatch"), 1, 1, 10));
    EXPECT_FALSE(TFQivP::GetFirstNode(QStringLiteral("job"), link->xml.document_element()));
    EXPECT_FALSE(link->xml.document_element().child("job").attribute("reason").empty());
}

TEST_F(LinkTest, ErrorTextShowsTheFirstFailureOfTheCommand)
{
    ASSERT_TRUE(server->control(QStringLiteral(
        "<reply module=\"despatch\"><qiv><other/><job command=\"allocate\" status=\"ok\"/>"
        "<job command=\"ALLOCATE\" status=\"failure\" error=\"Driver is off duty\"/></qiv></reply>")));
    Section(*link, "job");
    ASSERT_TRUE(link->MessageQiv(QStringLiteral("despatch"), 1, 1, 10));
    ScriptedMessageAnswerer answers;
    EXPECT_FALSE(link->ErrorText(QStringLiteral("job"), QStringLiteral("cancel"), QStringLiteral("Could not")));
    EXPECT_EQ(answers.count(), 0);
    EXPECT_TRUE(link->ErrorText(QStringLiteral("job"), QStringLiteral("allocate"), QStringLiteral("Could not")));
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers.last().text, QStringLiteral("Could not\rDriver is off duty"));
    EXPECT_EQ(answers.last().kind, MsgKind::Error);
}

// ---- Sessions ----

TEST_F(LinkTest, LoginRefusalAndSuccessAndTheSessionHeader)
{
    QString reason;
    EXPECT_FALSE(link->Login(QStringLiteral("sarah"), QStringLiteral("wrong"), reason));
    EXPECT_EQ(reason, QStringLiteral("Invalid user name or password"));
    EXPECT_TRUE(link->authid.isEmpty());

    EXPECT_TRUE(link->Login(QStringLiteral("kp7"), QStringLiteral("kp7"), reason));
    EXPECT_FALSE(link->authid.isEmpty());
    Config(*link, QStringLiteral("bookno"));

    const auto sent = server->requests();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].module, QStringLiteral("authenticate"));
    EXPECT_EQ(sent[0].text.trimmed(),
              QStringLiteral("<authenticate user=\"sarah\" password=\"wrong\" scope=\"24 hours\"/>"));
    EXPECT_TRUE(sent[0].session.isEmpty());
    EXPECT_FALSE(sent[0].body.contains("Session-ID"));
    EXPECT_TRUE(sent[1].session.isEmpty());
    EXPECT_EQ(sent[2].session, link->authid);

    // A second log-in forgets the session before it is sent.
    EXPECT_FALSE(link->Login(QStringLiteral("kp7"), QStringLiteral("bad"), reason));
    EXPECT_TRUE(server->requests().last().session.isEmpty());
}

TEST_F(LinkTest, LoginWithoutAnswerOrWithoutRootShowsItsMessages)
{
    QString reason;
    {
        ScriptedMessageAnswerer answers;
        ASSERT_TRUE(server->control(QStringLiteral("<close module=\"authenticate\"/>")));
        EXPECT_FALSE(link->Login(QStringLiteral("kp7"), QStringLiteral("kp7"), reason));
        ASSERT_EQ(answers.count(), 1);
        EXPECT_EQ(answers.last().text, QStringLiteral("Failed authentication"));
    }
    {
        ScriptedMessageAnswerer answers;
        ASSERT_TRUE(server->control(QStringLiteral("<nonxml module=\"authenticate\" body=\"denied\"/>")));
        EXPECT_FALSE(link->Login(QStringLiteral("kp7"), QStringLiteral("kp7"), reason));
        ASSERT_EQ(answers.count(), 1);
        EXPECT_EQ(answers.last().text, QStringLiteral("Unknown message [denied]"));
    }
}

TEST_F(LinkTest, VerifyOpensADespatcherSessionWithItsProfile)
{
    pugi::xml_node v = Section(*link, "verify");
    v.append_attribute("user") = "zo\xc3\xab";
    v.append_attribute("password") = "zo\xc3\xab";
    ASSERT_TRUE(link->MessageQiv(QStringLiteral("qivpsecurity"), 1, 1, 60));
    pugi::xml_node r = TFQivP::GetFirstNode(QStringLiteral("verify"), link->xml.document_element());
    EXPECT_EQ(Attr(r, "STATUS"), QStringLiteral("SUCCESS"));
    EXPECT_EQ(Attr(r, "PROFILE"), QStringLiteral("Despatcher"));
    EXPECT_FALSE(Attr(r, "id").isEmpty());

    v = Section(*link, "verify");
    v.append_attribute("user") = "sarah";
    v.append_attribute("password") = "nope";
    ASSERT_TRUE(link->MessageQiv(QStringLiteral("qivpsecurity"), 1, 1, 60));
    r = TFQivP::GetFirstNode(QStringLiteral("verify"), link->xml.document_element());
    EXPECT_NE(Attr(r, "STATUS").toLower(), QStringLiteral("success"));
    EXPECT_TRUE(Attr(r, "id").isEmpty());
}

// ---- Configuration strings ----

TEST_F(LinkTest, ConfigStringsComeFromTheTopLevelGetconfig)
{
    EXPECT_EQ(link->QivGetConfigString(QStringLiteral("first"), QStringLiteral("bookno")), QStringLiteral("100001"));
    EXPECT_EQ(link->QivGetConfigString(QStringLiteral("first"), QStringLiteral("unknown")), QString());
    ASSERT_TRUE(server->control(QStringLiteral("<reply module=\"qivpconfig\"><qiv><getconfig result=\"5\"/></qiv></reply>")));
    EXPECT_EQ(link->QivGetConfigString(QStringLiteral("first"), QStringLiteral("bookno")), QString());
    ASSERT_TRUE(server->control(QStringLiteral("<close module=\"qivpconfig\"/>")));
    EXPECT_EQ(link->QivGetConfigString(QStringLiteral("first"), QStringLiteral("bookno")), QString());
    const auto sent = server->requests();
    EXPECT_TRUE(sent[0].text.contains(QStringLiteral("<qiv><getconfig major=\"first\" minor=\"bookno\"/></qiv>")));
}

// ---- Server-held files ----

TEST_F(LinkTest, SaveAndLoadAFileWithNonAsciiNames)
{
    pugi::xml_document local;
    pugi::xml_node root = local.append_child("qiv");
    pugi::xml_node t = root.append_child("template");
    t.append_attribute("title") = "Zo\xc3\xab's r\xc3\xa9sum\xc3\xa9 \xe2\x82\xac" "5";
    TFQivP other; // SaveFile and LoadFile always go through FQivP
    ASSERT_TRUE(other.SaveFile(QStringLiteral("Zo\u00EB.xml"), root));
    EXPECT_TRUE(other.busy == false && server->requests().size() == 1);

    pugi::xml_document target;
    pugi::xml_node holder = target.append_child("holder");
    ASSERT_TRUE(other.LoadFile(QStringLiteral("zo\u00EB.xml"), holder, QString()));
    const pugi::xml_node section = holder.child("xmlload");
    EXPECT_EQ(Attr(section, "STATUS"), QStringLiteral("SUCCESS"));
    EXPECT_EQ(Attr(section.child("qiv").child("template"), "title"), QStringLiteral("Zoë's résumé €5"));

    const auto sent = server->requests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(sent[0].body.contains("filename=\"Zo\xeb" ".xml\""));
    EXPECT_TRUE(sent[1].text.contains(QStringLiteral("<xmlload filename=\"zoë.xml\"/>")));
}

TEST_F(LinkTest, SaveFileReportsAFileTheServerDidNotStoreAndWhy)
{
    pugi::xml_document local;
    pugi::xml_node root = local.append_child("qiv");
    root.append_child("zone").append_attribute("name") = "north";
    // A save is done unless the server refuses it: the reply's STATUS, where
    // it gives none, and a reply without the section are no refusal.
    const struct {
        const char *control; // scripted before the save; none: the save as it is
        const char *file;
        bool withData;
        bool saved;
        const char *why; // none: the server's own words, not checked
    } cases[] = {
        {nullptr, "a.xml", true, true, ""},
        {"<nostatus module=\"qivpsmallfiles\" element=\"xmlsave\"/>", "b.xml", true, true, ""},
        {"<reply module=\"qivpsmallfiles\"><qiv/></reply>", "c.xml", true, true, ""},
        {"<refuse module=\"qivpsmallfiles\" element=\"xmlsave\" reason=\"disk full\"/>", "d.xml", true, false,
         "disk full"},
        {"<refuse module=\"qivpsmallfiles\" element=\"xmlsave\" status=\"FAILED\" reason=\"read only\"/>", "d.xml",
         true, false, "read only"},
        {"<refuse module=\"qivpsmallfiles\" element=\"xmlsave\" form=\"commanderror\" reason=\"no such folder\"/>",
         "d.xml", true, false, "no such folder"},
        {"<refuse module=\"qivpsmallfiles\" element=\"xmlsave\" status=\"LOCKED\" form=\"twostatus\" "
         "reason=\"in use\"/>",
         "d.xml", true, false, "in use"},
        {nullptr, "../d.xml", true, false, nullptr}, // refused by the server in its own words
        {nullptr, "d.xml", false, false, nullptr},
        {"<close module=\"qivpsmallfiles\"/>", "d.xml", true, false, "no reply from the server"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + (c.control ? c.control : ""));
        if (c.control) {
            ASSERT_TRUE(server->control(QString::fromLatin1(c.control)));
        }
        QString why;
        EXPECT_EQ(link->SaveFile(QString::fromLatin1(c.file), c.withData ? root : pugi::xml_node(), &why), c.saved);
        if (c.why) {
            EXPECT_EQ(why, QString::fromLatin1(c.why));
        } else {
            EXPECT_FALSE(why.isEmpty());
        }
    }
    // The files taken as saved are on the server; the refused one is not.
    for (const char *file : {"a.xml", "b.xml", "d.xml"}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(link->LoadFile(QString::fromLatin1(file), pugi::xml_node(), QString()));
        const pugi::xml_node section = TFQivP::GetFirstNode(QStringLiteral("xmlload"), link->xml.document_element());
        EXPECT_EQ(Attr(section, "STATUS") == QStringLiteral("SUCCESS"), qstrcmp(file, "d.xml") != 0);
    }
}

TEST_F(LinkTest, SaveFileOfAnElementBuiltInTheLinksOwnDocument)
{
    // The element lives in FQivP's request document, which SaveFile resets.
    link->InitXML(QStringLiteral("qiv"));
    pugi::xml_node data = link->xml.document_element().append_child("qiv");
    data.append_child("rank").append_attribute("name") = "gold";
    ASSERT_TRUE(link->SaveFile(QStringLiteral("ranks.xml"), data));
    ASSERT_TRUE(link->LoadFile(QStringLiteral("ranks.xml"), pugi::xml_node(), QString()));
    const pugi::xml_node section = TFQivP::GetFirstNode(QStringLiteral("xmlload"), link->xml.document_element());
    EXPECT_EQ(Text(section.first_child()), QStringLiteral("<qiv><rank name=\"gold\"/></qiv>"));
}

TEST_F(LinkTest, LoadFileSendsTheRootNameOnlyWhenGivenAndAnswersForMissingFiles)
{
    // No node: true as soon as the section exists, whatever its STATUS.
    EXPECT_TRUE(link->LoadFile(QStringLiteral("missing.xml"), pugi::xml_node(), QString()));
    const pugi::xml_node section = TFQivP::GetFirstNode(QStringLiteral("xmlload"), link->xml.document_element());
    EXPECT_NE(Attr(section, "STATUS"), QStringLiteral("SUCCESS"));
    EXPECT_TRUE(link->LoadFile(QStringLiteral("missing.xml"), pugi::xml_node(), QStringLiteral(" qiv ")));
    const auto sent = server->requests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_FALSE(sent[0].text.contains(QStringLiteral("rootname")));
    EXPECT_TRUE(sent[1].text.contains(QStringLiteral("rootname=\" qiv \"")));
    // A refusal with command ERROR: no section.
    ASSERT_TRUE(server->control(QStringLiteral("<reply module=\"qivpsmallfiles\"><qiv><xmlload command=\"ERROR\"/></qiv></reply>")));
    EXPECT_FALSE(link->LoadFile(QStringLiteral("x.xml"), pugi::xml_node(), QString()));
}

TEST_F(LinkTest, ScreenLayoutIsReadWithTheXmlSection)
{
    pugi::xml_document local;
    pugi::xml_node root = local.append_child("qiv");
    root.append_child("panel").append_attribute("name") = "main";
    ASSERT_TRUE(link->SaveFile(QStringLiteral("despatch.xml"), root));
    Section(*link, "xml").append_attribute("filename") = "despatch.xml";
    ASSERT_TRUE(link->MessageQiv(QStringLiteral("qivpsmallfiles"), 1, 1, 60));
    const pugi::xml_node section = TFQivP::GetFirstNode(QStringLiteral("xml"), link->xml.document_element());
    EXPECT_STREQ(section.first_child().name(), "qiv");
    EXPECT_STREQ(section.first_child().child("panel").attribute("name").value(), "main");
}

} // namespace

namespace {

// Stands for the job note record: the fields the link sends.
struct NoteFields
{
    QString code;
    QString optr;
    double created = 0;
    int driver = 0;
    QString note;
};

TEST_F(LinkTest, NotesForJobsAndDrivers)
{
    NoteFields note{QStringLiteral("DEL"), QStringLiteral(" sarah "), EncodeDateTime(2024, 3, 5, 7, 8, 9), 0,
                    QStringLiteral("Leave at the back door, ask for Zoë")};
    ASSERT_TRUE(link->AddQivPNote(4711, 1240305, &note));
    note.driver = 57;
    ASSERT_TRUE(link->AddQivPNote(4711, 1240305, &note));
    const auto sent = server->requests(QStringLiteral("notes"));
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].text.trimmed(),
              QStringLiteral("<notes><version version=\"1.0\" id=\"\"/><notes command=\"add\" number=\"4711\" "
                             "date=\"05032024\" time=\"050320240708\" optr=\"sarah\" code=\"DEL\" "
                             "note=\"Leave at the back door, ask for Zoë\"/></notes>"));
    EXPECT_TRUE(sent[1].text.contains(QStringLiteral("<notes command=\"adddrivernote\" number=\"4711\" "
                                                     "date=\"05032024\" time=\"050320240708\" optr=\"sarah\" "
                                                     "code=\"DEL\" driver=\"57\" note=")));

    const auto stored = server->query(QStringLiteral("SELECT book, driver, note FROM notes ORDER BY id"));
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0], (QStringList{QStringLiteral("4711"), QStringLiteral("0"), note.note}));
    EXPECT_EQ(stored[1].at(1), QStringLiteral("57"));

    // Refused by the server (status "failed"), an ERROR section, no reply, no note.
    ASSERT_TRUE(server->control(QStringLiteral("<refuse module=\"notes\" reason=\"locked\"/>")));
    EXPECT_FALSE(link->AddQivPNote(4711, 1240305, &note));
    ASSERT_TRUE(server->control(QStringLiteral("<reply module=\"notes\"><qiv><notes command=\"ERROR\"/></qiv></reply>")));
    EXPECT_FALSE(link->AddQivPNote(4711, 1240305, &note));
    ASSERT_TRUE(server->control(QStringLiteral("<close module=\"notes\"/>")));
    EXPECT_FALSE(link->AddQivPNote(4711, 1240305, &note));
    EXPECT_FALSE(link->AddQivPNote(4711, 1240305, static_cast<const NoteFields *>(nullptr)));
    EXPECT_EQ(server->requests(QStringLiteral("notes")).size(), 5);
}

// The notes module's own success word is "ok": a refusal beside it, in
// either spelling of status or as command "ERROR", is a note not stored, said
// with the server's reason; "ok" alone (or "SUCCESS") stored it.
TEST_F(LinkTest, ANoteRefusedBesideItsOwnSuccessWordIsNotStored)
{
    NoteFields note{QStringLiteral("DEL"), QStringLiteral("sarah"), EncodeDateTime(2024, 3, 5, 7, 8, 9), 0,
                    QStringLiteral("Gate code 4411")};
    const auto stored = [this] { return server->query(QStringLiteral("SELECT count(*) FROM notes")).value(0).value(0); };
    const struct {
        const char *control;
        bool ok;
        const char *why;
    } cases[] = {
        {"<refuse module=\"notes\" reason=\"Notes are locked\" form=\"ownword\" word=\"ok\" status=\"FAILED\"/>", false,
         "Notes are locked"},
        {"<reply module=\"notes\"><qiv><notes command=\"add\" status=\"ok\" STATUS=\"LOCKED\"/></qiv></reply>", false,
         "the server answered \"LOCKED\""},
        {"<reply module=\"notes\"><qiv><notes command=\"ERROR\" status=\"ok\" reason=\"No such job\"/></qiv></reply>", false,
         "No such job"},
        {"<reply module=\"notes\"><qiv><notes command=\"add\" status=\"OK\"/></qiv></reply>", true, ""},
        {"<reply module=\"notes\"><qiv><notes command=\"add\" STATUS=\"SUCCESS\"/></qiv></reply>", true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.control);
        const QString before = stored();
        ASSERT_TRUE(server->control(QString::fromLatin1(c.control)));
        EXPECT_EQ(link->AddQivPNote(4711, 1240305, &note), c.ok);
        EXPECT_EQ(link->noteRefusal, QString::fromLatin1(c.why));
        EXPECT_EQ(stored(), before) << "a scripted answer stores nothing";
    }
    // Unscripted, the note is stored.
    const QString before = stored();
    EXPECT_TRUE(link->AddQivPNote(4711, 1240305, &note)) << link->noteRefusal.toStdString();
    EXPECT_EQ(stored().toInt(), before.toInt() + 1);
}

// A note on a link that waits for another request is refused at once, said
// as a busy link: nothing is sent, and the waiting request's document is
// left as it is. Without a link the reason is no reply.
TEST_F(LinkTest, ANoteOnABusyLinkIsRefusedWithoutTouchingItsRequest)
{
    NoteFields note{QStringLiteral("DEL"), QStringLiteral("sarah"), EncodeDateTime(2024, 3, 5, 7, 8, 9), 0,
                    QStringLiteral("Gate code 4411")};
    link->InitXML(QStringLiteral("qiv"));
    link->xml.document_element().append_child("waiting");
    link->busy = true;
    EXPECT_FALSE(link->AddQivPNote(4711, 1240305, &note));
    link->busy = false;
    EXPECT_EQ(link->noteRefusal, QStringLiteral("the link to the server is busy"));
    EXPECT_EQ(NoteRefusalOf(link.get()), QStringLiteral("the link to the server is busy"));
    EXPECT_STREQ(link->xml.document_element().name(), "qiv");
    EXPECT_STREQ(link->xml.document_element().first_child().name(), "waiting");
    EXPECT_TRUE(server->requests(QStringLiteral("notes")).isEmpty());
    EXPECT_EQ(NoteRefusalOf(nullptr), QStringLiteral("no reply from the server"));
}

} // namespace

namespace {

TEST_F(LinkTest, LinkOnAWorkerThreadLeavesDespatchBusyAlone)
{
    ASSERT_TRUE(server->control(QStringLiteral("<late module=\"qivpconfig\" seconds=\"0.4\"/>")));
    QString result;
    QThread *worker = QThread::create([&] {
        TFQivP own;
        result = Config(own, QStringLiteral("bookno"));
    });
    worker->start();
    bool sawBusy = false;
    while (!worker->wait(20))
        sawBusy = sawBusy || DespatchBusy;
    delete worker;
    EXPECT_EQ(result, QStringLiteral("100001"));
    EXPECT_FALSE(sawBusy);
}

TEST_F(LinkTest, LinkOnAWorkerThreadThatCannotConnectShowsNothingAndAsksNoReconnection)
{
    // Message boxes and the reconnect dialog belong to the main thread: a
    // worker's link that cannot connect only fails its request.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString closedPort = QString::number(closed.serverPort());
    closed.close();
    int asked = 0;
    ShellServices.onListReconnect = [&] {
        ++asked;
        return true;
    };
    ScriptedMessageAnswerer answers;
    for (const QString &port : {closedPort, QString()}) {
        QivPPort = port;
        QString result;
        QThread *worker = QThread::create([&] {
            TFQivP own;
            result = Config(own, QStringLiteral("bookno"));
        });
        worker->start();
        worker->wait();
        delete worker;
        EXPECT_EQ(result, QStringLiteral("<failed>"));
    }
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(answers.count(), 0);
    ShellServices.clear();
}

} // namespace

namespace {

TEST_F(LinkTest, LinkDestroyedDuringItsOwnWaitReturnsFalseSafely)
{
    // A window that owns a private link may close while the link waits.
    ASSERT_TRUE(server->control(QStringLiteral("<late module=\"qivpconfig\" seconds=\"0.5\"/>")));
    auto *own = new TFQivP;
    const qsizetype asked = server->requests(QStringLiteral("qivpconfig")).size();
    StepWhen closed([&] { return server->requests(QStringLiteral("qivpconfig")).size() > asked; }, [&own] {
        delete own;
        own = nullptr;
    });
    Section(*own, "getconfig");
    EXPECT_FALSE(own->MessageQiv(QStringLiteral("qivpconfig"), 1, 1, 10));
    EXPECT_EQ(own, nullptr);
    EXPECT_FALSE(DespatchBusy);
}

} // namespace
