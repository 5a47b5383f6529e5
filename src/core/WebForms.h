#pragma once
// Form posts to the web services named by `WebServiceHost`.
#include <QByteArray>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

// "http://" + host + path; an IPv6 host is put in square brackets. A host
// written with its scheme ("http://h:p", "https://h") keeps it.
QUrl WebServiceUrl(const QString &host, const QString &path);
// Posts an url-encoded form and waits (pumping events) for the reply. True
// on HTTP 200; `body` holds the reply, decompressed when the service sent it
// gzip or deflate compressed (both are asked for).
bool PostWebForm(QNetworkAccessManager &net, const QUrl &url, const QByteArray &form, QByteArray &body,
                 int timeoutMs);
