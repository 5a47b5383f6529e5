/*
 * Checks the money type, the printf-like Format and the readers that turn text back into numbers.
 * Money holds a whole count of ten-thousandths, and Raw() exposes that count so that rounding can
 * be checked exactly. Plain number formatting ignores the locale, while currency text follows the
 * default locale both when written and when read. That default is shared by the whole process, so
 * a test has to set it before making or reading such text.
 */
#include "ValuesTestSupport.h"

#include "core/Format.h"
#include "core/Money.h"

#include <bit>
#include <charconv>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds an amount from text through the parser under test. A text that fails to parse is reported
// but does not stop the test.
Money M(const char *text)
{
    Money m;
    EXPECT_TRUE(Money::TryParse(QString::fromLatin1(text), &m)) << text;
    return m;
}

TEST(Money, ParsesFourDecimalsAndRoundsHalvesToEven)
{
    // Raw values are ten-thousandths, and a tie in the fifth decimal goes to the even neighbour:
    // 0.00005 is half a unit and becomes 0, while 0.00015 is one and a half and becomes 2.
    // 0.000051 is past the tie and rounds up to 1. The last row is the largest 64-bit value.
    struct Case { const char *text; qint64 raw; } cases[] = {
        {"0", 0}, {"12.5", 125000}, {"-3", -30000}, {"+1.0001", 10001}, {".5", 5000},
        {"7.", 70000}, {"0.00005", 0}, {"0.00015", 2}, {"0.000051", 1}, {"-0.00015", -2},
        {"1.23456", 12346}, {"922337203685477.5807", 9223372036854775807LL},
    };
    for (const auto &c : cases)
        EXPECT_EQ(M(c.text).Raw(), c.raw) << c.text;
    Money m = Money(7);
    // Parsing is strict: no spaces, currency signs, exponents or thousands separators. The last
    // text is one unit above the largest amount and is refused rather than wrapped.
    for (const char *bad : {"", "-", ".", "1,5", " 1", "1 ", "1e3", "$1", "1.2.3", "922337203685477.5808"})
        EXPECT_FALSE(Money::TryParse(QString::fromLatin1(bad), &m)) << bad;
    // A failed parse leaves the caller's value as it was.
    EXPECT_EQ(m, Money(7));
    EXPECT_TRUE(Money::TryParse(QStringLiteral("1,25"), &m, u','));
    EXPECT_EQ(m.Raw(), 12500);
}

TEST(Money, ArithmeticRoundingAndCents)
{
    EXPECT_EQ((M("1.5") + M("2.25")).Raw(), 37500);
    EXPECT_EQ((M("1.5") - M("2.25")).Raw(), -7500);
    EXPECT_EQ((M("0.0001") * M("0.5")).Raw(), 0);     // 0.00005 -> even 0
    EXPECT_EQ((M("0.0003") * M("0.5")).Raw(), 2);     // 0.00015 -> even 0.0002
    EXPECT_EQ((M("10") / M("3")).Raw(), 33333);
    // Dividing by a zero amount gives zero instead of failing.
    EXPECT_EQ((M("10") / Money()).Raw(), 0);
    EXPECT_EQ((M("1") / qint64(8)).Raw(), 1250);
    EXPECT_EQ(M("2.345").RoundedHalfEven(2), M("2.34"));
    EXPECT_EQ(M("2.355").RoundedHalfEven(2), M("2.36"));
    // Half up here means away from zero, so -2.345 becomes -2.35; half to even would give -2.34.
    EXPECT_EQ(M("-2.345").RoundedHalfUp(2), M("-2.35"));
    EXPECT_LT(M("-1"), M("0.0001"));
    EXPECT_EQ(Money::FromCents(1234).Raw(), 123400);
    EXPECT_EQ(Money::FromDouble(0.00005).Raw(), 0);
    EXPECT_EQ(Money::FromDouble(0.00015).Raw(), 2);
    EXPECT_EQ(Money::FromDouble(-12.34).Raw(), -123400);
    // Cents toward minus infinity.
    struct Case { const char *text; qint64 cents; } cents[] = {
        {"12.345", 1234}, {"-0.005", -1}, {"-0.01", -1}, {"0.0099", 0}, {"-12.3401", -1235}, {"5", 500},
    };
    // Flooring differs from cutting only below zero: -12.3401 is -1234.01 cents and becomes -1235,
    // where cutting would give -1234.
    for (const auto &c : cents)
        EXPECT_EQ(M(c.text).ToCentsFloor(), c.cents) << c.text;
    EXPECT_EQ(M("12.5").ToWireText(), "12.5");
    EXPECT_EQ(M("-0.0005").ToWireText(), "-0.0005");
    EXPECT_EQ(M("3").ToWireText(), "3");
    // Fixed text rounds the half away from zero, giving 1.01, where RoundedHalfEven(2) would pick
    // 1.00.
    EXPECT_EQ(M("1.005").ToFixedText(2), "1.01");
}

