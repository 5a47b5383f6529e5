#include "core/TDListComms.h"

#include "core/Globals.h"
#include "core/NulReferences.h"
#include "core/ReconnectBackoff.h"
#include "core/ShellServices.h"
#include "core/TurnSlice.h"
#include "platform/Cp1252.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <set>
#include <stdexcept>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

TDListComms *DListComms1 = nullptr;
TDListComms *DListComms2 = nullptr;
TDListComms *DListComms3 = nullptr;
TDListComms *DListComms4 = nullptr;

namespace {

constexpr int kConnectTimeoutMs = 10000; // a connect attempt gives up after this long
constexpr int kWakeMs = 30;              // the task wakes at least this often
constexpr int kFlushOnStopMs = 2000;     // last requests are written for at most this long
constexpr qsizetype kSpareFrameMin = 16 * 1024; // frames this large reuse the buffers of earlier ones
constexpr size_t kSpareFrames = 64;             // buffers kept for them while data comes
constexpr size_t kLargeFrameHead = 4096;        // read of the next frame's start after a large one
constexpr size_t kStagedLimit = 64;             // frames read and not yet parsed before the reading waits
constexpr int kParsers = 3;                     // threads that parse frames, each its own, while more are read
constexpr qsizetype kParseBatch = 32 * 1024;    // small frames are parsed by one thread in runs of this much text
constexpr int kTaskNice = 5;                    // how far the task's threads stand back from the main thread

// Lowers the calling thread's priority below the main thread's, then names
// it (as it shows in a debugger or a profiler). While the lists replay at
// log-in, the connections' reading and parsing threads outnumber the
// processors, and the main thread, which hands the rows over and paints,
// would wait its turn behind them for tens of milliseconds: lowered, they
// take what the main thread leaves. A thread may always lower its own.
void StartTaskThread(const char *name)
{
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
    if (errno == 0)
        ::setpriority(PRIO_PROCESS, id_t(::gettid()), std::min(now + kTaskNice, 19));
    pthread_setname_np(pthread_self(), name);
}

// Buffers of large frames kept for the life of the process, shared by the
// connections. A frame read into fresh memory takes a page fault for each of
// its pages, which on some machines costs more than reading the frame; so a
// replay after the first (a reconnection, the next list) reads into the
// buffers of earlier ones instead. A connection holds its own while data
// comes and gives them here when it goes quiet or ends; at most kKeptFrames
// are kept (about 4 MB).
constexpr size_t kKeptFrames = 32;

class KeptFrames
{
public:
    // Never destroyed: a connection's thread may still give its buffers back
    // while the process ends.
    static KeptFrames &Instance()
    {
        static auto *kept = new KeptFrames;
        return *kept;
    }

    void Give(std::vector<QByteArray> &buffers)
    {
        std::lock_guard lock(m);
        while (!buffers.empty() && kept.size() < kKeptFrames) {
            kept.push_back(std::move(buffers.back()));
            buffers.pop_back();
        }
    }

    // A kept buffer with room for `size` bytes; null when there is none.
    QByteArray Take(qsizetype size)
    {
        std::lock_guard lock(m);
        for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
            if (it->capacity() >= size) {
                QByteArray b = std::move(*it);
                kept.erase(std::next(it).base());
                return b;
            }
        }
        return {};
    }

private:
    std::mutex m;
    std::vector<QByteArray> kept;
};

enum MessageId { MsgConnected = 1, MsgFrame = 2, MsgLost = 9 };

struct TaskMessage {
    int id = 0;
    QByteArray text; // frame text as UTF-8
    // The frame parsed by the task, in place in `text`, which it needs while
    // it lives (moving the message keeps the text where it is).
    std::unique_ptr<pugi::xml_document> doc;
};

// Parses a frame's text in place, a reference to character 0 read as
// U+FFFD (as a reply's is: the row is not cut there). Null when it is not
// XML or has no root element: such a frame is skipped.
std::unique_ptr<pugi::xml_document> ParseFrame(QByteArray &text)
{
    text.truncate(qsizetype(MendNulReferences(text.data(), size_t(text.size()))));
    auto doc = std::make_unique<pugi::xml_document>();
    if (!doc->load_buffer_inplace(text.data(), size_t(text.size()), pugi::parse_default, pugi::encoding_utf8) ||
        !doc->document_element())
        return nullptr;
    return doc;
}

QString Attr(const QString &s)
{
    return s.toHtmlEscaped();
}

// True when one of the eight bytes of the word is a control byte (below 32)
// or 128 and above: subtracting 32 from each byte sets the top bit of the
// first byte below 32 (no borrow reaches it from the bytes before), and a
// byte of 128 or above has it set already.
constexpr std::uint64_t kTopBits = 0x8080808080808080ULL;
constexpr std::uint64_t kThirtyTwos = 0x2020202020202020ULL;

inline bool WordNeedsLook(std::uint64_t w)
{
    return ((w - kThirtyTwos) | w) & kTopBits;
}

