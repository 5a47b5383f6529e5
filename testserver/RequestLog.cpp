#include "RequestLog.h"

#include "Exchange.h"
#include "platform/Cp1252.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

bool RequestLog::open(const QString &path)
{
    m_file.setFileName(path);
    return m_file.open(QIODevice::WriteOnly | QIODevice::Append);
}

void RequestLog::append(const Request &request)
{
    if (!m_file.isOpen())
        return;
    QJsonObject o;
    o.insert(QStringLiteral("seq"), double(++m_sequence));
    o.insert(QStringLiteral("module"), request.module);
    o.insert(QStringLiteral("session"), request.sessionId);
    o.insert(QStringLiteral("contentType"), request.contentType);
    o.insert(QStringLiteral("responseType"), request.responseType);
    o.insert(QStringLiteral("length"), double(request.body.size()));
    // The tests' own controls are noted without their text: one that scripts
    // a reply of megabytes would otherwise be written out twice over (as
    // text and as base64), seconds of the server's time on a busy machine,
    // and nobody reads it back.
    if (request.module.compare(QLatin1String("testcontrol"), Qt::CaseInsensitive) != 0) {
        o.insert(QStringLiteral("text"), FromCp1252(request.xmlText));
        o.insert(QStringLiteral("body"), QString::fromLatin1(request.body.toBase64()));
    }
    m_file.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
    m_file.write("\n");
    m_file.flush();
}

void RequestLog::appendWeb(const QString &path, const QList<QPair<QString, QString>> &fields)
{
    if (!m_file.isOpen())
        return;
    QJsonObject o;
    o.insert(QStringLiteral("seq"), double(++m_sequence));
    o.insert(QStringLiteral("module"), QStringLiteral("web"));
    o.insert(QStringLiteral("path"), path);
    o.insert(QStringLiteral("text"), path);
    QJsonArray list;
    for (const auto &f : fields)
        list.append(QJsonArray{f.first, f.second});
    o.insert(QStringLiteral("fields"), list);
    m_file.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
    m_file.write("\n");
    m_file.flush();
}
