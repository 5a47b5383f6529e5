// despatch-testserver: plays the central despatch server on one machine.
//
//   despatch-testserver [--address A] [--request-port N] [--list-port N]
//                       [--web-port N] [--db FILE] [--reset] [--data DIR] [--request-log FILE] [--test | --live [--live-step MS]]
//                       [--client-code CODE]
//
// Port 0 picks a free port. Once listening, the server prints one line
//   despatch-testserver ready request=<port> list=<port> web=<port>
// on standard output.
#include "ListPort.h"
#include "ModuleTable.h"
#include "RequestServer.h"
#include "SanitizerSelfCheck.h"
#include "ServerContext.h"
#include "WebServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// SIGTERM and SIGINT end the event loop, so the server closes its ports and
// state and frees what it holds on the way out, as at any other end.
int stopPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write are allowed, so it
// cannot call quit itself. It leaves a byte in the socket pair and the event loop does the rest. A
// failed write on a full socket can be ignored, since one unread byte is enough to wake the loop.
void OnStopSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopPipe[1], &c, 1);
}

// Needs the application object to exist, since the notifier becomes its child. Returns false when
// the socket pair or either handler cannot be set up.
bool QuitOnStopSignals(QCoreApplication &app)
{
    // The pair must exist before the handlers are installed, or an early signal would write to
    // descriptor -1. The write end is made non-blocking so that the handler can never stall the
    // program.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, stopPipe) != 0)
        return false;
    ::fcntl(stopPipe[1], F_SETFL, O_NONBLOCK);
    auto *notifier = new QSocketNotifier(stopPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        // The byte is never read, so the socket stays readable and the notifier would keep firing
        // until the loop ended.
        notifier->setEnabled(false);
        QCoreApplication::quit();
    });
    struct sigaction sa = {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    // System calls interrupted by these signals are restarted where the system allows it, instead
    // of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &sa, nullptr) == 0 && ::sigaction(SIGINT, &sa, nullptr) == 0;
}

// The stored screen layout "despatch.xml" with its options' attribute `name`
// set to `value` (added when the layout does not name it).
void ServeWithLayoutOption(ServerContext &server, const QString &name, const QString &value)
{
    const QString file = QStringLiteral("despatch.xml");
    QString layout = server.db.scalar(QStringLiteral("SELECT content FROM files WHERE name = ?"), {file}).toString();
    // Group 1 runs from "<options" up to the opening quote of the value, and [^>]* keeps the
    // search inside that one tag. The \s before the name stops "specific" from matching the tail
    // of a longer attribute name.
    const QRegularExpression named(QStringLiteral("(<options\\b[^>]*\\s") + QRegularExpression::escape(name)
                                   + QStringLiteral("=\")[^\"]*\""));
    // Escaping turns a quote in the value into &quot;, so it cannot end the attribute early.
    const QString escaped = value.toHtmlEscaped();
    const QRegularExpressionMatch m = named.match(layout);
    if (m.hasMatch())
        layout.replace(m.capturedStart(), m.capturedLength(), m.captured(1) + escaped + QStringLiteral("\""));
    else
        layout.replace(QRegularExpression(QStringLiteral("<options\\b")),
                       QStringLiteral("<options ") + name + QStringLiteral("=\"") + escaped + QStringLiteral("\""));
    // The edited layout is written to the database itself, so with a state file it outlasts this
    // run.
    server.db.run(QStringLiteral("UPDATE files SET content = ? WHERE name = ?"), {layout, file});
}

// Serves the configuration string `major`.`minor` as `value` (the "qivpconfig"
// module's table), as a site configured that way would.
void ServeWithConfigValue(ServerContext &server, const QString &major, const QString &minor, const QString &value)
{
    server.db.run(QStringLiteral("INSERT OR REPLACE INTO config(major, minor, result) VALUES(?,?,?)"),
                  {major, minor, value});
}

} // namespace

