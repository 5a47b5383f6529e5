/*
 * Builds service URLs and posts url-encoded forms, turning Qt's asynchronous reply into a blocking
 * call by running a local event loop until the reply finishes.
 */
#include "core/WebForms.h"
#include "core/WebHosts.h"
#include "platform/LoopWait.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

QUrl WebServiceUrl(const QString &host, const QString &path)
{
    return QUrl(WebBaseUrl(host) + path);
}

bool PostWebForm(QNetworkAccessManager &net, const QUrl &url, const QByteArray &form, QByteArray &body, int timeoutMs)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = net.post(request, form);
    QEventLoop wait;
    QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    if (!reply->isFinished()) {
        // What the despatcher closes meanwhile goes once this returns.
        const TLoopWait waiting;
        wait.exec();
    }
    // Both tests are needed: a 204, for one, raises no network error yet is not the 200 asked for.
    const bool ok = reply->error() == QNetworkReply::NoError &&
                    reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    // Filled on failure too, so a caller can still look at an error reply's text.
    body = reply->readAll();
    reply->deleteLater();
    return ok;
}
