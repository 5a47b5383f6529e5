#pragma once
// One heartbeat: a connection of its own to the request port, the TIMECHECK
// request, and the server's clock and the despatcher's unread-mail count from
// the reply. Runs on a pool thread; results go to the main thread.
#include <QByteArray>
#include <QString>

#include <atomic>
#include <optional>

struct THeartbeatInputs {
    QString user;
    QString session;
    QString ip;
    QString server;
    int port = 0;
    int ipVersion = 4;
};

struct THeartbeatResult {
    double serverTime = 0;  // 0: the reply had none
    int newMail = 0;
};

// The request exactly as written (header lines and body, LF line ends).
QByteArray HeartbeatRequestText(const THeartbeatInputs &in);
// Bounds of one beat: first reply data, the rest of the header and the body,
// and the largest body taken.
constexpr int HeartbeatFirstDataMs = 10000;
constexpr int HeartbeatRestMs = 10000;
constexpr int HeartbeatMaxBody = 128 * 1024;
// Runs one beat on the calling thread; none on every failure. `stop` (when
// given) ends the waits within a slice of about 200 ms.
std::optional<THeartbeatResult> RunHeartbeat(const THeartbeatInputs &in, const std::atomic<bool> *stop);
// The workstation's address: the first address of the first network interface
// that is not a loop-back and has one; empty when none has.
QString FindWorkstationIP();
