#pragma once
// The list port of the test server. Frames in both directions are a 32-bit
// little-endian length and that many bytes of Windows-1252 text; a frame of
// length 0 is the console's acknowledgement and is read and dropped. The
// console's requests are <client2zenk type=... list=.../> elements:
//   connect / disconnect   subscribe or drop one list for this connection
//   refresh                "refreshing", every row as an Insert item (packed
//                          into "bulk" frames of at most 128,000 bytes when
//                          bulk="true", else one frame each), "refreshed"
//   insert / delete        change the row id/subid of the list (every
//                          subscriber hears of it)
// Changes made through PushedLists go to the subscribers of their list.
#include "ListPort.h"

#include <QHash>
#include <QHostAddress>
#include <QSet>
#include <QTcpServer>

#include <pugixml.hpp>

#include <functional>

class QTcpSocket;
class ServerContext;

class ListService : public ListPortService
{
public:
    explicit ListService(ServerContext &server);
    ~ListService() override;

    bool start(const QHostAddress &address, quint16 port) override;
    quint16 port() const override { return m_port; }

    // The running service (test control reaches it this way), or nullptr.
    static ListService *current();

    // Largest frame the server sends in a refresh.
    static constexpr int MaxFrame = 128000;
    // One frame: the length of text as 32-bit little-endian, then text.
    static QByteArray Frame(const QByteArray &text);

    // Test control: writes these bytes as they are to every subscriber of list.
    void pushRaw(const QString &list, const QByteArray &bytes);
    // Test control: closes every list connection.
    void dropAll();
    // Test control: stops accepting connections for ms milliseconds.
    void pause(int ms);
    // Test control: the subscriptions of each open connection.
    QList<QStringList> subscriptions() const;
    // Further request types (beyond connect, disconnect, refresh, insert and
    // delete) are handled by code registered from the module files, e.g.
    //     static const bool r = ListService::RegisterRequestType("request", &MyHandler);
    // The handler gets the whole <client2zenk> element.
    using RequestHandler = std::function<void(ServerContext &, const pugi::xml_node &)>;
    static bool RegisterRequestType(const QString &type, RequestHandler handler);

    // Test control: every request frame received so far, oldest first.
    QList<QByteArray> received() const { return m_received; }

private:
    struct Conn {
        QByteArray buffer;
        QSet<QString> lists;
        QStringList order; // subscriptions in the order they were made
    };

    static QHash<QString, RequestHandler> &RequestTypes();
    void accept();
    void read(QTcpSocket *socket);
    void handle(QTcpSocket *socket, const QByteArray &text);
    void refresh(QTcpSocket *socket, const QString &list, bool bulk);
    void publish(const QString &list, const QByteArray &item);
    static void writeFrame(QTcpSocket *socket, const QByteArray &text);

    ServerContext &m_server;
    QTcpServer m_listener;
    QHostAddress m_address;
    quint16 m_port = 0;
    QHash<QTcpSocket *, Conn> m_conns;
    QList<QByteArray> m_received;
};
