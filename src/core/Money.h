#pragma once
// Money: a 64-bit fixed-point amount holding the value x 10,000 (four
// decimals). Arithmetic stays in integers; doubles appear only where a caller
// has a floating-point quantity to convert, and then once.
#include <QtGlobal>
#include <QString>
#include <compare>

class Money
{
public:
    static constexpr qint64 Scale = 10000;

    constexpr Money() = default;
    // Whole units (5 -> 5.0000).
    constexpr Money(int units) : m_raw(qint64(units) * Scale) {}
    static constexpr Money FromRaw(qint64 raw) { Money m; m.m_raw = raw; return m; }
    static constexpr Money FromUnits(qint64 units) { return FromRaw(units * Scale); }
    // Nearest four-decimal amount, halves to even.
    static Money FromDouble(double value);
    // Whole cents (the service-line money of the wire): cents / 100, exact.
    static constexpr Money FromCents(qint64 cents) { return FromRaw(cents * 100); }

    constexpr qint64 Raw() const { return m_raw; }
    double ToDouble() const { return double(m_raw) / Scale; }
    // Whole cents taken down toward minus infinity (12.345 -> 1234, -0.005 -> -1).
    qint64 ToCentsFloor() const;
    // Rounded to the given number of decimals (0..4), halves to even.
    Money RoundedHalfEven(int decimals) const;
    // Rounded to the given number of decimals (0..4), halves away from zero.
    Money RoundedHalfUp(int decimals) const;
    // Whole units toward zero.
    constexpr qint64 Trunc() const { return m_raw / Scale; }

    // Reads a plain decimal number: optional sign, digits, optional decimal
    // separator and digits; no blanks, no thousands separators. Digits past
    // the fourth decimal are rounded, halves to even. Returns false (and
    // leaves *out alone) on anything else, or when the amount is out of range.
    static bool TryParse(const QString &text, Money *out, QChar decimalSeparator = u'.');
    // The amount with "." and the least decimals needed (12.5, 3, -0.0005).
    QString ToWireText() const;
    // The amount with exactly `decimals` decimals (0..4), halves away from
    // zero, and the given decimal separator; no thousands separators.
    QString ToFixedText(int decimals, QChar decimalSeparator = u'.') const;

    constexpr Money operator-() const { return FromRaw(-m_raw); }
    constexpr Money operator+(Money o) const { return FromRaw(m_raw + o.m_raw); }
    constexpr Money operator-(Money o) const { return FromRaw(m_raw - o.m_raw); }
    Money &operator+=(Money o) { m_raw += o.m_raw; return *this; }
    Money &operator-=(Money o) { m_raw -= o.m_raw; return *this; }
    // Products and quotients keep four decimals, halves to even.
    Money operator*(Money o) const;
    Money operator/(Money o) const;   // dividing by zero gives 0
    Money operator*(qint64 n) const { return FromRaw(m_raw * n); }
    Money operator/(qint64 n) const;  // halves to even; dividing by zero gives 0
    Money &operator*=(Money o) { return *this = *this * o; }
    Money &operator/=(Money o) { return *this = *this / o; }

    constexpr bool operator==(const Money &) const = default;
    constexpr auto operator<=>(const Money &) const = default;
    constexpr bool IsZero() const { return m_raw == 0; }

private:
    qint64 m_raw = 0;
};

// The amount in the workstation's regional currency form: currency symbol
// and its place, thousands separators, two decimals (halves away from zero)
// and the regional negative form ("$1,234.50" on an Australian workstation).
QString MoneyText(Money amount);
// Reads back a money text: every text MoneyText writes, plain numbers with
// the regional decimal separator, and a leading "$". A minus sign may stand
// before or after the currency symbol. Unreadable text gives 0.
Money MoneyTextToCurr(const QString &text);

// a / b rounded to the nearest integer, halves to even (b != 0).
qint64 DivRoundHalfEven(qint64 a, qint64 b);
