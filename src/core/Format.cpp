/*
 * Turns values into text by a format and reads numbers back from text. FormatArgs walks the format
 * once, takes the arguments from left to right and converts each through FormatArg to what the
 * directive needs, so an argument of another kind is converted, not refused. The TryRead functions
 * accept a text only as a whole and leave the output untouched when they return false. Nothing is
 * kept between calls.
 */
#include "core/Format.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <string>
#include <limits>

qint64 FormatArg::toInt() const
{
    switch (m_kind) {
    case Int: return m_int;
    // The fraction is dropped towards zero, so -2.9 gives -2. Infinities and NaN have no whole
    // value to cast to and give 0.
    case Float: return std::isfinite(m_float) ? qint64(m_float) : 0;
    case Currency: return m_money.Trunc();
    // A text under a numeric directive counts as zero, so "%d" writes "0" for it.
    case Text: return 0;
    }
    return 0;
}

double FormatArg::toFloat() const
{
    switch (m_kind) {
    case Int: return double(m_int);
    case Float: return m_float;
    case Currency: return m_money.ToDouble();
    case Text: return 0;
    }
    return 0;
}

Money FormatArg::toMoney() const
{
    switch (m_kind) {
    case Int: return Money::FromUnits(m_int);
    case Float: return Money::FromDouble(m_float);
    case Currency: return m_money;
    case Text: return Money();
    }
    return Money();
}

QString FloatText(double value)
{
    // Negative zero compares equal to 0 as well, so "-0" is never written.
    if (value == 0 || !std::isfinite(value))
        return QStringLiteral("0");
    // Fifteen digits hide binary noise: 0.1 + 0.2 comes out as 0.3. The text need not read back as
    // the very same double.
    QString s = QString::number(value, 'g', 15);
    // Qt writes exponents as "e+20"; keep the plain "E20" form.
    int e = int(s.indexOf(u'e'));
    if (e >= 0) {
        QString mant = s.left(e);
        QString exp = s.mid(e + 1);
        if (exp.startsWith(u'+'))
            exp.remove(0, 1);
        bool neg = exp.startsWith(u'-');
        if (neg)
            exp.remove(0, 1);
        // Qt writes at least two exponent digits; the zeros in front go, so 1e-05 becomes 1E-5.
        while (exp.size() > 1 && exp.startsWith(u'0'))
            exp.remove(0, 1);
        s = mant + u'E' + (neg ? QStringLiteral("-") : QString()) + exp;
    }
    return s;
}

bool TryReadFloatChars(const char *begin, const char *end, double *out)
{
    // The end is checked before the character is read, so the range needs no terminator.
    auto digit = [end](const char *q) { return q < end && *q >= '0' && *q <= '9'; };
    const char *p = begin;
    // std::from_chars takes a minus but not a plus
    const char *number = p < end && *p == '+' ? p + 1 : p;
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '+' || *p == '-'))
        ++p;
    // The digits as a whole number, and how many follow the point.
    quint64 mantissa = 0;
    int digits = 0;
    int fraction = 0;
    // On a very long number the mantissa wraps round. That does no harm, since the digit count
    // then rules out the short way below and the mantissa is not used.
    for (; digit(p); ++p, ++digits)
        mantissa = mantissa * 10 + quint64(*p - '0');
    if (p < end && *p == '.') {
        ++p;
        for (; digit(p); ++p, ++digits, ++fraction)
            mantissa = mantissa * 10 + quint64(*p - '0');
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." and "-" do not.
    if (digits == 0)
        return false;
    bool exponent = false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        exponent = true;
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        if (!digit(p))
            return false;
        while (digit(p))
            ++p;
    }
    if (p != end)
        return false;
    // Up to 15 digits and 22 after the point, the whole number and the power
    // of ten are exact doubles, so their quotient, rounded once, is the
    // nearest double to the text: what the full conversion gives.
    static constexpr double Powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // "12.50" has mantissa 1250 and two decimals, so it is read as 1250 / 100 = 12.5. Leading
    // zeros count as digits too, which at worst sends a short number the long way.
    if (!exponent && digits <= 15 && fraction <= 22) {
        const double v = double(mantissa) / Powers[fraction];
        *out = negative ? -v : v;
        return true;
    }
    double v = 0;
    const auto [stop, error] = std::from_chars(number, end, v, std::chars_format::general);
    // A number beyond the range of a double, such as "1e999", is refused instead of becoming
    // infinity.
    if (error != std::errc() || stop != end || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

bool TryReadFloat(QStringView text, double *out)
{
    // Only ASCII can be a number: narrow it on the stack and read that.
    char small[64];
    std::string large;
    char *bytes = small;
    if (text.size() > qsizetype(sizeof small)) {
        large.resize(size_t(text.size()));
        bytes = large.data();
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // This must come before the narrowing: U+0131 cut to eight bits would be 0x31, the digit
        // 1.
        if (c >= 0x80)
            return false;
        bytes[i] = char(c);
    }
    return TryReadFloatChars(bytes, bytes + text.size(), out);
}

bool TryReadInt(QStringView text, int *out)
{
    int i = 0;
    const int n = int(text.size());
    bool neg = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        neg = text[i] == u'-';
        ++i;
    }
    if (i >= n)
        return false;
    qint64 v = 0;
    for (; i < n; ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
        v = v * 10 + (text[i].unicode() - '0');
        // One more than the largest int is let through here because -2147483648 needs it; the
        // check after the sign refuses it for a positive number. Stopping here also keeps v from
        // overflowing on a long run of digits.
        if (v > qint64(std::numeric_limits<int>::max()) + 1)
            return false;
    }
    if (neg)
        v = -v;
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
        return false;
    *out = int(v);
    return true;
}

