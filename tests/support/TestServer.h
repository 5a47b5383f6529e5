#pragma once
// Starts the despatch test server as a separate process on free loopback
// ports, waits until it listens, and stops it again. Tests link `testsupport`
// and declare themselves with despatch_test(... SERVER) so that the server's
// path is known:
//
//     TestServer server;
//     ASSERT_TRUE(server.start());
//     ServerAddress = server.address();
//     QivPPort = QString::number(server.requestPort());
//     ...
//     server.control("<late seconds=\"2\"/>");        // script a fault
//     auto sent = server.requests();                 // what the console sent
//
// GoogleTest suites usually take one of the fixtures of ServerFixture.h, which
// share one server per suite and prepare the console's globals and link.
//
// A server started outside the test (a CTest fixture, so that a sanitized test
// program starts no process) is named by the environment; start() then uses it
// instead of starting one:
//
//     DESPATCH_TESTSERVER_ADDRESS       its address (default 127.0.0.1)
//     DESPATCH_TESTSERVER_REQUEST_PORT  request port (naming it names the server)
//     DESPATCH_TESTSERVER_LIST_PORT     list port
//     DESPATCH_TESTSERVER_WEB_PORT      web-services port
//     DESPATCH_TESTSERVER_REQUEST_LOG   the file it was started with as --request-log
//
// DESPATCH_TESTSERVER_START_MS sets how long a server a test starts may take
// to say it is ready (see StartWaitMs()).
//
// It must run with --test and the demo data; its state carries over from test
// to test (and program to program), so tests reset what they need through
// control() and query(). start() with a data folder or extra arguments, and
// restart(), need a server of the test's own and fail against it.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

inline QString DefaultTestServerProgram()
{
#ifdef DESPATCH_TESTSERVER_PATH
    return QStringLiteral(DESPATCH_TESTSERVER_PATH);
#else
    return QString();
#endif
}

class TestServer
{
public:
    // How long a starting server may take to say it is ready, and a stopped
    // one to end: 20 s, or the milliseconds DESPATCH_TESTSERVER_START_MS
    // gives (100 to 600,000; another value is not taken). A sanitized server
    // on a loaded machine takes longer than 20 s, and scripts/sanitize.sh
    // gives it the time.
    static constexpr int DefaultStartWaitMs = 20000;
    static int StartWaitMs();
    // One request as the server logged it.
    struct Logged
    {
        QString module;
        QString session;  // Session-ID, empty when none was sent
        int contentType = 0;
        int responseType = 0;
        QByteArray body;  // the exact bytes of the body
        QString text;     // the XML part of the body, decoded from Windows-1252
                          // (web port: the path)
        QString path;     // web port (module "web"): the path
        QList<QPair<QString, QString>> fields; // web port: the form fields in order
    };

    // The ports a starting server gives on its ready line.
    struct ReadyPorts
    {
        quint16 request = 0;
        quint16 list = 0;
        quint16 web = 0;
    };
    // Waits (up to StartWaitMs()) for the ready line of a server started as
    // `process` (start() does; so does a test that runs a server as a process
    // of its own); false when the process ends or stays silent.
    // `output` gets what it wrote until then.
    static bool waitForReady(QProcess &process, ReadyPorts &ports, QByteArray *output = nullptr);

    explicit TestServer(const QString &program = DefaultTestServerProgram());
    ~TestServer();
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    // Starts the server in test mode, state in memory, seeded from the demo
    // data (or dataDir when given). Extra arguments go to the server as they
    // are. Returns false (and tells why in errorText()) when it did not start.
    // When the environment names a running server, uses that one instead.
    bool start(const QString &dataDir = QString(), const QStringList &extraArguments = {});
    // Starts the live demo instead (--live, never with the test-control
    // module, state in memory, no request log): a server of its own even
    // when the environment names one. Extra arguments (--live-step ...) go to
    // the server as they are.
    bool startLive(const QStringList &extraArguments = {});
    // Ends a server this object started as a stop signal ends it, so that it
    // closes and frees what it holds (and a sanitized one checks for leaks),
    // waiting StartWaitMs() for it; only then is it killed. True when it
    // ended by itself with exit status 0 (or none was running); false, with
    // errorText() saying how it ended, when it had to be killed or ended
    // otherwise. A server that had to be killed (here, at a new start, a
    // restart or the object's end) lost what it checks at its end: the test
    // running fails, and KilledMark goes into the server's standard error
    // file (DESPATCH_SERVER_STDERR_DIR) for the sanitizer run to count.
    bool stop();
    static constexpr const char *KilledMark = "despatch-testserver killed by its test:";
    bool running() const;
    // The server's process id while it runs, else 0.
    qint64 processId() const;
    // Starts the same program again (after stop(), or stopping it first) on
    // the same ports with the same state (needs keepStateFile set before start()).
    bool restart();
    // Keep the state in a file of the temporary folder instead of memory, so
    // that restart() finds it again.
    bool keepStateFile = false;

    // Whether start() took the server the environment names (no process of its own).
    bool shared() const { return m_shared; }

    QString address() const { return m_address; }
    quint16 requestPort() const { return m_requestPort; }
    quint16 listPort() const { return m_listPort; }
    // The web-services port (plain HTTP on address()).
    quint16 webPort() const { return m_webPort; }
    QString errorText() const { return m_error; }

    // Requests received since the start or since clearRequests(), oldest
    // first, without those of the test-control module.
    QList<Logged> requests() const;
    // Requests of one module only.
    QList<Logged> requests(const QString &module) const;
    void clearRequests();

    // Sends one request on a connection of its own and returns the reply's
    // body (decoded from Windows-1252); empty when no reply came. This does
    // not go through the console's link.
    QString request(const QString &module, const QString &xmlText, const QString &sessionId = QString(),
                    int timeoutMs = 10000);
    // Sends sections to the test-control module, e.g. control("<late seconds=\"1\"/>");
    // true when every section was accepted.
    bool control(const QString &sections);
    // Runs SQL on the server's state and returns the rows as texts.
    QList<QStringList> query(const QString &sql);

private:
    // As request(), to a server at `address` and `port`.
    static QString requestAt(const QString &address, quint16 port, const QString &module, const QString &xmlText,
                             const QString &sessionId, int timeoutMs);
    // The requests logged from byte `from` of the log on (whole lines only).
    QList<Logged> readLog(qint64 from) const;
    bool launch(const QStringList &args);
    // Ends the server's process (see stop()).
    bool end();
    // A server that had to be killed said as such (see stop()).
    void tellKilled() const;
    // Takes the running server the environment names; false when it names
    // none (`named` false) or the one it names cannot be used.
    bool useShared(bool dedicated, bool &named);
    QStringList m_args;
    quint16 m_savedRequestPort = 0;  // the ports of the last start, for restart()
    quint16 m_savedListPort = 0;

    QString m_program;
    QString m_address = QStringLiteral("127.0.0.1");
    bool m_shared = false;
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_logPath;
    QString m_stderrPath;  // the file the server's standard error goes to, if any
    quint16 m_requestPort = 0;
    quint16 m_listPort = 0;
    quint16 m_webPort = 0;
    // Where the requests since the last clearRequests() begin in the log: an
    // offset, so earlier requests (megabytes of uploads) are not read again.
    qint64 m_logOffset = 0;
    QString m_error;
};
