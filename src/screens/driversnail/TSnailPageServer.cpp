/*
 * Answers plain HTTP on the loopback address: Serve takes each waiting connection, splits its
 * request line into a path and parameters, and writes back what the one handler returns.
 * Everything runs in the event loop of the object's thread, so a slow handler holds up the other
 * requests.
 */
#include "screens/driversnail/TSnailPageServer.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

TSnailPageServer::TSnailPageServer(QObject *parent, Handler h) : QObject(parent), tcp(new QTcpServer(this)), handler(std::move(h))
{
    connect(tcp, &QTcpServer::newConnection, this, &TSnailPageServer::Serve);
}

bool TSnailPageServer::Start(quint16 basePort)
{
    // The counter is 32 bits wide so that the loop can end: a 16-bit one would wrap from 65535 to
    // 0.
    for (quint32 port = basePort; port <= 65535; ++port)
        if (tcp->listen(QHostAddress::LocalHost, quint16(port)))
            return true;
    return false;
}

quint16 TSnailPageServer::Port() const { return tcp->serverPort(); }

void TSnailPageServer::Serve()
{
    while (QTcpSocket *s = tcp->nextPendingConnection()) {
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
            // A request may come in pieces, so nothing happens until its first line is whole. The
            // property keeps header lines that arrive later from being taken for another request.
            if (s->property("answered").toBool() || !s->canReadLine())
                return;
            const QByteArray line = s->readLine().trimmed();
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() < 2)
                return s->disconnectFromHost();
            const QByteArray target = parts[1];
            const int q = target.indexOf('?');
            const QString path = QUrl::fromPercentEncoding(q < 0 ? target : target.left(q));
            QStringList params;
            // The query is split before it is decoded, so an encoded "&" (%26) inside a value does
            // not cut it in two.
            if (q >= 0)
                for (const QByteArray &p : target.mid(q + 1).split('&'))
                    if (!p.isEmpty())
                        params << QUrl::fromPercentEncoding(p);
            QByteArray type = "text/html";
            const QByteArray body = handler ? handler(path, params, &type) : QByteArray();
            s->setProperty("answered", true);
            s->write("HTTP/1.0 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body);
            s->disconnectFromHost();
        });
    }
}
