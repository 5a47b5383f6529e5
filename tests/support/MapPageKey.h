#pragma once
// A request path of a map page with the page's key added, as the page's
// script sends every request.
#include <QString>
#include <QUrl>
#include <QUrlQuery>

inline QString WithPageKey(const QString &pathAndQuery, const QString &key)
{
    return pathAndQuery + (pathAndQuery.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) +
           QStringLiteral("pagekey=") + key;
}

// The key a window's page address carries.
inline QString PageKeyOf(const QString &pageUrl)
{
    return QUrlQuery(QUrl(pageUrl)).queryItemValue(QStringLiteral("pagekey"));
}
