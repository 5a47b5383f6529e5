// The live job list under a full day's replay.
//
// The test server generates 10,000 jobs (generatejobs, none completed, so
// every row is on "joblist"); their replay frames are recorded once from a
// plain socket. A scripted list port then serves exactly those frames, so
// every figure below is taken on the same frames in the same run:
//   P   the bare parse: pugixml over every frame, every attribute walked;
//   L   the link: TDListComms delivering every row to a handler that counts;
//   F1  a fresh replay through TDListComms into an empty TJobListHandler with
//       three listeners (one counts, one keeps keys, one reads GetETDTime and
//       MinutesLeft);
//   F2  a second replay into the full handler (every row a replace).
// Goals: F1 - L <= 6 P and F2 - L <= 6 P; at most 4 KB held per row; one
// Insert, from its write to the socket to the last listener told, 1 ms or
// less at the median (the 99th percentile is reported too). A replay that
// did not finish or lost rows, or no Insert told, is no measure: exit 2.
#include "BenchGoals.h"
#include "TestServer.h"

#include "core/Globals.h"
#include "core/TDListComms.h"
#include "model/TJobListHandler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRows = 10000;
constexpr int kRuns = 5;
constexpr int kInserts = 1000;

using Clock = std::chrono::steady_clock;

QByteArray Frame(const QByteArray &text)
{
    const auto n = quint32(text.size());
    QByteArray b;
    b.append(char(n & 0xff)).append(char((n >> 8) & 0xff)).append(char((n >> 16) & 0xff)).append(char(n >> 24));
    return b + text;
}

bool SendAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Reads frames from the server's list port: subscribe "joblist", ask for the
// bulk refresh, keep every frame body up to and including "refreshed".
std::vector<QByteArray> RecordReplay(quint16 port)
{
    std::vector<QByteArray> frames;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
        return frames;
    SendAll(fd, Frame("<client2zenk type=\"connect\" list=\"joblist\"/>") +
                    Frame("<client2zenk type=\"refresh\" bulk=\"true\" list=\"joblist\"/>"));
    QByteArray buf;
    std::vector<char> chunk(256 * 1024);
    for (;;) {
        const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
        if (n <= 0)
            break;
        buf.append(chunk.data(), n);
        bool done = false;
        while (buf.size() >= 4) {
            const auto *h = reinterpret_cast<const unsigned char *>(buf.constData());
            const qsizetype len = h[0] | (h[1] << 8) | (h[2] << 16) | (qsizetype(h[3]) << 24);
            if (buf.size() < 4 + len)
                break;
            QByteArray body = buf.mid(4, len);
            buf.remove(0, 4 + len);
            if (len == 0)
                continue;
            SendAll(fd, QByteArray(4, '\0'));
            const bool last = body.contains("type=\"refreshed\"");
            frames.push_back(std::move(body));
            if (last)
                done = true;
        }
        if (done)
            break;
    }
    ::close(fd);
    return frames;
}

// P: the bare parse of every frame with every attribute walked.
double BareParse(const std::vector<QByteArray> &frames, size_t *attrCount)
{
    QElapsedTimer t;
    t.start();
    size_t attrs = 0;
    size_t bytes = 0;
    for (const QByteArray &f : frames) {
        QByteArray copy = f;
        pugi::xml_document doc;
        if (!doc.load_buffer_inplace(copy.data(), size_t(copy.size())))
            continue;
        std::vector<pugi::xml_node> stack{doc.document_element()};
        while (!stack.empty()) {
            const pugi::xml_node n = stack.back();
            stack.pop_back();
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
                ++attrs;
                bytes += std::strlen(a.name()) + std::strlen(a.value());
            }
            for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
                if (c.type() == pugi::node_element)
                    stack.push_back(c);
        }
    }
    const double ms = t.nsecsElapsed() / 1e6;
    *attrCount = attrs + (bytes == 0 ? 1 : 0);
    return ms;
}

// The scripted list port: every connection that asks for a refresh gets the
// recorded frames; in latency mode it then writes single Insert frames one
// at a time and notes when each was written.
class ScriptedPort {
public:
    explicit ScriptedPort(std::vector<QByteArray> frames) : replay(std::move(frames))
    {
        listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listenFd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(listenFd, 8);
        socklen_t len = sizeof a;
        ::getsockname(listenFd, reinterpret_cast<sockaddr *>(&a), &len);
        port = ntohs(a.sin_port);
        for (const QByteArray &f : replay)
            replayBytes += Frame(f);
        thread = std::thread([this] { Serve(); });
    }
    ~ScriptedPort()
    {
        stop = true;
        ::shutdown(listenFd, SHUT_RDWR);
        ::close(listenFd);
        if (thread.joinable())
            thread.join();
    }

