// A replay of 10,000 job-sized rows (about 1 KB each) from the test server,
// read twice in the same run:
//   bare: a plain loopback socket that subscribes, asks for the refresh, reads
//         the frames and acknowledges them (the physical limit), and
//   link: one TDListComms delivering every row to a main-thread handler that
//         only counts.
// Prints frames per second and megabytes per second of both, their ratio and
// the goal: the link within 1.3 times the bare read.
#include "BenchGoals.h"
#include "TestServer.h"

#include "core/Globals.h"
#include "core/TDListComms.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QElapsedTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

constexpr int kRows = 10000;
constexpr int kRuns = 21; // medians of this many runs: loopback timing swings from run to run

QByteArray Frame(const QByteArray &text)
{
    const auto n = quint32(text.size());
    QByteArray b;
    b.append(char(n & 0xff)).append(char((n >> 8) & 0xff)).append(char((n >> 16) & 0xff)).append(char(n >> 24));
    return b + text;
}

struct Result {
    double seconds = 0;
    qint64 frames = 0;
    qint64 bytes = 0;
    double mainCpuMs = 0; // CPU time of the calling thread
    double allCpuMs = 0;  // CPU time of the whole process (with the link's own thread)
};

double CpuMs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Plain socket: subscribe, refresh, read frames until "refreshed", with one
// write of acknowledgements per read; no parsing beyond the length headers.
Result BareRead(quint16 port)
{
    Result r;
    QElapsedTimer clock;
    clock.start();
    const double cpu0 = CpuMs(CLOCK_THREAD_CPUTIME_ID);
    const double all0 = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
        return r;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const QByteArray req = Frame("<client2zenk type=\"connect\" list=\"joblist\"/>") +
                           Frame("<client2zenk type=\"refresh\" bulk=\"true\" list=\"joblist\"/>");
    if (::send(fd, req.constData(), size_t(req.size()), MSG_NOSIGNAL) != req.size())
        return r;
    std::vector<char> chunk(256 * 1024);
    unsigned char header[4];
    int headerFill = 0;
    qint64 left = -1; // body bytes still to come of the current frame
    QByteArray small;  // the body of a short frame, to spot "refreshed"
    bool done = false;
    while (!done) {
        const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
        if (n <= 0)
            break;
        r.bytes += n;
        int acks = 0;
        const char *p = chunk.data();
        ssize_t k = n;
        while (k > 0) {
            if (left < 0) {
                header[headerFill++] = static_cast<unsigned char>(*p++);
                --k;
                if (headerFill == 4) {
                    headerFill = 0;
                    left = qint32(quint32(header[0]) | quint32(header[1]) << 8 | quint32(header[2]) << 16 |
                                  quint32(header[3]) << 24);
                    small.clear();
                }
            } else {
                const qint64 take = std::min<qint64>(left, k);
                if (left < 200)
                    small.append(p, take);
                p += take;
                k -= take;
                left -= take;
            }
            if (left == 0) {
                left = -1;
                ++r.frames;
                ++acks;
                if (small.contains("type=\"refreshed\""))
                    done = true;
            }
        }
        const QByteArray ackBytes(4 * acks, '\0');
        if (acks)
            (void)::send(fd, ackBytes.constData(), size_t(ackBytes.size()), MSG_NOSIGNAL);
    }
    r.seconds = clock.nsecsElapsed() / 1e9;
    r.mainCpuMs = CpuMs(CLOCK_THREAD_CPUTIME_ID) - cpu0;
    r.allCpuMs = CpuMs(CLOCK_PROCESS_CPUTIME_ID) - all0;
    ::close(fd);
    return r;
}

