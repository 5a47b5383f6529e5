/*
 * Answers one HTTP request per connection. accept() ties each socket to serve(), which gathers
 * bytes until the request is whole, splits it into a WebRequest, logs it and asks test control for
 * a scripted outcome. Unless that outcome replaces the answer, the handler registered for the path
 * fills the WebReply. The reply is then sent at once, after a delay, or when test control's
 * release counter moves, and the connection is closed.
 */
#include "WebServer.h"

#include "ServerContext.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <map>

namespace {

// Created on first use, because TESTSERVER_WEB adds handlers from static initialisers of other
// files, whose order is not fixed.
std::map<QString, WebHandler> &Handlers()
{
    static std::map<QString, WebHandler> table;
    return table;
}

// Appends to what is there, so the query and the body can share one list. "a=1&b&c=x+y" gives a
// with "1", b with an empty value and c with "x y".
void ReadForm(const QString &text, QList<QPair<QString, QString>> &fields)
{
    if (text.isEmpty())
        return;
    for (const QString &pair : text.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        auto decode = [](QString s) {
            // Done before percent decoding, so that a plus sent as %2B stays a plus.
            s.replace(QLatin1Char('+'), QLatin1Char(' '));
            return QUrl::fromPercentEncoding(s.toLatin1());
        };
        if (eq < 0)
            fields.append({decode(pair), QString()});
        else
            fields.append({decode(pair.left(eq)), decode(pair.mid(eq + 1))});
    }
}

QByteArray StatusText(int status)
{
    switch (status) {
    case 200: return "OK";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

} // namespace

// Names are compared with case, and the first match wins. As serve() reads the query before the
// body, a query field hides a body field of the same name.
QString WebRequest::field(const QString &name) const
{
    for (const auto &f : fields)
        if (f.first == name)
            return f.second;
    return QString();
}

QByteArray WebRequest::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

// Stored in lower case, the form serve() looks up; adding a path again replaces its handler.
void WebTable::add(const QString &path, WebHandler handler)
{
    Handlers()[path.toLower()] = std::move(handler);
}

WebServer::WebServer(ServerContext &server)
    : m_server(server)
{
    connect(&m_tcp, &QTcpServer::newConnection, this, &WebServer::accept);
}

bool WebServer::listen(const QHostAddress &address, quint16 port)
{
    return m_tcp.listen(address, port);
}

void WebServer::accept()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *s = m_tcp.nextPendingConnection()) {
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { serve(s); });
    }
}

