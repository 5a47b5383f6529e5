/*
 * Shows a modal panel with a running seconds count while it tests over TCP whether the server
 * accepts connections again. Two ports are tried in turn on one shared socket, and the dialog is
 * accepted only when both have connected in the same round. A failure at either port waits half a
 * second and starts again from the first. The stage field tells the socket's handlers which port
 * is being tried, and the button ends the dialog as rejected.
 */
#include "core/TAttemptReconnection.h"

#include "core/Globals.h"

#include <QColor>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTcpSocket>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QFont PanelFont(int pixels, bool bold)
{
    QFont f(QStringLiteral("Segoe UI"));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QLabel *CentredLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignCenter);
    l->setFont(PanelFont(40, true));
    return l;
}

} // namespace

TAttemptReconnection::TAttemptReconnection(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Reconnect"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setModal(true);
    setFont(QFont(QStringLiteral("Segoe UI")));
    resize(1150, 406);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // A plain child widget does not paint its palette's window colour unless this is set.
    Panel1->setAutoFillBackground(true);
    QPalette pal = Panel1->palette();
    pal.setColor(QPalette::Window, QColor(217, 96, 99));
    Panel1->setPalette(pal);
    outer->addWidget(Panel1);

    auto *col = new QVBoxLayout(Panel1);
    Label1 = CentredLabel(QStringLiteral("Trevalo can not connect to the server"), Panel1);
    timerCaption = CentredLabel(QStringLiteral("0"), Panel1);
    Status = CentredLabel(QStringLiteral("Attempting to connect"), Panel1);
    Button1 = new QPushButton(QStringLiteral("Close Application"), Panel1);
    Button1->setFont(PanelFont(20, false));
    col->addSpacing(20);
    col->addWidget(Label1);
    col->addWidget(timerCaption);
    col->addWidget(Status);
    col->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(Button1);
    col->addLayout(row);

    tcpsocket = new QTcpSocket(this);
    connect(tcpsocket, &QTcpSocket::connected, this, &TAttemptReconnection::ProbeConnected);
    // The zero delay lets the socket finish emitting its error before ProbeFailed aborts it.
    connect(tcpsocket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        // a refused or failed probe: try again after the next period
        QTimer::singleShot(0, this, &TAttemptReconnection::ProbeFailed);
    });

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TAttemptReconnection::Timer1Timer);
    Timer2 = new QTimer(this);
    Timer2->setInterval(500);
    connect(Timer2, &QTimer::timeout, this, &TAttemptReconnection::Timer2Timer);
    connect(Button1, &QPushButton::clicked, this, &TAttemptReconnection::Button1Click);

    probeHost = ServerAddress;
    probeIPv6 = ServerIPVersion == 6;
    Timer1->start();
    Timer2->start();
}

TAttemptReconnection::~TAttemptReconnection()
{
    Timer1->stop();
    Timer2->stop();
    tcpsocket->abort();
}

void TAttemptReconnection::showEvent(QShowEvent *event)
{
    // Reads the server settings again, as they may have changed since construction.
    probeHost = ServerAddress;
    probeIPv6 = ServerIPVersion == 6;
    QDialog::showEvent(event);
}

void TAttemptReconnection::Timer1Timer()
{
    ++TimerCount;
    timerCaption->setText(QString::number(TimerCount));
}

bool TAttemptReconnection::ConnectProbe(const QString &portText)
{
    bool ok = false;
    const int port = portText.trimmed().toInt(&ok);
    // The upper bound matters because of the quint16 cast below: 70000 would wrap to 4464 and
    // probe the wrong port.
    if (!ok || port <= 0 || port > 65535 || probeHost.isEmpty())
        return false; // cannot be probed; the dialog keeps counting
    tcpsocket->abort();
    tcpsocket->connectToHost(probeHost, quint16(port), QIODevice::ReadWrite,
                             probeIPv6 ? QAbstractSocket::IPv6Protocol : QAbstractSocket::IPv4Protocol);
    return true;
}

void TAttemptReconnection::Timer2Timer()
{
    // Timer2 repeats, so it is stopped here; otherwise a probe slower than 500 ms would be aborted
    // by the next tick. ProbeFailed starts it again.
    Timer2->stop();
    stage = Probe::ListPort;
    if (!ConnectProbe(FIPMPort))
        ProbeFailed();
}

void TAttemptReconnection::ProbeConnected()
{
    if (stage == Probe::ListPort) {
        // The connection itself is the answer, so it is dropped without exchanging data and the
        // socket is reused for the second port.
        tcpsocket->abort();
        stage = Probe::RequestPort;
        if (!ConnectProbe(QivPPort))
            ProbeFailed();
        return;
    }
    if (stage == Probe::RequestPort) {
        tcpsocket->abort();
        stage = Probe::Idle;
        Timer1->stop();
        done(QDialog::Accepted);
    }
}

void TAttemptReconnection::ProbeFailed()
{
    // A failure queued before the dialog was accepted or closed can still arrive here, and must
    // not restart the probing.
    if (stage == Probe::Idle)
        return;
    stage = Probe::Idle;
    tcpsocket->abort();
    // Timer1 also serves as the sign that the dialog is still trying: success and the button both
    // stop it.
    if (Timer1->isActive())
        Timer2->start();
}

void TAttemptReconnection::Button1Click()
{
    Timer1->stop();
    Timer2->stop();
    stage = Probe::Idle;
    tcpsocket->abort();
    done(QDialog::Rejected);
}
