#pragma once
// Format: the printf-like formatter behind every format text of the program
// ("%.2d%.2d%04d", "%-15.15s", "%m", ...), so format texts are written once,
// exactly as the server or the display expects them.
//
// Directives: %[-][0][width][.precision]type with
//   d, u   whole number; precision = least digits (zeros in front), "0" flag
//          pads the width with zeros, "-" pads on the right
//   s      text; precision = most characters taken
//   f      fixed decimals ("." always); precision defaults to 2
//   g      shortest general form, up to 15 significant digits ("." always)
//   m      money (or a number) in the workstation's currency form (MoneyText)
//   %      a literal "%"
// Numbers are written with "." whatever the workstation locale, so that the
// same format text serves the wire and the server files. Only %m follows the
// workstation's regional settings. A directive with no argument left, or an
// argument of the wrong kind for a numeric directive, writes nothing for it.
#include "core/Money.h"

#include <QString>
#include <QStringList>
#include <initializer_list>
#include <type_traits>

class FormatArg
{
public:
    enum Kind { Int, Float, Text, Currency };

    // Whole numbers (a template, so that no pointer turns into a Boolean).
    template <typename T>
        requires std::is_integral_v<T>
    FormatArg(T v) : m_kind(Int), m_int(qint64(v)) {}
    FormatArg(double v) : m_kind(Float), m_float(v) {}
    FormatArg(float v) : m_kind(Float), m_float(v) {}
    FormatArg(Money v) : m_kind(Currency), m_money(v) {}
    FormatArg(const QString &v) : m_kind(Text), m_text(v) {}
    FormatArg(const char *v) : m_kind(Text), m_text(QString::fromUtf8(v)) {}
    FormatArg(const char16_t *v) : m_kind(Text), m_text(QString::fromUtf16(v)) {}
    FormatArg(QStringView v) : m_kind(Text), m_text(v.toString()) {}
    FormatArg(QChar v) : m_kind(Text), m_text(v) {}

    Kind kind() const { return m_kind; }
    qint64 toInt() const;
    double toFloat() const;
    Money toMoney() const;
    const QString &text() const { return m_text; }

private:
    Kind m_kind;
    qint64 m_int = 0;
    double m_float = 0;
    Money m_money;
    QString m_text;
};

QString FormatArgs(QStringView format, std::initializer_list<FormatArg> args);

template <typename... A>
QString Format(QStringView format, const A &...args)
{
    return FormatArgs(format, {FormatArg(args)...});
}
template <typename... A>
QString Format(const char *format, const A &...args)
{
    return FormatArgs(QString::fromUtf8(format), {FormatArg(args)...});
}

// Number texts with "." as the decimal separator, for the wire and files.
// FloatText: shortest general form with up to 15 significant digits (12.5, 3).
QString FloatText(double value);
// Reads a decimal number written with "." (optional sign, digits, point,
// digits, optional exponent); no blanks. False on anything else.
bool TryReadFloat(QStringView text, double *out);
// The same on characters in memory (an attribute's own text, say), without
// making a string; the whole range [begin, end) must be the number.
bool TryReadFloatChars(const char *begin, const char *end, double *out);
// Reads a whole number (optional sign and decimal digits, no blanks) that
// fits in 32 bits. False on anything else.
bool TryReadInt(QStringView text, int *out);
int ReadIntDef(QStringView text, int fallback = 0);
// Field from-to of a text (character positions counted from 1) read as a
// whole number; a missing field or one that is not a number reads as 0.
int ReadIntField(QStringView text, int from, int to);

// Display numbers whose format names no grouping: the workstation's decimal
// point and sign, never a thousands separator. LocaleFixed has exactly
// `decimals` decimals ("%.3f" on screen); LocaleShortest the fewest digits
// that read back the same.
QString LocaleFixed(double value, int decimals);
QString LocaleShortest(double value);
