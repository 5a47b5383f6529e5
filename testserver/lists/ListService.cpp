/*
 * Serves list subscriptions over TCP on Qt's event loop. Bytes from a socket collect in its Conn
 * until read can cut out a whole frame, which handle then turns into a subscription change, a
 * refresh, a row change or a registered request. Row changes go to PushedLists and come back
 * through its published signal, which publish passes on to the subscribed sockets. m_conns is the
 * shared state behind all of this: a socket without an entry there is neither read nor written to
 * by these paths.
 */
#include "ListService.h"

#include "PushedLists.h"
#include "Xml.h"

#include <QTcpSocket>
#include <QTimer>

namespace {

ListService *g_current = nullptr;

// Longest request frame the server accepts from a console.
constexpr qint32 kMaxRequest = 16 * 1024 * 1024;

} // namespace

TESTSERVER_LIST_PORT([](ServerContext &s) { return std::make_unique<ListService>(s); })

ListService::ListService(ServerContext &server)
    : m_server(server)
{
    g_current = this;
    // Using this as the context ends the connection when the service is destroyed.
    QObject::connect(&PushedLists::instance(), &PushedLists::published, this,
                     [this](const QString &list, const QByteArray &item) { publish(list, item); });
    QObject::connect(&m_listener, &QTcpServer::newConnection, this, [this] { accept(); });
}

ListService::~ListService()
{
    // A newer service may have taken the pointer over, so only its own entry is cleared.
    if (g_current == this)
        g_current = nullptr;
    // Must happen here: m_conns is destroyed before m_listener, which owns the sockets, and their
    // disconnected handler would otherwise still reach for it.
    dropAll();
}

ListService *ListService::current()
{
    return g_current;
}

bool ListService::start(const QHostAddress &address, quint16 port)
{
    m_address = address;
    if (!m_listener.listen(address, port))
        return false;
    // Asked back from the listener because port 0 lets the system choose one; pause needs the real
    // number to reopen the same port.
    m_port = m_listener.serverPort();
    return true;
}

void ListService::accept()
{
    while (QTcpSocket *s = m_listener.nextPendingConnection()) {
        m_conns.insert(s, Conn());
        QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
        QObject::connect(s, &QTcpSocket::disconnected, this, [this, s] {
            m_conns.remove(s);
            s->deleteLater();
        });
    }
}

void ListService::read(QTcpSocket *socket)
{
    auto it = m_conns.find(socket);
    if (it == m_conns.end())
        return;
    it->buffer += socket->readAll();
    for (;;) {
        // Looked up again on each round, since handling the previous frame may have removed this
        // connection or moved its entry.
        it = m_conns.find(socket);
        if (it == m_conns.end())
            return;
        QByteArray &buf = it->buffer;
        if (buf.size() < 4)
            return;
        const auto *u = reinterpret_cast<const uchar *>(buf.constData());
        const auto len = qint32(quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24);
        // The length is checked before it is used in a sum, so 4 + len cannot overflow. A length
        // with its top bit set shows up as negative here.
        if (len < 0 || len > kMaxRequest) {
            socket->abort(); // out of step: the console reconnects
            return;
        }
        if (buf.size() < 4 + len)
            return;
        const QByteArray text = buf.mid(4, len);
        // Taken off the buffer before handling, because buf may no longer be valid once handle
        // returns.
        buf.remove(0, 4 + len);
        if (len > 0) // length 0: an acknowledgement, dropped
            handle(socket, text);
    }
}

