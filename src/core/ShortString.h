#pragma once
// Fixed-width text field of the data records: at most N single-byte
// (Windows-1252) characters. A longer value is cut to its first N characters
// when stored, and characters the code page cannot hold become '?'.
#include <QString>

#include "platform/Cp1252.h"

template <int N>
class TShortString
{
public:
    TShortString() = default;
    TShortString(const QString &s) : m_text(Fit(s)) {}
    TShortString(const char *s) : m_text(Fit(QString::fromLatin1(s))) {}

    TShortString &operator=(const QString &s)
    {
        m_text = Fit(s);
        return *this;
    }
    TShortString &operator=(const char *s)
    {
        m_text = Fit(QString::fromLatin1(s));
        return *this;
    }

    operator const QString &() const { return m_text; }
    const QString &str() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }
    qsizetype length() const { return m_text.length(); }
    QString trimmed() const { return m_text.trimmed(); }
    static constexpr int Width = N;

    friend bool operator==(const TShortString &a, const TShortString &b) { return a.m_text == b.m_text; }
    friend bool operator==(const TShortString &a, const QString &b) { return a.m_text == b; }
    friend bool operator==(const QString &a, const TShortString &b) { return a == b.m_text; }
    friend bool operator==(const TShortString &a, const char *b) { return a.m_text == QLatin1String(b); }

    static QString Fit(const QString &s)
    {
        // A character outside the basic plane takes two code units but is one
        // character: convert first, then cut.
        QString head = s.left(2 * N);
        // read through a const view: a non-const walk would copy the shared text
        for (QChar c : QStringView(head))
            if (c.unicode() > 0x7E)
                return FromCp1252(ToCp1252(head)).left(N);
        return head.left(N);
    }

private:
    QString m_text;
};
