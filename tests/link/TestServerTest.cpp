// The test server on its own: modules, errors, the request log and the
// scripted faults, spoken to over a plain loopback connection.
#include "EnvironmentScope.h"
#include "GuiWait.h"
#include "LoggedRequests.h"
#include "ServerFixture.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

using TestServerTest = ServerTest;

// A stand-in server: a shell script in `dir` that says it is ready and runs
// on; `body` comes first (a trap of its stop signal ...).
QString StandInServer(const QTemporaryDir &dir, const QString &name, const QByteArray &body)
{
    const QString program = dir.filePath(name);
    QFile f(program);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write("#!/bin/sh\n" + body + "\n");
    f.close();
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return program;
}

TEST_F(TestServerTest, UnknownModulesAndCommandsAnswerErrorSections)
{
    const QString unknownModule =
        server->request(QStringLiteral("nosuchmodule"), QStringLiteral("<qiv><job command=\"x\"/></qiv>"));
    EXPECT_TRUE(unknownModule.contains(QLatin1String("<job command=\"ERROR\" reason=")));
    const QString unknownCommand =
        server->request(QStringLiteral("despatch"), QStringLiteral("<qiv><job command=\"nosuch\"/></qiv>"));
    EXPECT_TRUE(unknownCommand.contains(QLatin1String("<job command=\"ERROR\" reason=")));
    const QString notXml = server->request(QStringLiteral("despatch"), QStringLiteral("not xml at all"));
    EXPECT_TRUE(notXml.contains(QLatin1String("command=\"ERROR\"")));
}

TEST_F(TestServerTest, LogsEveryRequestWithItsSessionAndBody)
{
    server->request(QStringLiteral("qivpconfig"), QStringLiteral("<qiv><getconfig major=\"a\" minor=\"Zoë\"/></qiv>"),
                    QStringLiteral("S123"));
    const auto sent = server->requests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].module, QStringLiteral("qivpconfig"));
    EXPECT_EQ(sent[0].session, QStringLiteral("S123"));
    EXPECT_EQ(sent[0].contentType, 1);
    EXPECT_TRUE(sent[0].text.contains(QStringLiteral("minor=\"Zoë\"")));
    EXPECT_TRUE(sent[0].body.contains("Zo\xeb")); // one Windows-1252 byte
    server->clearRequests();
    EXPECT_TRUE(server->requests().isEmpty());
}

TEST_F(TestServerTest, ScriptedRefusalAndReplyApplyOnceToTheirModule)
{
    ASSERT_TRUE(server->control(QStringLiteral("<refuse module=\"qivpsmallfiles\" element=\"xmlload\" reason=\"No way\"/>"
                                               "<reply module=\"despatch\"><qiv><job STATUS=\"SUCCESS\"/></qiv></reply>")));
    const QString load = QStringLiteral("<qiv><xmlload filename=\"none.xml\"/></qiv>");
    EXPECT_TRUE(server->request(QStringLiteral("qivpsmallfiles"), load).contains(QLatin1String("reason=\"No way\"")));
    EXPECT_FALSE(server->request(QStringLiteral("qivpsmallfiles"), load).contains(QLatin1String("No way")));
    EXPECT_EQ(server->request(QStringLiteral("despatch"), QStringLiteral("<qiv/>")),
              QStringLiteral("<qiv><job STATUS=\"SUCCESS\"/></qiv>"));
}

TEST_F(TestServerTest, SeveralRequestsOnOneConnectionWithCrLfHeaders)
{
    QTcpSocket s;
    s.connectToHost(server->address(), server->requestPort());
    ASSERT_TRUE(s.waitForConnected(5000));
    const QByteArray body = "<qiv><getconfig major=\"first\" minor=\"bookno\"/></qiv>\n";
    QByteArray one = "POST /qivpconfig QivP/1.0\r\nContent-Type: text/xml\r\nContent-Length: "
                     + QByteArray::number(body.size()) + "\r\nResponse-Type: text/xml\r\n\r\n" + body;
    s.write(one + one);
    QByteArray in;
    while (in.count("result=\"100001\"") < 2 && s.waitForReadyRead(5000))
        in += s.readAll();
    EXPECT_EQ(in.count("result=\"100001\""), 2);
    EXPECT_EQ(in.count("Content-Length: "), 2);
}

