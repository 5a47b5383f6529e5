// The start-of-day loading of a full-size site through the log-in window's OK
// close (offscreen): one company with 25,000 suburbs and 2,000 drivers, the
// distance grid off. Beside it, in the same run, the very same request
// sequence replayed on a bare link that only sends each request and parses
// its reply: the limit the loading is measured against. The suburb step is
// also reported alone, against parsing its reply text, with the heap it takes.
//
//   startofday_bench [runs (at least 5)]
#include "BenchStats.h"
#include "BenchGoals.h"
#include "DemoLogin.h"
#include "GeneratedSuburbs.h"
#include "TestServer.h"

#include "core/Globals.h"
#include "core/Suburbs.h"
#include "core/TFQivP.h"
#include "platform/MessageDialog.h"
#include "screens/login/TFLogin.h"
#include "shell/StartOfDay.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <vector>

#include <malloc.h>

namespace {

constexpr int DriverCount = 2000;

bool CopyFolder(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(path);
        QDir().mkpath(QFileInfo(target).path());
        if (!QFile::copy(path, target))
            return false;
    }
    return true;
}

bool WriteText(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// The demo site with one company of 25,000 suburbs and no distance grid.
bool WriteSite(const QString &dir)
{
    if (!CopyFolder(QStringLiteral(DEMO_DATA_DIR), dir) || !WriteGeneratedSuburbs(dir, SuburbCount))
        return false;
    if (!WriteText(dir + "/companies.xml",
                   "<companies><company id=\"0\" code=\"BIG\" name=\"Full Size Couriers\"/>"
                   "<servarea id=\"1\" name=\"Metro\"/><servarea id=\"2\" name=\"Country\"/></companies>\n"))
        return false;
    QFile prefs(dir + "/files/despatchPreferences.xml");
    if (!prefs.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = prefs.readAll();
    prefs.close();
    text.replace("PrefUseDistanceGrids=\"True\"", "PrefUseDistanceGrids=\"False\"");
    return WriteText(prefs.fileName(), text);
}

double HeapMiB()
{
    const struct mallinfo2 mi = mallinfo2();
    return double(mi.uordblks + mi.hblkhd) / (1024.0 * 1024.0);
}

// CPU time of this thread in milliseconds: the pure computing steps are
// timed with it as well, so that a busy machine does not blur them.
double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// A reply that says the module does not exist (the server answers every
// section with command "ERROR" and that reason).
bool UnknownModule(const TFQivP &link)
{
    for (pugi::xml_node n = link.xml.document_element().first_child(); n; n = n.next_sibling())
        if (QString::fromUtf8(n.attribute("reason").value()).startsWith(QLatin1String("unknown module")))
            return true;
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DESPATCH_HEADLESS", "1");
    QTemporaryDir scratch;
    qputenv("DESPATCH_REGISTRY_DIR", (scratch.path() + "/registry").toLocal8Bit());
    qputenv("DESPATCH_DATA_DIR", (scratch.path() + "/data").toLocal8Bit());
    QApplication app(argc, argv);
    // The medians need at least five runs; fewer asked for are five.
    const int runs = argc > 1 ? std::max(5, atoi(argv[1])) : 5;
    ScriptedMessageAnswerer answers;
    answers.fallback = MsgResult::Ok;

    const QString site = scratch.path() + "/site";
    if (!WriteSite(site)) {
        std::fprintf(stderr, "could not write the site's data folder\n");
        return 1;
    }
    TestServer server;
    if (!server.start(site)) {
        std::fprintf(stderr, "test server did not start: %s\n", qPrintable(server.errorText()));
        return 1;
    }
    if (!server.control(QStringLiteral("<generatedrivers count=\"%1\"/>").arg(DriverCount))) {
        std::fprintf(stderr, "could not generate the drivers\n");
        return 1;
    }
    TFQivP link, service, bare;
    FQivP = &link;
    FQivPService = &service;

    const QByteArray suburbReply =
        server.request("GetSuburbList", R"(<suburb order="code" siteid="all" company="0"/>)").toUtf8();
    const QString replyFile = scratch.path() + "/reply.bin";

    std::vector<double> closeMs, bareMs, suburbMs, requestMs, parseMs, objectsMs, parseCpuMs, objectsCpuMs;
    double suburbBytes = 0;
    int requests = 0;
    bool loaded = true;
    for (int run = 0; run < runs; ++run) {
        // The loading as the log-in window runs it when it closes with OK.
        TFLogin window;
        PointLoginAtServer(window, server);
        RegistrySuffix.clear();
        window.uname = QStringLiteral("sarah");
        window.passwd = QStringLiteral("sarah");
        QString message;
        if (!window.AttemptLogin(message)) {
            std::fprintf(stderr, "log-in refused: %s\n", qPrintable(message));
            return 1;
        }
        server.clearRequests();
        QElapsedTimer t;
        t.start();
        window.done(QDialog::Accepted);
        closeMs.push_back(t.nsecsElapsed() / 1e6);
        loaded = loaded && window.result() == QDialog::Accepted;
        const QList<TestServer::Logged> sent = server.requests();
        requests = int(sent.size());

        // The same requests on a bare link: send, wait, parse, nothing else.
        // Each reply is checked after the timing: a request that failed would
        // make the bare side look fast.
        bare.authid = link.authid;
        std::vector<char> answered(size_t(sent.size()), 0);
        t.restart();
        for (qsizetype i = 0; i < sent.size(); ++i) {
            const TestServer::Logged &r = sent[i];
            bare.xml.reset();
            bare.xml.load_string(r.text.toUtf8().constData());
            bare.globalFilename = replyFile;
            answered[size_t(i)] = bare.MessageQiv(r.module, r.contentType, r.responseType, 60)
                                  && (r.responseType != 1 || (bare.xmlActive && bare.xml.document_element()))
                                  && !UnknownModule(bare);
        }
        bareMs.push_back(t.nsecsElapsed() / 1e6);
        for (qsizetype i = 0; i < sent.size(); ++i) {
            if (!answered[size_t(i)]) {
                std::fprintf(stderr, "the bare link's request %lld (%s) was not answered\n", static_cast<long long>(i),
                             qPrintable(sent[i].module));
                return 1;
            }
        }

        // The suburb step alone, with the heap it keeps.
        InitSuburbTable();
        malloc_trim(0);
        const double before = HeapMiB();
        t.restart();
        LoadSuburbs(TStartOfDayProgress());
        suburbMs.push_back(t.nsecsElapsed() / 1e6);
        // The link lets go of the reply (document and received text): one
        // small request replaces them.
        link.QivGetConfigString(QStringLiteral("first"), QStringLiteral("bookno"));
        malloc_trim(0);
        suburbBytes = (HeapMiB() - before) * 1024 * 1024 / std::max<qsizetype>(1, CompanySuburbs[0].size());

        // Its reply, received on the bare link and parsed, without the objects.
        bare.InitXML(QStringLiteral("suburb"));
        pugi::xml_node root = bare.xml.document_element();
        root.append_attribute("order") = "code";
        root.append_attribute("siteid") = "all";
        root.append_attribute("company") = 0;
        t.restart();
        bare.MessageQiv(QStringLiteral("GetSuburbList"), 1, 1, 60);
        requestMs.push_back(t.nsecsElapsed() / 1e6);

        // The console's work on that parsed reply: objects, table, list, index.
        InitSuburbTable();
        t.restart();
        double cpu = ThreadCpuMs();
        LoadSuburbElements(0, bare.xml.document_element());
        objectsCpuMs.push_back(ThreadCpuMs() - cpu);
        objectsMs.push_back(t.nsecsElapsed() / 1e6);

        // Parsing the reply text alone.
        t.restart();
        cpu = ThreadCpuMs();
        pugi::xml_document doc;
        doc.load_buffer(suburbReply.constData(), size_t(suburbReply.size()));
        parseCpuMs.push_back(ThreadCpuMs() - cpu);
        parseMs.push_back(t.nsecsElapsed() / 1e6);
    }

    std::printf("start of day: %d suburbs, %d drivers, %d requests, loaded: %s; %d runs, medians:\n",
                int(CompanySuburbs[0].size()), DriverCount, requests, loaded ? "yes" : "NO", runs);
    std::printf("  log-in window close (the whole loading): %8.1f ms\n", Median(closeMs));
    std::printf("  the same requests on a bare link:        %8.1f ms\n", Median(bareMs));
    std::printf("  ratio loading / bare exchanges: %.2f (goal at most 2, under 3000 ms)\n",
                Median(closeMs) / Median(bareMs));
    // The console's own work on the suburbs: parsing the reply, then building
    // the objects, table, list and index from it.
    const double ownMs = Median(parseMs) + Median(objectsMs);
    std::printf("  suburb step alone: %8.1f ms; its request on a bare link: %8.1f ms;"
                " parsing its reply alone: %6.1f ms\n",
                Median(suburbMs), Median(requestMs), Median(parseMs));
    std::printf("  console's own suburb work: parse %.1f ms + objects, table, list and index %.1f ms = %.1f ms"
                " = %.1f x the parse (goal at most 3)\n",
                Median(parseMs), Median(objectsMs), ownMs, ownMs / Median(parseMs));
    std::printf("  the same in CPU time of the thread: parse %.1f ms + objects, table, list and index %.1f ms"
                " = %.1f x the parse\n",
                Median(parseCpuMs), Median(objectsCpuMs),
                (Median(parseCpuMs) + Median(objectsCpuMs)) / Median(parseCpuMs));
    std::printf("  heap kept by the suburbs: %.0f bytes per suburb (reply %.1f KiB)\n", suburbBytes,
                suburbReply.size() / 1024.0);
    FQivP = nullptr;
    FQivPService = nullptr;
    BenchGoals goals;
    goals.atMost("start of day, loading / bare exchanges", Median(closeMs) / Median(bareMs), 2);
    goals.atMost("start of day, whole loading", Median(closeMs), 3000, "ms");
    goals.atMost("suburbs, (parse + own work) / parse", ownMs / Median(parseMs), 3);
    goals.atMost("suburbs, heap per suburb", suburbBytes, 300, "B");
    return loaded ? goals.print() : 1;
}