// Turns the bytes of one server frame into the text handed to the handlers:
// control bytes other than CR and LF become spaces, bytes of 128 and above are
// Windows-1252 characters. The result is UTF-8 for the XML parser. The bytes
// are scanned 64 at a time where the processor compares 16 at once (as
// signed chars both kinds are below 32), else a word at a time; a frame of
// plain printable ASCII (the usual one) passes through untouched.
QByteArray FrameText(QByteArray bytes)
{
    bool high = false;
    const qsizetype n = bytes.size();
    const char *c = bytes.constData();
    char *p = nullptr; // the bytes are only detached when one must change
    auto look = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            const auto b = static_cast<unsigned char>(c[i]);
            if (b < 32) {
                if (b != 10 && b != 13) {
                    if (!p) {
                        p = bytes.data();
                        c = p;
                    }
                    p[i] = ' ';
                }
            } else if (b >= 128) {
                high = true;
            }
        }
    };
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i limit = _mm_set1_epi8(32);
    for (; i + 64 <= n; i += 64) {
        const auto *v = reinterpret_cast<const __m128i *>(c + i);
        const __m128i below = _mm_or_si128(
            _mm_or_si128(_mm_cmplt_epi8(_mm_loadu_si128(v), limit), _mm_cmplt_epi8(_mm_loadu_si128(v + 1), limit)),
            _mm_or_si128(_mm_cmplt_epi8(_mm_loadu_si128(v + 2), limit), _mm_cmplt_epi8(_mm_loadu_si128(v + 3), limit)));
        if (_mm_movemask_epi8(below))
            look(i, i + 64);
    }
#endif
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, c + i, sizeof w);
        if (WordNeedsLook(w))
            look(i, i + 8);
    }
    look(i, n);
    if (!high)
        return bytes;
    return Cp1252ToUtf8(bytes);
}

std::int64_t NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

