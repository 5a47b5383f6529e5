#include "frames/mapbridge/TMapPageServer.h"

#include "frames/mapbridge/MapText.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHostAddress>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <iterator>
#include <cmath>

// The HTTP side: lives on the server thread; reads only the bridge's
// locked state and posts everything else to the window.
class TMapHttpServer : public QAbstractHttpServer
{
public:
    explicit TMapHttpServer(TMapPageServer *bridge) : m_bridge(bridge) {}
    quint16 port = 0;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
    }

private:
    void Post(const std::function<void()> &what) const;
    TMapPageServer *m_bridge;
};

namespace {

const QByteArray HtmlType = QByteArrayLiteral("text/html");
const QByteArray ScriptType = QByteArrayLiteral("application/javascript");

QByteArray HeaderValue(const QHttpServerRequest &request, const QByteArray &name)
{
    for (const auto &h : request.headers())
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

void Reply(QHttpServerResponder &&responder, const QByteArray &body, const QByteArray &type,
           const QByteArray &cookie = QByteArray())
{
    if (cookie.isEmpty())
        responder.write(body, {{QByteArrayLiteral("Content-Type"), type},
                               {QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store")}});
    else
        responder.write(body, {{QByteArrayLiteral("Content-Type"), type},
                               {QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store")},
                               {QByteArrayLiteral("Set-Cookie"), cookie}});
}

// The cookie that carries the page's key to the requests of scripts that do
// not add it themselves (a map script from a script host): one name per
// port, as cookies do not tell ports apart.
QByteArray KeyCookieName(quint16 port)
{
    return "mappagekey" + QByteArray::number(port);
}

// The key of the page's cookie, taken only from a request the browser marks
// as sent by a page of this very origin (another port of 127.0.0.1 is the
// same site to a cookie, not the same origin).
QString CookieKey(const QHttpServerRequest &request, quint16 port)
{
    if (HeaderValue(request, QByteArrayLiteral("Sec-Fetch-Site")).trimmed() != "same-origin")
        return QString();
    const QByteArray name = KeyCookieName(port) + '=';
    for (const auto &h : request.headers())
        if (h.first.compare("Cookie", Qt::CaseInsensitive) == 0)
            for (QByteArray part : h.second.split(';')) {
                part = part.trimmed();
                if (part.startsWith(name))
                    return QString::fromLatin1(part.mid(name.size()));
            }
    return QString();
}


// The query's parameters in order, each "name=value" as one text; the page
// key's parameter is taken off and its value returned in `key`.
QStringList Parameters(const QHttpServerRequest &request, QString *key = nullptr)
{
    QStringList out;
    const QByteArray query = request.url().query(QUrl::FullyEncoded).toLatin1();
    if (query.isEmpty())
        return out;
    const QString keyHead = QLatin1String(TMapPageServer::PageKeyName) + QLatin1Char('=');
    for (const QByteArray &p : query.split('&')) {
        const QString text = QUrl::fromPercentEncoding(p);
        if (text.startsWith(keyHead)) {
            if (key)
                *key = text.mid(keyHead.size());
            continue;
        }
        out << text;
    }
    return out;
}

// 128 random bits from the system's generator, as hex.
QString NewPageKey()
{
    QByteArray bits(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bits.data()), 4);
    return QString::fromLatin1(bits.toHex());
}

// Compares without stopping at the first difference.
bool SameKey(const QString &a, const QString &b)
{
    if (a.size() != b.size() || a.isEmpty())
        return false;
    char16_t diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= a[i].unicode() ^ b[i].unicode();
    return diff == 0;
}

void Refuse(QHttpServerResponder &&responder, QHttpServerResponder::StatusCode code)
{
    responder.write(code);
}

} // namespace

void TMapHttpServer::Post(const std::function<void()> &what) const
{
    if (!what || !m_bridge->m_window)
        return;
    QMetaObject::invokeMethod(m_bridge->m_window.data(), what, Qt::QueuedConnection);
}

bool TMapHttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    using Status = QHttpServerResponder::StatusCode;
    // The page only ever sends GET.
    if (request.method() != QHttpServerRequest::Method::Get) {
        Refuse(makeResponder(request, socket), Status::MethodNotAllowed);
        return true;
    }
    // No request of the page comes near this; longer ones are not read.
    if (request.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority).size() > TMapPageServer::PageRequestLimit) {
        Refuse(makeResponder(request, socket), Status::UriTooLong);
        return true;
    }
    // Only our own browser, addressing this server by its loopback name, is
    // served: another site's page reaching 127.0.0.1 through a rebound name
    // gets nothing, and a page of another origin that names itself neither.
    const QByteArray self = "127.0.0.1:" + QByteArray::number(port);
    const QByteArray origin = HeaderValue(request, QByteArrayLiteral("Origin"));
    if (HeaderValue(request, QByteArrayLiteral("Host")) != self || (!origin.isEmpty() && origin != "http://" + self)) {
        Refuse(makeResponder(request, socket), Status::Forbidden);
        return true;
    }
    const QString path = request.url().path().toLower();
    const TMapPageServer::Config &cfg = m_bridge->m_config;
    // The map script's own files are the same for everyone and change
    // nothing: the page's script tags load them without the key.
    if (m_bridge->PageValues().scriptBase.isEmpty()) {
        if (path == QLatin1String("/jsapi")) {
            Reply(makeResponder(request, socket), QByteArray(), ScriptType);
            return true;
        }
        if (path.startsWith(QLatin1String("/gmap/")) && path.endsWith(QLatin1String(".js"))) {
            Reply(makeResponder(request, socket), TMapPageServer::MapScript(), ScriptType);
            return true;
        }
    }
    // Everything else answers the window's own page only.
    QString key;
    const QStringList params = Parameters(request, &key);
    if (key.isEmpty())
        key = CookieKey(request, port);
    if (!SameKey(key, m_bridge->m_pageKey)) {
        Refuse(makeResponder(request, socket), Status::Forbidden);
        return true;
    }
    const bool page = path == QLatin1String("/zoomap.php");
    // The page hands its key on to every request of its own origin.
    const QByteArray cookie =
        page ? KeyCookieName(port) + '=' + m_bridge->m_pageKey.toLatin1() + "; Path=/; SameSite=Strict; HttpOnly"
             : QByteArray();
    if (cfg.handler && (page || path == QLatin1String("/updates.php"))) {
        Reply(makeResponder(request, socket), m_bridge->AnswerByHandler(path, params), HtmlType, cookie);
        Post(page ? cfg.pageServed : cfg.activity);
        return true;
    }
    if (page) {
        Reply(makeResponder(request, socket), m_bridge->AnswerPage(), HtmlType, cookie);
        Post(cfg.pageServed);
        return true;
    }
    if (path == QLatin1String("/updates.php")) {
        Reply(makeResponder(request, socket), m_bridge->AnswerPoll(params), HtmlType);
        socket->flush();
        Post(cfg.activity);
        return true;
    }
    // What a request causes is posted before it is answered: whoever has
    // the answer finds it queued on the window.
    if (!cfg.extraPath.isEmpty() && path == cfg.extraPath.toLower()) {
        if (cfg.extra)
            Post([extra = cfg.extra, params] { extra(params); });
        Reply(makeResponder(request, socket), QByteArray(), HtmlType);
        return true;
    }
    if (cfg.clicks) {
        if (cfg.click)
            Post([click = cfg.click, params] { click(params); });
        Post(cfg.activity);
    }
    Reply(makeResponder(request, socket), QByteArray(), HtmlType);
    return true;
}

// ---------------------------------------------------------------------------

bool TMapView::InRange() const
{
    return std::isfinite(lat) && std::isfinite(lng) && lat >= -90 && lat <= 90 && lng >= -180 && lng <= 180 &&
           zoom >= MinZoom && zoom <= MaxZoom;
}

TMapPageServer::TMapPageServer(QObject *window, Config config)
    : m_window(window), m_config(std::move(config)), m_pageKey(NewPageKey())
{
    m_deliveryTimer = std::make_unique<QTimer>();
    m_deliveryTimer->setSingleShot(true);
    QObject::connect(m_deliveryTimer.get(), &QTimer::timeout, m_deliveryTimer.get(), [this] { DeliverView(); });
}

TMapPageServer::~TMapPageServer()
{
    Stop();
}

bool TMapPageServer::Start()
{
    if (m_server)
        return true;
    auto server = std::make_unique<TMapHttpServer>(this);
    // The first free port from the base port, found by a plain TCP server:
    // the HTTP server's own listen warns of every port it finds taken (the
    // other map windows' and other programs'), a warning a despatcher's
    // console would show for nothing. The HTTP server then serves on it.
    auto tcp = std::make_unique<QTcpServer>();
    quint16 port = 0;
    for (int p = m_config.basePort; p <= 65535 && port == 0; ++p)
        if (tcp->listen(QHostAddress::LocalHost, quint16(p)))
            port = tcp->serverPort();
    if (port == 0)
        return false;
    server->bind(tcp.release());
    server->port = port;
    m_port = port;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("map page server"));
    server->moveToThread(m_thread);
    QObject::connect(server.get(), &QObject::destroyed, [this] { std::lock_guard<std::mutex> ended(m_serverEnd); });
    m_server = server.release();
    m_thread->start();
    return true;
}

void TMapPageServer::Stop()
{
    if (!m_thread)
        return;
    // The server (and its connections) are deleted on their own thread as
    // it finishes (a thread deletes its deferred objects on the way out);
    // the join orders that before anything this thread frees next.
    m_server->deleteLater();
    m_server = nullptr;
    m_thread->quit();
    m_thread->wait();
    { std::lock_guard<std::mutex> ended(m_serverEnd); }
    delete m_thread;
    m_thread = nullptr;
    m_port = 0;
}

QString TMapPageServer::PageUrl(const QString &mapKey) const
{
    return QStringLiteral("http://127.0.0.1:%1/zoomap.php?apikey=%2&%3=%4")
        .arg(QString::number(m_port), MapUrlValue(mapKey), QLatin1String(PageKeyName), m_pageKey);
}

QString TMapPageServer::OwnScriptBase() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

bool TMapPageServer::OwnPoll() const
{
    return !m_config.handler && !m_config.pollAnswer;
}

void TMapPageServer::Queue(const QString &command)
{
    QMutexLocker lock(&m_lock);
    if (OwnPoll())
        m_commands.Push(command);
    else
        m_queue.push_back(command);
}

void TMapPageServer::Queue(const QStringList &commands)
{
    QMutexLocker lock(&m_lock);
    if (OwnPoll()) {
        for (const QString &c : commands)
            m_commands.Push(c);
    } else {
        m_queue.insert(m_queue.end(), commands.begin(), commands.end());
    }
}

void TMapPageServer::Queue(TMapCommandQueue &commands)
{
    QMutexLocker lock(&m_lock);
    if (OwnPoll()) {
        m_commands.Append(commands);
    } else {
        const QStringList texts = commands.Commands();
        m_queue.insert(m_queue.end(), texts.begin(), texts.end());
        commands.Clear();
    }
}

int TMapPageServer::QueueLength() const
{
    QMutexLocker lock(&m_lock);
    return OwnPoll() ? m_commands.Size() : int(m_queue.size());
}

QStringList TMapPageServer::QueuedCommands() const
{
    QMutexLocker lock(&m_lock);
    return OwnPoll() ? m_commands.Commands() : QStringList(m_queue.begin(), m_queue.end());
}

void TMapPageServer::ClearQueue()
{
    QMutexLocker lock(&m_lock);
    m_commands.Clear();
    m_queue.clear();
}

TMapView TMapPageServer::View() const
{
    QMutexLocker lock(&m_lock);
    return m_view;
}

void TMapPageServer::SetView(const TMapView &view)
{
    QMutexLocker lock(&m_lock);
    m_view = view;
}

void TMapPageServer::SetPageValues(const TMapPageValues &values)
{
    QMutexLocker lock(&m_lock);
    m_values = values;
}

TMapPageValues TMapPageServer::PageValues() const
{
    QMutexLocker lock(&m_lock);
    return m_values;
}

QByteArray TMapPageServer::Batch(std::deque<QString> &queue, int limit, bool escape)
{
    // The answer's length is known before it is put together: one buffer.
    const int count = int(std::min<size_t>(size_t(std::max(limit, 0)), queue.size()));
    qsizetype length = 20;
    for (int n = 0; n < count; ++n)
        length += queue[size_t(n)].size() + 3;
    QString out;
    out.reserve(length);
    out += QLatin1String("var C = new Array(");
    for (int n = 0; n < count; ++n) {
        if (n > 0)
            out += QLatin1Char(',');
        out += QLatin1Char('"');
        out += escape ? EscapeMapCommand(queue.front()) : queue.front();
        out += QLatin1Char('"');
        queue.pop_front();
    }
    out += QLatin1String(");");
    return out.toUtf8();
}

bool TMapPageServer::ApplyPollParameters(const QStringList &params, TMapView &view)
{
    bool taken = false;
    for (const QString &p : params) {
        const QString head = p.left(3).toLower();
        const bool latitude = head == QLatin1String("lat");
        if (latitude || head == QLatin1String("lon")) {
            const QString value = p.mid(4, 99).trimmed();
            bool ok = false;
            const double v = value.toDouble(&ok);
            const double limit = latitude ? 90 : 180;
            if (!ok || !std::isfinite(v) || v < -limit || v > limit)
                continue;
            (latitude ? view.lat : view.lng) = v;
            taken = true;
        } else if (p.left(4).toLower() == QLatin1String("zoom")) {
            bool ok = false;
            const int v = p.mid(5, 99).trimmed().toInt(&ok);
            if (!ok || v < TMapView::MinZoom || v > TMapView::MaxZoom)
                continue;
            view.zoom = v;
            taken = true;
        }
    }
    return taken;
}

QByteArray TMapPageServer::AnswerPoll(const QStringList &params)
{
    bool escape = false;
    {
        QMutexLocker lock(&m_lock);
        if (ApplyPollParameters(params, m_view))
            ReportView(m_view);
        if (m_config.pollAnswer)
            return m_config.pollAnswer(m_queue);
        m_commands.TakeFront(std::max(m_config.batchLimit, 0), m_batch);
        escape = m_config.escape;
    }
    // The answer is put together outside the lock: the main thread goes on
    // queueing meanwhile.
    return m_batch.Reply(escape);
}

void TMapPageServer::ReportView(const TMapView &view)
{
    if (m_reported && *m_reported == view)
        return;
    m_reported = view;
    m_toDeliver = view;
    if (m_deliveryDue)
        return;
    m_deliveryDue = true;
    QMetaObject::invokeMethod(m_deliveryTimer.get(), [this] { DeliverView(); }, Qt::QueuedConnection);
}

void TMapPageServer::DeliverView()
{
    // A second after the last hand-on at the soonest; the timer brings the
    // latest view then.
    if (m_lastDelivery.isValid() && m_lastDelivery.elapsed() < 1000) {
        if (!m_deliveryTimer->isActive())
            m_deliveryTimer->start(int(1000 - m_lastDelivery.elapsed()));
        return;
    }
    TMapView view;
    {
        QMutexLocker lock(&m_lock);
        if (!m_deliveryDue)
            return;
        m_deliveryDue = false;
        view = m_toDeliver;
    }
    m_lastDelivery.start();
    if (m_config.viewTaken && m_window)
        m_config.viewTaken(view);
}

QByteArray TMapPageServer::AnswerPage()
{
    TMapView view;
    TMapPageValues values;
    {
        QMutexLocker lock(&m_lock);
        view = m_view;
        values = m_values;
    }
    if (values.scriptBase.isEmpty())
        values.scriptBase = OwnScriptBase();
    return m_config.page ? m_config.page(view, values) : QByteArray();
}

void TMapPageServer::WithLock(const std::function<void()> &f)
{
    QMutexLocker lock(&m_lock);
    f();
}

QByteArray TMapPageServer::AnswerByHandler(const QString &path, const QStringList &params)
{
    QMutexLocker lock(&m_lock);
    TMapPageValues values = m_values;
    if (values.scriptBase.isEmpty())
        values.scriptBase = OwnScriptBase();
    return m_config.handler(path, params, m_queue, values);
}

QByteArray TMapPageServer::MapScript()
{
    QFile f(QStringLiteral(":/mapbridge/gmap.js"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
