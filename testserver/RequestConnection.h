#pragma once
// One connection of the request port. Reads a request (header lines ended by
// LF or CR LF, then Content-Length bytes), hands it to its module, writes the
// reply in the same header form, and reads the next request.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include <memory>
#include <optional>

class Modules;
class ServerContext;
struct Fault;
struct Session;
struct Request;
struct Reply;

class RequestConnection : public QObject
{
    Q_OBJECT
public:
    RequestConnection(QTcpSocket *socket, ServerContext &server, Modules &modules);
    ~RequestConnection() override;

private:
    void readAvailable();
    // Takes one whole request from the buffer when it is there.
    bool takeRequest();
    void process(Request &request);
    void writeReply(const QByteArray &bytes, const std::optional<Fault> &fault);
    // Sends `bytes` as the fault Drip says (TestControl.h).
    void startDrip(const QByteArray &bytes, const Fault &drip);
    void finish();

    QTcpSocket *m_socket;
    ServerContext &m_server;
    Modules &m_modules;
    QByteArray m_buffer;
    bool m_busy = false; // a reply is pending (late answers)
    QByteArray m_copy;   // a reply sent again before the next one (the fault "twice")
    std::unique_ptr<Session> m_own; // the connection's own state (Request::connection)
};