// The background task of one module: its own TCP connection, a queue of
// messages for the main thread (bounded; the task waits when it is full) and
// a queue of request texts to write. One thread reads the connection and
// writes the requests; a few more turn the frames read into parsed documents
// while the next ones are read, so that the main thread only hands items to
// their handlers.
class ListCommsTask
{
public:
    // `notifyFd` is the module's wake-up descriptor, which outlives the task.
    ListCommsTask(int notifyFd, QString host, QString port, int ipversion, int readTimeoutMs,
                  std::shared_ptr<ReconnectBackoff> backoff)
        : notifyFd(notifyFd), host(std::move(host)), port(std::move(port)), ipversion(ipversion),
          readTimeoutMs(readTimeoutMs), backoff(std::move(backoff))
    {
        wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wakeFd < 0)
            throw std::runtime_error("eventfd");
    }

    ~ListCommsTask()
    {
        Stop();
        DropSpare();
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    void Start()
    {
        thread = std::thread([this] {
            Run();
            {
                std::lock_guard lock(parseMu);
                readerDone = true;
            }
            stagedReady.notify_all();
        });
        for (std::thread &p : parsers)
            p = std::thread([this] { ParseRun(); });
        if (TaskRegistry *r = Registry())
            r->Add(this);
    }

    // Asks the task to end, waits for its thread and forgets the module.
    void Stop()
    {
        {
            std::lock_guard lock(mu);
            stopping = true;
        }
        {
            std::lock_guard lock(parseMu);
            parseStop = true;
        }
        notFull.notify_all();
        stagedRoom.notify_all();
        stagedReady.notify_all();
        turn.notify_all();
        Wake();
        std::lock_guard joinLock(joinMu);
        if (thread.joinable())
            thread.join();
        for (std::thread &p : parsers)
            if (p.joinable())
                p.join();
        if (TaskRegistry *r = Registry())
            r->Remove(this);
    }

    void Write(QByteArray bytes)
    {
        {
            std::lock_guard lock(mu);
            outbox.push_back(std::move(bytes));
        }
        Wake();
    }

    // Main thread: puts messages not yet handled back in front of the queue;
    // the caller arranges the next Drain (no new call is posted meanwhile).
    void PutBack(std::deque<TaskMessage> rest)
    {
        std::lock_guard lock(mu);
        for (TaskMessage &m : inbox)
            rest.push_back(std::move(m));
        inbox.swap(rest);
        wakePosted = true;
    }

    // Main thread: gives back the buffer of a large frame it has handled,
    // for the frames that follow (a long replay then reuses a few buffers
    // instead of each frame's memory being freed by this thread and made
    // anew by the task's).
    void Recycle(QByteArray &&text)
    {
        if (text.capacity() < kSpareFrameMin)
            return;
        text.resize(0);
        std::lock_guard lock(mu);
        if (spare.size() < kSpareFrames)
            spare.push_back(std::move(text));
    }

    // Main thread: a frame of `size` bytes of text was handled; the task
    // goes on when it waited for room.
    void Handled(qsizetype size)
    {
        const qsizetype before = unhandledText.fetch_sub(size);
        if (before >= TDListComms::QueuedTextLimit && before - size < TDListComms::QueuedTextLimit) {
            { std::lock_guard lock(mu); } // a thread about to wait sees the count or the call
            notFull.notify_all();
        }
    }

    // Main thread: takes every message queued so far.
    std::deque<TaskMessage> Take()
    {
        std::deque<TaskMessage> out;
        {
            std::lock_guard lock(mu);
            out.swap(inbox);
            wakePosted = false;
        }
        notFull.notify_all();
        return out;
    }

private:
    // Every live task, so that a process that ends without freeing its modules
    // still stops and joins every thread.
    struct TaskRegistry {
        std::mutex m;
        std::set<ListCommsTask *> tasks;
        static inline std::atomic<bool> alive{false};
        TaskRegistry() { alive = true; }
        void Add(ListCommsTask *t)
        {
            std::lock_guard l(m);
            tasks.insert(t);
        }
        void Remove(ListCommsTask *t)
        {
            std::lock_guard l(m);
            tasks.erase(t);
        }
        ~TaskRegistry()
        {
            std::set<ListCommsTask *> left;
            {
                std::lock_guard l(m);
                left.swap(tasks);
            }
            for (ListCommsTask *t : left)
                t->Stop();
            alive = false;
        }
    };
    static TaskRegistry *Registry()
    {
        static TaskRegistry registry;
        // nullptr once the registry has gone at the very end of the process
        return TaskRegistry::alive ? &registry : nullptr;
    }

    void Wake()
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto r = ::write(wakeFd, &one, sizeof one);
    }

    void DrainWake()
    {
        std::uint64_t v;
        [[maybe_unused]] auto r = ::read(wakeFd, &v, sizeof v);
    }

    bool Stopping()
    {
        std::lock_guard lock(mu);
        return stopping;
    }

    // Reading thread: queues a message for the main thread after the frames
    // read before it; straight away when none is still being parsed.
    void Stage(int id)
    {
        HandOn();
        bool idle = false;
        {
            std::lock_guard lock(parseMu);
            // only this thread hands on more, so it stays so
            idle = staged.empty() && nextQueued == nextTaken;
        }
        if (idle) {
            std::unique_lock lock(mu);
            PostLocked(lock, TaskMessage{id, {}, {}});
            return;
        }
        readFrames.push_back(TaskMessage{id, {}, {}});
        HandOn();
    }

    // Reading thread: passes the frames read so far to the parsing threads;
    // waits while many wait to be parsed. It wakes a parsing thread only when
    // all of them sleep: a busy one takes the frames when it is done, and
    // wakes another when more wait (the reading then seldom pays for it).
    void HandOn()
    {
        if (readFrames.empty())
            return;
        bool wake = false;
        {
            std::unique_lock lock(parseMu);
            stagedRoom.wait(lock, [this] { return parseStop || staged.size() < kStagedLimit; });
            if (parseStop)
                return;
            for (TaskMessage &m : readFrames)
                staged.push_back(std::move(m));
            wake = sleepingParsers == kParsers;
        }
        readFrames.clear();
        if (wake)
            stagedReady.notify_one();
    }

    // Parsing threads: each takes the next frame the reading thread handed
    // on (or a run of small ones), parses it, and queues it for the main
    // thread once the ones before it are queued: the threads parse different
    // frames at once, and the main thread gets them in the order they were
    // read, with the other messages between them. A frame that is not XML is
    // dropped in its turn. The threads end when told to stop, or once the
    // reading thread has ended and everything it handed on is queued.
    void ParseRun()
    {
        StartTaskThread("listParse");
        std::vector<TaskMessage> work;
        for (;;) {
            std::uint64_t place = 0;
            bool more = false;
            {
                std::unique_lock lock(parseMu);
                ++sleepingParsers;
                stagedReady.wait(lock, [this] { return parseStop || readerDone || !staged.empty(); });
                --sleepingParsers;
                if (parseStop || staged.empty())
                    return;
                qsizetype size = 0;
                do {
                    size += staged.front().text.size();
                    work.push_back(std::move(staged.front()));
                    staged.pop_front();
                } while (!staged.empty() && size + staged.front().text.size() <= kParseBatch);
                place = nextTaken++;
                more = !staged.empty();
            }
            stagedRoom.notify_one();
            if (more)
                stagedReady.notify_one(); // another thread takes the next
            for (TaskMessage &m : work) {
                if (m.id == MsgFrame) {
                    m.text = FrameText(std::move(m.text));
                    m.doc = ParseFrame(m.text);
                }
            }
            {
                std::unique_lock lock(parseMu);
                turn.wait(lock, [&] { return parseStop || nextQueued == place; });
                if (parseStop)
                    return;
            }
            {
                // the other threads wait for this one's turn to end
                std::unique_lock lock(mu);
                for (TaskMessage &m : work)
                    if (m.id != MsgFrame || m.doc)
                        PostLocked(lock, std::move(m));
            }
            {
                std::lock_guard lock(parseMu);
                ++nextQueued;
            }
            turn.notify_all();
            work.clear();
        }
    }

    // Queues a message for the main thread (with mu held) and wakes it once
    // per batch. Waits while the queue is full: as many messages as it holds,
    // or as much frame text (parsed, so about as much again in documents) as
    // the main thread has not yet handled.
    void PostLocked(std::unique_lock<std::mutex> &lock, TaskMessage m)
    {
        const qsizetype size = m.id == MsgFrame ? m.text.size() : 0;
        notFull.wait(lock, [&] {
            return stopping || (int(inbox.size()) < TDListComms::QueueLimit &&
                                (size == 0 || unhandledText.load() < TDListComms::QueuedTextLimit));
        });
        if (stopping)
            return;
        unhandledText += size;
        inbox.push_back(std::move(m));
        if (!wakePosted) {
            // The main thread's socket notifier wakes on the descriptor: no
            // event of Qt's is made or queued by this thread, and what it
            // hands over is under mu alone.
            wakePosted = true;
            const std::uint64_t one = 1;
            [[maybe_unused]] auto r = ::write(notifyFd, &one, sizeof one);
        }
    }

    void CloseSocket()
    {
        if (sock >= 0) {
            ::close(sock);
            backoff->ConnectionEnded(delivered, NowMs() - connectedAt);
        }
        sock = -1;
        ResetReader();
    }

    // Waits out the pause before a reconnection. False when told to stop.
    bool PauseBeforeReconnect()
    {
        const std::int64_t until = NowMs() + backoff->NextPauseMs();
        for (;;) {
            if (Stopping())
                return false;
            const std::int64_t left = until - NowMs();
            if (left <= 0)
                return true;
            // requests queued meanwhile wake the task; they wait for the connection
            pollfd f{wakeFd, POLLIN, 0};
            if (::poll(&f, 1, int(left)) > 0)
                DrainWake();
        }
    }

    void ResetReader()
    {
        headerFill = 0;
        bodyLen = -1;
        discard = 0;
        frame.clear();
        acks.clear();
        largeFrames = false;
    }

    // Waits for the socket to become ready for `events` or for a wake-up.
    // Returns 1 when ready, 0 on time-out, -1 when stopping or on error.
    int WaitFor(short events, int timeoutMs)
    {
        pollfd fds[2] = {{sock, events, 0}, {wakeFd, POLLIN, 0}};
        const int r = ::poll(fds, 2, timeoutMs);
        if (r < 0)
            return errno == EINTR ? 0 : -1;
        if (fds[1].revents & POLLIN) {
            DrainWake();
            if (Stopping())
                return -1;
            // a new request to write: keep waiting for the socket
            if (!(fds[0].revents))
                return 0;
        }
        if (fds[0].revents & (POLLERR | POLLNVAL))
            return -1;
        return fds[0].revents ? 1 : 0;
    }

    bool Connect()
    {
        CloseSocket();
        if (Stopping())
            return false;
        addrinfo hints{};
        hints.ai_family = ipversion == 6 ? AF_INET6 : AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *res = nullptr;
        const QByteArray h = host.toUtf8();
        const QByteArray p = port.trimmed().toUtf8();
        bool ok = false;
        const int portNumber = port.trimmed().toInt(&ok);
        if (!ok || portNumber <= 0 || portNumber > 65535 || h.isEmpty())
            return false;
        if (::getaddrinfo(h.constData(), p.constData(), &hints, &res) != 0 || !res)
            return false;
        for (addrinfo *ai = res; ai && sock < 0; ai = ai->ai_next) {
            const int s = ::socket(ai->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (s < 0)
                continue;
            sock = s;
            bool connected = ::connect(s, ai->ai_addr, ai->ai_addrlen) == 0;
            if (!connected && errno == EINPROGRESS) {
                const std::int64_t deadline = NowMs() + kConnectTimeoutMs;
                for (;;) {
                    const int left = int(deadline - NowMs());
                    if (left <= 0)
                        break;
                    const int w = WaitFor(POLLOUT, left);
                    if (w < 0)
                        break; // refused (POLLERR) or stopping
                    if (w > 0) {
                        int err = 0;
                        socklen_t len = sizeof err;
                        connected = ::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
                        break;
                    }
                }
            }
            if (!connected) {
                ::close(s);
                sock = -1;
            }
        }
        ::freeaddrinfo(res);
        if (sock < 0)
            return false;
        const int one = 1;
        ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        connectedAt = NowMs();
        delivered = false;
        Stage(MsgConnected);
        return true;
    }

    // Writes all bytes; false when the connection failed or the task is stopping.
    bool SendAll(const char *data, qsizetype size, int limitMs = -1)
    {
        const std::int64_t deadline = limitMs < 0 ? 0 : NowMs() + limitMs;
        while (size > 0) {
            const ssize_t n = ::send(sock, data, size_t(size), MSG_NOSIGNAL);
            if (n > 0) {
                data += n;
                size -= n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (limitMs >= 0) {
                    const int left = int(deadline - NowMs());
                    if (left <= 0)
                        return false;
                    pollfd f{sock, POLLOUT, 0};
                    if (::poll(&f, 1, left) <= 0)
                        return false;
                    continue;
                }
                if (WaitFor(POLLOUT, kWakeMs) < 0)
                    return false;
                continue;
            }
            return false;
        }
        return true;
    }

    bool WriteFrame(const QByteArray &text, int limitMs = -1)
    {
        QByteArray out;
        out.reserve(4 + text.size());
        const auto len = static_cast<std::uint32_t>(text.size());
        const char header[4] = {char(len & 0xff), char((len >> 8) & 0xff), char((len >> 16) & 0xff),
                                char((len >> 24) & 0xff)};
        out.append(header, 4);
        out.append(text);
        return SendAll(out.constData(), out.size(), limitMs);
    }

    // Writes every queued request; false when the connection failed.
    bool WritePending(int limitMs = -1)
    {
        std::deque<QByteArray> pending;
        {
            std::lock_guard lock(mu);
            pending.swap(outbox);
        }
        for (const QByteArray &text : pending) {
            if (!WriteFrame(text, limitMs))
                return false;
        }
        return true;
    }

    // A complete frame of at most MaxFrame bytes has been read.
    void FrameRead()
    {
        largeFrames = frame.size() >= kSpareFrameMin;
        if (!frame.isEmpty())
            delivered = true;
        if (!frame.isEmpty() && frame.at(0) != '\0')
            readFrames.push_back(TaskMessage{MsgFrame, std::move(frame), {}});
        frame = QByteArray();
        static const char ack[4] = {0, 0, 0, 0};
        acks.append(ack, 4);
    }

    // Feeds received bytes through the frame reader. False on a protocol error.
    bool Consume(const char *p, qsizetype n)
    {
        while (n > 0) {
            if (discard > 0) {
                const qsizetype k = std::min<qsizetype>(n, discard);
                discard -= k;
                p += k;
                n -= k;
                continue;
            }
            if (bodyLen < 0) {
                if (headerFill == 0)
                    frameStart = NowMs();
                const qsizetype k = std::min<qsizetype>(n, 4 - headerFill);
                std::memcpy(header + headerFill, p, size_t(k));
                headerFill += int(k);
                p += k;
                n -= k;
                if (headerFill < 4)
                    continue;
                headerFill = 0;
                const auto u = std::uint32_t(static_cast<unsigned char>(header[0])) |
                               (std::uint32_t(static_cast<unsigned char>(header[1])) << 8) |
                               (std::uint32_t(static_cast<unsigned char>(header[2])) << 16) |
                               (std::uint32_t(static_cast<unsigned char>(header[3])) << 24);
                const auto len = static_cast<std::int32_t>(u);
                if (len < 0)
                    return false; // the stream is out of step: drop the connection
                if (len == 0) {
                    FrameRead();
                } else if (len > TDListComms::MaxFrame) {
                    // Read off and dropped, not acknowledged; it must arrive
                    // whole within the read time-out like any other frame.
                    discard = len;
                } else {
                    bodyLen = len;
                    if (len >= kSpareFrameMin) {
                        // A large frame: into a buffer handed back or kept,
                        // else a new one, to be kept. One for a frame of half
                        // the largest or more (a replay's bulk frames) has
                        // room for any frame, so that it fits every later one.
                        TakeSpare(len);
                        frame.reserve(frame.isNull() && len >= TDListComms::MaxFrame / 2 ? TDListComms::MaxFrame : len);
                    } else if (n < len) { // room made once
                        frame.reserve(len);
                    }
                }
                continue;
            }
            const qsizetype k = std::min<qsizetype>(n, bodyLen - frame.size());
            if (frame.isNull() && k == bodyLen)
                frame = QByteArray(p, k); // the whole frame is at hand: one copy
            else
                frame.append(p, k);
            p += k;
            n -= k;
            if (frame.size() == bodyLen) {
                bodyLen = -1;
                FrameRead();
            }
        }
        return true;
    }

    // The buffers handed back go to those the process keeps (the rest are
    // freed) once the connection is quiet.
    void DropSpare()
    {
        std::vector<QByteArray> drop;
        {
            std::lock_guard lock(mu);
            drop.swap(spare);
        }
        KeptFrames::Instance().Give(drop);
    }

    // A buffer handed back or kept, when there is one, for the frame of
    // `size` bytes to be read.
    void TakeSpare(qsizetype size)
    {
        {
            std::lock_guard lock(mu);
            if (!spare.empty()) {
                frame = std::move(spare.back());
                spare.pop_back();
                return;
            }
        }
        frame = KeptFrames::Instance().Take(size);
    }

    bool MidFrame() const { return headerFill > 0 || bodyLen >= 0 || discard > 0; }

    // A frame has begun and has not ended within the read time-out: whether
    // the data stopped or kept coming, the length that began it did not match
    // what followed, and the stream is out of step.
    bool FrameOverdue() const { return MidFrame() && NowMs() - frameStart > readTimeoutMs; }

    // Reads whatever the socket holds. False when the connection is gone.
    bool ReadAvailable()
    {
        // a long burst is read in slices so that queued requests still go out
        for (int slice = 0; slice < 16; ++slice) {
            ssize_t n = 0;
            int error = 0;
            if (bodyLen >= 0 && bodyLen - frame.size() >= kSpareFrameMin) {
                // The rest of a large frame goes straight into its buffer
                // (room for it was made when it began), and the start of
                // the next frame comes with it in the same read.
                const qsizetype have = frame.size();
                const qsizetype rest = bodyLen - have;
                frame.resize(bodyLen);
                iovec parts[2] = {{frame.data() + have, size_t(rest)}, {chunk.data(), kLargeFrameHead}};
                n = ::readv(sock, parts, 2);
                error = errno;
                const qsizetype body = std::min<qsizetype>(std::max<qsizetype>(n, 0), rest);
                frame.resize(have + body);
                if (body == rest) {
                    bodyLen = -1;
                    FrameRead();
                }
                const bool inStep = n <= rest || Consume(chunk.data(), n - rest);
                HandOn();
                if (!inStep)
                    return false;
            } else {
                // After a large frame only the start of the next is read
                // here: the rest of it, when it is large too, goes straight
                // into its own buffer.
                n = ::recv(sock, chunk.data(), largeFrames ? kLargeFrameHead : chunk.size(), 0);
                error = errno;
                const bool inStep = n <= 0 || Consume(chunk.data(), n);
                HandOn(); // the frames before a fault still count
                if (!inStep)
                    return false;
            }
            if (n > 0) {
                if (!acks.isEmpty()) {
                    const QByteArray a = std::move(acks);
                    acks = QByteArray();
                    if (!SendAll(a.constData(), a.size()))
                        return false;
                }
                if (Stopping())
                    return true;
                continue;
            }
            if (n == 0)
                return false;
            if (error == EINTR)
                continue;
            return error == EAGAIN || error == EWOULDBLOCK;
        }
        return true;
    }

    void Run()
    {
        StartTaskThread("listComms");
        chunk.resize(256 * 1024);
        // A link that lost its connection before (the owner carried its
        // pause over to this task) waits before it connects again too.
        if ((backoff->Streak() > 0 && !PauseBeforeReconnect()) || !Connect()) {
            CloseSocket();
            Stage(MsgLost);
            return;
        }
        for (;;) {
            // every reconnection waits first, the pause growing while
            // connections end without bringing data
            if (sock < 0 && (!PauseBeforeReconnect() || !Connect())) {
                CloseSocket();
                Stage(MsgLost);
                return;
            }
            if (Stopping()) {
                // the last requests (the unsubscribes) still go out
                WritePending(kFlushOnStopMs);
                ::shutdown(sock, SHUT_RDWR);
                CloseSocket();
                Stage(MsgLost);
                return;
            }
            if (!WritePending()) {
                CloseSocket();
                continue;
            }
            pollfd fds[2] = {{sock, POLLIN, 0}, {wakeFd, POLLIN, 0}};
            const int r = ::poll(fds, 2, kWakeMs);
            if (r < 0 && errno != EINTR) {
                CloseSocket();
                continue;
            }
            if (r == 0)
                DropSpare();
            if (fds[1].revents & POLLIN)
                DrainWake();
            if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !ReadAvailable()) {
                CloseSocket();
                continue;
            }
            if (FrameOverdue()) {
                CloseSocket();
                continue;
            }
        }
    }

    // Shared by the task's threads and the main thread, guarded by mu.
    std::mutex mu;
    std::condition_variable notFull;
    std::deque<TaskMessage> inbox;
    // Text of the frames queued or taken by the main thread and not yet
    // handled (changed under mu by the task, without it by the main thread).
    std::atomic<qsizetype> unhandledText{0};
    std::deque<QByteArray> outbox;
    std::vector<QByteArray> spare; // emptied buffers of large frames
    bool wakePosted = false; // the main thread has been woken and has not taken the queue since
    bool stopping = false;
    const int notifyFd;

    // Shared by the reading and parsing threads, guarded by parseMu.
    std::mutex parseMu;
    std::condition_variable stagedReady; // frames to parse, or the reading ended
    std::condition_variable stagedRoom;  // a parsing thread took frames
    std::deque<TaskMessage> staged;      // read, to be parsed
    std::condition_variable turn;        // a parsed run was queued
    std::uint64_t nextTaken = 0;         // place in the order of the next run taken to parse
    std::uint64_t nextQueued = 0;        // place of the next run to queue for the main thread
    int sleepingParsers = 0;             // parsing threads waiting for frames
    bool readerDone = false;
    bool parseStop = false;

    // Task parameters.
    const QString host;
    const QString port;
    const int ipversion;
    const int readTimeoutMs;
    const std::shared_ptr<ReconnectBackoff> backoff;

    // Task-only state.
    int wakeFd = -1;
    int sock = -1;
    std::vector<char> chunk;
    char header[4] = {};
    int headerFill = 0;
    qsizetype bodyLen = -1;
    qsizetype discard = 0;
    QByteArray frame;
    QByteArray acks;
    std::deque<TaskMessage> readFrames; // frames of the current read, not yet handed on
    std::int64_t frameStart = 0;  // when the frame being read began
    std::int64_t connectedAt = 0; // when the current connection was made
    bool delivered = false;       // whether it has brought a whole frame yet
    bool largeFrames = false;     // whether the last frame read was large

    std::mutex joinMu;
    std::thread thread; // reads the connection
    std::thread parsers[kParsers]; // parse what it reads
};