// A file request on a connection of its own, its reply read as it comes.
class RawFileRequest
{
public:
    RawFileRequest(const QString &address, quint16 port, const QByteArray &filename)
    {
        m_socket.connectToHost(address, port);
        if (!m_socket.waitForConnected(5000))
            return;
        const QByteArray body = "<qiv><loadimage filename=\"" + filename + "\"/></qiv>\n";
        m_socket.write("POST /qivpbinaryfiles QivP/1.0\nContent-Type: text/xml\nContent-Length: "
                       + QByteArray::number(body.size()) + "\nResponse-Type: binary/data\n\n" + body);
        m_socket.flush();
    }
    // Reads until the reply's body holds `bytes` bytes (its header taken
    // off) or `ms` passed; the body so far.
    QByteArray ReadBody(qint64 bytes, int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (Body().size() < bytes && clock.elapsed() < ms) {
            if (m_socket.bytesAvailable() == 0)
                m_socket.waitForReadyRead(qMax<qint64>(1, qMin<qint64>(100, ms - clock.elapsed())));
            m_in += m_socket.readAll();
        }
        return Body();
    }
    // Whether the server closed the connection (within `ms`).
    bool Closed(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (m_socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < ms) {
            m_socket.waitForReadyRead(qMax<qint64>(1, qMin<qint64>(100, ms - clock.elapsed())));
            m_in += m_socket.readAll();
        }
        m_in += m_socket.readAll();
        return m_socket.state() != QAbstractSocket::ConnectedState;
    }
    QByteArray Head() const
    {
        const qsizetype end = m_in.indexOf("\n\n");
        return end < 0 ? QByteArray() : m_in.left(end + 2);
    }

private:
    QByteArray Body() const
    {
        const qsizetype end = m_in.indexOf("\n\n");
        return end < 0 ? QByteArray() : m_in.mid(end + 2);
    }
    QTcpSocket m_socket;
    QByteArray m_in;
};

// A reply sent slowly ("drip"): its header and the first bytes of its body at
// once, the rest at the rate asked for (so that it cannot come whole sooner
// than the rate allows, however fast the machine), or held for as long as no
// test releases it, and then sent at once.
TEST_F(TestServerTest, DripSendsAReplySlowlyOrHoldsItUntilReleased)
{
    // The file as the server sends it without the fault.
    RawFileRequest plain(server->address(), server->requestPort(), "photo15600.jpg");
    const QByteArray file = plain.ReadBody(5572, 10000);
    ASSERT_EQ(file.size(), 5572);

    // Held: the first 100 bytes, nothing more until the release.
    ASSERT_TRUE(server->control(QStringLiteral("<drip module=\"qivpbinaryfiles\" first=\"100\"/>")));
    RawFileRequest held(server->address(), server->requestPort(), "photo15600.jpg");
    EXPECT_EQ(held.ReadBody(100, 10000), file.left(100));
    EXPECT_TRUE(held.Head().contains("Content-Length: 5572\n"));
    EXPECT_EQ(held.ReadBody(101, 500), file.left(100)) << "held until released";
    ASSERT_TRUE(server->control(QStringLiteral("<release/>")));
    EXPECT_TRUE(held.ReadBody(file.size(), 10000) == file);

    // At 2,000 bytes a second: 5,472 bytes after the first 100 take at least
    // 2.7 s (a tenth of the rate every tenth of a second).
    ASSERT_TRUE(server->control(QStringLiteral("<drip module=\"qivpbinaryfiles\" first=\"100\" rate=\"2000\"/>")));
    QElapsedTimer clock;
    clock.start();
    RawFileRequest dripped(server->address(), server->requestPort(), "photo15600.jpg");
    EXPECT_TRUE(dripped.ReadBody(file.size(), 60000) == file);
    EXPECT_GE(clock.elapsed(), 2700);

    // The next reply is sent as usual.
    RawFileRequest next(server->address(), server->requestPort(), "photo15600.jpg");
    EXPECT_TRUE(next.ReadBody(file.size(), 10000) == file);
}

bool WaitForClosed(RawFileRequest &r) { return r.Closed(10000); }

