#pragma once
// The request port: accepts connections and serves each with a
// RequestConnection (persistent, several requests one after another).
#include <QHostAddress>
#include <QTcpServer>

class Modules;
class ServerContext;

class RequestServer : public QTcpServer
{
    Q_OBJECT
public:
    RequestServer(ServerContext &server, Modules &modules, QObject *parent = nullptr);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    ServerContext &m_server;
    Modules &m_modules;
};
