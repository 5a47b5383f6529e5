#pragma once
// The trail map window's local page server: plain HTTP on 127.0.0.1 from a
// base port (the first port that opens), one request per connection. Each
// request's path and raw query parameters go to the handler, which answers
// the reply text. The live map's page bridge can take its place: the window
// only hands it the handler.
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QTcpServer;

class TSnailPageServer : public QObject
{
    Q_OBJECT
public:
    // Reply body and its content type for a path and its "name=value" parameters.
    using Handler = std::function<QByteArray(const QString &path, const QStringList &params, QByteArray *type)>;
    TSnailPageServer(QObject *parent, Handler handler);
    // Listens on the first free port from `basePort`; false when none opens.
    bool Start(quint16 basePort);
    quint16 Port() const;

private:
    void Serve();
    QTcpServer *tcp;
    Handler handler;
};
