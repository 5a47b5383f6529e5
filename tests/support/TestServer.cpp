/*
 * Runs the despatch test server for a test, or borrows one named by the environment, and talks to
 * it. A start first ends whatever this object ran before, then takes the shared server or launches
 * a process, whose ready line supplies the ports. Requests, controls and queries go through one
 * socket exchange per call, while the record of what arrived is read from the server's log file,
 * from an offset that clearing moves forward. Starting and stopping return false on failure and
 * leave the reason in m_error.
 */
#include "TestServer.h"

#include "platform/Cp1252.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <atomic>
#include <cstdio>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#endif

TestServer::TestServer(const QString &program)
    : m_program(program)
{
}

// The result of stop() is dropped here. A server that had to be killed is still reported through
// tellKilled(), but a bad exit status is told only by stop() itself, so a test that cares about it
// calls stop() first.
TestServer::~TestServer()
{
    stop();
}

bool TestServer::start(const QString &dataDir, const QStringList &extraArguments)
{
    stop();
    m_error.clear();
    // Tells the two false results of useShared() apart: no server is named, so one is started
    // below, or the named one cannot be used, which fails the start without falling back to a
    // process of its own.
    bool named = false;
    const bool usable = useShared(!dataDir.isEmpty() || !extraArguments.isEmpty() || keepStateFile, named);
    if (named)
        return usable;
    m_address = QStringLiteral("127.0.0.1");
    if (m_program.isEmpty()) {
        m_error = QStringLiteral("the test server's path is not known (declare the test with SERVER)");
        return false;
    }
    // Replacing the folder deletes the previous one with its log and state file; stop() above has
    // already ended the server that used them.
    m_dir = std::make_unique<QTemporaryDir>();
    m_logPath = m_dir->filePath(QStringLiteral("requests.jsonl"));
    m_logOffset = 0;
    QStringList args;
    args << QStringLiteral("--test") << QStringLiteral("--request-port") << QStringLiteral("0") << QStringLiteral("--list-port")
         << QStringLiteral("0") << QStringLiteral("--web-port") << QStringLiteral("0") << QStringLiteral("--db")
         << (keepStateFile ? m_dir->filePath(QStringLiteral("state.sqlite")) : QStringLiteral(":memory:"))
         << QStringLiteral("--request-log") << m_logPath;
    if (!dataDir.isEmpty())
        args << QStringLiteral("--data") << dataDir;
    args << extraArguments;
    m_args = args;
    return launch(args);
}

bool TestServer::startLive(const QStringList &extraArguments)
{
    stop();
    m_error.clear();
    m_address = QStringLiteral("127.0.0.1");
    if (m_program.isEmpty()) {
        m_error = QStringLiteral("the test server's path is not known (declare the test with SERVER)");
        return false;
    }
    // Without a folder restart() refuses, and with an empty log path requests() has nothing to
    // read and returns an empty list.
    m_dir.reset();
    m_logPath.clear();
    m_logOffset = 0;
    m_args = QStringList{QStringLiteral("--live"), QStringLiteral("--request-port"), QStringLiteral("0"),
                         QStringLiteral("--list-port"), QStringLiteral("0"), QStringLiteral("--web-port"),
                         QStringLiteral("0")}
             + extraArguments;
    return launch(m_args);
}

bool TestServer::useShared(bool dedicated, bool &named)
{
    named = qEnvironmentVariableIsSet("DESPATCH_TESTSERVER_REQUEST_PORT");
    if (!named)
        return false;
    if (dedicated) {
        m_error = QStringLiteral("this test needs a server of its own (a data folder, arguments or a kept state "
                                 "file), but DESPATCH_TESTSERVER_REQUEST_PORT names a shared one");
        return false;
    }
    quint16 ports[3] = {};
    const char *const names[3] = {"DESPATCH_TESTSERVER_REQUEST_PORT", "DESPATCH_TESTSERVER_LIST_PORT",
                                  "DESPATCH_TESTSERVER_WEB_PORT"};
    // The values are checked before the port members are set, so a bad one leaves the object
    // stopped. An unset variable, 0, text and 70000 all fail here.
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const uint port = qEnvironmentVariable(names[i]).toUInt(&ok);
        if (!ok || port == 0 || port > 65535) {
            m_error = QStringLiteral("%1 does not name a port").arg(QLatin1String(names[i]));
            return false;
        }
        ports[i] = quint16(port);
    }
    const QString log = qEnvironmentVariable("DESPATCH_TESTSERVER_REQUEST_LOG");
    if (log.isEmpty()) {
        m_error = QStringLiteral("DESPATCH_TESTSERVER_REQUEST_LOG does not name the shared server's request log");
        return false;
    }
    m_address = qEnvironmentVariable("DESPATCH_TESTSERVER_ADDRESS", QStringLiteral("127.0.0.1"));
    m_requestPort = ports[0];
    m_listPort = ports[1];
    m_webPort = ports[2];
    m_logPath = log;
    m_shared = true;
    // A probe with no sections: a reply without an error shows that the test-control module
    // answers. The address and request port must be set by now, since the request goes to them.
    if (!control(QString())) {
        m_error = QStringLiteral("the test server the environment names (%1, request port %2) does not answer "
                                 "test controls")
                      .arg(m_address)
                      .arg(m_requestPort);
        stop();
        return false;
    }
    // Requests of earlier tests and programs are left aside.
    m_logOffset = 0;
    clearRequests();
    return true;
}

