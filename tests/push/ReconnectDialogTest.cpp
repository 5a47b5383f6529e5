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

namespace {

// A port number on which nothing listens.
quint16 ClosedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

class ReconnectDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ServerAddress = QStringLiteral("127.0.0.1");
        ServerIPVersion = 4;
        FIPMPort = QString::number(ClosedPort());
        QivPPort = QString::number(ClosedPort());
    }
    static bool Listen(QTcpServer &s, const QString &port, const QHostAddress &a = QHostAddress::LocalHost)
    {
        return s.listen(a, quint16(port.toInt()));
    }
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
    d.show();
    // nothing answers: it keeps counting and probing
    ListPeer::Spin(1300);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_GE(d.TimerCount, 1);
    EXPECT_EQ(d.timerCaption->text(), QString::number(d.TimerCount));
    ExpectReadable(&d, QStringLiteral("reconnect"));
    // the list port answers but the request port does not: still open
    QTcpServer listPort;
    ASSERT_TRUE(Listen(listPort, FIPMPort));
    ListPeer::Spin(1200);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(d.isVisible());
    // both answer: closed with OK
    QTcpServer requestPort;
    ASSERT_TRUE(Listen(requestPort, QivPPort));
    ASSERT_TRUE(ListPeer::WaitFor([&] { return finished.count() == 1; }, 3000));
    EXPECT_EQ(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
}

TEST_F(ReconnectDialogTest, BothPortsAtTheFirstTick)
{
    QTcpServer listPort, requestPort;
    ASSERT_TRUE(Listen(listPort, FIPMPort));
    ASSERT_TRUE(Listen(requestPort, QivPPort));
    TAttemptReconnection d;
    QSignalSpy finished(&d, &QDialog::finished);
    d.show();
    ASSERT_TRUE(ListPeer::WaitFor([&] { return finished.count() == 1; }, 2000));
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
    EXPECT_LE(d.TimerCount, 1); // about half a second after it was shown
}

TEST_F(ReconnectDialogTest, UsesIpv6WhenTheLinkDid)
{
    QTcpServer list4, request4;
    ASSERT_TRUE(Listen(list4, FIPMPort));
    ASSERT_TRUE(Listen(request4, QivPPort));
    ServerAddress = "::1";
    ServerIPVersion = 6;
    TAttemptReconnection d;
    QSignalSpy finished(&d, &QDialog::finished);
    d.show();
    ListPeer::Spin(800);
    EXPECT_EQ(finished.count(), 0); // only IPv4 listeners
    QTcpServer list6, request6;
    if (!Listen(list6, FIPMPort, QHostAddress::LocalHostIPv6))
        GTEST_SKIP() << "no IPv6 loopback here";
    ASSERT_TRUE(Listen(request6, QivPPort, QHostAddress::LocalHostIPv6));
    ASSERT_TRUE(ListPeer::WaitFor([&] { return finished.count() == 1; }, 3000));
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
}

TEST_F(ReconnectDialogTest, CloseApplicationAndUnreadablePorts)
{
    FIPMPort = "list";
    TAttemptReconnection d;
    QSignalSpy finished(&d, &QDialog::finished);
    d.show();
    ListPeer::Spin(1200);
    EXPECT_EQ(finished.count(), 0); // cannot probe, keeps counting
    EXPECT_GE(d.TimerCount, 1);
    d.Button1->click();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(d.result(), int(QDialog::Rejected));
    EXPECT_FALSE(d.Timer1->isActive());
    EXPECT_FALSE(d.Timer2->isActive());
}

} // namespace