// "drop": every connection holding or dripping a reply is closed where the
// reply stands, as a server gone mid-reply; a reply that begins after it is
// sent whole, and a refusal held the same way comes whole at the release
// (a drip of one element's requests leaving the module's others alone).
TEST_F(TestServerTest, DropClosesTheConnectionsHoldingAReply)
{
    RawFileRequest plain(server->address(), server->requestPort(), "photo15600.jpg");
    const QByteArray file = plain.ReadBody(5572, 10000);
    ASSERT_EQ(file.size(), 5572);

    // Two replies held (one with no rate, one dripping slowly enough never
    // to end within the test): both are cut where they stand.
    ASSERT_TRUE(server->control(QStringLiteral("<drip module=\"qivpbinaryfiles\" first=\"100\"/>"
                                               "<drip module=\"qivpbinaryfiles\" first=\"200\" rate=\"10\"/>")));
    RawFileRequest held(server->address(), server->requestPort(), "photo15600.jpg");
    ASSERT_EQ(held.ReadBody(100, 10000), file.left(100));
    RawFileRequest dripping(server->address(), server->requestPort(), "photo15600.jpg");
    ASSERT_GE(dripping.ReadBody(200, 10000).size(), 200);
    ASSERT_TRUE(server->control(QStringLiteral("<drop/>")));
    EXPECT_TRUE(WaitForClosed(held)) << "the held reply's connection stays open";
    EXPECT_TRUE(WaitForClosed(dripping)) << "the dripping reply's connection stays open";
    EXPECT_EQ(held.ReadBody(file.size(), 0), file.left(100));
    EXPECT_LT(dripping.ReadBody(file.size(), 0).size(), file.size());
    // A release afterwards sends nothing more on them.
    ASSERT_TRUE(server->control(QStringLiteral("<release/>")));

    // The next reply, held after the drop, is held until its release and
    // then sent whole.
    ASSERT_TRUE(server->control(QStringLiteral("<drip module=\"qivpbinaryfiles\" first=\"100\"/>")));
    RawFileRequest after(server->address(), server->requestPort(), "photo15600.jpg");
    EXPECT_EQ(after.ReadBody(101, 500), file.left(100)) << "held until released";
    ASSERT_TRUE(server->control(QStringLiteral("<release/>")));
    EXPECT_TRUE(after.ReadBody(file.size(), 10000) == file);

    // A refusal held: its header at once, its body at the release. A drip
    // naming an element holds only a request with a section of it: another
    // request of the module is answered meanwhile.
    ASSERT_TRUE(server->control(QStringLiteral("<refuse module=\"qivpsmallfiles\" element=\"xmlload\" reason=\"No way\"/>"
                                               "<drip module=\"qivpsmallfiles\" element=\"xmlload\" first=\"0\"/>")));
    EXPECT_TRUE(server->request(QStringLiteral("qivpsmallfiles"), QStringLiteral("<qiv><xml filename=\"none.xml\"/></qiv>"))
                    .contains(QLatin1String("<qiv")))
        << "a request of another section was held";
    QTcpSocket s;
    s.connectToHost(server->address(), server->requestPort());
    ASSERT_TRUE(s.waitForConnected(5000));
    const QByteArray body = "<qiv><xmlload filename=\"none.xml\"/></qiv>\n";
    s.write("POST /qivpsmallfiles QivP/1.0\nContent-Type: text/xml\nContent-Length: " + QByteArray::number(body.size())
            + "\nResponse-Type: text/xml\n\n" + body);
    QByteArray in;
    while (!in.contains("\n\n") && s.waitForReadyRead(5000))
        in += s.readAll();
    ASSERT_TRUE(in.contains("Content-Length: "));
    EXPECT_FALSE(s.waitForReadyRead(300) && s.peek(1).size() > 0) << "the refusal's body came before the release";
    in += s.readAll();
    EXPECT_FALSE(in.contains("No way"));
    ASSERT_TRUE(server->control(QStringLiteral("<release/>")));
    while (!in.contains("</qiv>") && s.waitForReadyRead(5000))
        in += s.readAll();
    EXPECT_TRUE(in.contains("reason=\"No way\"")) << in.constData();
}