bool TestServer::restart()
{
    if (m_shared) {
        m_error = QStringLiteral("a shared test server cannot be restarted");
        return false;
    }
    if (!m_dir || m_args.isEmpty())
        return false;
    QStringList args = m_args;
    // indexOf() finds the first occurrence, which is the one start() wrote, because extra
    // arguments come after it; the value sits in the next place. The saved ports are used because
    // stop() zeroes the current ones.
    const int rp = args.indexOf(QStringLiteral("--request-port"));
    const int lp = args.indexOf(QStringLiteral("--list-port"));
    args[rp + 1] = QString::number(m_savedRequestPort);
    args[lp + 1] = QString::number(m_savedListPort);
    const int wp = args.indexOf(QStringLiteral("--web-port"));
    if (wp >= 0 && m_webPort != 0)
        args[wp + 1] = QString::number(m_webPort);
    // The old process must be gone before a new one can listen on the same ports and open the same
    // state file.
    end();
    return launch(args);
}

bool TestServer::launch(const QStringList &args)
{
    m_process = std::make_unique<QProcess>();
    // Only standard error is forwarded; standard output stays readable, and waitForReady() needs
    // it for the ready line.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The sanitizer run (scripts/sanitize.sh) names a folder for the
    // servers' standard error: each server started writes it to a file of
    // its own there, which the run reads for reports whether or not the test
    // passed (the test's own output shows only when it fails). A forwarded
    // channel cannot be redirected: the channels are kept apart.
    m_stderrPath.clear();
    if (const QString folder = qEnvironmentVariable("DESPATCH_SERVER_STDERR_DIR"); !folder.isEmpty()) {
        static std::atomic<int> started{0};
        // The process id separates test programs and the counter separates servers within one:
        // testserver.4321.1.log, then testserver.4321.2.log. A restart counts as a new server.
        m_stderrPath = QStringLiteral("%1/testserver.%2.%3.log")
                           .arg(folder)
                           .arg(QCoreApplication::applicationPid())
                           .arg(++started);
        m_process->setProcessChannelMode(QProcess::SeparateChannels);
        m_process->setStandardErrorFile(m_stderrPath, QIODevice::Append);
    }
#ifdef Q_OS_LINUX
    // The server dies with the test program: a test that crashes would
    // otherwise leave it running, holding the test runner's output pipe open.
    // (The signal follows the thread that started the server, the test's
    // main thread.) Between fork and exec only async-signal-safe calls.
    const pid_t parent = getpid();
    m_process->setChildProcessModifier([parent] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)  // the parent died before the line above
            _exit(1);
    });
#endif
    m_process->start(m_program, args);
    if (!m_process->waitForStarted(10000)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(m_program, m_process->errorString());
        m_process.reset();
        return false;
    }
    ReadyPorts ports;
    QByteArray out;
    if (waitForReady(*m_process, ports, &out)) {
        m_requestPort = ports.request;
        m_listPort = ports.list;
        m_webPort = ports.web;
        m_savedRequestPort = m_requestPort;
        m_savedListPort = m_listPort;
        return true;
    }
    // Built before stop(), which may put its own reason into m_error; the failed start is the one
    // to report, so it is written back afterwards.
    const QString why = QStringLiteral("the test server did not report its ports: %1").arg(QString::fromLatin1(out));
    stop();
    m_error = why;
    return false;
}

// An unset, non-numeric or out-of-range value gives the default and is not clamped: 30000 gives 30
// s, but 50 gives 20 s.
int TestServer::StartWaitMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("DESPATCH_TESTSERVER_START_MS", &ok);
    return ok && ms >= 100 && ms <= 600000 ? ms : DefaultStartWaitMs;
}