TEST(Format, Directives)
{
    // A default-constructed QLocale copies the current default, which is put back at the end
    // because setDefault acts on the whole process.
    QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::Australia));
    // Several results differ from C's printf: "%f" writes two decimals, "%.0f" takes 2.5 to 3,
    // "%s" accepts a number, and a missing argument leaves nothing in its place. A precision on
    // "%d" is a minimum digit count filled with zeros, whereas the width in "%04d" includes the
    // sign, so -5 becomes "-005".
    struct Case { QString got; const char *want; } cases[] = {
        {Format("%d", 42), "42"},
        {Format("%d", -7), "-7"},
        {Format("%.2d%.2d%04d", 5, 3, 2024), "05032024"},
        {Format("%.4d", 24), "0024"},
        {Format("%04d", -5), "-005"},
        {Format("%7.7d", 1240305), "1240305"},
        {Format("%6.6d", 42), "000042"},
        {Format("%16d", 5), "               5"},
        {Format("%.02f", 1.5), "1.50"},
        {Format("%f", 2.0), "2.00"},
        {Format("%.0f", 2.5), "3"},
        {Format("%.6f", -33.8688), "-33.868800"},
        {Format("%g", 12.5), "12.5"},
        {Format("%g", 3.0), "3"},
        {Format("%g", 0.1 + 0.2), "0.3"},
        {Format("%s|%5s|%-5s|", "ab", "ab", "ab"), "ab|   ab|ab   |"},
        {Format("%-15.15s|", "A long customer name here"), "A long customer|"},
        {Format("%s (%dmins)", QStringLiteral("09:30"), 15), "09:30 (15mins)"},
        {Format("100%% %d", 1), "100% 1"},
        {Format("%d %d", 1), "1 "},
        {Format("%s", 5), "5"},
        {Format("%s%s", QChar(u'A'), u"b"), "Ab"},
        {Format("%m", M("1234.5")), "$1,234.50"},
        {Format("%m", -5), "($5.00)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, QString::fromUtf8(c.want));
    // Numbers keep "." under a comma-decimal locale; only %m follows it.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(Format("%.2f|%g|%d", 1234.5, 0.25, 1234567), "1234.50|0.25|1234567");
    EXPECT_EQ(Format("%m", M("1234.5")), QStringLiteral("1.234,50\u00A0€"));
    QLocale::setDefault(saved);
}

TEST(Format, NumberReaders)
{
    double v = 0;
    for (auto [text, want] : {std::pair{"12.5", 12.5}, {"-3", -3.0}, {"1e3", 1000.0}, {".5", 0.5}}) {
        EXPECT_TRUE(TryReadFloat(QString::fromLatin1(text), &v)) << text;
        EXPECT_EQ(v, want);
    }
    // The whole text must be a finite number with a point as its decimal sign, so "nan", "inf" and
    // an unfinished exponent are refused.
    for (const char *bad : {"", "1,5", " 1", "1 ", "nan", "inf", "1e", "--1"})
        EXPECT_FALSE(TryReadFloat(QString::fromLatin1(bad), &v)) << bad;
    EXPECT_EQ(ReadIntDef(u"2147483647"), 2147483647);
    EXPECT_EQ(ReadIntDef(u"-2147483648"), -2147483648LL);
    // One above the 32-bit maximum counts as unreadable and returns the given default.
    EXPECT_EQ(ReadIntDef(u"2147483648", -1), -1);
    EXPECT_EQ(ReadIntDef(u"12 ", -1), -1);
    EXPECT_EQ(FloatText(1e20), "1E20");
    // Negative zero is written without its sign.
    EXPECT_EQ(FloatText(-0.0), "0");
    EXPECT_EQ(FloatText(151.2093), "151.2093");
}

// Decimal texts of every length and point position read to the very double
// the full conversion gives (bit for bit, the sign of zero included), on
// both sides of the 15 digits up to which a shorter way is taken.
TEST(Format, DecimalTextsReadExactlyAsTheFullConversion)
{
    // A fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937_64 random(77);
    std::vector<std::string> texts = {"0",        "-0",        "0.0",      "-0.000",   "1",
                                      "0.1",      "0.3",       "2.675",    "-37.8136", "144.9631",
                                      "9007199254740993", "999999999999999", "0.000000000000000000001",
                                      "123456789012345.6", "1.7976931348623157", "4.9406564584124654",
                                      "00000000000000000001.5", "+12.25", "5.", ".5"};
    for (int i = 0; i < 20000; ++i) {
        const int digits = 1 + int(random() % 18);
        // The position runs from -1 to digits. Both ends leave the point out, since the loop below
        // stops at digits - 1; 0 puts it before the first digit. With three digits, position 2
        // gives the form "12.3".
        const int point = int(random() % (digits + 2)) - 1; // -1: no point
        std::string text = random() % 2 ? "-" : "";
        for (int d = 0; d < digits; ++d) {
            if (d == point)
                text += '.';
            text += char('0' + random() % 10);
        }
        texts.push_back(text);
    }
    for (const std::string &text : texts) {
        double got = -1;
        ASSERT_TRUE(TryReadFloatChars(text.data(), text.data() + text.size(), &got)) << text;
        // std::from_chars does not accept a leading plus, so it is skipped for the reference value
        // only.
        const char *from = text[0] == '+' ? text.data() + 1 : text.data();
        double want = 0;
        std::from_chars(from, text.data() + text.size(), want, std::chars_format::general);
        // Comparing bits tells -0 from 0, which == would treat as equal.
        EXPECT_EQ(std::bit_cast<quint64>(got), std::bit_cast<quint64>(want)) << text;
    }
}

class MoneyTextTest : public ValuesTest {};

// The money texts of the price grids read back to the same amount, whatever
// sign, size or regional form MoneyText gave them.
TEST_F(MoneyTextTest, MoneyTextReadsBackEveryOutput)
{
    const Money amounts[] = {M("0"), M("5"), M("-5"), M("1234.5"), M("-1234.5"),
                             M("1234567"), M("-1234567.89"), M("0.01"), M("-0.99")};
    for (auto locale : {QLocale(QLocale::English, QLocale::Australia),
                        QLocale(QLocale::English, QLocale::UnitedStates),
                        QLocale(QLocale::German, QLocale::Germany),
                        QLocale(QLocale::French, QLocale::France)}) {
        // The locale is set before both steps, since writing and reading each follow the default
        // in force at that moment.
        QLocale::setDefault(locale);
        for (Money a : amounts)
            EXPECT_EQ(MoneyTextToCurr(MoneyText(a)), a)
                << locale.name().toStdString() << " " << MoneyText(a).toStdString();
    }
}

TEST_F(MoneyTextTest, MoneyTextToCurrCases)
{
    EXPECT_EQ(MoneyText(M("1234.5")), "$1,234.50");
    // Half a cent rounds away from zero, and the negative amount is shown in brackets.
    EXPECT_EQ(MoneyText(M("-0.005")), "($0.01)");
    // A sign may stand before or after the "$", and brackets also mean negative. Unreadable text
    // gives 0, as does a comma that is not followed by a full group of three digits: "1,2" is not
    // taken as 12 or 1.2.
    struct Case { const char *text; const char *want; } cases[] = {
        {"$1,234.50", "1234.5"},
        {"12.5", "12.5"},
        {"", "0"},
        {"abc", "0"},
        {"$", "0"},
        {"$1,234,567.00", "1234567"},    // every thousands separator is dropped
        {"-$5.00", "-5"},                // the sign before the "$" is kept
        {"$-5.00", "-5"},
        {"($5.00)", "-5"},
        {"5-3", "0"},
        {"$12.5x", "0"},
        {"1,2", "0"},
        {"$1,234,56.00", "0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MoneyTextToCurr(QString::fromLatin1(c.text)), M(c.want)) << c.text;
    // On a comma-decimal workstation a point is a thousands separator only
    // between groups of three digits.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(MoneyTextToCurr(QStringLiteral("1.234,5")), M("1234.5"));
    EXPECT_EQ(MoneyTextToCurr(QStringLiteral("12,5")), M("12.5"));
    EXPECT_EQ(MoneyTextToCurr(QStringLiteral("12.5")), Money());
}

} // namespace