TDListComms::TDListComms(QObject *parent)
    : QObject(parent)
{
    // The task's threads wake the main thread through this descriptor, which
    // a socket notifier of this module watches: the queue they fill is handed
    // over under the task's own lock, never through an event they post.
    notifyFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (notifyFd >= 0) {
        m_notifier = new QSocketNotifier(qintptr(notifyFd), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            std::uint64_t v;
            [[maybe_unused]] auto r = ::read(notifyFd, &v, sizeof v);
            Drain();
        });
    }
}

TDListComms::~TDListComms()
{
    FinishComms();
    // Every task thread has ended: nothing writes the descriptor any more.
    delete m_notifier;
    m_notifier = nullptr;
    if (notifyFd >= 0)
        ::close(notifyFd);
}

void TDListComms::StartComms()
{
    if (CommsStarting)
        return;
    if (FListCommsTask)
        FinishComms();
    CommsStarting = true;
    try {
        if (notifyFd < 0)
            throw std::runtime_error("eventfd");
        auto task = std::make_unique<ListCommsTask>(notifyFd, ServerAddress, FIPMPort, ServerIPVersion, ReadTimeoutMs,
                                                    reconnectPause);
        generation = ++nextGeneration;
        FListCommsTask = std::move(task);
        FListCommsTask->Start();
    } catch (...) {
        CommsStarting = false;
        FinishComms();
    }
}

