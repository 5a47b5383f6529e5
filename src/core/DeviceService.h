#pragma once
// The client of the mobile-device service (host WebServiceHost, basic
// authentication with the workstation's DeviceServiceUser and
// DeviceServicePassword): form posts, each tried once more after any
// failure. Nothing is sent without a host, a user or a password.
//
//     TDeviceService service;
//     QByteArray reply;
//     if (service.Post("/ios/maintain/list.php", {{"company", "7"}}, reply)) ...
//
// Replies are read after DropXmlDeclaration.
#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QPair>
#include <QString>

#include <memory>

class QNetworkAccessManager;

using TFormPairs = QList<QPair<QString, QString>>;

class TDeviceService
{
public:
    TDeviceService();
    ~TDeviceService();

    // The body of a form: the pairs in order, a pair with an empty value left out.
    static QByteArray FormBody(const TFormPairs &pairs);
    // Posts the form to `path` on the device host; a failed attempt (no
    // answer, an HTTP error) is tried once more. False when both failed or
    // nothing could be sent; `reply` holds the last answer's body.
    bool Post(const QString &path, const TFormPairs &pairs, QByteArray &reply);

    // The proxy the requests go through (none at first).
    void SetProxy(const QNetworkProxy &proxy) { m_proxy = proxy; }
    const QNetworkProxy &Proxy() const { return m_proxy; }
    // The host as the messages name it.
    static QString HostName();

private:
    bool Attempt(const QString &path, const QByteArray &body, QByteArray &reply);
    std::unique_ptr<QNetworkAccessManager> m_net;
    QNetworkProxy m_proxy{QNetworkProxy::NoProxy};
};

// The reply without a leading XML declaration (and the blanks before it).
QByteArray DropXmlDeclaration(const QByteArray &reply);
