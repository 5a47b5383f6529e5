// Loads a full-size suburb table from the test server: one company with
// 25,000 suburbs, requested from "GetSuburbList" and stored in the table, the
// company list and the locale-ordered index. Beside it, in the same run, the
// time to parse the very same reply text alone (the limit), and the memory
// the loaded table takes.
//
//   suburbs_bench [runs]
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
#include <vector>

#include <malloc.h>

namespace {

// Bytes in use on the heap.
double HeapMiB()
{
    const struct mallinfo2 mi = mallinfo2();
    return double(mi.uordblks + mi.hblkhd) / (1024.0 * 1024.0);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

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

    std::vector<double> loadMs, requestMs, parseMs;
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
    }

    std::printf("suburbs stored: %d of %d (reply %.1f KiB), %d runs, medians:\n", stored, SuburbCount,
                replyText.size() / 1024.0, runs);
    std::printf("  full load into table, list and index: %8.2f ms\n", Median(loadMs));
    std::printf("    of which the request (server, transfer, parse): %8.2f ms\n", Median(requestMs));
    std::printf("    the rest (suburb objects, table, list and index): %8.2f ms\n",
                Median(loadMs) - Median(requestMs));
    std::printf("  parsing the same reply text alone (limit):  %8.2f ms\n", Median(parseMs));
    std::printf("  ratio full load / parse alone: %.1f\n", Median(loadMs) / Median(parseMs));
    std::printf("  heap taken by the loaded suburbs: %.2f MiB (%.0f bytes per suburb; the fixed\n"
                "  table of 16 x 25,001 slots is %.2f MiB and always allocated)\n",
                heapAfter - heapBefore, (heapAfter - heapBefore) * 1024 * 1024 / std::max(1, stored),
                sizeof(TSuburbTable) / (1024.0 * 1024.0));
    FQivP = nullptr;
    return 0;
}