bool TestServer::waitForReady(QProcess &process, ReadyPorts &ports, QByteArray *output)
{
    // The web part is optional: for "ready request=4001 list=4002" the third capture is empty,
    // toUInt() gives 0 and the web port becomes 0.
    static const QRegularExpression ready(QStringLiteral("ready request=(\\d+) list=(\\d+)(?: web=(\\d+))?"));
    const int limit = StartWaitMs();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < limit) {
        // Waiting in steps of 200 ms lets the loop notice the process's end and the time limit
        // while the server is silent. canReadLine() comes first because waitForReadyRead() waits
        // for new data even when a whole line is already buffered.
        if (!process.canReadLine() && !process.waitForReadyRead(200)) {
            if (process.state() == QProcess::NotRunning)
                break;
            continue;
        }
        while (process.canReadLine()) {
            const QByteArray line = process.readLine();
            if (output)
                *output += line;
            const auto m = ready.match(QString::fromLatin1(line));
            if (m.hasMatch()) {
                ports.request = quint16(m.captured(1).toUInt());
                ports.list = quint16(m.captured(2).toUInt());
                ports.web = quint16(m.captured(3).toUInt());
                return true;
            }
        }
    }
    return false;
}

// The log path, its offset and the temporary folder stay, so requests() still works after the
// server has ended and restart() can find the state file again.
bool TestServer::stop()
{
    const bool ended = end();
    m_shared = false;  // a shared server is left running
    m_requestPort = 0;
    m_listPort = 0;
    m_webPort = 0;
    return ended;
}

bool TestServer::end()
{
    if (!m_process)
        return true;
    bool ended = true;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(StartWaitMs())) {
            m_error = QStringLiteral("the test server did not end within %1 ms of its stop signal and was killed")
                          .arg(StartWaitMs());
            m_process->kill();
            m_process->waitForFinished(5000);
            ended = false;
            tellKilled();
        }
    }
    // Skipped after a kill: a killed process also counts as a crash exit, and the reason set above
    // would be replaced by a misleading one.
    if (ended && (m_process->exitStatus() != QProcess::NormalExit || m_process->exitCode() != 0)) {
        m_error = m_process->exitStatus() != QProcess::NormalExit
                      ? QStringLiteral("the test server crashed")
                      : QStringLiteral("the test server ended with exit status %1").arg(m_process->exitCode());
        ended = false;
    }
    m_process.reset();
    return ended;
}

void TestServer::tellKilled() const
{
    const QByteArray why = m_error.toLocal8Bit();
    // Beside the server's own output, where the sanitizer run reads every
    // server's end (the mark's words are the run's too: scripts/sanitize.sh).
    if (!m_stderrPath.isEmpty()) {
        QFile log(m_stderrPath);
        if (log.open(QIODevice::WriteOnly | QIODevice::Append))
            log.write(KilledMark + (" " + why + "; what it checks at its end did not run\n"));
    }
    // The test that ended it fails (a suite's server in the suite's end); a
    // program outside any test (a benchmark) says so.
    if (::testing::UnitTest::GetInstance()->current_test_suite())
        ADD_FAILURE() << why.constData() << " (" << m_program.toStdString() << ")";
    else
        std::fprintf(stderr, "%s (%s)\n", why.constData(), qPrintable(m_program));
}

qint64 TestServer::processId() const
{
    return m_process ? m_process->processId() : 0;
}

bool TestServer::running() const
{
    return m_shared || (m_process && m_process->state() == QProcess::Running);
}

QList<TestServer::Logged> TestServer::readLog(qint64 from) const
{
    QList<Logged> all;
    QFile f(m_logPath);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(from))
        return all;
    while (!f.atEnd()) {
        QByteArray line = f.readLine();
        if (!line.endsWith('\n'))
            break; // still being written
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        // A line that is not a JSON object gives an empty object, so its entry has empty texts and
        // zero types instead of being left out.
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        Logged r;
        r.module = o.value(QStringLiteral("module")).toString();
        r.session = o.value(QStringLiteral("session")).toString();
        r.contentType = o.value(QStringLiteral("contentType")).toInt();
        r.responseType = o.value(QStringLiteral("responseType")).toInt();
        r.body = QByteArray::fromBase64(o.value(QStringLiteral("body")).toString().toLatin1());
        r.text = o.value(QStringLiteral("text")).toString();
        r.path = o.value(QStringLiteral("path")).toString();
        for (const QJsonValue &f : o.value(QStringLiteral("fields")).toArray())
            r.fields.append({f.toArray().at(0).toString(), f.toArray().at(1).toString()});
        all.append(r);
    }
    return all;
}

QList<TestServer::Logged> TestServer::requests() const
{
    QList<Logged> out;
    const QList<Logged> all = readLog(m_logOffset);
    // Calls of control() and query() go to this module too; leaving them out keeps a test's own
    // set-up from counting as console traffic.
    for (qsizetype i = 0; i < all.size(); ++i)
        if (all.at(i).module.compare(QLatin1String("testcontrol"), Qt::CaseInsensitive) != 0)
            out.append(all.at(i));
    return out;
}

