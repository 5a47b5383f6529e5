#pragma once
// The process's own memory as Linux tells it: a field of /proc/self/status
// ("VmRSS:" resident now, "VmHWM:" the peak since the last ResetPeak) and
// the peak made the memory held now.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstring>

// The field's value in KB; -1 when unknown.
inline qint64 StatusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// False when the peak could not be reset.
inline bool ResetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}
