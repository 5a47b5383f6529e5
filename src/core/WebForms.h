#pragma once
// Form posts to the web services named by `WebServiceHost`.
#include <QByteArray>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

// The URL of `path` on the web services' host (the scheme rule of WebBaseUrl).
QUrl WebServiceUrl(const QString &host, const QString &path);
// Posts an url-encoded form and waits (pumping events) for the reply. True
// on HTTP 200; `body` holds the reply, decompressed when the service sent it
// gzip or deflate compressed (both are asked for).
bool PostWebForm(QNetworkAccessManager &net, const QUrl &url, const QByteArray &form, QByteArray &body,
                 int timeoutMs);