void TDListComms::FinishComms()
{
    if (!CommsStarting && FListCommsTask) {
        QPointer<TDListComms> self(this);
        const std::vector<Registration> regs = handlers;
        for (const Registration &r : regs) {
            try {
                if (r.handler)
                    r.handler(4, pugi::xml_node(), 0);
            } catch (...) {
            }
            if (!self)
                return;
            WriteRequest(QStringLiteral("<client2zenk type=\"disconnect\" list=\"%1\"/>").arg(Attr(r.name)));
        }
    }
    if (FListCommsTask) {
        std::unique_ptr<ListCommsTask> task = std::move(FListCommsTask);
        generation = 0;
        task->Stop();
    }
    // A frame in hand from the task gone is dropped (by the drain under way
    // when a handler finished the link).
    if (!draining)
        m_partial.reset();
    SetBehind(false);
    CommsStarting = false;
}

void TDListComms::RegisterList(const QString &listname, TListCommsHandler handler, bool refreshme)
{
    // Without a connection yet, the subscription on connection replays it.
    // A list asked with a replay while the task is still connecting cannot
    // have it sent now: the connection owes it, "drmsg" included (only lists
    // registered before the start, and every list after a reconnection,
    // follow the connection's own rule).
    const bool connected = FListCommsTask && !CommsStarting;
    const bool connecting = FListCommsTask && CommsStarting;
    handlers.push_back(
        Registration{listname, std::move(handler), ++nextSerial, connected && !refreshme, connecting && refreshme});
    ++handlersVersion;
    if (FListCommsTask) {
        WriteRequest(QStringLiteral("<client2zenk type=\"connect\" list=\"%1\"/>").arg(Attr(listname)));
        if (refreshme)
            WriteRequest(
                QStringLiteral("<client2zenk type=\"refresh\" bulk=\"true\" list=\"%1\"/>").arg(Attr(listname)));
    }
}