// One HTTP exchange on the web port; the whole reply (head and body).
QByteArray WebExchange(quint16 port, const QByteArray &request)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!s.waitForConnected(5000))
        return {};
    s.write(request);
    QByteArray in;
    while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(5000))
        in += s.readAll();
    return in + s.readAll();
}

// "webhold": the web port holds a path's answer until the release; a drop
// closes the held connection with no answer.
TEST_F(TestServerTest, WebHoldHoldsAnAnswerUntilReleasedOrDropped)
{
    ASSERT_NE(server->webPort(), 0);
    const QByteArray get = "GET /locate-suburb?suburb=bendigo HTTP/1.0\r\n\r\n";
    const QByteArray plain = WebExchange(server->webPort(), get);
    ASSERT_TRUE(plain.startsWith("HTTP/1.0 200 OK")) << plain.constData();
    for (const bool release : {true, false}) {
        SCOPED_TRACE(release ? "released" : "dropped");
        ASSERT_TRUE(server->control(QStringLiteral("<webhold path=\"/locate-suburb\"/>")));
        QTcpSocket s;
        s.connectToHost(QStringLiteral("127.0.0.1"), server->webPort());
        ASSERT_TRUE(s.waitForConnected(5000));
        s.write(get);
        ASSERT_TRUE(WaitFor([&] { return WebRequestsTo(*server, QStringLiteral("/locate-suburb")).size() >= 2; }));
        EXPECT_FALSE(s.waitForReadyRead(300)) << "answered before the release";
        ASSERT_TRUE(server->control(release ? QStringLiteral("<release/>") : QStringLiteral("<drop/>")));
        QByteArray in;
        while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(5000))
            in += s.readAll();
        in += s.readAll();
        EXPECT_EQ(in, release ? plain : QByteArray());
        server->clearRequests();
        ASSERT_TRUE(WebRequestsTo(*server, QStringLiteral("/locate-suburb")).isEmpty());
        // As the first request of the loop's next round.
        ASSERT_TRUE(WebExchange(server->webPort(), get).startsWith("HTTP/1.0 200 OK"));
    }
}

TEST_F(TestServerTest, WebPortServesPathsLogsFormsAndTakesScriptedOutcomes)
{
    ASSERT_NE(server->webPort(), 0);
    const QByteArray form = "suburb=bendigo&postcode=";
    const QByteArray post = "POST /locate-suburb HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded"
                            "\r\nContent-Length: " + QByteArray::number(form.size()) + "\r\n\r\n" + form;
    QByteArray reply = WebExchange(server->webPort(), post);
    EXPECT_TRUE(reply.startsWith("HTTP/1.0 200 OK")) << reply.constData();
    EXPECT_EQ(reply.count("<result "), 2);
    EXPECT_EQ(WebExchange(server->webPort(), "GET /locate-suburb?suburb=Nowhere HTTP/1.0\r\n\r\n").count("<result "), 0);
    EXPECT_TRUE(WebExchange(server->webPort(), "GET /no-such-service HTTP/1.0\r\n\r\n").startsWith("HTTP/1.0 404"));
    const auto logged = server->requests(QStringLiteral("web"));
    ASSERT_EQ(logged.size(), 3);
    EXPECT_EQ(logged[0].path, QStringLiteral("/locate-suburb"));
    EXPECT_EQ(logged[0].fields, (QList<QPair<QString, QString>>{{"suburb", "bendigo"}, {"postcode", ""}}));
    EXPECT_EQ(logged[2].path, QStringLiteral("/no-such-service"));

    ASSERT_TRUE(server->control(QStringLiteral("<webfail path=\"/locate-suburb\" how=\"503\"/>"
                                               "<webfail path=\"/locate-suburb\" how=\"close\"/>"
                                               "<webreply path=\"/locate-suburb\"><x a=\"1\"/></webreply>")));
    EXPECT_TRUE(WebExchange(server->webPort(), post).startsWith("HTTP/1.0 503"));
    EXPECT_TRUE(WebExchange(server->webPort(), post).isEmpty());
    EXPECT_TRUE(WebExchange(server->webPort(), post).endsWith("<x a=\"1\"/>"));
    EXPECT_EQ(WebExchange(server->webPort(), post).count("<result "), 2);
}