int ReadIntDef(QStringView text, int fallback)
{
    int v;
    return TryReadInt(text, &v) ? v : fallback;
}

int ReadIntField(QStringView text, int from, int to)
{
    // Characters 3 to 4 of "143005" are mid(2, 2), "30", and read as 30. A field that runs past
    // the end is read from what is there.
    return ReadIntDef(text.mid(from - 1, to - from + 1), 0);
}

namespace {

QString Pad(const QString &body, int width, bool left, QChar fill = u' ')
{
    // A body wider than the field is kept whole; width never cuts.
    if (width <= 0 || body.size() >= width)
        return body;
    QString padding(width - body.size(), fill);
    return left ? body + padding : padding + body;
}

QString WholeNumber(qint64 v, int precision)
{
    bool neg = v < 0;
    // Negated as unsigned, because the smallest qint64 has no positive counterpart.
    quint64 mag = neg ? quint64(0) - quint64(v) : quint64(v);
    QString digits = QString::number(mag);
    // The sign is not counted in the precision: -5 with precision 3 gives "-005".
    if (precision > digits.size())
        digits = QString(precision - digits.size(), u'0') + digits;
    return neg ? u'-' + digits : digits;
}

} // namespace

QString FormatArgs(QStringView format, std::initializer_list<FormatArg> args)
{
    QString out;
    out.reserve(format.size() + 16);
    // Widths and precisions given as "*" draw on the same list as the values: "%*d" with 5 and 42
    // takes 5 as the width, then writes 42.
    auto next = args.begin();
    const int n = int(format.size());
    for (int i = 0; i < n; ++i) {
        QChar c = format[i];
        if (c != u'%') {
            out += c;
            continue;
        }
        int j = i + 1;
        if (j < n && format[j] == u'%') {
            out += u'%';
            i = j;
            continue;
        }
        bool left = false, zero = false;
        while (j < n && (format[j] == u'-' || format[j] == u'0')) {
            if (format[j] == u'-')
                left = true;
            else
                zero = true;
            ++j;
        }
        int width = -1, precision = -1;
        // Leaves the target as it was when there is no number, so a missing width stays -1 and
        // "%.f" keeps precision 0.
        auto readNumber = [&](int &target) {
            if (j < n && format[j] == u'*') {
                target = next != args.end() ? int((next++)->toInt()) : 0;
                ++j;
                return;
            }
            if (j < n && format[j].isDigit()) {
                target = 0;
                while (j < n && format[j].isDigit())
                    target = target * 10 + (format[j++].unicode() - '0');
            }
        };
        readNumber(width);
        if (j < n && format[j] == u'.') {
            ++j;
            precision = 0;
            readNumber(precision);
        }
        // A directive cut off by the end of the format is copied as it stands: "50%" stays "50%".
        if (j >= n) {
            out += format.mid(i);
            break;
        }
        QChar type = format[j].toLower();
        // Set before the early exits below, so that a directive that writes nothing is still
        // stepped over.
        i = j;
        if (next == args.end())
            continue;
        // Taken before the type is looked at, so an unknown type letter uses up an argument though
        // it writes nothing.
        const FormatArg &arg = *next++;
        QString body;
        bool numeric = true;
        switch (type.unicode()) {
        case 'd':
        case 'u':
            body = WholeNumber(arg.toInt(), precision);
            break;
        case 'f':
            body = QString::number(arg.toFloat(), 'f', precision < 0 ? 2 : precision);
            break;
        case 'g':
            body = precision > 0 ? QString::number(arg.toFloat(), 'g', precision)
                                 : FloatText(arg.toFloat());
            break;
        case 'm':
            body = MoneyText(arg.toMoney());
            break;
        case 's':
            numeric = false;
            body = arg.kind() == FormatArg::Text ? arg.text()
                   : arg.kind() == FormatArg::Int ? QString::number(arg.toInt())
                   : arg.kind() == FormatArg::Currency ? arg.toMoney().ToWireText()
                                                       : FloatText(arg.toFloat());
            if (precision >= 0 && body.size() > precision)
                body.truncate(precision);
            break;
        default:
            continue;
        }
        // The zeros go between sign and digits: "%05d" of -42 gives "-0042". A "-" flag overrules
        // the zeros, and a text is padded with blanks even under "0".
        if (numeric && zero && !left && width > body.size()) {
            bool neg = body.startsWith(u'-');
            QString digits = neg ? body.mid(1) : body;
            digits = QString(width - body.size(), u'0') + digits;
            body = neg ? u'-' + digits : digits;
        } else {
            body = Pad(body, width, left);
        }
        out += body;
    }
    return out;
}

namespace {

QLocale UngroupedLocale()
{
    QLocale locale;
    // Added to the options already set, and on a local copy, so the program's default locale keeps
    // its grouping.
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale;
}

} // namespace

QString LocaleFixed(double value, int decimals)
{
    return UngroupedLocale().toString(value, 'f', decimals);
}

QString LocaleShortest(double value)
{
    return UngroupedLocale().toString(value, 'g', QLocale::FloatingPointShortest);
}