void WebServer::serve(QTcpSocket *socket)
{
    // Waits for the whole head and the body its Content-Length announces.
    QByteArray data = socket->property("buffer").toByteArray() + socket->readAll();
    // A request may come in several pieces; until it is whole, the bytes so far wait in the
    // socket's "buffer" property and the next readyRead starts over from them.
    const qsizetype headEnd = data.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        socket->setProperty("buffer", data);
        return;
    }
    const QList<QByteArray> lines = data.left(headEnd).split('\n');
    qsizetype length = 0;
    QByteArray contentType;
    QByteArray authorization;
    QList<QPair<QByteArray, QByteArray>> headers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Trimming also takes off the CR that splitting at LF leaves.
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        const QByteArray name = line.left(colon).trimmed().toLower();
        if (name == "content-length")
            length = line.mid(colon + 1).trimmed().toLongLong();
        else if (name == "content-type")
            contentType = line.mid(colon + 1).trimmed().toLower();
        else if (name == "authorization")
            authorization = line.mid(colon + 1).trimmed();
    }
    // The 4 is the blank line's CR LF CR LF: a head ending at 100 with a length of 20 needs 124
    // bytes. Without a Content-Length the length is 0 and the head alone is enough.
    if (data.size() < headEnd + 4 + length) {
        socket->setProperty("buffer", data);
        return;
    }
    socket->setProperty("buffer", QByteArray());
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    WebRequest in;
    // value() gives an empty string for a missing part, where at() would assert on a short request
    // line.
    in.method = QString::fromLatin1(requestLine.value(0));
    in.authorization = authorization;
    in.headers = headers;
    const QString target = QString::fromLatin1(requestLine.value(1));
    const qsizetype q = target.indexOf(QLatin1Char('?'));
    in.path = q < 0 ? target : target.left(q);
    if (q >= 0)
        ReadForm(target.mid(q + 1), in.fields);
    // A multipart body is not made of name=value pairs; a body without a Content-Type is read as a
    // form.
    if (!contentType.startsWith("multipart"))
        ReadForm(QString::fromUtf8(data.mid(headEnd + 4, length)), in.fields);

    // Logged before any fault is taken, so requests that are made to fail appear too.
    m_server.log.appendWeb(in.path, in.fields);

    WebReply out;
    const std::optional<WebFault> taken = m_server.control.takeWebFault(in.path);
    const WebFault fault = taken.value_or(WebFault{});
    // Without a fault taken, `fault` is a default one whose kind is Close, hence the has_value()
    // tests. Delay and Hold still run the handler; the other kinds stand in for it.
    const bool faulted = taken.has_value() && fault.kind != WebFault::Delay && fault.kind != WebFault::Hold;
    const int delay = taken.has_value() && fault.kind == WebFault::Delay ? fault.ms : 0;
    const bool held = taken.has_value() && fault.kind == WebFault::Hold;
    if (faulted) {
        if (fault.kind == WebFault::Close) {
            socket->abort();
            return;
        }
        if (fault.kind == WebFault::Unavailable) {
            out.status = 503;
            out.body = "Service Unavailable";
            out.contentType = "text/plain";
        } else {
            // A scripted body goes out with the defaults of WebReply, status 200 and text/xml.
            out.body = fault.body;
        }
    } else {
        auto it = Handlers().find(in.path.toLower());
        if (it == Handlers().end())
            it = Handlers().find(QStringLiteral("*"));
        if (it == Handlers().end()) {
            out.status = 404;
            out.contentType = "text/plain";
            out.body = "Not Found";
        } else {
            it->second(m_server, in, out);
        }
    }
    // The handler has already run by now: a delay or hold puts off only the sending, not the
    // effects of the request.
    QByteArray reply = "HTTP/1.0 " + QByteArray::number(out.status) + ' ' + StatusText(out.status) + "\r\n";
    reply += "Content-Type: " + out.contentType + "\r\n";
    reply += "Content-Length: " + QByteArray::number(out.body.size()) + "\r\n";
    reply += out.extraHeaders;
    reply += "Connection: close\r\n\r\n";
    reply += out.body;
    if (held) {
        // Looked at ten times a second: a release sends the answer, a drop
        // closes the connection without one.
        auto *timer = new QTimer(socket);
        // Remembered from the start of the hold, so that only a later release or drop counts.
        const int releases = m_server.control.releases(), drops = m_server.control.drops();
        QObject::connect(timer, &QTimer::timeout, socket, [this, timer, socket, reply, releases, drops] {
            if (socket->state() != QAbstractSocket::ConnectedState) {
                timer->stop();
                return;
            }
            // Tested before the release: when both came since the last tick, the connection closes
            // without an answer.
            if (m_server.control.drops() != drops) {
                timer->stop();
                socket->abort();
            } else if (m_server.control.releases() != releases) {
                timer->stop();
                socket->write(reply);
                socket->disconnectFromHost();
            }
        });
        timer->start(100);
        return;
    }
    if (delay > 0) {
        // With the socket as context, the call is dropped if the socket is destroyed first.
        QTimer::singleShot(delay, socket, [s = QPointer<QTcpSocket>(socket), reply] {
            if (s && s->state() == QAbstractSocket::ConnectedState) {
                s->write(reply);
                s->disconnectFromHost();
            }
        });
        return;
    }
    socket->write(reply);
    // Unlike abort(), this lets the written bytes go out before closing.
    socket->disconnectFromHost();
}
