#pragma once
// The web-services port: plain HTTP/1.0 on the request address. Handlers are
// registered by path from their own files, like modules:
//
//     static void Locate(ServerContext &s, const WebRequest &in, WebReply &out) { ... }
//     TESTSERVER_WEB("/locate-suburb", Locate)
//
// Every request is logged (module "web", the path and the form fields) and
// test control can make a path's next requests fail or answer a given body.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>

#include <functional>

class ServerContext;

struct WebRequest
{
    QString method;
    QString path;
    // Form fields of the body (application/x-www-form-urlencoded) and of the
    // query string, in order.
    QList<QPair<QString, QString>> fields;
    QString field(const QString &name) const;
    QByteArray authorization;   // the Authorization header as sent
    // Every header line as sent (names as written), in order.
    QList<QPair<QByteArray, QByteArray>> headers;
    // The first header of that name (letter case ignored); empty when none.
    QByteArray header(const QByteArray &name) const;
};

struct WebReply
{
    int status = 200;
    QByteArray contentType = "text/xml";
    QByteArray body;
    QByteArray extraHeaders;   // whole header lines, each ending in CR LF
};

using WebHandler = std::function<void(ServerContext &, const WebRequest &, WebReply &)>;

namespace WebTable {
void add(const QString &path, WebHandler handler);
}

// A path without a handler of its own goes to the handler registered for
// "*", when there is one.
#define TESTSERVER_WEB(path, handler)                                        \
    [[maybe_unused]] static const bool TESTSERVER_WEB_CAT(ts_web_, __LINE__) = \
        (WebTable::add(path, handler), true);
#define TESTSERVER_WEB_CAT2(a, b) a##b
#define TESTSERVER_WEB_CAT(a, b) TESTSERVER_WEB_CAT2(a, b)

// A scripted outcome of a path's next requests (test mode).
struct WebFault
{
    enum Kind { Close, Unavailable, Body, Delay, Hold };
    Kind kind = Close;
    int ms = 0;   // Delay: the path's own answer, this much later
    // Hold: the path's own answer, held until a release (or the connection
    // closed by a drop)
    QString path;
    QByteArray body;
    int count = 1;
};

class WebServer : public QObject
{
    Q_OBJECT
public:
    explicit WebServer(ServerContext &server);
    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return m_tcp.serverPort(); }

private:
    void accept();
    void serve(class QTcpSocket *socket);

    ServerContext &m_server;
    QTcpServer m_tcp;
};
