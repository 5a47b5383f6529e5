// Hostile replies against the request link, over loopback from a scripted
// peer (tests/support/RequestPeer.h): what refusing a reply larger than any
// real answer costs the link, in the time the request holds it and the
// memory it takes, against a plain reply of 64 KB from the same peer on a
// new connection (as each refused reply's is: the refusal dropped the last).
//
// Three hostile shapes, each an endless stream the peer writes for as long
// as the connection takes it: header lines without end, one header line
// without end, and a body announced at 2^40 bytes. The link refuses each as too large and drops the
// connection. Time: each side's request round trips run in interleaved
// blocks (which side goes first alternates), so that a change of the
// machine's load touches both alike; the measure is the median of the
// per-block ratios. Memory: the peak of the process's resident memory
// during one round trip (the peak is reset before it) over its resident
// memory before the first round trip of either side (so that memory a round
// trip keeps counts too), over a few round trips of each side, measured
// before the timed blocks; the measure is the hostile reply's over the plain
// one's.
//
// LINK_BENCH_PLANT_MS=<ms> adds a busy wait of that many milliseconds, and
// LINK_BENCH_PLANT_MB=<MB> a buffer of that many megabytes written through,
// to each hostile round trip (to show the goals can fail).
//
//   reply_bounds_bench [blocks]
#include "BenchGoals.h"
#include "RequestPeer.h"

#include "core/Globals.h"
#include "core/ReplyJudgement.h"
#include "core/TFQivP.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kTrips = 20;      // round trips of a side in one block
constexpr int kMemoryTrips = 8; // round trips of a side measured for memory
// Far more than the sockets hold: the stream a hostile reply would be.
constexpr qint64 kStream = qint64(256) << 20;

void BusyWait(double ms)
{
    QElapsedTimer t;
    t.start();
    while (double(t.nsecsElapsed()) / 1e6 < ms) {
    }
}

