#include "frames/mapbridge/TMapPageServer.h"

#include "frames/mapbridge/MapText.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHostAddress>
#include <QMutexLocker>
#include <QTcpServer>
#include <QThread>
#include <QUrl>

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

void Reply(QHttpServerResponder &&responder, const QByteArray &body, const QByteArray &type)
{
    responder.write(body, {{QByteArrayLiteral("Content-Type"), type},
                           {QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store")}});
}

QByteArray HeaderValue(const QHttpServerRequest &request, const QByteArray &name)
{
    for (const auto &h : request.headers())
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

// The query's parameters in order, each "name=value" as one text.
QStringList Parameters(const QHttpServerRequest &request)
{
    QStringList out;
    const QByteArray query = request.url().query(QUrl::FullyEncoded).toLatin1();
    if (query.isEmpty())
        return out;
    for (const QByteArray &p : query.split('&'))
        out << QUrl::fromPercentEncoding(p);
    return out;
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
    // Only our own browser, addressing this server by its loopback name, is
    // served: another site's page reaching 127.0.0.1 through a rebound name
    // gets nothing.
    if (HeaderValue(request, QByteArrayLiteral("Host")) != "127.0.0.1:" + QByteArray::number(port)) {
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::Forbidden);
        return true;
    }
    const QString path = request.url().path().toLower();
    const TMapPageServer::Config &cfg = m_bridge->m_config;
    const bool page = path == QLatin1String("/zoomap.php");
    if (cfg.handler && (page || path == QLatin1String("/updates.php"))) {
        Reply(makeResponder(request, socket), m_bridge->AnswerByHandler(path, Parameters(request)), HtmlType);
        Post(page ? cfg.pageServed : cfg.activity);
        return true;
    }
    if (page) {
        Reply(makeResponder(request, socket), m_bridge->AnswerPage(), HtmlType);
        Post(cfg.pageServed);
        return true;
    }
    if (path == QLatin1String("/updates.php")) {
        Reply(makeResponder(request, socket), m_bridge->AnswerPoll(Parameters(request)), HtmlType);
        Post(cfg.activity);
        return true;
    }
    if (!cfg.extraPath.isEmpty() && path == cfg.extraPath.toLower()) {
        Reply(makeResponder(request, socket), QByteArray(), HtmlType);
        if (cfg.extra)
            Post([extra = cfg.extra, params = Parameters(request)] { extra(params); });
        return true;
    }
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
    Reply(makeResponder(request, socket), QByteArray(), HtmlType);
    if (cfg.clicks) {
        const QStringList params = Parameters(request);
        if (cfg.click)
            Post([click = cfg.click, params] { click(params); });
        Post(cfg.activity);
    }
    return true;
}

// ---------------------------------------------------------------------------

TMapPageServer::TMapPageServer(QObject *window, Config config) : m_window(window), m_config(std::move(config)) {}

TMapPageServer::~TMapPageServer()
{
    Stop();
}

bool TMapPageServer::Start()
{
    if (m_server)
        return true;
    auto server = std::make_unique<TMapHttpServer>(this);
    quint16 port = 0;
    for (int p = m_config.basePort; p <= 65535 && port == 0; ++p)
        port = server->listen(QHostAddress::LocalHost, quint16(p));
    if (port == 0)
        return false;
    server->port = port;
    m_port = port;
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("map page server"));
    server->moveToThread(m_thread);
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
    delete m_thread;
    m_thread = nullptr;
    m_port = 0;
}

QString TMapPageServer::PageUrl(const QString &mapKey) const
{
    return QStringLiteral("http://127.0.0.1:%1/zoomap.php?apikey=%2").arg(m_port).arg(MapUrlValue(mapKey));
}

QString TMapPageServer::OwnScriptBase() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void TMapPageServer::Queue(const QString &command)
{
    QMutexLocker lock(&m_lock);
    m_queue.push_back(command);
}

void TMapPageServer::Queue(const QStringList &commands)
{
    QMutexLocker lock(&m_lock);
    m_queue.insert(m_queue.end(), commands.begin(), commands.end());
}

int TMapPageServer::QueueLength() const
{
    QMutexLocker lock(&m_lock);
    return int(m_queue.size());
}

QStringList TMapPageServer::QueuedCommands() const
{
    QMutexLocker lock(&m_lock);
    return QStringList(m_queue.begin(), m_queue.end());
}

void TMapPageServer::ClearQueue()
{
    QMutexLocker lock(&m_lock);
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
    QString out = QStringLiteral("var C = new Array(");
    for (int n = 0; n < limit && !queue.empty(); ++n) {
        if (n > 0)
            out += QLatin1Char(',');
        out += QLatin1Char('"') + (escape ? EscapeMapCommand(queue.front()) : queue.front()) + QLatin1Char('"');
        queue.pop_front();
    }
    out += QStringLiteral(");");
    return out.toUtf8();
}

bool TMapPageServer::ApplyPollParameters(const QStringList &params, TMapView &view)
{
    bool taken = false;
    for (const QString &p : params) {
        const QString head = p.left(3).toLower();
        if (head == QLatin1String("lat") || head == QLatin1String("lon")) {
            const QString value = p.mid(4, 99);
            if (value.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
                continue;
            (head == QLatin1String("lat") ? view.lat : view.lng) = ReadMapNumber(value);
            taken = true;
        } else if (p.left(4).toLower() == QLatin1String("zoom")) {
            const QString value = p.mid(5, 99);
            if (value.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
                continue;
            view.zoom = ReadMapInteger(value);
            taken = true;
        }
    }
    return taken;
}

QByteArray TMapPageServer::AnswerPoll(const QStringList &params)
{
    TMapView taken;
    bool took = false;
    QByteArray body;
    {
        QMutexLocker lock(&m_lock);
        took = ApplyPollParameters(params, m_view);
        taken = m_view;
        body = m_config.pollAnswer ? m_config.pollAnswer(m_queue)
                                   : Batch(m_queue, m_config.batchLimit, m_config.escape);
    }
    if (took && m_config.viewTaken && m_window)
        QMetaObject::invokeMethod(
            m_window.data(), [f = m_config.viewTaken, taken] { f(taken); }, Qt::QueuedConnection);
    return body;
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
