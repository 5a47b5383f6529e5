/*
 * Turns each accepted descriptor into a low-delay socket served by its own RequestConnection.
 */
#include "RequestServer.h"

#include "RequestConnection.h"

RequestServer::RequestServer(ServerContext &server, Modules &modules, QObject *parent)
    : QTcpServer(parent)
    , m_server(server)
    , m_modules(modules)
{
}

void RequestServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    auto *connection = new RequestConnection(socket, m_server, m_modules);
    // The socket owns the connection, so its deletion after a disconnect destroys both.
    connection->setParent(socket);
}
