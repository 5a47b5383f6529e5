// The reconnect dialog, headless: its texts, the seconds counter and the probe
// of the list port and then the request port, with real loopback listeners.
#include "Readability.h"
#include "ListPeer.h"

#include "core/Globals.h"
#include "core/TAttemptReconnection.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A loopback port held by this test from the start: bound on 127.0.0.1 (and
// on ::1 when the machine has IPv6) but not listening, so a probe is refused
// and no other process can take the port before the test listens on it.
class HeldPort
{
public:
    HeldPort()
    {
        for (int attempt = 0; attempt < 20 && port == 0; ++attempt) {
            Close();
            fd4 = Bound(AF_INET, 0);
            if (fd4 < 0)
                return;
            sockaddr_in a{};
            socklen_t len = sizeof a;
            if (::getsockname(fd4, reinterpret_cast<sockaddr *>(&a), &len) != 0)
                continue;
            const quint16 p = ntohs(a.sin_port);
            fd6 = Bound(AF_INET6, p);
            // Without IPv6 the port is held on IPv4 only; taken on ::1: another.
            if (fd6 >= 0 || !HasIpv6())
                port = p;
        }
    }
    ~HeldPort() { Close(); }
    HeldPort(const HeldPort &) = delete;
    HeldPort &operator=(const HeldPort &) = delete;

    QString Text() const { return QString::number(port); }
    // Starts listening on the held socket of `family` and hands it to `server`.
    bool Listen(QTcpServer &server, int family = AF_INET)
    {
        int &fd = family == AF_INET6 ? fd6 : fd4;
        if (fd < 0 || ::listen(fd, 16) != 0 || !server.setSocketDescriptor(fd))
            return false;
        fd = -1; // the server owns it now
        return true;
    }
    bool HasIpv6Socket() const { return fd6 >= 0; }

private:
    static bool HasIpv6()
    {
        const int fd = Bound(AF_INET6, 0);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    }
    static int Bound(int family, quint16 p)
    {
        const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        int rc;
        if (family == AF_INET6) {
            const int only = 1;
            ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
            sockaddr_in6 a{};
            a.sin6_family = AF_INET6;
            a.sin6_addr = in6addr_loopback;
            a.sin6_port = htons(p);
            rc = ::bind(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a);
        } else {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(p);
            rc = ::bind(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a);
        }
        if (rc != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    void Close()
    {
        for (int *fd : {&fd4, &fd6})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
    }

    int fd4 = -1;
    int fd6 = -1;
    quint16 port = 0;
};

// The probes a listening port took: each a connection the dialog opens and
// drops at once, accepted here all the same.
class ProbesTaken
{
public:
    explicit ProbesTaken(QTcpServer &port)
    {
        QObject::connect(&port, &QTcpServer::newConnection, &port, [this, &port] {
            while (QTcpSocket *c = port.nextPendingConnection()) {
                ++count;
                c->deleteLater();
            }
        });
    }
    int count = 0;
};

class ReconnectDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ServerAddress = QStringLiteral("127.0.0.1");
        ServerIPVersion = 4;
        FIPMPort = listHeld.Text();
        QivPPort = requestHeld.Text();
    }

    HeldPort listHeld;
    HeldPort requestHeld;
};