    quint16 port = 0;
    std::vector<QByteArray> inserts;            // frames of latency mode
    std::vector<Clock::time_point> written;     // when each was written
    std::atomic<bool> latencyMode{false};
    std::atomic<int> acked{-1};                 // inserts the main thread has seen
    std::atomic<bool> replayed{false};
    std::atomic<bool> go{false};                // the replay has been handled

private:
    void Serve()
    {
        while (!stop) {
            pollfd p{listenFd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept(listenFd, nullptr, nullptr);
            if (fd < 0)
                continue;
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            Connection(fd);
            ::close(fd);
        }
    }

    // Reads what the console sent so far (requests and acknowledgements);
    // false when it closed the connection.
    bool Drain(int fd, QByteArray &in, int waitMs)
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0)
            return true;
        char buf[65536];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        in.append(buf, n);
        return true;
    }

    void Connection(int fd)
    {
        QByteArray in;
        while (!stop && !in.contains("type=\"refresh\""))
            if (!Drain(fd, in, 50))
                return;
        if (!SendAll(fd, replayBytes))
            return;
        replayed = true;
        if (latencyMode) {
            // one Insert at a time, each after the previous one was handled
            while (!stop && !go)
                if (!Drain(fd, in, 1))
                    return;
            for (size_t i = 0; i < inserts.size() && !stop; ++i) {
                while (!stop && acked.load() < int(i) - 1)
                    if (!Drain(fd, in, 1))
                        return;
                std::this_thread::sleep_for(std::chrono::microseconds(300));
                written[i] = Clock::now();
                if (!SendAll(fd, Frame(inserts[i])))
                    return;
            }
        }
        while (!stop && Drain(fd, in, 50)) {
            in.clear();
        }
    }

    std::vector<QByteArray> replay;
    QByteArray replayBytes;
    int listenFd = -1;
    std::atomic<bool> stop{false};
    std::thread thread;
};

bool WaitFor(const std::function<bool()> &cond, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    QTimer tick;
    tick.start(20);
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    }
    return true;
}

// The three listeners of the benchmark.
struct Listeners {
    long counted = 0;
    std::vector<quint64> keys;
    double sink = 0;
    int minsSum = 0;
    // latency mode: the book numbers of the inserts, and when each was told
    int firstLatencyBook = 0;
    std::vector<Clock::time_point> told;
    ScriptedPort *port = nullptr;

    static bool Count(int, void *obj, int, int, TListJob *)
    {
        ++static_cast<Listeners *>(obj)->counted;
        return true;
    }
    static bool Keep(int action, void *obj, int book, int bday, TListJob *)
    {
        auto *l = static_cast<Listeners *>(obj);
        const quint64 key = (quint64(quint32(book)) << 32) | quint32(bday);
        if (action == 0) {
            l->keys.push_back(key);
        } else if (action == 1) {
            const auto it = std::find(l->keys.begin(), l->keys.end(), key);
            if (it != l->keys.end())
                l->keys.erase(it);
        } else if (action == 2) {
            l->keys.clear();
        }
        return true;
    }
    static bool Read(int action, void *obj, int book, int, TListJob *item)
    {
        auto *l = static_cast<Listeners *>(obj);
        if (item) {
            int mins = 0;
            l->sink += item->GetETDTime();
            if (item->MinutesLeft(mins))
                l->minsSum += mins;
        }
        if (action == 0 && l->firstLatencyBook && book >= l->firstLatencyBook) {
            const int i = book - l->firstLatencyBook;
            if (i >= 0 && size_t(i) < l->told.size()) {
                l->told[size_t(i)] = Clock::now();
                l->port->acked = i;
            }
        }
        return true;
    }
    void Register(TJobListHandler &h)
    {
        h.AddJobListHandler(&Count, this, false);
        h.AddJobListHandler(&Keep, this, false);
        h.AddJobListHandler(&Read, this, false);
    }
};

// One replay through a new link; ms from StartComms to "refreshed".
double Replay(TListCommsHandler inner)
{
    int refreshed = 0;
    auto comms = std::make_unique<TDListComms>();
    comms->RegisterList("joblist", [&](int f, pugi::xml_node item, int id) {
        inner(f, item, id);
        if (f == 4 && item)
            ++refreshed;
    }, true);
    QElapsedTimer t;
    t.start();
    comms->StartComms();
    if (!WaitFor([&] { return refreshed > 0; }))
        return -1;
    const double ms = t.nsecsElapsed() / 1e6;
    comms->FinishComms();
    return ms;
}

