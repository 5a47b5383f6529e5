#include "ListPort.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace {

ListPortFactory &Factory()
{
    // Created on first use, so a registration during static initialisation finds it ready.
    static ListPortFactory f;
    return f;
}

// Accepts and holds connections; reads and drops whatever arrives.
class ReservedListPort : public ListPortService
{
public:
    bool start(const QHostAddress &address, quint16 port) override
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // One signal may cover several waiting connections, so all are taken.
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                // Reading and discarding keeps the socket's buffer from growing.
                QObject::connect(s, &QTcpSocket::readyRead, s, [s] { s->readAll(); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        return m_server.listen(address, port);
    }
    quint16 port() const override { return m_server.serverPort(); }

private:
    QTcpServer m_server;
};

} // namespace

void SetListPortFactory(ListPortFactory factory)
{
    Factory() = std::move(factory);
}

std::unique_ptr<ListPortService> CreateListPortService(ServerContext &server)
{
    if (Factory())
        return Factory()(server);
    return std::make_unique<ReservedListPort>();
}