void TDListComms::UnregisterList(const QString &listname)
{
    const QString name = listname.trimmed();
    auto it = std::find_if(handlers.begin(), handlers.end(), [&](const Registration &r) {
        return r.name.compare(name, Qt::CaseInsensitive) == 0;
    });
    if (it == handlers.end())
        return;
    const Registration reg = *it;
    WriteRequest(QStringLiteral("<client2zenk type=\"disconnect\" list=\"%1\"/>").arg(Attr(reg.name)));
    QPointer<TDListComms> self(this);
    try {
        if (reg.handler)
            reg.handler(4, pugi::xml_node(), 0);
    } catch (...) {
    }
    if (!self)
        return;
    // the handler may have changed the registrations: remove this one by identity
    auto again = std::find_if(handlers.begin(), handlers.end(),
                              [&](const Registration &r) { return r.serial == reg.serial; });
    if (again != handlers.end()) {
        handlers.erase(again);
        ++handlersVersion;
    }
}

void TDListComms::InsertListItem(const QString &listname, int id, int subid, const QString &content)
{
    WriteRequest(QStringLiteral("<client2zenk type=\"insert\" list=\"%1\" id=\"%2\" subid=\"%3\">%4</client2zenk>")
                     .arg(Attr(listname))
                     .arg(id)
                     .arg(subid)
                     .arg(content));
}

