#include "core/Money.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace {

using i128 = __int128;

i128 DivHalfEven128(i128 a, i128 b)
{
    if (b < 0) {
        a = -a;
        b = -b;
    }
    i128 q = a / b;
    i128 r = a % b;           // same sign as a
    i128 twice = (r < 0 ? -r : r) * 2;
    if (twice > b || (twice == b && (q % 2 != 0)))
        q += (a < 0) ? -1 : 1;
    return q;
}

i128 DivHalfUp128(i128 a, i128 b)
{
    if (b < 0) {
        a = -a;
        b = -b;
    }
    i128 q = a / b;
    i128 r = a % b;
    if ((r < 0 ? -r : r) * 2 >= b)
        q += (a < 0) ? -1 : 1;
    return q;
}

qint64 Clamp64(i128 v)
{
    if (v > std::numeric_limits<qint64>::max())
        return std::numeric_limits<qint64>::max();
    if (v < std::numeric_limits<qint64>::min())
        return std::numeric_limits<qint64>::min();
    return qint64(v);
}

qint64 Pow10(int n)
{
    qint64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

} // namespace

qint64 DivRoundHalfEven(qint64 a, qint64 b)
{
    return qint64(DivHalfEven128(a, b));
}

Money Money::FromDouble(double value)
{
    if (!std::isfinite(value))
        return Money();
    double scaled = value * double(Scale);
    if (scaled >= 9.2e18 || scaled <= -9.2e18)
        return FromRaw(scaled > 0 ? std::numeric_limits<qint64>::max()
                                  : std::numeric_limits<qint64>::min());
    // The binary value of e.g. 0.00005 * 10000 is not exactly 0.5; decide on
    // the shortest decimal form first so that halves written in decimal round
    // to even as written.
    Money m;
    if (TryParse(QString::number(value, 'f', 6), &m))
        return m;
    return FromRaw(qint64(std::nearbyint(scaled)));
}

qint64 Money::ToCentsFloor() const
{
    qint64 q = m_raw / 100;
    if (m_raw % 100 != 0 && m_raw < 0)
        --q;
    return q;
}

Money Money::RoundedHalfEven(int decimals) const
{
    if (decimals >= 4)
        return *this;
    qint64 unit = Pow10(4 - qMax(decimals, 0));
    return FromRaw(Clamp64(DivHalfEven128(m_raw, unit) * unit));
}

Money Money::RoundedHalfUp(int decimals) const
{
    if (decimals >= 4)
        return *this;
    qint64 unit = Pow10(4 - qMax(decimals, 0));
    return FromRaw(Clamp64(DivHalfUp128(m_raw, unit) * unit));
}

bool Money::TryParse(const QString &text, Money *out, QChar decimalSeparator)
{
    int i = 0;
    const int n = int(text.size());
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    i128 whole = 0;
    int wholeDigits = 0;
    while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
        whole = whole * 10 + (text[i].unicode() - '0');
        if (whole > i128(std::numeric_limits<qint64>::max()))
            return false;
        ++wholeDigits;
        ++i;
    }
    i128 frac = 0;      // first five decimals, the fifth and beyond decide rounding
    int fracDigits = 0;
    bool stickyNonZero = false;
    if (i < n && text[i] == decimalSeparator) {
        ++i;
        while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
            int d = text[i].unicode() - '0';
            if (fracDigits < 5) {
                frac = frac * 10 + d;
                ++fracDigits;
            } else if (d != 0) {
                stickyNonZero = true;
            }
            ++i;
        }
    }
    if (i != n || (wholeDigits == 0 && fracDigits == 0))
        return false;
    while (fracDigits < 5) {
        frac *= 10;
        ++fracDigits;
    }
    // frac now holds five decimals; round the fifth away, halves to even
    // (anything beyond a written half makes it more than half).
    i128 total = whole * Scale * 10 + frac;
    i128 q = total / 10;
    int last = int(total % 10);
    if (last > 5 || (last == 5 && (stickyNonZero || q % 2 != 0)))
        ++q;
    if (negative)
        q = -q;
    if (q > std::numeric_limits<qint64>::max() || q < std::numeric_limits<qint64>::min())
        return false;
    *out = FromRaw(qint64(q));
    return true;
}

QString Money::ToWireText() const
{
    QString s = ToFixedText(4);
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    if (s == u"-0")
        s = QStringLiteral("0");
    return s;
}

QString Money::ToFixedText(int decimals, QChar decimalSeparator) const
{
    decimals = qBound(0, decimals, 4);
    i128 unit = Pow10(4 - decimals);
    i128 v = DivHalfUp128(m_raw, unit);       // value x 10^decimals
    bool negative = v < 0;
    if (negative)
        v = -v;
    i128 p = Pow10(decimals);
    qint64 whole = qint64(v / p);
    qint64 frac = qint64(v % p);
    QString s = negative ? QStringLiteral("-") : QString();
    s += QString::number(whole);
    if (decimals > 0) {
        s += decimalSeparator;
        s += QStringLiteral("%1").arg(frac, decimals, 10, QChar(u'0'));
    }
    return s;
}

Money Money::operator*(Money o) const
{
    return FromRaw(Clamp64(DivHalfEven128(i128(m_raw) * o.m_raw, Scale)));
}