QList<TestServer::Logged> TestServer::requests(const QString &module) const
{
    QList<Logged> out;
    for (const Logged &r : requests())
        if (r.module.compare(module, Qt::CaseInsensitive) == 0)
            out.append(r);
    return out;
}

void TestServer::clearRequests()
{
    QFile f(m_logPath);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(m_logOffset))
        return;
    // Up to the end of the last whole line.
    const QByteArray rest = f.readAll();
    // With offset 100 and the unread bytes "ab", newline, "cd", the newline is at 2 and the offset
    // becomes 103, so the unfinished line is still read later. Without a newline lastIndexOf()
    // gives -1 and the offset stays.
    m_logOffset += rest.lastIndexOf('\n') + 1;
}

QString TestServer::request(const QString &module, const QString &xmlText, const QString &sessionId, int timeoutMs)
{
    return requestAt(address(), m_requestPort, module, xmlText, sessionId, timeoutMs);
}

// timeoutMs applies to the connection and then afresh to the reply, so a call can take about twice
// as long. An empty result can mean no reply or an empty body.
QString TestServer::requestAt(const QString &address, quint16 port, const QString &module, const QString &xmlText,
                              const QString &sessionId, int timeoutMs)
{
    QTcpSocket s;
    s.connectToHost(address, port);
    if (!s.waitForConnected(timeoutMs))
        return QString();
    // What the code page cannot hold goes as character references, as the
    // console sends it.
    const QByteArray utf8 = xmlText.toUtf8();
    // Content-Length below counts these encoded bytes, the added newline included, not the
    // characters of xmlText.
    const QByteArray body = XmlToCp1252(utf8.constData(), utf8.size()) + '\n';
    QByteArray head = "POST /" + module.toLatin1() + " QivP/1.0\n";
    head += "Content-Type: text/xml\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\n";
    head += "Response-Type: text/xml\n";
    if (!sessionId.isEmpty())
        head += "Session-ID: " + sessionId.toLatin1() + "\n";
    head += "Connection: persistent\n\n";
    s.write(head + body);
    QByteArray in;
    QElapsedTimer clock;
    clock.start();
    qsizetype headerEnd = -1;
    qint64 length = -1;
    while (clock.elapsed() < timeoutMs) {
        // A closed connection ends the loop only once nothing is left to read; while it is open,
        // 100 ms of silence just starts another round.
        if (!s.waitForReadyRead(100) && s.state() != QAbstractSocket::ConnectedState && s.bytesAvailable() == 0)
            break;
        in += s.readAll();
        // The header is parsed once. Its end moves past both newlines: with the blank line found
        // at 40 and a length of 10, the body starts at 42 and is complete at 52 bytes. Without a
        // Content-Length the length is 0 and the result is empty.
        if (headerEnd < 0) {
            headerEnd = in.indexOf("\n\n");
            if (headerEnd >= 0) {
                static const QRegularExpression len(QStringLiteral("Content-Length: (\\d+)"));
                const auto m = len.match(QString::fromLatin1(in.left(headerEnd)));
                length = m.hasMatch() ? m.captured(1).toLongLong() : 0;
                headerEnd += 2;
            }
        }
        if (headerEnd >= 0 && in.size() - headerEnd >= length)
            return FromCp1252(in.mid(headerEnd, length));
    }
    return QString();
}

bool TestServer::control(const QString &sections)
{
    const QString reply = request(QStringLiteral("testcontrol"), QStringLiteral("<qiv>") + sections +
                                                                     QStringLiteral("</qiv>"));
    // The quotes are part of the search, so it finds ERROR as a quoted value and not the bare word
    // inside a message.
    return !reply.isEmpty() && !reply.contains(QLatin1String("\"ERROR\""));
}

QList<QStringList> TestServer::query(const QString &sql)
{
    QList<QStringList> rows;
    // toHtmlEscaped() turns angle brackets, ampersands and double quotes into entities, so a
    // condition such as a < 2 does not break the attribute that carries the SQL.
    const QString reply = request(QStringLiteral("testcontrol"),
                                  QStringLiteral("<qiv><sql query=\"%1\"/></qiv>").arg(sql.toHtmlEscaped()));
    pugi::xml_document doc;
    const QByteArray utf8 = reply.toUtf8();
    // A missing reply, one that is not XML and a query without rows all give an empty list.
    if (!doc.load_buffer(utf8.constData(), size_t(utf8.size())))
        return rows;
    for (pugi::xml_node r : doc.document_element().child("sql").children("row")) {
        QStringList row;
        // Values come in the order of the row's attributes and their names are dropped, so a
        // caller picks columns by position.
        for (pugi::xml_attribute a : r.attributes())
            row.append(QString::fromUtf8(a.value()));
        rows.append(row);
    }
    return rows;
}