void ListService::handle(QTcpSocket *socket, const QByteArray &text)
{
    // Keeps the latest 10000 frames. They are recorded before parsing, so frames that are not XML
    // are kept too.
    if (m_received.size() >= 10000)
        m_received.removeFirst();
    m_received.append(text);
    pugi::xml_document doc;
    if (!xml::Parse(text, doc))
        return;
    const pugi::xml_node req = doc.document_element();
    if (!xml::Is(req, "client2zenk"))
        return;
    const QString type = xml::Attr(req, "type").trimmed().toLower();
    const QString list = PushedLists::Name(xml::Attr(req, "list"));
    Conn &conn = m_conns[socket];
    if (type == QLatin1String("connect")) {
        // The set answers membership for publish, while the list keeps the order; both must change
        // together. A repeated connect changes nothing.
        if (!conn.lists.contains(list)) {
            conn.lists.insert(list);
            conn.order.append(list);
        }
    } else if (type == QLatin1String("disconnect")) {
        conn.lists.remove(list);
        conn.order.removeAll(list);
    } else if (type == QLatin1String("refresh")) {
        refresh(socket, list, xml::Attr(req, "bulk").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
    } else if (type == QLatin1String("insert")) {
        QByteArray row;
        for (pugi::xml_node c = req.first_child(); c; c = c.next_sibling())
            row += xml::Render(c);
        PushedLists::instance().insertWire(list, PushedLists::Key(xml::AttrInt(req, "id"), xml::AttrInt(req, "subid")),
                                           row);
    } else if (type == QLatin1String("delete")) {
        PushedLists::instance().remove(list, PushedLists::Key(xml::AttrInt(req, "id"), xml::AttrInt(req, "subid")));
    } else if (const auto it = RequestTypes().constFind(type); it != RequestTypes().constEnd()) {
        (*it)(m_server, req);
    }
}

QHash<QString, ListService::RequestHandler> &ListService::RequestTypes()
{
    // Built on first use, so registrations made while other files' statics are being initialised
    // find it ready.
    static QHash<QString, RequestHandler> types;
    return types;
}

bool ListService::RegisterRequestType(const QString &type, RequestHandler handler)
{
    // Stored in the trimmed lower-case form that handle looks up. Registering a type again
    // replaces its handler, but the built-in types are tested first and cannot be replaced.
    RequestTypes().insert(type.trimmed().toLower(), std::move(handler));
    return true;
}

void ListService::refresh(QTcpSocket *socket, const QString &list, bool bulk)
{
    // The two markers are sent even for an empty list, and no subscription is needed to ask for a
    // refresh.
    writeFrame(socket, PushedLists::Item("refreshing", list));
    const QList<QByteArray> items = PushedLists::instance().insertItems(list);
    static const QByteArray open = "<bulk>";
    static const QByteArray close = "</bulk>";
    QByteArray frame;
    for (const QByteArray &item : items) {
        if (!bulk) {
            writeFrame(socket, item);
            continue;
        }
        // The closing tag is counted in. With three rows of 60000 bytes, two fit at 120013 with
        // both tags; the third would make 180013, so the pair is sent and the third opens a new
        // frame.
        if (!frame.isEmpty() && frame.size() + item.size() + close.size() > MaxFrame) {
            writeFrame(socket, frame + close);
            socket->flush(); // start sending while the rest is packed
            frame.clear();
        }
        if (frame.isEmpty()) {
            // The frame is empty at this point, so earlier rows have already gone out and the row
            // order holds.
            if (open.size() + item.size() + close.size() > MaxFrame) {
                writeFrame(socket, item); // a row too large to share a frame goes alone
                continue;
            }
            frame.reserve(MaxFrame);
            frame = open;
        }
        frame += item;
    }
    if (!frame.isEmpty())
        writeFrame(socket, frame + close);
    writeFrame(socket, PushedLists::Item("refreshed", list));
}

void ListService::publish(const QString &list, const QByteArray &item)
{
    for (auto it = m_conns.begin(); it != m_conns.end(); ++it) {
        if (it->lists.contains(list))
            writeFrame(it.key(), item);
    }
}

QByteArray ListService::Frame(const QByteArray &text)
{
    const auto u = quint32(text.size());
    QByteArray frame;
    frame.reserve(4 + text.size());
    // The lowest byte goes first: a length of 300 is sent as 2C 01 00 00.
    frame.append(char(u & 0xff)).append(char((u >> 8) & 0xff)).append(char((u >> 16) & 0xff)).append(char(u >> 24));
    frame.append(text);
    return frame;
}

void ListService::writeFrame(QTcpSocket *socket, const QByteArray &text)
{
    socket->write(Frame(text));
}

void ListService::pushRaw(const QString &list, const QByteArray &bytes)
{
    // Subscriptions are stored under the name PushedLists::Name gives, so the caller's spelling
    // has to pass through it as well.
    const QString name = PushedLists::Name(list);
    for (auto it = m_conns.begin(); it != m_conns.end(); ++it) {
        if (it->lists.contains(name))
            it.key()->write(bytes);
    }
}

void ListService::dropAll()
{
    // The sockets are copied out and detached from this service before the abort, so the
    // disconnected handler does not run and change m_conns during the loop.
    const QList<QTcpSocket *> sockets = m_conns.keys();
    m_conns.clear();
    for (QTcpSocket *s : sockets) {
        s->disconnect(this);
        s->abort();
        s->deleteLater();
    }
}

void ListService::pause(int ms)
{
    // Only new connections are refused; open ones carry on. The timer's check skips the listen
    // when the timer of an overlapping pause has already reopened the port.
    m_listener.close();
    QTimer::singleShot(ms, this, [this] {
        if (!m_listener.isListening())
            m_listener.listen(m_address, m_port);
    });
}

QList<QStringList> ListService::subscriptions() const
{
    QList<QStringList> out;
    // Connections come in hash order, not in the order they were accepted.
    for (auto it = m_conns.constBegin(); it != m_conns.constEnd(); ++it)
        out.append(it->order);
    return out;
}