Money Money::operator/(Money o) const
{
    if (o.m_raw == 0)
        return Money();
    return FromRaw(Clamp64(DivHalfEven128(i128(m_raw) * Scale, o.m_raw)));
}

Money Money::operator/(qint64 n) const
{
    if (n == 0)
        return Money();
    return FromRaw(Clamp64(DivHalfEven128(m_raw, n)));
}

// ---- regional currency form ----

namespace {

// The currency form of the workstation: the locale's text of 1.00 and
// -1.00 as currency, in which the number is replaced by the amount.
struct CurrencyForm
{
    QLocale locale;
    QString positive;   // with "\x01" where the number goes
    QString negative;
};

CurrencyForm CurrentCurrencyForm()
{
    CurrencyForm f;
    const QString one = f.locale.toString(1.0, 'f', 2);
    f.positive = f.locale.toCurrencyString(1.0, f.locale.currencySymbol(), 2);
    f.negative = f.locale.toCurrencyString(-1.0, f.locale.currencySymbol(), 2);
    f.positive.replace(one, QStringLiteral("\x01"));
    f.negative.replace(one, QStringLiteral("\x01"));
    if (!f.positive.contains(u'\x01'))
        f.positive = QStringLiteral("\x01");
    if (!f.negative.contains(u'\x01'))
        f.negative = QStringLiteral("-\x01");
    return f;
}

QString GroupedDigits(const QLocale &locale, qint64 whole)
{
    QString digits = QString::number(whole);
    const QString group = locale.groupSeparator();
    if (group.isEmpty() || (locale.numberOptions() & QLocale::OmitGroupSeparator))
        return digits;
    QString out;
    int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += group;
        out += digits[i];
    }
    return out;
}

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool IsBlankChar(QChar c)
{
    return c.unicode() <= 32 || c == QChar(0xA0) || c == QChar(0x202F) || c.isSpace();
}

} // namespace

QString MoneyText(Money amount)
{
    const CurrencyForm f = CurrentCurrencyForm();
    Money rounded = amount.RoundedHalfUp(2);
    bool negative = rounded.Raw() < 0;
    qint64 raw = negative ? -rounded.Raw() : rounded.Raw();
    qint64 whole = raw / Money::Scale;
    qint64 cents = (raw % Money::Scale) / 100;
    QString number = GroupedDigits(f.locale, whole) + f.locale.decimalPoint()
                     + QStringLiteral("%1").arg(cents, 2, 10, QChar(u'0'));
    QString out = negative ? f.negative : f.positive;
    out.replace(QStringLiteral("\x01"), number);
    return out;
}

Money MoneyTextToCurr(const QString &text)
{
    const QLocale locale;
    const QString symbol = locale.currencySymbol();
    const QString decimal = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    QString s = text;
    bool negative = false;

    // Only the part after a "$" counts; a minus sign (or the opening
    // parenthesis of an accounting form) before it makes the amount negative,
    // anything else before it is dropped. Other currency symbols are dropped
    // wherever the regional form puts them.
    const qsizetype dollar = s.indexOf(u'$');
    if (dollar >= 0) {
        const QString before = s.left(dollar);
        negative = before.contains(u'-') || before.contains(QChar(0x2212)) || before.contains(u'(');
        s = s.mid(dollar + 1, 99);
    }
    if (!symbol.isEmpty() && symbol != QLatin1String("$"))
        s.remove(symbol);

    // What is left: blanks anywhere, one sign before or after the number (or
    // parentheses around it), digits, thousands separators, one decimal
    // separator.
    QString number;
    bool signSeen = negative;
    bool closed = false;   // a sign after the number ends it
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (IsBlankChar(c))
            continue;
        if (c == u'-' || c == QChar(0x2212) || c == u'(' || c == u')') {
            if (c == u')') {
                if (!negative)
                    return Money();
                continue;
            }
            if (signSeen)
                return Money();
            signSeen = negative = true;
            closed = !number.isEmpty();
            continue;
        }
        if (c == u'+' && number.isEmpty() && !signSeen) {
            signSeen = true;
            continue;
        }
        if (closed)
            return Money();
        number += c;
    }
    // Thousands separators are dropped where they stand between groups of
    // three digits ("1,234,567.00", or "1.234,50" with a comma decimal); a
    // separator anywhere else leaves the text unreadable, so that "12.5" on
    // a comma-decimal workstation is not taken for 125.
    if (!group.isEmpty() && group != decimal) {
        QString plain;
        const qsizetype g = group.size();
        for (qsizetype i = 0; i < number.size(); ++i) {
            if (number.mid(i, g) != group) {
                plain += number[i];
                continue;
            }
            qsizetype j = i + g;
            int digits = 0;
            while (j < number.size() && IsAsciiDigit(number[j])) {
                ++j;
                ++digits;
            }
            const bool groupEnds = j == number.size() || number.mid(j, g) == group
                                   || number.mid(j, decimal.size()) == decimal;
            if (i == 0 || !IsAsciiDigit(number[i - 1]) || digits != 3 || !groupEnds
                || plain.contains(decimal))
                return Money();
            i += g - 1;
        }
        number = plain;
    }
    Money m;
    if (!Money::TryParse(number, &m, decimal.isEmpty() ? QChar(u'.') : decimal[0]))
        return Money();
    return negative ? -m : m;
}