// A server the environment names (the thread check's CTest fixture starts
// one) is used, never started or stopped; what needs a server of the test's
// own is refused against it, and a name that is incomplete or answers no
// test control is an error.
TEST(TestServerProcess, AServerTheEnvironmentNamesIsUsedNotStarted)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("requests.jsonl"));
    QProcess running;
    running.start(QStringLiteral(DESPATCH_TESTSERVER_PATH),
                  {QStringLiteral("--test"), QStringLiteral("--request-port"), QStringLiteral("0"),
                   QStringLiteral("--list-port"), QStringLiteral("0"), QStringLiteral("--web-port"), QStringLiteral("0"),
                   QStringLiteral("--request-log"), log});
    ASSERT_TRUE(running.waitForReadyRead(TestServer::StartWaitMs()));
    const QString line = QString::fromLatin1(running.readLine());
    auto port = [&](const char *key) {
        return line.section(QLatin1String(key), 1).section(QLatin1Char(' '), 0, 0).trimmed();
    };
    ASSERT_FALSE(port("request=").isEmpty()) << line.toStdString();

    struct Environment
    {
        const QList<QPair<const char *, QString>> values;
        explicit Environment(QList<QPair<const char *, QString>> v)
            : values(std::move(v))
        {
            for (const auto &[name, value] : values)
                qputenv(name, value.toUtf8());
        }
        ~Environment()
        {
            for (const auto &[name, value] : values)
                qunsetenv(name);
        }
    };
    const QList<QPair<const char *, QString>> named = {
        {"DESPATCH_TESTSERVER_REQUEST_PORT", port("request=")},
        {"DESPATCH_TESTSERVER_LIST_PORT", port("list=")},
        {"DESPATCH_TESTSERVER_WEB_PORT", port("web=")},
        {"DESPATCH_TESTSERVER_REQUEST_LOG", log},
    };
    const QString config = QStringLiteral("<qiv><getconfig major=\"a\" minor=\"b\"/></qiv>");
    {
        const Environment env(named);
        TestServer first{QString()};  // no program: it could not start one
        ASSERT_TRUE(first.start()) << first.errorText().toStdString();
        first.request(QStringLiteral("qivpconfig"), config);
        first.stop();
        EXPECT_EQ(running.state(), QProcess::Running) << "stopping a shared server leaves it running";

        TestServer shared{QString()};
        ASSERT_TRUE(shared.start()) << shared.errorText().toStdString();
        EXPECT_TRUE(shared.shared());
        EXPECT_TRUE(shared.running());
        EXPECT_EQ(shared.processId(), 0);
        EXPECT_EQ(shared.address(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(QString::number(shared.requestPort()), port("request="));
        EXPECT_EQ(QString::number(shared.listPort()), port("list="));
        EXPECT_EQ(QString::number(shared.webPort()), port("web="));
        EXPECT_TRUE(shared.requests().isEmpty()) << "requests from before its start are left aside";
        EXPECT_TRUE(shared.control(QStringLiteral("<reset/>")));
        EXPECT_EQ(shared.query(QStringLiteral("SELECT 41 + 1")), QList<QStringList>{{QStringLiteral("42")}});
        shared.request(QStringLiteral("qivpconfig"), config);
        EXPECT_EQ(shared.requests(QStringLiteral("qivpconfig")).size(), 1);
        EXPECT_FALSE(shared.restart());
        shared.stop();
        EXPECT_FALSE(shared.running());
        EXPECT_EQ(running.state(), QProcess::Running);

        // What needs a server of its own is refused, with the reason.
        const struct
        {
            const char *what;
            QString dataDir;
            QStringList arguments;
            bool keepStateFile;
        } own[] = {
            {"a data folder", QStringLiteral("/nonexistent"), {}, false},
            {"arguments", QString(), {QStringLiteral("--live")}, false},
            {"a kept state file", QString(), {}, true},
        };
        for (const auto &c : own) {
            TestServer t(QStringLiteral(DESPATCH_TESTSERVER_PATH));
            t.keepStateFile = c.keepStateFile;
            EXPECT_FALSE(t.start(c.dataDir, c.arguments)) << c.what;
            EXPECT_TRUE(t.errorText().contains(QLatin1String("of its own"))) << c.what;
            EXPECT_FALSE(t.running()) << c.what;
        }
    }
    // A name that is not whole, or a server that does not answer.
    QTcpServer probe;  // a port nothing listens on
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    const struct
    {
        const char *name;
        QString value;  // empty: left unset
        const char *error;
    } broken[] = {
        {"DESPATCH_TESTSERVER_LIST_PORT", QString(), "DESPATCH_TESTSERVER_LIST_PORT"},
        {"DESPATCH_TESTSERVER_WEB_PORT", QStringLiteral("web"), "DESPATCH_TESTSERVER_WEB_PORT"},
        {"DESPATCH_TESTSERVER_REQUEST_LOG", QString(), "DESPATCH_TESTSERVER_REQUEST_LOG"},
        {"DESPATCH_TESTSERVER_REQUEST_PORT", QString::number(closedPort), "does not answer"},
    };
    for (const auto &c : broken) {
        QList<QPair<const char *, QString>> values;
        for (const auto &v : named)
            if (qstrcmp(v.first, c.name) != 0)
                values.append(v);
            else if (!c.value.isEmpty())
                values.append({v.first, c.value});
        const Environment env(values);
        TestServer t{QString()};
        EXPECT_FALSE(t.start()) << c.name;
        EXPECT_TRUE(t.errorText().contains(QLatin1String(c.error))) << c.name << ": " << t.errorText().toStdString();
        EXPECT_FALSE(t.running()) << c.name;
    }
    running.terminate();
    running.waitForFinished(5000);
}

TEST(TestServerProcess, WithoutTestFlagThereIsNoTestControl)
{
    // TestServer::start() always passes --test: start this one by hand.
    QProcess p;
    p.start(QStringLiteral(DESPATCH_TESTSERVER_PATH),
            {QStringLiteral("--request-port"), QStringLiteral("0"), QStringLiteral("--list-port"), QStringLiteral("0"),
             QStringLiteral("--web-port"), QStringLiteral("0")});
    ASSERT_TRUE(p.waitForReadyRead(TestServer::StartWaitMs()));
    const QString line = QString::fromLatin1(p.readLine());
    const auto port = line.section(QStringLiteral("request="), 1).section(QLatin1Char(' '), 0, 0).toUShort();
    ASSERT_NE(port, 0);
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(s.waitForConnected(5000));
    const QByteArray body = "<qiv><late seconds=\"1\"/></qiv>\n";
    s.write("POST /testcontrol QivP/1.0\nContent-Type: text/xml\nContent-Length: " + QByteArray::number(body.size())
            + "\nResponse-Type: text/xml\n\n" + body);
    QByteArray in;
    while (!in.contains("</qiv>") && s.waitForReadyRead(5000))
        in += s.readAll();
    EXPECT_TRUE(in.contains("unknown module")) << in.constData();
    p.terminate();
    p.waitForFinished(5000);
}

// How long a starting server may take to say it is ready: 20 s, unless
// DESPATCH_TESTSERVER_START_MS gives another time (a sanitized server on a
// loaded machine needs more; scripts/sanitize.sh gives it). A value that is
// no number or out of range is not taken. A stand-in server that says it is
// ready 2 s after its start is given up on at a limit of 300 ms, and found
// at the limit of 10 s.
TEST(TestServerProcess, TheStartLimitIsTakenFromTheEnvironment)
{
    // The value the run was given is put back after (the sanitizer run sets one).
    const EnvironmentScope limit("DESPATCH_TESTSERVER_START_MS");
    const struct {
        const char *value;  // null: unset
        int limit;
    } cases[] = {
        {nullptr, 20000}, {"120000", 120000}, {"100", 100},     {"600000", 600000},      {"99", 20000},
        {"600001", 20000}, {"", 20000},       {"-5000", 20000}, {"two minutes", 20000},
    };
    for (const auto &c : cases) {
        if (c.value)
            limit.set(c.value);
        else
            limit.unset();
        EXPECT_EQ(TestServer::StartWaitMs(), c.limit) << (c.value ? c.value : "(unset)");
    }

    QTemporaryDir dir;
    const QString program = StandInServer(dir, QStringLiteral("slow-server"),
                                          "sleep 2\necho \"despatch-testserver ready request=1 list=2 web=3\"\nexec sleep 60");
    ASSERT_FALSE(program.isEmpty());
    const struct {
        const char *limit;
        bool ready;
    } waits[] = {{"300", false}, {"10000", true}};
    for (const auto &w : waits) {
        limit.set(w.limit);
        QProcess slow;
        slow.start(program, {});
        ASSERT_TRUE(slow.waitForStarted(10000));
        TestServer::ReadyPorts ports;
        EXPECT_EQ(TestServer::waitForReady(slow, ports), w.ready) << "limit " << w.limit << " ms";
        EXPECT_EQ(ports.request, w.ready ? 1 : 0) << "limit " << w.limit << " ms";
        slow.kill();
        slow.waitForFinished(5000);
    }
}

// A server is ended as its stop signal ends it, so that it closes and frees
// what it holds (and, sanitized, checks for leaks), and stop() says whether
// it ended so by itself with status 0: the live demo does; a stand-in that
// ends with another status is said as such; one that stays on past the limit
// is killed, which fails the test running and leaves the mark the sanitizer
// run counts beside the server's output (its leak check is lost).
TEST(TestServerProcess, StopEndsTheServerByItsStopSignalAndSaysHowItEnded)
{
    TestServer live;
    ASSERT_TRUE(live.startLive()) << live.errorText().toStdString();
    EXPECT_NE(live.listPort(), 0);
    EXPECT_FALSE(live.control(QString())) << "the live demo has no test control";
    EXPECT_TRUE(live.stop()) << live.errorText().toStdString();
    EXPECT_FALSE(live.running());

    QTemporaryDir dir;
    QTemporaryDir servers;
    const EnvironmentScope stderrDir("DESPATCH_SERVER_STDERR_DIR");
    const struct
    {
        const char *what;
        QByteArray trap;
        bool ended;
        const char *said;
    } cases[] = {
        {"ends on its stop signal", "trap 'exit 0' TERM", true, ""},
        {"ends with another status", "trap 'exit 3' TERM", false, "the test server ended with exit status 3"},
        {"stays on", "trap '' TERM", false,
         "the test server did not end within 500 ms of its stop signal and was killed"},
    };
    int n = 0;
    for (const auto &c : cases) {
        const QString program = StandInServer(dir, QStringLiteral("server-%1").arg(++n),
                                              c.trap + "\necho \"despatch-testserver ready request=1 list=2 web=3\"\n"
                                                       "while :; do sleep 0.1; done");
        const QString folder = servers.filePath(QString::number(n));
        ASSERT_TRUE(QDir().mkpath(folder));
        stderrDir.set(folder.toLocal8Bit());
        TestServer server(program);
        ASSERT_TRUE(server.startLive()) << c.what << ": " << server.errorText().toStdString();
        const bool killed = QByteArray(c.said).endsWith("was killed");
        bool ended = false;
        if (killed) {
            // Only this stop waits the short limit; every start and the
            // other stops wait as long as the run allows.
            const EnvironmentScope limit("DESPATCH_TESTSERVER_START_MS");
            limit.set("500");
            EXPECT_NONFATAL_FAILURE(ended = server.stop(), c.said);
        } else {
            ended = server.stop();
        }
        EXPECT_EQ(ended, c.ended) << c.what;
        EXPECT_EQ(server.errorText().toStdString(), c.said) << c.what;
        EXPECT_FALSE(server.running()) << c.what;
        QByteArray output;
        for (const QString &name : QDir(folder).entryList(QDir::Files)) {
            QFile f(QDir(folder).filePath(name));
            if (f.open(QIODevice::ReadOnly))
                output += f.readAll();
        }
        EXPECT_EQ(output.count(TestServer::KilledMark), killed ? 1 : 0) << c.what << ": " << output.constData();
        if (killed)
            EXPECT_TRUE(output.contains(c.said)) << output.constData();
    }
}

// A suite's server that stays on past its stop signal is killed at the
// suite's end, and the program fails though its tests passed. This test runs
// the program again on itself alone, with a stand-in server that ignores its
// stop signal; in the copy the suite starts it and its one test passes.
class TestServerSuiteEnd : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const QString program = qEnvironmentVariable("DESPATCH_TEST_STAYING_SERVER");
        if (program.isEmpty())
            return;
        server = new TestServer(program);
        ASSERT_TRUE(server->startLive()) << server->errorText().toStdString();
        // Its stop waits a short while only (its start as long as the run
        // allows).
        qputenv("DESPATCH_TESTSERVER_START_MS", "500");
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    inline static TestServer *server = nullptr;
};

