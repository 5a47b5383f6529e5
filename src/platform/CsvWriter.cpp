/*
 * Builds the export in memory, line by line, and writes it out in one go: AddLine joins fields
 * quoted by Field and appends them as UTF-8, and Save writes what has gathered without clearing
 * it.
 */
#include "platform/CsvWriter.h"

#include <QFile>

QString TCsvWriter::Field(const QString &value)
{
    bool quote = false;
    for (QChar c : value)
        if (c == u' ' || c == u',' || c == u'"' || c.unicode() < 32 || c.unicode() == 127) {
            quote = true;
            break;
        }
    if (!quote)
        return value;
    QString v = value;
    // Inner quotes are doubled before the outer pair goes on, so that pair stays single: 5" pipe
    // becomes "5"" pipe".
    v.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

QString TCsvWriter::Line(const QStringList &fields)
{
    QStringList out;
    out.reserve(fields.size());
    for (const QString &f : fields)
        out << Field(f);
    return out.join(QLatin1Char(','));
}

void TCsvWriter::AddLine(const QStringList &fields)
{
    m_bytes += Line(fields).toUtf8();
    m_bytes += "\r\n";
}

bool TCsvWriter::Save(const QString &path, QString *error) const
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(m_bytes) != m_bytes.size()) {
        if (error)
            *error = QStringLiteral("Could not write the file %1: %2").arg(path, f.errorString());
        return false;
    }
    f.close();
    return true;
}