// Checks the options, opens the state, builds the modules, applies the overrides and only then
// opens the ports. Returns 2 for a bad option value or combination, 1 when the state, log or a
// port cannot be opened, and otherwise the event loop's code.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("despatch-testserver"));
    // A signal that arrives during the setup below is not lost: its byte waits in the socket, and
    // the loop quits soon after it starts.
    QuitOnStopSignals(app);

    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("The despatch test server."));
    p.addHelpOption();
    p.addOption({QStringLiteral("address"), QStringLiteral("Address to listen on."), QStringLiteral("address"),
                 QStringLiteral("127.0.0.1")});
    p.addOption({QStringLiteral("request-port"), QStringLiteral("Request port (0: a free port)."),
                 QStringLiteral("port"), QStringLiteral("8990")});
    p.addOption({QStringLiteral("list-port"), QStringLiteral("List port (0: a free port)."), QStringLiteral("port"),
                 QStringLiteral("9010")});
    p.addOption({QStringLiteral("web-port"), QStringLiteral("Web-services port (0: a free port)."),
                 QStringLiteral("port"), QStringLiteral("8088")});
    p.addOption({QStringLiteral("db"), QStringLiteral("SQLite state file (default: in memory)."),
                 QStringLiteral("file"), QStringLiteral(":memory:")});
    p.addOption({QStringLiteral("reset"), QStringLiteral("Delete the state file first and seed it again.")});
    p.addOption({QStringLiteral("data"), QStringLiteral("Data folder to seed from."), QStringLiteral("dir"),
                 QStringLiteral(DESPATCH_TESTSERVER_DEMO_DATA)});
    p.addOption({QStringLiteral("request-log"), QStringLiteral("Append every request to this file."),
                 QStringLiteral("file")});
    p.addOption({QStringLiteral("test"), QStringLiteral("Enable the test-control module.")});
    p.addOption({QStringLiteral("live"),
                 QStringLiteral("Move the demo on by itself: drivers move, jobs are allocated, picked up, "
                                "completed and booked every few seconds (not with --test).")});
    p.addOption({QStringLiteral("live-step"), QStringLiteral("Milliseconds between two steps of --live."),
                 QStringLiteral("ms"), QStringLiteral("4000")});
    p.addOption({QStringLiteral("client-code"),
                 QStringLiteral("Serve the screen layout under this client code (its options' \"specific\")."),
                 QStringLiteral("code")});
    p.addOption({QStringLiteral("layout-option"),
                 QStringLiteral("Serve the screen layout with this option of its options set (name=value; "
                                "may be given again)."),
                 QStringLiteral("name=value")});
    p.addOption({QStringLiteral("config"),
                 QStringLiteral("Serve this configuration string (major.minor=value; may be given again), "
                                "e.g. despatch.advancedsplit=true."),
                 QStringLiteral("major.minor=value")});
    // Ends the program here for --help or an unknown option, before any state is touched.
    p.process(app);
    // The value may be empty or hold further equals signs. Checking here, ahead of --reset, means
    // a mistyped option does not cost the user the state file.
    static const QRegularExpression optionForm(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*=.*$"));
    for (const QString &o : p.values(QStringLiteral("layout-option")))
        if (!optionForm.match(o).hasMatch()) {
            std::fprintf(stderr, "despatch-testserver: --layout-option wants name=value, not %s\n", qPrintable(o));
            return 2;
        }
    // Exactly one dot is allowed before the first equals sign, which the split into major and
    // minor further down relies on.
    static const QRegularExpression configForm(QStringLiteral("^[A-Za-z0-9_]+\\.[A-Za-z0-9_]+=.*$"));
    for (const QString &o : p.values(QStringLiteral("config")))
        if (!configForm.match(o).hasMatch()) {
            std::fprintf(stderr, "despatch-testserver: --config wants major.minor=value, not %s\n", qPrintable(o));
            return 2;
        }
    if (p.isSet(QStringLiteral("live")) && p.isSet(QStringLiteral("test"))) {
        std::fprintf(stderr, "despatch-testserver: --live cannot be used with --test\n");
        return 2;
    }

    ServerContext server;
    server.testMode = p.isSet(QStringLiteral("test"));
    server.liveMode = p.isSet(QStringLiteral("live"));
    // Text that is not a number reads as 0, so it gives the 50 ms minimum, as does any smaller
    // step.
    server.liveStepMs = qMax(50, p.value(QStringLiteral("live-step")).toInt());
    server.dataDir = p.value(QStringLiteral("data"));
    const QString dbPath = p.value(QStringLiteral("db"));
    if (p.isSet(QStringLiteral("reset")) && dbPath != QLatin1String(":memory:")) {
        // SQLite keeps its write-ahead log and shared memory in files beside the database. They go
        // too, so that no old log is left next to a new database. Removing a file that does not
        // exist does nothing.
        QFile::remove(dbPath);
        QFile::remove(dbPath + QStringLiteral("-wal"));
        QFile::remove(dbPath + QStringLiteral("-shm"));
    }
    if (!OpenState(server, dbPath)) {
        std::fprintf(stderr, "despatch-testserver: cannot open %s: %s\n", qPrintable(dbPath),
                     qPrintable(server.db.lastError()));
        return 1;
    }
    if (p.isSet(QStringLiteral("request-log")) && !server.log.open(p.value(QStringLiteral("request-log")))) {
        std::fprintf(stderr, "despatch-testserver: cannot write the request log\n");
        return 1;
    }

    Modules modules;
    modules.build(server);
    // Seeding is finished before the overrides below, so they edit the layout and configuration
    // this run will serve.
    if (server.seeding)
        FinishSeeding(server);
    if (p.isSet(QStringLiteral("client-code")))
        ServeWithLayoutOption(server, QStringLiteral("specific"), p.value(QStringLiteral("client-code")));
    // Applied after --client-code, so a "specific" given here wins. Later options win over earlier
    // ones of the same name. Only the first equals sign splits: "a=b=c" sets a to "b=c".
    for (const QString &o : p.values(QStringLiteral("layout-option")))
        ServeWithLayoutOption(server, o.section(QLatin1Char('='), 0, 0), o.section(QLatin1Char('='), 1));
    for (const QString &o : p.values(QStringLiteral("config"))) {
        // The name is cut off at the equals sign before it is split at the dot, so dots in the
        // value do no harm: "a.b=1.5" gives major a, minor b and value 1.5.
        const QString name = o.section(QLatin1Char('='), 0, 0);
        ServeWithConfigValue(server, name.section(QLatin1Char('.'), 0, 0), name.section(QLatin1Char('.'), 1),
                             o.section(QLatin1Char('='), 1));
    }

    // Takes a numeric IP address; host names are not looked up.
    const QHostAddress address(p.value(QStringLiteral("address")));
    // Holds on to the server state and modules declared above. Locals are destroyed in reverse
    // order, so the port services go before what they were built on.
    RequestServer requests(server, modules);
    if (!requests.listen(address, quint16(p.value(QStringLiteral("request-port")).toUInt()))) {
        std::fprintf(stderr, "despatch-testserver: cannot listen on the request port: %s\n",
                     qPrintable(requests.errorString()));
        return 1;
    }
    std::unique_ptr<ListPortService> lists = CreateListPortService(server);
    if (!lists->start(address, quint16(p.value(QStringLiteral("list-port")).toUInt()))) {
        std::fprintf(stderr, "despatch-testserver: cannot listen on the list port\n");
        return 1;
    }

    WebServer web(server);
    if (!web.listen(address, quint16(p.value(QStringLiteral("web-port")).toUInt()))) {
        std::fprintf(stderr, "despatch-testserver: cannot listen on the web port\n");
        return 1;
    }

    // Asks the services for their ports instead of repeating the options, since port 0 is replaced
    // by the one the system picked. All three are listening by now, so whoever reads the line can
    // connect at once.
    std::printf("despatch-testserver ready request=%u list=%u web=%u\n", unsigned(requests.serverPort()),
                unsigned(lists->port()), unsigned(web.port()));
    // Standard output is fully buffered when it is a pipe, so without the flush a waiting parent
    // process would not see the line while the server runs.
    std::fflush(stdout);
    PlantSanitizerFault(server.liveMode);
    // Blocks until something calls quit, as the stop notifier does; that gives code 0.
    const int code = app.exec();
    HangIfPlanted();
    return code;
}
