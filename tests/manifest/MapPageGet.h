#pragma once
// One HTTP request to a map window's local page server, as its page would
// send it; the body of the answer.
#include "MapPageKey.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QTcpSocket>

inline QByteArray Get(quint16 port, const QString &pathAndQuery)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000))
        return "no connection";
    socket.write(QStringLiteral("GET %1 HTTP/1.1\r\nHost: 127.0.0.1:%2\r\nConnection: close\r\n\r\n")
                     .arg(pathAndQuery)
                     .arg(port)
                     .toLatin1());
    QByteArray reply;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(200)
            && socket.state() != QAbstractSocket::ConnectedState)
            break;
        reply += socket.readAll();
        const int head = reply.indexOf("\r\n\r\n");
        if (head >= 0) {
            const int at = reply.toLower().indexOf("content-length:");
            if (at >= 0 && at < head) {
                const int length = reply.mid(at + 15, reply.indexOf("\r\n", at) - at - 15).trimmed().toInt();
                if (reply.size() >= head + 4 + length)
                    return reply.mid(head + 4, length);
            }
        }
    }
    const int head = reply.indexOf("\r\n\r\n");
    return head >= 0 ? reply.mid(head + 4) : reply;
}


// The same, as the window's page sends it: to the port of its address, with
// its key.
inline QByteArray Get(const QString &pageUrl, const QString &pathAndQuery)
{
    return Get(quint16(QUrl(pageUrl).port()), WithPageKey(pathAndQuery, PageKeyOf(pageUrl)));
}
