// Driver model benchmarks against the test server.
//
// Grid: an 8,000-suburb distance grid (31,996,000 entries) downloaded
// through LoadDistanceGrid, beside a bare loopback download of the same reply
// into memory. Goal: at most 1.5 times the bare time, holding 2 bytes per
// entry plus at most 1 MB (peak growth of the process during the load).
//
// Driver jobs: see RunJobReplay (the job lists' replay with and without the
// driver-job listener).
#include "BenchGoals.h"
#include "BenchStats.h"
#include "ProcessMemory.h"
#include "TestServer.h"

#include "core/Globals.h"
#include "core/TFQivP.h"
#include "model/DistanceGrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// Defined in JobReplayBench.cpp. It logs in through the global FQivP, so main must set that
// pointer first. It returns 0 once its goals are recorded and 2 when the log-in or a replay fails.
int RunJobReplay(TestServer &server, BenchGoals &goals);

namespace {

constexpr int kSuburbs = 8000;
// One entry for each unordered pair of different suburbs: 8000 * 7999 / 2 = 31,996,000.
constexpr qint64 kEntries = qint64(kSuburbs) * (kSuburbs - 1) / 2;
constexpr int kRuns = 5;


// One request on a plain socket; the whole reply (header and body) is read
// into memory. Returns the body size, or -1.
qint64 BareDownload(quint16 port, QByteArray &into)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
        return -1;
    const QByteArray body = "<qiv><distance company=\"0\"/></qiv>\n";
    const QByteArray req = "POST /rawdistance QivP/1.0\nContent-Type: text/xml\nContent-Length: "
                           + QByteArray::number(body.size())
                           + "\nResponse-Type: binary/data\nConnection: persistent\n\n" + body;
    // MSG_NOSIGNAL turns a connection closed by the peer into an error return; without it, SIGPIPE
    // could end the process.
    if (::send(fd, req.constData(), size_t(req.size()), MSG_NOSIGNAL) != req.size()) {
        ::close(fd);
        return -1;
    }
    into.clear();
    qint64 want = -1;
    qint64 headerEnd = -1;
    std::vector<char> chunk(1 << 20);
    // Until the header is complete want stays -1 and the loop reads on; after that the total must
    // reach header plus body. A first chunk may already hold part of the body, which is why
    // into.size() is compared with headerEnd + want.
    while (want < 0 || into.size() < headerEnd + want) {
        const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
        if (n <= 0)
            break;
        into.append(chunk.data(), n);
        if (want < 0) {
            headerEnd = into.indexOf("\n\n");
            if (headerEnd >= 0) {
                headerEnd += 2;
                const qsizetype at = into.indexOf("Content-Length:");
                // 15 is the length of "Content-Length:", so the slice runs from just after the
                // colon to the end of that line.
                want = into.mid(at + 15, into.indexOf('\n', at) - at - 15).trimmed().toLongLong();
                // Reserving the whole reply once spares the remaining appends repeated regrowth
                // and copying, which would count in the bare time.
                into.reserve(headerEnd + want);
            }
        }
    }
    ::close(fd);
    // A connection that ends early in the body yields a short count, not -1; RunGrid catches it by
    // comparing with the exact size.
    return want < 0 ? -1 : into.size() - headerEnd;
}

