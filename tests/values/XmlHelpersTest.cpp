/*
 * Pins the functions that read and write XML attributes. The reader tests build a one-attribute
 * element and expect a zero or empty default for text a reader refuses. The writer tests fix the
 * exact text sent for dates, numbers, money and booleans, then read values back through one
 * element. Those texts must not change with the workstation, so the writers run under two locales
 * and the float reader under a comma-decimal one.
 */
#include "ValuesTestSupport.h"

#include "core/Format.h"
#include "core/XmlHelpers.h"

#include <clocale>
#include <string>

namespace {

// One element holding attribute "v" with the given text.
class Attr
{
public:
    // A null value leaves the attribute off the element, which is a different case from an
    // attribute with empty text.
    explicit Attr(const char *value)
    {
        node_ = doc_.append_child("e");
        if (value)
            node_.append_attribute("v").set_value(value);
    }
    // The node is only a handle into doc_, so it must not be used after this object is gone. In a
    // call such as GetAttrInt(Attr("-17").node(), "v") the temporary lives until the whole
    // expression ends.
    pugi::xml_node node() const { return node_; }

private:
    pugi::xml_document doc_;
    pugi::xml_node node_;
};

class XmlHelpers : public ValuesTest {};

TEST_F(XmlHelpers, AbsentAndNullGiveDefaults)
{
    for (pugi::xml_node n : {pugi::xml_node(), Attr(nullptr).node()}) {
        EXPECT_EQ(GetAttrText(n, "v"), "");
        EXPECT_EQ(GetAttrInt(n, "v"), 0);
        EXPECT_EQ(GetAttrFloat(n, "v"), 0);
        EXPECT_EQ(GetAttrCurr(n, "v"), Money());
        EXPECT_FALSE(GetAttrBool(n, "v"));
        EXPECT_EQ(GetAttrChar(n, "v"), 0);
        // Starts at a value that is not a default, so the check below shows that the reader writes
        // the font even when there is no colour.
        TColor font = 7;
        EXPECT_EQ(GetAttrColour(n, "v", &font), clNone);
        EXPECT_EQ(font, 0);
        EXPECT_EQ(GetAttrAlign(n), 0);
        EXPECT_EQ(GetAttrDateTime(n, "v"), 0);
        EXPECT_EQ(GetAttrISODateTime(n, "v"), 0);
        EXPECT_EQ(GetAttrYMDDateTime(n, "v"), 0);
        EXPECT_EQ(GetAttrDate(n, "v"), 0);
        EXPECT_EQ(GetAttrYMDDate(n, "v"), 0);
        EXPECT_EQ(GetAttrTime(n, "v"), 0);
        EXPECT_EQ(GetAttrHHMMTime(n, "v"), 0);
    }
}

TEST_F(XmlHelpers, NumberAndBooleanReadersDoNotTrim)
{
    // The whole text must be a number: a trailing blank or letter gives 0, not the digits before
    // it. GetAttrText does trim.
    EXPECT_EQ(GetAttrInt(Attr("42 ").node(), "v"), 0);
    EXPECT_EQ(GetAttrText(Attr(" 42\t").node(), "v"), "42");
    EXPECT_EQ(GetAttrInt(Attr("-17").node(), "v"), -17);
    EXPECT_EQ(GetAttrInt(Attr("4x").node(), "v"), 0);
    EXPECT_EQ(GetAttrFloat(Attr("12.5").node(), "v"), 12.5);
    EXPECT_EQ(GetAttrFloat(Attr("12.5 ").node(), "v"), 0);
    EXPECT_EQ(GetAttrFloat(Attr("12,5").node(), "v"), 0);
    // Raw money counts ten-thousandths, so 1234.5 is 12345000. A leading "$" is accepted; a
    // thousands comma or a leading space makes the amount 0.
    struct CurrCase { const char *text; qint64 raw; } curr[] = {
        {"$1234.50", 12345000}, {"1234.5", 12345000}, {"", 0}, {"1,234.50", 0}, {" 5", 0}, {"-0.5", -5000},
    };
    for (const auto &c : curr)
        EXPECT_EQ(GetAttrCurr(Attr(c.text).node(), "v").Raw(), c.raw) << c.text;
    // Yes, y, true and t count in the letter cases tried here. Everything else in the table is
    // false, including "1" and a word with a blank before it.
    struct BoolCase { const char *text; bool want; } bools[] = {
        {"yes", true}, {"y", true}, {"TRUE", true}, {"t", true}, {"True", true},
        {"1", false}, {"no", false}, {" True", false}, {"", false}, {"Truex", false},
    };
    for (const auto &c : bools)
        EXPECT_EQ(GetAttrBool(Attr(c.text).node(), "v"), c.want) << c.text;
    // Leading blanks are skipped and the first character after them is returned.
    EXPECT_EQ(GetAttrChar(Attr("  Qx").node(), "v"), 'Q');
    // The attribute bytes are read as UTF-8: C3 A9 is the single letter U+00E9.
    EXPECT_EQ(GetAttrText(Attr("Caf\xC3\xA9").node(), "v"), QStringLiteral("Caf\u00E9"));
}

TEST_F(XmlHelpers, ColourAndAlign)
{
    TColor font = 0;
    EXPECT_EQ(GetAttrColour(Attr("cyan").node(), "v", &font), RgbToColor(0xFF00FF));
    EXPECT_EQ(font, ColourBlack);
    // This reader trims the name, and also returns the font colour that goes with it, white on
    // blue.
    EXPECT_EQ(GetAttrColour(Attr(" Blue ").node(), "v", &font), RgbToColor(0x0000FF));
    EXPECT_EQ(font, ColourWhite);
    EXPECT_EQ(GetAttrColour(Attr("Pink").node(), "v", &font), RgbToColor(0xF49FF7));
    // An unknown name still sets the font, to black.
    EXPECT_EQ(GetAttrColour(Attr("Orange").node(), "v", &font), clNone);
    EXPECT_EQ(font, ColourBlack);
    pugi::xml_document doc;
    pugi::xml_node e = doc.append_child("e");
    // The numbers match the order of the Delphi alignments: none 0, top 1, bottom 2, left 3, right
    // 4, client 5. Case is ignored and an unknown word means none.
    for (auto [text, want] : {std::pair{"Client", 5}, {"top", 1}, {"BOTTOM", 2}, {"left", 3},
                              {"Right", 4}, {"centre", 0}}) {
        SetAttr(e, "align", text);
        EXPECT_EQ(GetAttrAlign(e), want) << text;
    }
}

TEST_F(XmlHelpers, DateAndTimeReaders)
{
    using Reader = TDateTime (*)(const pugi::xml_node &, const char *);
    // An impossible date or time gives 0 as a whole, never a part of it. In GetAttrDateTime one
    // digit of seconds will do, so a final 5 is 5 seconds. GetAttrYMDDate places two-digit years
    // up to 50 in the 2000s and 51 onwards in the 1900s; a seventh digit in front counts centuries
    // from 1900, so 1240131 is 1900 + 124 = 2024, and eight digits carry the full year.
    // GetAttrTime fills missing digits from the left: 93000 is 09:30:00 and 5 is five seconds past
    // midnight.
    struct Case { Reader read; const char *text; TDateTime want; } cases[] = {
        {GetAttrDateTime, "010220241230", D(2024, 2, 1, 12, 30)},
        {GetAttrDateTime, "0102202412305", D(2024, 2, 1, 12, 30, 5)},
        {GetAttrDateTime, "01022024123059", D(2024, 2, 1, 12, 30, 59)},
        {GetAttrDateTime, " 01022024 ", D(2024, 2, 1)},
        {GetAttrDateTime, "000220241230", 0},
        {GetAttrDateTime, "310220241230", 0},
        {GetAttrDateTime, "010220242400", 0},
        {GetAttrDateTime, "01xx20241230", 0},
        {GetAttrISODateTime, "2024-01-31T08:05:00", D(2024, 1, 31, 8, 5)},
        {GetAttrISODateTime, "2024-01-31 08:05", 0},
        {GetAttrISODateTime, "2024-02-30 08:05:00", 0},
        {GetAttrYMDDateTime, "20240131080510", D(2024, 1, 31, 8, 5, 10)},
        {GetAttrYMDDateTime, "20240131", D(2024, 1, 31)},
        {GetAttrYMDDateTime, "202401310805", D(2024, 1, 31, 8, 5)},
        {GetAttrYMDDateTime, "20240100", 0},
        {GetAttrDate, "05032024", D(2024, 3, 5)},
        {GetAttrDate, "0", 0},
        {GetAttrDate, "00032024", 0},
        {GetAttrDate, "31042024", 0},
        {GetAttrYMDDate, "240131", D(2024, 1, 31)},
        {GetAttrYMDDate, "990131", D(1999, 1, 31)},
        {GetAttrYMDDate, "500131", D(2050, 1, 31)},
        {GetAttrYMDDate, "510131", D(1951, 1, 31)},
        {GetAttrYMDDate, "1240131", D(2024, 1, 31)},
        {GetAttrYMDDate, "991231", D(1999, 12, 31)},
        {GetAttrYMDDate, "20240131", D(2024, 1, 31)},
        {GetAttrYMDDate, "2024013", 0},
        {GetAttrYMDDate, "12401", 0},
        {GetAttrYMDDate, "240100", 0},
        {GetAttrTime, "93000", EncodeTime(9, 30)},
        {GetAttrTime, "143005", EncodeTime(14, 30, 5)},
        {GetAttrTime, "5", EncodeTime(0, 0, 5)},
        {GetAttrTime, "", 0},
        {GetAttrTime, "246000", 0},
        {GetAttrHHMMTime, "1430", EncodeTime(14, 30)},
        {GetAttrHHMMTime, "-5", 0},
        {GetAttrHHMMTime, "2460", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.read(Attr(c.text).node(), "v"), c.want) << c.text;
}

// The wire forms do not depend on the workstation's language or decimal
// separator.
class XmlWriters : public LocaleValuesTest {};

TEST_P(XmlWriters, WireForms)
{
    // The extra 0.9994 second would turn 09 into 10 in any writer that rounded.
    const TDateTime t = D(2024, 3, 5, 7, 8, 9) + 0.9994 / 86400.0;  // milliseconds dropped
    EXPECT_EQ(DateTimeToAttr(t), "050320240708");
    EXPECT_EQ(DateTimeToAttr(t, true), "05032024070809");
    EXPECT_EQ(DateTimeToYMDAttr(t), "202403050708");
    EXPECT_EQ(DateToYMDAttr(t), "20240305");
    EXPECT_EQ(DateToAttr(t), "05032024");
    // The day number is the years since 1900 followed by month and day: 2024 gives 124, then 0305.
    EXPECT_EQ(DateToDayNumberAttr(D(2024, 3, 5)), "1240305");
    // Before 1900 the minus sign covers the whole number: one year back is -(10000 + 1231) =
    // -11231, not -10000 + 1231.
    EXPECT_EQ(DateToDayNumberAttr(D(1899, 12, 31)), "-11231");
    EXPECT_EQ(DayNumberToDateAttr(1240305), "05032024");
    EXPECT_EQ(DayNumberToDateAttr(991231), "31121999");
    EXPECT_EQ(TimeToAttr(t), "070809");
    // Rounding up here would give 240000, which is not a time of day.
    EXPECT_EQ(TimeToAttr(EncodeTime(23, 59, 59, 999)), "235959");
    // 12:30 is 0.520833... of a day and has no exact binary form, so plain truncation to seconds
    // could fall one short.
    EXPECT_EQ(TimeToAttr(EncodeTime(12, 30)), "123000");      // never 12:29:59
    EXPECT_EQ(IntToAttr(-1234567), "-1234567");
    EXPECT_EQ(FloatToAttr(12.5), "12.5");
    EXPECT_EQ(FloatToAttr(3), "3");
    EXPECT_EQ(FloatToAttr(-33.86882), "-33.86882");
    EXPECT_EQ(BoolToAttr(true), "True");
    EXPECT_EQ(BoolToAttr(false), "False");
    // Blanks and line ends go from both ends only; the inner space stays.
    EXPECT_EQ(TextToAttr(QStringLiteral(" \tA b\r\n")), "A b");
    Money m;
    ASSERT_TRUE(Money::TryParse(QStringLiteral("12.345"), &m));
    // Half a cent goes down: 1234.5 cents become 1234, and below, -0.5 becomes -1. Rounding to
    // even or towards zero would give 0 there.
    EXPECT_EQ(CurrToCentsAttr(m), "1234");
    ASSERT_TRUE(Money::TryParse(QStringLiteral("-0.005"), &m));
    EXPECT_EQ(CurrToCentsAttr(m), "-1");
    EXPECT_EQ(CurrToAttr(Money::FromRaw(123450)), "12.345");

    // Round trips through an element.
    pugi::xml_document doc;
    pugi::xml_node e = doc.append_child("e");
    // 0.1 has no exact binary form, so the text must carry enough digits to give back the same
    // double.
    SetAttrFloat(e, "f", 0.1);
    SetAttrCurr(e, "c", Money::FromRaw(-5));
    SetAttrDateTime(e, "dt", t, true);
    SetAttrTime(e, "t", EncodeTime(9, 30));
    SetAttrText(e, "s", QStringLiteral(" Caf\u00E9 "));
    SetAttrInt(e, "s", 3);   // replaces, never duplicates
    EXPECT_EQ(GetAttrFloat(e, "f"), 0.1);
    EXPECT_EQ(GetAttrCurr(e, "c"), Money::FromRaw(-5));
    // The fraction of a second in t was not written, so the value read back is the whole second.
    EXPECT_EQ(GetAttrDateTime(e, "dt"), D(2024, 3, 5, 7, 8, 9));
    EXPECT_EQ(GetAttrTime(e, "t"), EncodeTime(9, 30));
    EXPECT_EQ(GetAttrInt(e, "s"), 3);
    // Six writes used five names, since "s" was written twice.
    EXPECT_EQ(std::distance(e.attributes_begin(), e.attributes_end()), 5);
}

INSTANTIATE_TEST_SUITE_P(Locales, XmlWriters, ::testing::Values("en_AU", "de_DE"));

} // namespace

// Floating-point attributes are read from the attribute's own characters,
// with "." whatever the workstation or C library locale, and anything that is
// not a whole plain number reads as 0.
TEST_F(XmlHelpers, FloatAttributesReadLocaleFreeAndRefuseMalformedNumbers)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Copied into a string because a later setlocale call may overwrite the text the returned
    // pointer refers to.
    const std::string savedNumeric = std::setlocale(LC_NUMERIC, nullptr);
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // where installed; "C" stays otherwise
    // Digits may be missing on one side of the point, and a plus sign, an exponent or leading
    // zeros are fine. The 18-digit number is beyond what a double holds exactly, so it must round
    // to the same double as the literal.
    struct Case { const char *text; double want; } good[] = {
        {"12.5", 12.5}, {"-3", -3.0}, {"+4.25", 4.25}, {"1e3", 1000.0}, {"1E-2", 0.01}, {".5", 0.5},
        {"5.", 5.0}, {"-37.8136", -37.8136}, {"144.9631", 144.9631}, {"0000151.2093", 151.2093},
        {"-0", 0.0}, {"2.5e+2", 250.0}, {"123456789012345678", 123456789012345678.0},
    };
    for (const Case &c : good) {
        EXPECT_EQ(GetAttrFloat(Attr(c.text).node(), "v"), c.want) << c.text;
        // -1 is not among the wanted values, so a reader that returned true without storing
        // anything would be caught.
        double v = -1;
        EXPECT_TRUE(TryReadFloat(QString::fromLatin1(c.text), &v)) << c.text;
        EXPECT_EQ(v, c.want) << c.text;
    }
    // Besides broken signs and exponents, this refuses forms other number readers accept: hex,
    // nan, inf, and 1e400, which is too large for a double. The last two rows are a digit with a
    // no-break space and a pair of Arabic-Indic digits, both in UTF-8.
    const char *const bad[] = {"", "+", "-", ".", "e5", "1,5", "1.2.3", " 1", "1 ", "1e", "1e+", "--1", "+-1",
                               "0x10", "nan", "inf", "-inf", "1e400", "12abc", "1\xC2\xA0", "\xD9\xA1\xD9\xA2"};
    for (const char *text : bad) {
        EXPECT_EQ(GetAttrFloat(Attr(text).node(), "v"), 0) << text;
        double v = -1;
        EXPECT_FALSE(TryReadFloat(QString::fromUtf8(text), &v)) << text;
        // A refusal leaves the caller's variable alone, so TryReadFloat can tell bad text from a
        // real zero, which GetAttrFloat cannot.
        EXPECT_EQ(v, -1) << text;
    }
    // The C locale belongs to the whole process and the fixture restores only QLocale, so it is
    // put back here for the tests that follow.
    std::setlocale(LC_NUMERIC, savedNumeric.c_str());
}
