#include "core/WebForms.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

QUrl WebServiceUrl(const QString &host, const QString &path)
{
    QString h = host.trimmed();
    // A host written with its scheme is taken as it is.
    if (h.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        h.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        while (h.endsWith(QLatin1Char('/')))
            h.chop(1);
        return QUrl(h + path);
    }
    QHostAddress address;
    if (!h.startsWith(QLatin1Char('[')) && address.setAddress(h) && address.protocol() == QAbstractSocket::IPv6Protocol)
        h = QLatin1Char('[') + h + QLatin1Char(']');
    return QUrl(QStringLiteral("http://") + h + path);
}

bool PostWebForm(QNetworkAccessManager &net, const QUrl &url, const QByteArray &form, QByteArray &body, int timeoutMs)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = net.post(request, form);
    QEventLoop wait;
    QObject::connect(reply, &QNetworkReply::finished, &wait, &QEventLoop::quit);
    if (!reply->isFinished())
        wait.exec();
    const bool ok = reply->error() == QNetworkReply::NoError &&
                    reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    body = reply->readAll();
    reply->deleteLater();
    return ok;
}
