#pragma once
// A scripted list-port peer for the link's tests: a real loopback listener on
// the test's main thread that records the client's frames and sends whatever
// bytes a test scripts.
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>

class ListPeer
{
public:
    struct Conn {
        QTcpSocket *socket = nullptr;
        QByteArray buffer;
        QList<QByteArray> requests; // non-empty frames, in order
        int acks = 0;               // frames of length 0
    };

    explicit ListPeer(const QHostAddress &address = QHostAddress::LocalHost)
    {
        clock.start();
        server.listen(address, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] { Accept(); });
    }
    ~ListPeer() { DropAll(); }

    quint16 port() const { return server.serverPort(); }
    QString portText() const { return QString::number(server.serverPort()); }
    void Close() { server.close(); }
    bool Reopen(quint16 p) { return server.listen(QHostAddress::LocalHost, p); }

    int connectionCount() const { return int(conns.size()); }
    // When each connection was accepted, in ms since the peer was made.
    const QList<qint64> &acceptTimes() const { return accepted; }
    // Runs for each new connection as it is accepted (a hostile script).
    std::function<void(Conn &)> onAccept;
    Conn &conn(int i) { return *conns[i]; }
    Conn &last() { return *conns.back(); }

    static QByteArray Frame(const QByteArray &text)
    {
        return Length(qint32(text.size())) + text;
    }
    static QByteArray Length(qint32 n)
    {
        const auto u = quint32(n);
        QByteArray b(4, '\0');
        b[0] = char(u & 0xff);
        b[1] = char((u >> 8) & 0xff);
        b[2] = char((u >> 16) & 0xff);
        b[3] = char((u >> 24) & 0xff);
        return b;
    }
    void SendRaw(const QByteArray &bytes)
    {
        last().socket->write(bytes);
        last().socket->flush();
    }
    void Send(const QByteArray &text) { SendRaw(Frame(text)); }
    void DropAll()
    {
        for (auto &c : conns)
            Drop(*c);
    }
    static void Drop(Conn &c)
    {
        if (c.socket) {
            c.socket->abort();
            c.socket->deleteLater();
            c.socket = nullptr;
        }
    }

    // Runs the event loop until cond holds or the time is up (the usual
    // bound of the tests' waits: a limit against a hang, not a pace).
    static bool WaitFor(const std::function<bool()> &cond, int ms = 10000)
    {
        QDeadlineTimer dl(ms);
        while (!cond()) {
            if (dl.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
    // Runs the event loop until cond holds while `progress` (a count of
    // what has come) keeps growing: a list replay of any length is waited
    // for to its end, one that stops coming for `stallMs` fails.
    static bool WaitWhileComing(const std::function<bool()> &cond, const std::function<qint64()> &progress,
                                int stallMs = 10000)
    {
        qint64 seen = progress();
        QDeadlineTimer dl(stallMs);
        while (!cond()) {
            if (const qint64 now = progress(); now != seen) {
                seen = now;
                dl.setRemainingTime(stallMs);
            } else if (dl.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
    static void Spin(int ms)
    {
        QDeadlineTimer dl(ms);
        while (!dl.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

private:
    void Accept()
    {
        while (QTcpSocket *s = server.nextPendingConnection()) {
            auto c = std::make_shared<Conn>();
            c->socket = s;
            Conn *cp = c.get();
            QObject::connect(s, &QTcpSocket::readyRead, [cp] { Read(*cp); });
            conns.push_back(c);
            accepted.append(clock.elapsed());
            if (onAccept)
                onAccept(*cp);
        }
    }
    static void Read(Conn &c)
    {
        if (!c.socket)
            return;
        c.buffer += c.socket->readAll();
        while (c.buffer.size() >= 4) {
            const auto *u = reinterpret_cast<const uchar *>(c.buffer.constData());
            const qint32 len = qint32(quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24);
            if (len < 0 || c.buffer.size() < 4 + len)
                return;
            if (len == 0)
                ++c.acks;
            else
                c.requests.append(c.buffer.mid(4, len));
            c.buffer.remove(0, 4 + len);
        }
    }

    QTcpServer server;
    QList<std::shared_ptr<Conn>> conns;
    QList<qint64> accepted;
    QElapsedTimer clock;
};

#include <ostream>
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