// The link: StartComms to the handler's "refreshed".
Result LinkRead(quint16 port, int &rowsSeen)
{
    Result r;
    FIPMPort = QString::number(port);
    TDListComms comms;
    QEventLoop loop;
    bool done = false;
    rowsSeen = 0;
    QElapsedTimer clock;
    comms.RegisterList("joblist", [&](int func, pugi::xml_node, int) {
        if (func == 0)
            ++rowsSeen;
        else if (func == 3 && qEnvironmentVariableIsSet("BENCH_TRACE"))
            std::fprintf(stderr, "refreshing after %.1f ms\n", clock.nsecsElapsed() / 1e6);
        else if (func == 4) {
            done = true;
            loop.quit();
        }
    }, true);
    clock.start();
    const double cpu0 = CpuMs(CLOCK_THREAD_CPUTIME_ID);
    const double all0 = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
    comms.StartComms();
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    if (!done)
        loop.exec(); // the main thread sleeps until the link wakes it, as in the console
    r.seconds = clock.nsecsElapsed() / 1e9;
    r.mainCpuMs = CpuMs(CLOCK_THREAD_CPUTIME_ID) - cpu0;
    r.allCpuMs = CpuMs(CLOCK_PROCESS_CPUTIME_ID) - all0;
    comms.FinishComms();
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestServer server;
    if (!server.start()) {
        std::fprintf(stderr, "cannot start the test server: %s\n", qPrintable(server.errorText()));
        return 1;
    }
    ServerAddress = server.address();
    ServerIPVersion = 4;

    // The server starts with the demo day's jobs: the list starts empty here.
    if (!server.control(QStringLiteral("<deletejob all=\"true\"/><listclear list=\"joblist\"/>"))) {
        std::fprintf(stderr, "cannot empty the list\n");
        return 1;
    }

    // 10,000 rows of about 1 KB, inserted 500 at a time
    const QString pad(900, QLatin1Char('x'));
    for (int from = 1; from <= kRows; from += 500) {
        QString s;
        for (int i = from; i < from + 500; ++i)
            s += QStringLiteral("<listinsert list=\"joblist\" id=\"%1\" subid=\"0\"><job book=\"%1\" bday=\"1261212\" "
                                "drno=\"12\" status=\"A\" suburb=\"RICHMOND\" notes=\"%2\"/></listinsert>")
                     .arg(i)
                     .arg(pad);
        if (!server.control(s)) {
            std::fprintf(stderr, "cannot fill the list\n");
            return 1;
        }
    }

    std::vector<Result> bare, link;
    int rowsSeen = 0;
    for (int run = 0; run < kRuns; ++run) {
        bare.push_back(BareRead(server.listPort()));
        link.push_back(LinkRead(server.listPort(), rowsSeen));
        if (rowsSeen != kRows) {
            std::fprintf(stderr, "the link delivered %d rows of %d\n", rowsSeen, kRows);
            return 1;
        }
    }
    auto byTime = [](const Result &a, const Result &b) { return a.seconds < b.seconds; };
    std::sort(bare.begin(), bare.end(), byTime);
    std::sort(link.begin(), link.end(), byTime);
    const Result b = bare[kRuns / 2];
    Result l = link[kRuns / 2];
    l.frames = b.frames;
    l.bytes = b.bytes; // the same frames cross the same socket
    const double mb = 1024.0 * 1024.0;
    std::printf("replay of %d rows, %lld frames, %.1f MB (median of %d runs)\n", kRows, static_cast<long long>(b.frames),
                b.bytes / mb, kRuns);
    std::printf("bare loopback read : %8.1f ms  %10.0f frames/s  %8.1f MB/s\n", b.seconds * 1e3, b.frames / b.seconds,
                b.bytes / mb / b.seconds);
    std::printf("TDListComms        : %8.1f ms  %10.0f frames/s  %8.1f MB/s  %10.0f rows/s\n", l.seconds * 1e3,
                l.frames / l.seconds, l.bytes / mb / l.seconds, kRows / l.seconds);
    std::printf("ratio link / bare  : %.2f\n", l.seconds / b.seconds);
    std::printf("CPU time of the client (median run): bare %.1f ms; link %.1f ms on the main thread, %.1f ms in all"
                " (the rest on its reading and parsing threads)\n",
                b.mainCpuMs, l.mainCpuMs, l.allCpuMs);
    BenchGoals goals;
    goals.atMost("10,000-row replay, link / bare loopback read", l.seconds / b.seconds, 1.3);
    return goals.print();
}
