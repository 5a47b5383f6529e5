#pragma once
// Comma-separated export files: UTF-8 without a byte-order mark, lines ending
// in CR LF. A field holding a blank, a control character, a comma or a double
// quote is written between double quotes with inner quotes doubled; any other
// field, the empty one included, is written as it is.
#include <QByteArray>
#include <QString>
#include <QStringList>

class TCsvWriter
{
public:
    static QString Field(const QString &value);
    static QString Line(const QStringList &fields);   // without the line end
    void AddLine(const QStringList &fields);
    const QByteArray &Bytes() const { return m_bytes; }
    // Writes the file anew; false (with `error` naming the file) when it cannot.
    bool Save(const QString &path, QString *error = nullptr) const;

private:
    QByteArray m_bytes;
};