// The middle value; not a number when a run failed (-1) or none ran.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    if (v.empty() || v.front() < 0)
        return std::nan("");
    return v[v.size() / 2];
}

size_t HeapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestServer server;
    if (!server.start()) {
        std::fprintf(stderr, "test server: %s\n", qPrintable(server.errorText()));
        return 1;
    }
    ServerAddress = server.address();
    ServerIPVersion = 4;
    if (!server.control("<deletejob all=\"true\"/>") ||
        !server.control(QStringLiteral("<generatejobs count=\"%1\" seed=\"7\" first=\"500001\" drivers=\"2000\" "
                                       "unallocated=\"20\" preallocated=\"10\" allocated=\"40\" pickedup=\"30\" "
                                       "completed=\"0\"/>")
                            .arg(kRows))) {
        std::fprintf(stderr, "generatejobs failed\n");
        return 1;
    }
    const std::vector<QByteArray> frames = RecordReplay(server.listPort());
    qint64 frameBytes = 0;
    for (const QByteArray &f : frames)
        frameBytes += f.size();
    std::printf("replay: %zu frames, %.1f MB, %d rows (about %.0f bytes a row)\n", frames.size(),
                frameBytes / 1e6, kRows, double(frameBytes) / kRows);

    ScriptedPort port(frames);
    FIPMPort = QString::number(port.port);

    // P
    std::vector<double> p;
    size_t attrs = 0;
    for (int i = 0; i < kRuns; ++i)
        p.push_back(BareParse(frames, &attrs));
    // L
    std::vector<double> l;
    long counted = 0;
    for (int i = 0; i < kRuns; ++i) {
        counted = 0;
        l.push_back(Replay([&](int f, pugi::xml_node, int) {
            if (f == 0)
                ++counted;
        }));
    }
    // F1 and F2, with the memory held
    std::vector<double> f1, f2;
    std::vector<double> perRow;
    bool rowsComplete = true;
    for (int i = 0; i < kRuns; ++i) {
        Listeners ls;
        ls.keys.reserve(kRows * 2);
        const size_t before = HeapInUse();
        auto handler = std::make_unique<TJobListHandler>();
        JobListHandler = handler.get();
        ls.Register(*handler);
        f1.push_back(Replay(&JobListPushHandler));
        perRow.push_back(double(HeapInUse() - before) / double(handler->_activeJobList.size()));
        if (i == 0) {
            size_t stops = 0, chars = 0, strings = 0;
            for (const auto &r : handler->_activeJobList) {
                stops += r->stops.size();
                for (const QString *t : std::initializer_list<const QString *>{&r->fname.str(), &r->faddr.str(), &r->tname.str(), &r->taddr.str(),
                                         &r->finstr.str(), &r->tinstr.str(), &r->url, &r->connote.str()})
                    if (!t->isEmpty()) {
                        ++strings;
                        chars += size_t(t->size());
                    }
            }
            QSet<const void *> subs, names;
            for (const auto &r : handler->_activeJobList) {
                subs.insert(r->fromsub.str().constData());
                names.insert(r->tname.str().constData());
            }
            std::printf("distinct fromsub data %lld, tname data %lld\n", (long long)subs.size(), (long long)names.size());
            std::printf("stops per row %.2f; address/instruction/url/connote texts: %.1f a row, %.1f characters each\n",
                        double(stops) / kRows, double(strings) / kRows, strings ? double(chars) / double(strings) : 0.0);
        }
        if (handler->_activeJobList.size() != size_t(kRows) || ls.counted != kRows) {
            std::fprintf(stderr, "fresh replay: %zu rows, %ld told\n", handler->_activeJobList.size(), ls.counted);
            rowsComplete = false;
        }
        f2.push_back(Replay(&JobListPushHandler));
        if (handler->_activeJobList.size() != size_t(kRows) || ls.counted != 2 * kRows) {
            std::fprintf(stderr, "second replay: %zu rows, %ld told\n", handler->_activeJobList.size(), ls.counted);
            rowsComplete = false;
        }
        JobListHandler = nullptr;
    }

    // Insert latency: new rows written one at a time into the full handler
    std::vector<double> lat;
    {
        Listeners ls;
        ls.keys.reserve(kRows * 2);
        auto handler = std::make_unique<TJobListHandler>();
        JobListHandler = handler.get();
        ls.Register(*handler);
        // rows for the inserts: the first recorded row, renumbered
        pugi::xml_document doc;
        QByteArray first;
        for (const QByteArray &f : frames) {
            if (f.contains("type=\"Insert\"")) {
                first = f;
                break;
            }
        }
        doc.load_buffer(first.constData(), size_t(first.size()));
        pugi::xml_node item = doc.document_element();
        if (QByteArray(item.name()) == "bulk")
            item = item.first_child();
        const int firstBook = 900001;
        port.inserts.clear();
        for (int i = 0; i < kInserts; ++i) {
            item.first_child().attribute("book").set_value(firstBook + i);
            std::ostringstream os;
            item.print(os, "", pugi::format_raw);
            port.inserts.push_back(QByteArray::fromStdString(os.str()));
        }
        port.written.assign(kInserts, Clock::time_point());
        ls.told.assign(kInserts, Clock::time_point());
        ls.firstLatencyBook = firstBook;
        ls.port = &port;
        port.acked = -1;
        port.latencyMode = true;
        int refreshed = 0;
        auto comms = std::make_unique<TDListComms>();
        comms->RegisterList("joblist", [&](int f, pugi::xml_node it, int id) {
            JobListPushHandler(f, it, id);
            if (f == 4 && it)
                ++refreshed;
        }, true);
        comms->StartComms();
        WaitFor([&] { return refreshed > 0; });
        port.go = true;
        WaitFor([&] { return port.acked.load() == kInserts - 1; }, 120000);
        for (int i = 0; i < kInserts; ++i)
            if (ls.told[size_t(i)] != Clock::time_point())
                lat.push_back(std::chrono::duration<double, std::micro>(ls.told[size_t(i)] - port.written[size_t(i)]).count());
        port.latencyMode = false;
        comms->FinishComms();
        JobListHandler = nullptr;
    }
    std::sort(lat.begin(), lat.end());

    const double P = Median(p), L = Median(l), F1 = Median(f1), F2 = Median(f2);
    std::printf("attributes walked per replay: %zu\n", attrs);
    std::printf("P  bare parse      %8.1f ms  (%.2f us a row)\n", P, 1000 * P / kRows);
    std::printf("L  link, counting  %8.1f ms  (%.2f us a row)\n", L, 1000 * L / kRows);
    std::printf("F1 fresh replay    %8.1f ms  (%.2f us a row)\n", F1, 1000 * F1 / kRows);
    std::printf("F2 all replaces    %8.1f ms  (%.2f us a row)\n", F2, 1000 * F2 / kRows);
    std::printf("F1 - L = %.1f ms, F2 - L = %.1f ms, 6 P = %.1f ms\n", F1 - L, F2 - L, 6 * P);
    for (size_t i = 0; i < perRow.size(); ++i)
        std::printf("  run %zu: F1 %.1f ms, F2 %.1f ms, %.0f bytes a row%s\n", i + 1, f1[i], f2[i], perRow[i],
                    i == 0 ? " (first run: the heap and the text pools still grow)" : "");
    const double bytesPerRow = Median(perRow);
    std::printf("row object %zu bytes, stop object %zu bytes\n", sizeof(TListJob), sizeof(TListJobStop));
    std::printf("held per row: %.0f bytes (%.1f MB for %d rows)\n", bytesPerRow, bytesPerRow * kRows / 1e6, kRows);
    double insertMedian = std::nan("");
    if (!lat.empty()) {
        if (lat.size() == size_t(kInserts)) // an Insert never told leaves no measure
            insertMedian = lat[lat.size() / 2];
        const double p99 = lat[std::min(lat.size() - 1, size_t(double(lat.size()) * 0.99))];
        std::printf("Insert latency over %zu of %d inserts: median %.0f us, 99th percentile %.0f us\n", lat.size(),
                    kInserts, lat[lat.size() / 2], p99);
    } else {
        std::printf("Insert latency: no samples\n");
    }
    // Lost rows make every replay figure no measure.
    const double replayP = rowsComplete && P > 0 ? P : std::nan("");
    BenchGoals goals;
    goals.atMost("fresh replay beyond the link / bare parse (F1 - L) / P", (F1 - L) / replayP, 6);
    goals.atMost("all-replace replay beyond the link / bare parse (F2 - L) / P", (F2 - L) / replayP, 6);
    goals.atMost("held per row (median)", rowsComplete ? bytesPerRow : std::nan(""), 4096, "B");
    goals.atMost("one Insert, socket write to last listener told (median)", insertMedian, 1000, "us");
    return goals.print();
}