TEST_F(TestServerSuiteEnd, AServerKilledAtTheSuitesEndFailsTheProgram)
{
    if (qEnvironmentVariableIsSet("DESPATCH_TEST_STAYING_SERVER")) {
        EXPECT_TRUE(server && server->running());
        return;
    }
    QTemporaryDir dir;
    QTemporaryDir servers;
    const QString program = StandInServer(dir, QStringLiteral("staying-server"),
                                          "trap '' TERM\necho \"despatch-testserver ready request=1 list=2 web=3\"\n"
                                          "while :; do sleep 0.1; done");
    ASSERT_FALSE(program.isEmpty());
    QProcess copy;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DESPATCH_TEST_STAYING_SERVER"), program);
    env.insert(QStringLiteral("DESPATCH_SERVER_STDERR_DIR"), servers.path());
    copy.setProcessEnvironment(env);
    copy.setProcessChannelMode(QProcess::MergedChannels);
    copy.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=TestServerSuiteEnd.AServerKilledAtTheSuitesEndFailsTheProgram")});
    // The copy ends by itself once its server is killed (a copy that hangs
    // is ended by the run's time limit).
    ASSERT_TRUE(copy.waitForFinished(-1));
    const QByteArray said = copy.readAll();
    EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit) << said.constData();
    EXPECT_NE(copy.exitCode(), 0) << said.constData();
    EXPECT_TRUE(said.contains("[  PASSED  ] 1 test")) << said.constData();
    EXPECT_TRUE(said.contains("the test server did not end within 500 ms of its stop signal and was killed"))
        << said.constData();
    const QStringList logs = QDir(servers.path()).entryList(QDir::Files);
    ASSERT_EQ(logs.size(), 1) << logs.join(QLatin1Char(' ')).toStdString();
    QFile log(QDir(servers.path()).filePath(logs.first()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().count(TestServer::KilledMark), 1);
}