TEST_F(ReconnectDialogTest, TextsAndWindow)
{
    TAttemptReconnection d;
    EXPECT_EQ(d.windowTitle(), "Reconnect");
    EXPECT_TRUE(d.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(d.isModal());
    EXPECT_EQ(d.Label1->text(), "Trevalo can not connect to the server");
    EXPECT_EQ(d.timerCaption->text(), "0");
    EXPECT_EQ(d.Status->text(), "Attempting to connect");
    EXPECT_EQ(d.Button1->text(), "Close Application");
    EXPECT_EQ(d.TimerCount, 0);
    EXPECT_EQ(d.Timer1->interval(), 1000);
    EXPECT_EQ(d.Timer2->interval(), 500);
    EXPECT_TRUE(d.Timer1->isActive());
    EXPECT_TRUE(d.Timer2->isActive());
    EXPECT_EQ(d.Panel1->palette().color(QPalette::Window), QColor(217, 96, 99));
}

TEST_F(ReconnectDialogTest, ProbesUntilBothPortsAnswer)
{
    TAttemptReconnection d;
    QSignalSpy finished(&d, &QDialog::finished);
    QSignalSpy refused(d.tcpsocket, &QAbstractSocket::errorOccurred);
    d.show();
    // nothing answers: it keeps counting and probing (a probe again after a
    // refused one)
    ASSERT_TRUE(ListPeer::WaitFor([&] { return d.TimerCount >= 1 && refused.count() >= 2; }));
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(d.timerCaption->text(), QString::number(d.TimerCount));
    ExpectReadable(&d, QStringLiteral("reconnect"));
    // the list port answers but the request port does not: still open (a
    // second probe reaches the list port only once the first has been
    // refused at the request port)
    QTcpServer listPort;
    ProbesTaken listProbes(listPort);
    ASSERT_TRUE(listHeld.Listen(listPort));
    ASSERT_TRUE(ListPeer::WaitFor([&] { return listProbes.count >= 2 || finished.count() > 0; }));
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(d.isVisible());
    // both answer: closed with OK
    QTcpServer requestPort;
    ASSERT_TRUE(requestHeld.Listen(requestPort));
    ASSERT_TRUE(ListPeer::WaitFor([&] { return finished.count() == 1; }));
    EXPECT_EQ(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
}

TEST_F(ReconnectDialogTest, BothPortsAtTheFirstTick)
{
    QTcpServer listPort, requestPort;
    ProbesTaken listProbes(listPort), requestProbes(requestPort);
    ASSERT_TRUE(listHeld.Listen(listPort));
    ASSERT_TRUE(requestHeld.Listen(requestPort));
    TAttemptReconnection d;
    QSignalSpy finished(&d, &QDialog::finished);
    d.show();
    ASSERT_TRUE(ListPeer::WaitFor([&] { return finished.count() == 1; }));
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
    // closed by its first probe (half a second after it was shown): one to
    // each port
    ASSERT_TRUE(ListPeer::WaitFor([&] { return listProbes.count >= 1 && requestProbes.count >= 1; }));
    EXPECT_EQ(listProbes.count, 1);
    EXPECT_EQ(requestProbes.count, 1);
}

TEST_F(ReconnectDialogTest, UsesIpv6WhenTheLinkDid)
{
    if (!listHeld.HasIpv6Socket() || !requestHeld.HasIpv6Socket())
        GTEST_SKIP() << "no IPv6 loopback here";
    QTcpServer list4, request4;
    ASSERT_TRUE(listHeld.Listen(list4));
    ASSERT_TRUE(requestHeld.Listen(request4));
    ServerAddress = "::1";
    ServerIPVersion = 6;
    TAttemptReconnection d;
    QSignalSpy finished(&d, &QDialog::finished);
    QSignalSpy refused(d.tcpsocket, &QAbstractSocket::errorOccurred);
    d.show();
    // only IPv4 listeners: the probe of ::1 is refused
    ASSERT_TRUE(ListPeer::WaitFor([&] { return refused.count() >= 1 || finished.count() > 0; }));
    EXPECT_EQ(finished.count(), 0);
    QTcpServer list6, request6;
    ASSERT_TRUE(listHeld.Listen(list6, AF_INET6));
    ASSERT_TRUE(requestHeld.Listen(request6, AF_INET6));
    ASSERT_TRUE(ListPeer::WaitFor([&] { return finished.count() == 1; }));
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
}

TEST_F(ReconnectDialogTest, CloseApplicationAndUnreadablePorts)
{
    FIPMPort = "list";
    TAttemptReconnection d;
    QSignalSpy finished(&d, &QDialog::finished);
    d.show();
    ASSERT_TRUE(ListPeer::WaitFor([&] { return d.TimerCount >= 1; }));
    EXPECT_EQ(finished.count(), 0); // cannot probe, keeps counting
    d.Button1->click();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(d.result(), int(QDialog::Rejected));
    EXPECT_FALSE(d.Timer1->isActive());
    EXPECT_FALSE(d.Timer2->isActive());
}

} // namespace
