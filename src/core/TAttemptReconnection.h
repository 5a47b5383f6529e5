#pragma once
// The window shown while the console cannot reach the server: an always-on-top
// modal panel that counts the seconds and probes the server every half second,
// the list port first and then the request port, until both answer (result
// Accepted). "Close Application" closes it with the result Rejected; the caller
// then ends the application. The dialog only probes; it restores no link.
#include <QDialog>

class QLabel;
class QPushButton;
class QTcpSocket;
class QTimer;
class QWidget;

class TAttemptReconnection : public QDialog
{
    Q_OBJECT
public:
    explicit TAttemptReconnection(QWidget *parent = nullptr);
    ~TAttemptReconnection() override;

    QWidget *Panel1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *timerCaption = nullptr;
    QLabel *Status = nullptr;
    QPushButton *Button1 = nullptr;
    QTimer *Timer1 = nullptr; // the seconds counter, every 1,000 ms
    QTimer *Timer2 = nullptr; // the probe, every 500 ms
    QTcpSocket *tcpsocket = nullptr;
    int TimerCount = 0;

protected:
    void showEvent(QShowEvent *event) override;

private:
    enum class Probe { Idle, ListPort, RequestPort };

    void Timer1Timer();
    void Timer2Timer();
    void Button1Click();
    void ProbeConnected();
    void ProbeFailed();
    bool ConnectProbe(const QString &portText);

    QString probeHost;
    bool probeIPv6 = false;
    Probe stage = Probe::Idle;
};