#ifdef Q_OS_LINUX
// A test program killed while its server runs takes the server with it (a
// server left behind would keep the test runner's output pipe open). This
// program runs itself again on this test alone; the copy starts a server,
// prints its process id and kills itself.
TEST(TestServerProcess, DiesWithTheTestProgram)
{
    if (qEnvironmentVariableIsSet("DESPATCH_TEST_KILL_AFTER_START")) {
        TestServer server;
        ASSERT_TRUE(server.start()) << server.errorText().toStdString();
        std::printf("server-pid=%lld\n", static_cast<long long>(server.processId()));
        std::fflush(stdout);
        kill(getpid(), SIGKILL);
    }
    QProcess copy;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DESPATCH_TEST_KILL_AFTER_START"), QStringLiteral("1"));
    copy.setProcessEnvironment(env);
    copy.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=TestServerProcess.DiesWithTheTestProgram")});
    ASSERT_TRUE(copy.waitForFinished(30000));
    EXPECT_EQ(copy.exitStatus(), QProcess::CrashExit);
    const auto m = QRegularExpression(QStringLiteral("server-pid=(\\d+)")).match(QString::fromLatin1(copy.readAll()));
    ASSERT_TRUE(m.hasMatch());
    const QString stat = QStringLiteral("/proc/%1/stat").arg(m.captured(1));
    // gone, or a zombie waiting for its new parent to reap it
    const auto alive = [&] {
        QFile f(stat);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = f.readAll();
        return text.mid(text.lastIndexOf(')') + 1).trimmed().left(1) != QByteArrayLiteral("Z");
    };
    QElapsedTimer clock;
    clock.start();
    while (alive() && clock.elapsed() < 5000)
        QThread::msleep(20);
    EXPECT_FALSE(alive());
}
#endif

} // namespace