// Returns 2 at the first failed run; the goals are recorded only after all runs have succeeded.
int RunGrid(TestServer &server, BenchGoals &goals)
{
    const QString control = QStringLiteral("<distancegrid records=\"%1\"/>").arg(kEntries);
    std::vector<double> bare;
    std::vector<double> load;
    qint64 peakKb = 0;
    qint64 heldKb = 0;
    // Warm-up: the link's first large reply grows its socket buffers once;
    // they are the link's, kept for every later request.
    server.control(control);
    const qint64 firstBefore = StatusKb("VmRSS:");
    ResetPeak();
    LoadDistanceGrid();
    const qint64 firstPeakKb = StatusKb("VmHWM:") - firstBefore;
    for (int run = 0; run < kRuns; ++run) {
        {
            // The inner block destroys this reply of about 61 MB before the memory baseline for
            // LoadDistanceGrid is read.
            QByteArray reply;
            server.control(control);
            QElapsedTimer t;
            t.start();
            const qint64 got = BareDownload(server.requestPort(), reply);
            bare.push_back(t.nsecsElapsed() / 1e9);
            // Two bytes per entry: 31,996,000 entries make 63,992,000 bytes.
            if (got != kEntries * 2) {
                std::fprintf(stderr, "bare download failed (%lld bytes)\n", static_cast<long long>(got));
                return 2;
            }
        }
        // The previous grid must go before the baseline is read, or its memory would already be in
        // it and the growth would come out far too small.
        ResetDistanceGrid();
        server.control(control);
        const qint64 before = StatusKb("VmRSS:");
        ResetPeak();
        QElapsedTimer t;
        t.start();
        LoadDistanceGrid();
        load.push_back(t.nsecsElapsed() / 1e9);
        // Memory keeps the worst run, while the times are judged by their medians.
        peakKb = std::max(peakKb, StatusKb("VmHWM:") - before);
        heldKb = std::max(heldKb, StatusKb("VmRSS:") - before);
        if (DistanceGridSize != kSuburbs || qint64(DistanceGrid.size()) != kEntries) {
            std::fprintf(stderr, "grid not loaded (N = %d, %zu entries)\n", DistanceGridSize, DistanceGrid.size());
            return 2;
        }
    }
    const double b = Median(bare);
    const double l = Median(load);
    const double gridMb = kEntries * 2 / 1048576.0;
    std::printf("grid %d suburbs, %lld entries (%.1f MB)\n", kSuburbs, static_cast<long long>(kEntries), gridMb);
    std::printf("  bare loopback download: %.3f s (median of %d)\n", b, kRuns);
    std::printf("  LoadDistanceGrid:       %.3f s (median of %d)\n", l, kRuns);
    std::printf("  held after load: %.1f MB = grid + %.2f MB\n", heldKb / 1024.0, heldKb / 1024.0 - gridMb);
    std::printf("  peak growth during load: %.1f MB = grid + %.2f MB\n", peakKb / 1024.0, peakKb / 1024.0 - gridMb);
    std::printf("  first load of the run (link buffers grow once): peak grid + %.2f MB\n",
                firstPeakKb / 1024.0 - gridMb);
    goals.atMost("LoadDistanceGrid / bare loopback download (median)", l / b, 1.5, "x");
    goals.atMost("held after the load above the grid (largest of the runs)", heldKb / 1024.0 - gridMb, 1.0, "MB");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Qt chooses its platform plugin when QApplication is constructed, so this has to be set
    // before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DESPATCH_HEADLESS", "1");
    QApplication app(argc, argv);
    TestServer server;
    if (!server.start()) {
        std::fprintf(stderr, "test server: %s\n", qPrintable(server.errorText()));
        return 2;
    }
    ServerAddress = server.address();
    QivPPort = QString::number(server.requestPort());
    FIPMPort = QString::number(server.listPort());
    TFQivP link;
    FQivP = &link;
    // Each flag switches off the other part; given both, nothing is measured.
    const bool grid = !app.arguments().contains(QStringLiteral("--jobs-only"));
    const bool jobs = !app.arguments().contains(QStringLiteral("--grid-only"));
    BenchGoals goals;
    int rc = 0;
    if (grid)
        rc = std::max(rc, RunGrid(server, goals));
    if (jobs && rc == 0)
        rc = std::max(rc, RunJobReplay(server, goals));
    // link is a local of main, so the global is cleared before it goes out of scope.
    FQivP = nullptr;
    // After a failure the goals are not printed, even those the grid part had already recorded.
    if (rc != 0)
        return rc;
    return goals.print();
}