void TDListComms::DeleteListItem(const QString &listname, int id, int subid)
{
    WriteRequest(QStringLiteral("<client2zenk type=\"delete\" list=\"%1\" id=\"%2\" subid=\"%3\"/>")
                     .arg(Attr(listname))
                     .arg(id)
                     .arg(subid));
}

void TDListComms::WriteRequest(const QString &str)
{
    if (CommsStarting || !FListCommsTask)
        return;
    FListCommsTask->Write(ToCp1252(str));
}

struct TDListComms::TPartialFrame {
    TPartialFrame(TaskMessage m, std::uint64_t gen) : message(std::move(m)), generation(gen)
    {
        const pugi::xml_node root = message.doc ? message.doc->document_element() : pugi::xml_node();
        next = root;
        last = root; // when not "bulk", the root is the only item
        if (root && strcasecmp(root.name(), "bulk") == 0) {
            next = root.first_child();
            last = pugi::xml_node();
        }
    }
    TaskMessage message;
    std::uint64_t generation;
    pugi::xml_node next;  // the first item not yet handed over
    pugi::xml_node last;
};

void TDListComms::ResumeLater()
{
    if (!m_resume) {
        m_resume = new QTimer(this);
        m_resume->setSingleShot(true);
        m_resume->setInterval(0);
        connect(m_resume, &QTimer::timeout, this, &TDListComms::Drain);
    }
    m_resume->start();
}

void TDListComms::Drain()
{
    // A handler may run a nested event loop (a request waits that way); the
    // outer call keeps delivering, so frames are never handled out of order.
    if (draining)
        return;
    draining = true;
    QPointer<TDListComms> self(this);
    // A long replay is handled in slices: once the turn's slices have run
    // DrainSliceMs (core/TurnSlice.h) the rest waits for the next turn of
    // the event loop, so timers, painting and input still run while
    // thousands of rows arrive. The connections share the turn with each
    // other (the job list and the completed list replay together) and with
    // the other work done in slices, and the rest resumes from a timer: a
    // posted call would run again before the timers that are due. Live
    // changes (every list replayed) take a frame's share of the turn, a
    // replay more; each less where what followed the slices of recent turns
    // took long.
    TTurnSlice slice(!AllListsReplayed()
                         ? TTurnSlice::WithinTurn(qint64(DrainSliceMs) * 1'000'000)
                         : TTurnSlice::WithinTurn(qint64(LiveSliceMs) * 1'000'000, TTurnSlice::FrameGoalNs));
    for (;;) {
        if (!FListCommsTask)
            break;
        const std::uint64_t gen = generation;
        const auto later = [this] {
            draining = false;
            SetBehind(true);
            ResumeLater();
        };
        // A frame handed over in part goes on first.
        if (m_partial && m_partial->generation != gen)
            m_partial.reset();
        if (m_partial) {
            if (slice.Over()) {
                later();
                return;
            }
            if (!HandOver(slice))
                return;
            if (m_partial) {
                later();
                return;
            }
            continue;
        }
        std::deque<TaskMessage> batch = FListCommsTask->Take();
        if (batch.empty())
            break;
        while (!batch.empty()) {
            if (gen != generation)
                break; // the task was released or replaced meanwhile
            if (slice.Over()) {
                FListCommsTask->PutBack(std::move(batch));
                later();
                return;
            }
            TaskMessage m = std::move(batch.front());
            batch.pop_front();
            switch (m.id) {
            case MsgConnected:
                OnConnected();
                break;
            case MsgFrame:
                m_partial = std::make_unique<TPartialFrame>(std::move(m), gen);
                if (!HandOver(slice))
                    return;
                if (m_partial) {
                    if (FListCommsTask && gen == generation)
                        FListCommsTask->PutBack(std::move(batch));
                    later();
                    return;
                }
                break;
            case MsgLost:
                OnLost(gen);
                break;
            default:
                break;
            }
            if (!self)
                return;
        }
    }
    draining = false;
    SetBehind(false);
}

