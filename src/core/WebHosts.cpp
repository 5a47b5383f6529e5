#include "core/WebHosts.h"

#include "core/Globals.h"
#include "platform/Registry.h"

#include <QHostAddress>

QString WebBaseUrl(const QString &host)
{
    QString h = host.trimmed();
    while (h.endsWith(QLatin1Char('/')))
        h.chop(1);
    if (h.isEmpty())
        return QString();
    QString scheme = QStringLiteral("https://");
    for (const QString &s : {QStringLiteral("http://"), QStringLiteral("https://")})
        if (h.startsWith(s, Qt::CaseInsensitive)) {
            scheme = s;
            h = h.mid(s.size());
            break;
        }
    QHostAddress address;
    if (!h.startsWith(QLatin1Char('[')) && address.setAddress(h) && address.protocol() == QAbstractSocket::IPv6Protocol)
        h = QLatin1Char('[') + h + QLatin1Char(']');
    return scheme + h;
}

QString MapScriptHost()
{
    TRegistry reg(RegistryRoot);
    if (!reg.OpenKeyReadOnly(WorkstationKey()))
        return QString();
    return reg.ReadString(QStringLiteral("MapScriptHost")).trimmed();
}

namespace {

// The device service is the workstation's, the same for every site: its
// account sits beside WebServiceHost, which the start-up reads before a site
// (and with it RegistrySuffix) is chosen, so under the key without a suffix.
QString DeviceServiceValue(const char *name)
{
    TRegistry reg(RegistryRoot);
    if (!reg.OpenKeyReadOnly(QStringLiteral("\\Software\\Zenk")))
        return QString();
    return reg.ReadString(QString::fromLatin1(name));
}

} // namespace

QString DeviceServiceUser()
{
    return DeviceServiceValue("DeviceServiceUser").trimmed();
}

QString DeviceServicePassword()
{
    return DeviceServiceValue("DeviceServicePassword");
}
