/*
 * Sends url-encoded forms to the web service host and blocks the caller until the answer is in.
 * Post checks the settings, builds the body once and hands it to Attempt, which makes one exchange
 * through the network manager that all calls share. The wait runs a nested event loop, so other
 * events of the program are handled before Post returns.
 */
#include "core/DeviceService.h"

#include "core/Globals.h"
#include "core/WebHosts.h"
#include "platform/LoopWait.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

constexpr int TimeoutMs = 30000;

} // namespace

TDeviceService::TDeviceService() : m_net(std::make_unique<QNetworkAccessManager>()) {}

TDeviceService::~TDeviceService() = default;

QByteArray TDeviceService::FormBody(const TFormPairs &pairs)
{
    QByteArray body;
    for (const auto &[name, value] : pairs) {
        if (value.isEmpty())
            continue;
        // Tested on the body, not on the position, so a skipped first pair leaves no leading
        // separator: (a, empty), (b, 1) gives "b=1".
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

QString TDeviceService::HostName()
{
    return WebServiceHost;
}

bool TDeviceService::Post(const QString &path, const TFormPairs &pairs, QByteArray &reply)
{
    reply.clear();
    if (WebServiceHost.trimmed().isEmpty() || DeviceServiceUser().isEmpty() || DeviceServicePassword().isEmpty())
        return false;
    const QByteArray body = FormBody(pairs);
    return Attempt(path, body, reply) || Attempt(path, body, reply);
}

bool TDeviceService::Attempt(const QString &path, const QByteArray &body, QByteArray &reply)
{
    // An IPv6 address is put in brackets by the host rule.
    QNetworkRequest request(QUrl(WebBaseUrl(WebServiceHost) + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    request.setRawHeader("Accept", "text/html, */*");
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
    request.setRawHeader("Authorization",
                         "Basic " + (DeviceServiceUser() + QLatin1Char(':') + DeviceServicePassword()).toUtf8().toBase64());
    request.setTransferTimeout(TimeoutMs);
    m_net->setProxy(m_proxy);
    QNetworkReply *r = m_net->post(request, body);
    QEventLoop wait;
    QObject::connect(r, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    // A finished signal that came before the loop runs would be missed and the wait would not end,
    // hence the check.
    if (!r->isFinished()) {
        // What the despatcher closes meanwhile goes once this returns.
        const TLoopWait waiting;
        wait.exec();
    }
    // Only status 200 counts: a 204 without a network error is still a failure, and Post tries
    // again.
    const bool ok = r->error() == QNetworkReply::NoError &&
                    r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    // Read on failure too, so the caller can see the body of an error answer.
    reply = r->readAll();
    r->deleteLater();
    return ok;
}

QByteArray DropXmlDeclaration(const QByteArray &reply)
{
    const QByteArray t = reply.trimmed();
    if (!t.startsWith("<?xml"))
        return reply;
    // A declaration that is never closed leaves nothing to read, so the result is empty.
    const qsizetype end = t.indexOf("?>");
    return end < 0 ? QByteArray() : t.mid(end + 2);
}
