#pragma once
// A plain GET on a map window's local page server, over loopback, as the
// embedded browser sends it (Host 127.0.0.1:<port>).
#include "MapPageKey.h"
#include "frames/mapbridge/TMapPageServer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QTcpSocket>

inline QByteArray MapGet(quint16 port, const QByteArray &path)
{
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!s.waitForConnected(3000))
        return QByteArray();
    s.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
            "\r\nConnection: close\r\n\r\n");
    QByteArray all;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 5000) {
        if (s.waitForReadyRead(100))
            all += s.readAll();
        if (s.state() != QAbstractSocket::ConnectedState) {
            all += s.readAll();
            break;
        }
        const qsizetype end = all.indexOf("\r\n\r\n");
        if (end >= 0) {
            const QByteArray head = all.left(end).toLower();
            const qsizetype cl = head.indexOf("content-length:");
            if (cl >= 0 &&
                all.size() - end - 4 >= head.mid(cl + 15, head.indexOf("\r\n", cl) - cl - 15).trimmed().toInt())
                break;
        }
    }
    return all.mid(all.indexOf("\r\n\r\n") + 4);
}

// The same, as the server's own page sends it: with the page's key.
inline QByteArray MapGet(const TMapPageServer &server, const QByteArray &path)
{
    return MapGet(server.Port(), WithPageKey(QString::fromLatin1(path), server.PageKey()).toLatin1());
}