// A line of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when unread.
qint64 StatusKb(const char *name)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Resets the peak of resident memory to what is resident now.
bool ResetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// The peak of resident memory while `trips` calls run, in MB over `base` kB
// (what was resident before the first of either side ran); NaN when it
// cannot be measured or a call failed. Memory a call keeps counts for the
// calls after it too.
double PeakOverMb(const std::function<bool()> &call, int trips, qint64 base)
{
    if (base < 0 || !ResetPeak())
        return NAN;
    for (int i = 0; i < trips; ++i)
        if (!call())
            return NAN;
    const qint64 peak = StatusKb("VmHWM");
    return peak < 0 ? NAN : double(peak - base) / 1024.0;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int blocks = argc > 1 ? std::max(3, atoi(argv[1])) : 20;
    const double plantMs = std::clamp(qEnvironmentVariable("LINK_BENCH_PLANT_MS").toDouble(), 0.0, 10000.0);
    const int plantMb = std::clamp(qEnvironmentVariable("LINK_BENCH_PLANT_MB").toInt(), 0, 4096);

    RequestPeer peer;
    if (peer.port() == 0) {
        std::fprintf(stderr, "cannot listen on loopback\n");
        return 1;
    }
    ServerAddress = QStringLiteral("127.0.0.1");
    ServerIPVersion = 4;
    QivPPort = peer.portText();
    TFQivP link;

    // The plain reply: a document of 64 KB.
    QByteArray plain = "<qiv><getconfig result=\"plain\"/>";
    for (int i = 0; plain.size() < 64 * 1024 - 64; ++i)
        plain += "<suburb code=\"" + QByteArray::number(i) + "\" name=\"Suburb number " + QByteArray::number(i)
                 + " of the site\"/>";
    plain += "</qiv>";
    const QByteArray plainReply = RequestPeer::Reply(plain);

    auto ask = [&link] {
        link.InitXML(QStringLiteral("qiv"));
        pugi::xml_node e = link.xml.document_element().append_child("getconfig");
        e.append_attribute("major") = "first";
        e.append_attribute("minor") = "bookno";
    };
    // On a new connection, as each hostile one is (the refusal dropped the
    // last): the same connection made, the same request read by the peer.
    auto plainTrip = [&]() -> bool {
        peer.Then([&plainReply](RequestPeer::Conn &c) { c.Send(plainReply); });
        link.Disconnect();
        ask();
        return link.MessageQiv(QStringLiteral("qivpconfig"), 1, 1, 60) && link.xmlActive
               && link.xml.document_element().child("getconfig");
    };
    // A hostile reply: `head`, then `piece` again and again; refused.
    auto hostileTrip = [&](const QByteArray &head, const QByteArray &piece) -> bool {
        peer.Then([head, piece](RequestPeer::Conn &c) {
            if (c.Send(head))
                c.Flood(piece, kStream);
        });
        ask();
        const bool refused = !link.MessageQiv(QStringLiteral("qivpconfig"), 1, 1, 60)
                             && link.FailureReason() == ReplyTooLargeReason();
        if (plantMs > 0)
            BusyWait(plantMs);
        if (plantMb > 0) {
            QByteArray planted(qsizetype(plantMb) << 20, Qt::Uninitialized);
            for (qsizetype i = 0; i < planted.size(); i += 4096)
                planted[i] = char(i);
        }
        return refused;
    };
    const struct {
        const char *name;
        QByteArray head;
        QByteArray piece;
    } shapes[] = {
        {"endless header lines", "QivP/1.0 200 OK\n", "X-Padding: " + QByteArray(52, 'a') + "\n"},
        {"one endless header line", "QivP/1.0 200 OK\r\nX-Padding: ", QByteArray(64, 'a')},
        {"a body of 2^40 bytes announced", "QivP/1.0 200 OK\nContent-Length: 1099511627776\n\n",
         "<qiv>" + QByteArray(59, 'x')},
    };

    std::printf("Hostile replies refused by the request link against a plain 64 KB reply, over loopback: "
                "%d interleaved blocks of %d round trips per side%s\n",
                blocks, kTrips,
                plantMs > 0 || plantMb > 0
                    ? qPrintable(QStringLiteral(", planted per hostile round trip: %1 ms busy wait, %2 MB written")
                                     .arg(plantMs)
                                     .arg(plantMb))
                    : "");
    // Warm up the plain side, then measure the memory of each side (the
    // hostile ones not yet run), then warm up the hostile side.
    for (int i = 0; i < 5; ++i)
        if (!plainTrip()) {
            std::fprintf(stderr, "a warm-up round trip failed\n");
            return 1;
        }
    const qint64 base = StatusKb("VmRSS");
    const double plainPeak = PeakOverMb(plainTrip, kMemoryTrips, base);
    std::vector<double> hostilePeaks;
    for (const auto &shape : shapes)
        hostilePeaks.push_back(
            PeakOverMb([&] { return hostileTrip(shape.head, shape.piece); }, kMemoryTrips, base));
    for (int i = 0; i < 5; ++i)
        if (!hostileTrip(shapes[0].head, shapes[0].piece)) {
            std::fprintf(stderr, "a warm-up round trip failed\n");
            return 1;
        }

    BenchGoals goals;
    for (size_t s = 0; s < std::size(shapes); ++s) {
        const auto &shape = shapes[s];
        const double hostilePeak = hostilePeaks[s];
        auto block = [&](const std::function<bool()> &trip) -> double {
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < kTrips; ++i)
                if (!trip())
                    return -1;
            return double(t.nsecsElapsed()) / 1000.0 / kTrips;
        };
        const std::function<bool()> hostile = [&] { return hostileTrip(shape.head, shape.piece); };
        std::vector<double> plainUs, hostileUs, ratios;
        for (int b = 0; b < blocks; ++b) {
            double x, y;
            if (b % 2 == 0) {
                x = block(plainTrip);
                y = block(hostile);
            } else {
                y = block(hostile);
                x = block(plainTrip);
            }
            if (x < 0 || y < 0) {
                std::fprintf(stderr, "%s: a %s round trip failed\n", shape.name, x < 0 ? "plain" : "hostile");
                return 1;
            }
            plainUs.push_back(x);
            hostileUs.push_back(y);
            ratios.push_back(y / x);
        }
        const double ratio = Median(ratios);
        std::printf("%s\n", shape.name);
        std::printf("  plain 64 KB reply : median %8.1f us per round trip, peak memory over the start %6.2f MB\n",
                    Median(plainUs), plainPeak);
        std::printf("  refused           : median %8.1f us per round trip, peak memory over the start %6.2f MB\n",
                    Median(hostileUs), hostilePeak);
        std::printf("  refused / plain   : median of block ratios %.3f (from %.3f to %.3f)\n", ratio,
                    *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
        goals.atMost(std::string(shape.name) + ", time held / plain 64 KB reply's", ratio, 3.0);
        goals.atMost(std::string(shape.name) + ", peak memory over plain reply's", hostilePeak - plainPeak,
                     8.0, "MB");
    }
    return goals.print();
}
