#pragma once
// A scripted request-port peer for the link's tests: a real loopback listener
// whose threads read each request a link writes (its header lines and its
// Content-Length bytes) and answer it as the test scripts: whole, cut short,
// a byte at a time at any pace, or as an endless stream for as long as the
// connection takes it. Each connection has a thread of its own, so a script
// that floods one connection does not hold up the requests of another.
//
//     RequestPeer peer;
//     QivPPort = peer.portText();
//     peer.Then([](RequestPeer::Conn &c) { c.Send(RequestPeer::Reply("<qiv/>")); });
#include "core/Globals.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class RequestPeer
{
public:
    // One connection as a script sees it.
    class Conn
    {
    public:
        Conn(RequestPeer &peer, int fd, int index)
            : m_peer(peer), m_fd(fd), m_index(index)
        {
        }
        // Which connection of the peer's this is, from 0 in the order accepted.
        int index() const { return m_index; }
        // Writes all of `bytes`; false once the connection no longer takes
        // them (the link closed it) or the peer is stopping.
        bool Send(const QByteArray &bytes)
        {
            const char *p = bytes.constData();
            qsizetype left = bytes.size();
            while (left > 0) {
                if (m_peer.m_stop)
                    return false;
                const ssize_t n = ::send(m_fd, p, size_t(left), MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return false;
                p += n;
                left -= n;
                m_sent += n;
            }
            return true;
        }
        // Writes `bytes` one at a time, `paceMs` apart; false as Send.
        bool Drip(const QByteArray &bytes, int paceMs)
        {
            for (qsizetype i = 0; i < bytes.size(); ++i) {
                if (i > 0 && !Pause(paceMs))
                    return false;
                if (!Send(bytes.mid(i, 1)))
                    return false;
            }
            return true;
        }
        // Writes `piece` again and again until `total` bytes went or the
        // connection refused more; the bytes written.
        qint64 Flood(const QByteArray &piece, qint64 total)
        {
            QByteArray block;
            while (block.size() < (1 << 16))
                block += piece;
            qint64 written = 0;
            while (written < total) {
                const QByteArray part = block.left(qsizetype(std::min<qint64>(block.size(), total - written)));
                if (!Send(part))
                    break;
                written += part.size();
            }
            return written;
        }
        // Waits `ms`; false when the peer is stopping.
        bool Pause(int ms) { return m_peer.Pause(ms); }
        // Waits up to `ms` for the link to close the connection, reading
        // nothing; true once it has (what it sent meanwhile is left unread),
        // false when `ms` passed first or the peer is stopping.
        bool WaitForClose(int ms)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            while (!m_peer.m_stop) {
                pollfd p{m_fd, POLLIN | POLLRDHUP, 0};
                const int ready = ::poll(&p, 1, 50);
                if (ready > 0) {
                    if (p.revents & (POLLRDHUP | POLLHUP | POLLERR))
                        return true;
                    char byte;
                    const ssize_t n = ::recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
                    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                        return true;
                    // A request come: the connection stays; wait on.
                    if (!m_peer.Pause(20))
                        return false;
                }
                if (std::chrono::steady_clock::now() >= end)
                    return false;
            }
            return false;
        }
        // Closes the connection from the peer's end, as a server that goes
        // away mid-reply.
        void Close() { ::shutdown(m_fd, SHUT_RDWR); }
        // Every byte written on this connection so far.
        qint64 sent() const { return m_sent; }

    private:
        RequestPeer &m_peer;
        int m_fd;
        int m_index;
        qint64 m_sent = 0;
    };
    using Script = std::function<void(Conn &)>;

    RequestPeer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        socklen_t len = sizeof a;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0
            || ::listen(m_listen, 8) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
        m_acceptor = std::thread([this] { AcceptRun(); });
    }

    ~RequestPeer()
    {
        {
            std::lock_guard lock(m_mu);
            m_stop = true;
            for (const Connection &c : m_threads)
                ::shutdown(c.fd, SHUT_RDWR);
        }
        m_cv.notify_all();
        if (m_listen >= 0)
            ::shutdown(m_listen, SHUT_RDWR);
        if (m_acceptor.joinable())
            m_acceptor.join();
        for (Connection &c : m_threads) {
            c.thread.join();
            ::close(c.fd);
        }
        if (m_listen >= 0)
            ::close(m_listen);
    }

    RequestPeer(const RequestPeer &) = delete;
    RequestPeer &operator=(const RequestPeer &) = delete;

    quint16 port() const { return m_port; }
    QString portText() const { return QString::number(m_port); }

    // The next request, on whatever connection it comes, is answered by
    // `script`; scripts answer the requests in the order given. A request
    // with no script left has its connection closed.
    void Then(Script script)
    {
        std::lock_guard lock(m_mu);
        m_scripts.push_back(std::move(script));
    }

    // A reply of this body as a server frames it.
    static QByteArray Reply(const QByteArray &body)
    {
        return "QivP/1.0 200 OK\nContent-Type: text/xml\nContent-Length: " + QByteArray::number(body.size())
               + "\n\n" + body;
    }

    // The requests read so far (their modules) and the connection each came on.
    int requests() const
    {
        std::lock_guard lock(m_mu);
        return int(m_modules.size());
    }
    QByteArray module(int i) const
    {
        std::lock_guard lock(m_mu);
        return m_modules.at(size_t(i));
    }
    int connectionOf(int i) const
    {
        std::lock_guard lock(m_mu);
        return m_connectionOf.at(size_t(i));
    }
    int connections() const
    {
        std::lock_guard lock(m_mu);
        return m_accepted;
    }
    // Whether every script given has run to its end.
    bool allDone() const
    {
        std::lock_guard lock(m_mu);
        return m_scripts.empty() && m_running == 0;
    }

