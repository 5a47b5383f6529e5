// Loads a full-size suburb table from the test server: one company with
// 25,000 suburbs, requested from "GetSuburbList" and stored in the table, the
// company list and the locale-ordered index. Beside it, in the same run, the
// time to parse the very same reply text alone (the limit), the console's own
// work timed on an already parsed reply (objects, table, list and index), and
// the heap the loaded table keeps. Goals: parse + own work at most 3 times
// the parse, at most 300 bytes of heap per suburb.
//
//   suburbs_bench [runs (at least 5)]
#include "BenchStats.h"
#include "BenchGoals.h"
#include "GeneratedSuburbs.h"
#include "SuburbLoading.h"
#include "TestServer.h"

#include "core/Globals.h"
#include "core/Suburbs.h"
#include "core/TFQivP.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include <malloc.h>

namespace {

// Bytes in use on the heap.
double HeapMiB()
{
    const struct mallinfo2 mi = mallinfo2();
    return double(mi.uordblks + mi.hblkhd) / (1024.0 * 1024.0);
}

// CPU time of this thread in milliseconds.
double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The medians need at least five runs; fewer asked for are five.
    const int runs = argc > 1 ? std::max(5, atoi(argv[1])) : 5;

    QTemporaryDir data;
    if (!data.isValid() || !WriteGeneratedSuburbs(data.path(), SuburbCount)) {
        std::fprintf(stderr, "could not write the data folder\n");
        return 1;
    }
    TestServer server;
    if (!server.start(data.path())) {
        std::fprintf(stderr, "test server did not start: %s\n", qPrintable(server.errorText()));
        return 1;
    }
    ServerAddress = server.address();
    QivPPort = QString::number(server.requestPort());
    TFQivP link;
    FQivP = &link;

    // The reply text exactly as the server sends it, for the parse-only run.
    const QString request = R"(<suburb order="code" siteid="all" company="0"/>)";
    const QByteArray replyText = server.request("GetSuburbList", request).toUtf8();

    std::vector<double> loadMs, requestMs, parseMs, parseAgainMs, ownMs, parseCpuMs, ownCpuMs;
    double heapBefore = 0, heapAfter = 0;
    int stored = 0;
    for (int run = 0; run < runs; ++run) {
        InitSuburbTable();
        malloc_trim(0);
        heapBefore = HeapMiB();
        QElapsedTimer t;
        t.start();
        stored = LoadCompanySuburbsForTest(0);
        loadMs.push_back(t.nsecsElapsed() / 1e6);
        heapAfter = HeapMiB();

        // The request alone: send, wait, read and parse the reply.
        link.InitXML("suburb");
        pugi::xml_node root = link.xml.document_element();
        root.append_attribute("order") = "code";
        root.append_attribute("siteid") = "all";
        root.append_attribute("company") = 0;
        t.restart();
        link.MessageQiv("GetSuburbList", 1, 1, 60);
        requestMs.push_back(t.nsecsElapsed() / 1e6);

        // Parsing the same reply text alone.
        t.restart();
        pugi::xml_document doc;
        doc.load_buffer(replyText.constData(), size_t(replyText.size()));
        int count = 0;
        for (pugi::xml_node e = doc.document_element().first_child(); e; e = e.next_sibling())
            ++count;
        parseMs.push_back(t.nsecsElapsed() / 1e6);
        if (count != SuburbCount)
            std::fprintf(stderr, "parsed %d suburbs\n", count);

        // The parse once more and the console's own work on the parsed
        // reply, each in wall and thread CPU time.
        pugi::xml_document parsed;
        double cpu = ThreadCpuMs();
        t.restart();
        parsed.load_buffer(replyText.constData(), size_t(replyText.size()));
        parseAgainMs.push_back(t.nsecsElapsed() / 1e6);
        parseCpuMs.push_back(ThreadCpuMs() - cpu);
        InitSuburbTable();
        cpu = ThreadCpuMs();
        t.restart();
        const int own = LoadSuburbElements(0, parsed.document_element());
        ownMs.push_back(t.nsecsElapsed() / 1e6);
        ownCpuMs.push_back(ThreadCpuMs() - cpu);
        if (own != SuburbCount)
            std::fprintf(stderr, "stored %d suburbs from the parsed reply\n", own);
    }

    std::printf("suburbs stored: %d of %d (reply %.1f KiB), %d runs, medians:\n", stored, SuburbCount,
                replyText.size() / 1024.0, runs);
    std::printf("  full load into table, list and index: %8.2f ms\n", Median(loadMs));
    std::printf("    of which the request (server, transfer, parse): %8.2f ms\n", Median(requestMs));
    std::printf("    the rest (suburb objects, table, list and index): %8.2f ms\n",
                Median(loadMs) - Median(requestMs));
    std::printf("  parsing the same reply text alone (limit):  %8.2f ms\n", Median(parseMs));
    std::printf("  ratio full load / parse alone: %.1f\n", Median(loadMs) / Median(parseMs));
    const double perSuburb = (heapAfter - heapBefore) * 1024 * 1024 / std::max(1, stored);
    std::printf("  heap taken by the loaded suburbs: %.2f MiB (%.0f bytes per suburb; the fixed\n"
                "  table of 16 x 25,001 slots is %.2f MiB and always allocated)\n",
                heapAfter - heapBefore, perSuburb, sizeof(TSuburbTable) / (1024.0 * 1024.0));
    const double ratio = (Median(parseAgainMs) + Median(ownMs)) / Median(parseAgainMs);
    const double cpuRatio = (Median(parseCpuMs) + Median(ownCpuMs)) / Median(parseCpuMs);
    std::printf("  on a parsed reply: parse %.2f ms + objects, table, list and index %.2f ms = %.2f x the parse\n",
                Median(parseAgainMs), Median(ownMs), ratio);
    std::printf("  the same in CPU time of the thread: parse %.2f ms + own work %.2f ms = %.2f x the parse\n",
                Median(parseCpuMs), Median(ownCpuMs), cpuRatio);
    FQivP = nullptr;
    BenchGoals goals;
    goals.atMost("suburbs, (parse + own work) / parse", ratio, 3);
    goals.atMost("suburbs, heap per suburb", perSuburb, 300, "B");
    return goals.print();
}