void TDListComms::SetBehind(bool behind)
{
    if (behind == m_behind)
        return;
    m_behind = behind;
    s_behind += behind ? 1 : -1;
}

void TDListComms::OnConnected()
{
    CommsStarting = false;
    // "drmsg" is subscribed without a replay (after a reconnection the rows
    // shown stay), unless it was asked with one while the task was
    // connecting: that replay is owed and comes now.
    const auto replays = [](const Registration &r) {
        return r.replayOnConnect || r.name.compare(QLatin1String("drmsg"), Qt::CaseInsensitive) != 0;
    };
    for (Registration &r : handlers)
        r.replayed = !replays(r);
    const std::vector<Registration> regs = handlers;
    for (Registration &r : handlers)
        r.replayOnConnect = false;
    for (const Registration &r : regs) {
        WriteRequest(QStringLiteral("<client2zenk type=\"connect\" list=\"%1\"/>").arg(Attr(r.name)));
        if (replays(r))
            WriteRequest(
                QStringLiteral("<client2zenk type=\"refresh\" bulk=\"true\" list=\"%1\"/>").arg(Attr(r.name)));
    }
}

void TDListComms::OnLost(std::uint64_t gen)
{
    // Runs after this event has returned, so the reconnection may free this
    // module; a task released meanwhile no longer counts.
    QTimer::singleShot(0, this, [this, gen] {
        if (gen != generation || gen == 0)
            return;
        ShellServices.listReconnect();
    });
}

namespace {

// The handler event of an item's type, or -1 for another type.
int ItemFunc(const pugi::xml_node &item)
{
    const char *type = item.attribute("type").value();
    if (strcasecmp(type, "insert") == 0)
        return 0;
    if (strcasecmp(type, "delete") == 0)
        return 1;
    if (strcasecmp(type, "clear") == 0)
        return 2;
    if (strcasecmp(type, "refreshing") == 0)
        return 3;
    if (strcasecmp(type, "refreshed") == 0)
        return 4;
    return -1;
}

} // namespace

bool TDListComms::HandOver(TTurnSlice &slice)
{
    TPartialFrame &f = *m_partial;
    if (!ProcessListComm(f.next, f.last, slice))
        return false;
    if (f.next)
        return true;
    // The frame is done: its text is used again.
    TaskMessage m = std::move(f.message);
    const std::uint64_t gen = f.generation;
    m_partial.reset();
    m.doc.reset();
    if (FListCommsTask && gen == generation) {
        FListCommsTask->Handled(m.text.size());
        FListCommsTask->Recycle(std::move(m.text));
    }
    return true;
}

bool TDListComms::ProcessListComm(pugi::xml_node &item, pugi::xml_node last, TTurnSlice &slice)
{
    if (LoginFailed) {
        item = pugi::xml_node();
        return true;
    }
    QPointer<TDListComms> self(this);
    // The handlers of the list the last item named, while the registrations
    // stay as they were: the items of a bulk frame name one list.
    std::vector<TListCommsHandler> targets;
    const char *targetsList = nullptr;
    std::uint64_t targetsVersion = 0;
    bool first = true;
    for (; item; item = item == last ? pugi::xml_node() : item.next_sibling()) {
        // At least one item a slice.
        if (!first && slice.Over())
            return true;
        first = false;
        if (item.type() != pugi::node_element)
            continue;
        // items of other types in a bulk frame are passed over
        const int func = ItemFunc(item);
        if (func < 0)
            continue;
        const char *rawList = item.attribute("list").value();
        if (func == 3)
            MarkReplayed(QString::fromUtf8(rawList).trimmed(), false);
        if (!targetsList || targetsVersion != handlersVersion || std::strcmp(targetsList, rawList) != 0) {
            const QString list = QString::fromUtf8(rawList).trimmed();
            targets.clear();
            for (const Registration &r : handlers) {
                if (r.name.compare(list, Qt::CaseInsensitive) == 0)
                    targets.push_back(r.handler);
            }
            targetsList = rawList;
            targetsVersion = handlersVersion;
        }
        for (const TListCommsHandler &h : targets) {
            try {
                if (h)
                    h(func, item, 0);
            } catch (...) {
            }
            if (!self)
                return false;
        }
        // After its handlers: what they did on the replay's end is done too.
        if (func == 4)
            MarkReplayed(QString::fromUtf8(rawList).trimmed(), true);
    }
    return true;
}

void TDListComms::MarkReplayed(const QString &list, bool replayed)
{
    for (Registration &r : handlers)
        if (r.name.compare(list, Qt::CaseInsensitive) == 0)
            r.replayed = replayed;
}

bool TDListComms::ListReplayed(const QString &listname) const
{
    const QString name = listname.trimmed();
    bool found = false;
    for (const Registration &r : handlers) {
        if (r.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (!r.replayed)
            return false;
        found = true;
    }
    return found;
}

bool TDListComms::AllListsReplayed() const
{
    if (!FListCommsTask)
        return false;
    for (const Registration &r : handlers)
        if (!r.replayed)
            return false;
    return true;
}