private:
    friend class Conn;

    bool Pause(int ms)
    {
        std::unique_lock lock(m_mu);
        return !m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop.load(); });
    }

    void AcceptRun()
    {
        for (;;) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            std::lock_guard lock(m_mu);
            if (m_stop) {
                ::close(fd);
                return;
            }
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // The threads of connections that ended are joined and their
            // sockets closed (a benchmark makes thousands).
            for (size_t i = 0; i < m_threads.size();) {
                if (*m_threads[i].done) {
                    m_threads[i].thread.join();
                    ::close(m_threads[i].fd);
                    m_threads.erase(m_threads.begin() + qsizetype(i));
                } else {
                    ++i;
                }
            }
            const int index = m_accepted++;
            auto done = std::make_shared<std::atomic<bool>>(false);
            m_threads.push_back({std::thread([this, fd, index, done] {
                                     ConnectionRun(fd, index);
                                     *done = true;
                                 }),
                                 fd, done});
        }
    }

    // Reads one request; false when the connection ended first.
    static bool ReadRequest(int fd, QByteArray &pending, QByteArray &module)
    {
        qsizetype headEnd;
        while ((headEnd = pending.indexOf("\n\n")) < 0)
            if (!ReadMore(fd, pending))
                return false;
        const QByteArray head = pending.left(headEnd);
        const qsizetype at = head.indexOf("Content-Length: ");
        const qint64 length = at < 0 ? 0 : head.mid(at + 16).split('\n').first().trimmed().toLongLong();
        const qsizetype slash = head.indexOf('/');
        module = slash < 0 ? QByteArray() : head.mid(slash + 1, head.indexOf(' ', slash) - slash - 1);
        while (pending.size() < headEnd + 2 + length)
            if (!ReadMore(fd, pending))
                return false;
        pending.remove(0, headEnd + 2 + length);
        return true;
    }

    static bool ReadMore(int fd, QByteArray &pending)
    {
        char buffer[4096];
        ssize_t n;
        do
            n = ::recv(fd, buffer, sizeof buffer, 0);
        while (n < 0 && errno == EINTR);
        if (n <= 0)
            return false;
        pending.append(buffer, n);
        return true;
    }

    void ConnectionRun(int fd, int index)
    {
        Conn conn(*this, fd, index);
        QByteArray pending;
        QByteArray module;
        while (!m_stop && ReadRequest(fd, pending, module)) {
            Script script;
            {
                std::lock_guard lock(m_mu);
                m_modules.push_back(module);
                m_connectionOf.push_back(index);
                if (m_scripts.empty())
                    break;
                script = std::move(m_scripts.front());
                m_scripts.pop_front();
                ++m_running;
            }
            script(conn);
            std::lock_guard lock(m_mu);
            --m_running;
        }
        ::shutdown(fd, SHUT_RDWR);
    }

    int m_listen = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mu;
    std::condition_variable m_cv;
    std::deque<Script> m_scripts;
    int m_running = 0;
    std::vector<QByteArray> m_modules;
    std::vector<int> m_connectionOf;
    struct Connection
    {
        std::thread thread;
        int fd;
        std::shared_ptr<std::atomic<bool>> done;
    };
    int m_accepted = 0;
    std::vector<Connection> m_threads;
    std::thread m_acceptor;
};

// The console's server address, IP version and request port pointed at a
// peer for the scope's life, and put back after; DespatchBusy starts clear.
class PointedAtPeer
{
public:
    explicit PointedAtPeer(const RequestPeer &peer)
        : m_address(ServerAddress), m_version(ServerIPVersion), m_port(QivPPort)
    {
        ServerAddress = QStringLiteral("127.0.0.1");
        ServerIPVersion = 4;
        QivPPort = peer.portText();
        DespatchBusy = false;
    }
    ~PointedAtPeer()
    {
        ServerAddress = m_address;
        ServerIPVersion = m_version;
        QivPPort = m_port;
    }
    PointedAtPeer(const PointedAtPeer &) = delete;
    PointedAtPeer &operator=(const PointedAtPeer &) = delete;

private:
    QString m_address;
    int m_version;
    QString m_port;
};
