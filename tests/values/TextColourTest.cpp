/*
 * Pins the small text helpers: integer lists packed into range texts, phone numbers, capitals,
 * comma lists, bit masks and colour names. Decode and Encode wrap the raw-array functions so that
 * cases can be written as vectors; in the arrays, -1 ends a list. Phone formatting and the colour
 * lookups also depend on the globals UsaSettings and UseNewMapIcons, which the tests set
 * themselves and the fixture resets.
 */
#include "ValuesTestSupport.h"

#include "core/ColourNames.h"
#include "core/TextHelpers.h"

#include <vector>

namespace {

// Returns the decoded values up to and including the stop mark. Slots start at -99, which stands
// for "never written", so a result ending in -99 instead of -1 shows that no terminator was
// stored.
std::vector<int> Decode(const QString &text, int size = 100, int defaultValue = -1)
{
    std::vector<int> list(size, -99);
    // The size passed is the room for values and terminator together.
    RangeTextToList(list.data(), size, defaultValue, text);
    std::vector<int> out;
    for (int v : list) {
        out.push_back(v);
        if (v == -1 || v == -99)
            break;
    }
    return out;
}

// The vector is taken by value, so the terminator is added to a copy. The count handed on includes
// it.
QString Encode(std::vector<int> values)
{
    values.push_back(-1);
    return ListToRangeText(values.data(), int(values.size()));
}

class TextHelpers : public ValuesTest {};

TEST_F(TextHelpers, RangeTexts)
{
    // Only steps of +1 join into a range, and two values are enough for one: 5, 6 gives "5-6.",
    // while 6, 5 and 5, 5 stay separate. A full stop closes the text, except for an empty list,
    // which gives empty text.
    struct Enc { std::vector<int> values; const char *text; } enc[] = {
        {{1, 2, 3, 5, 7, 8, 9}, "1-3,5,7-9."}, {{4}, "4."}, {{5, 6}, "5-6."},
        {{6, 5}, "6,5."}, {{5, 5}, "5,5."}, {{}, ""}, {{0, 1, 2, 10}, "0-2,10."},
    };
    for (const auto &c : enc)
        EXPECT_EQ(Encode(c.values), QString::fromLatin1(c.text)) << c.text;
    // The reader drops the last character as the closing stop, so "12" loses its 2 and yields 1. A
    // range that runs backwards, as in "3-1", adds nothing.
    struct Dec { const char *text; std::vector<int> values; } dec[] = {
        {"1-3,5,7-9.", {1, 2, 3, 5, 7, 8, 9, -1}},
        {"12", {1, -1}},                 // the last character is never a value
        {"", {-1}},
        {"4.", {4, -1}},
        {"3-1,4.", {4, -1}},
        {"1,x,2-y,,5.", {1, 5, -1}},     // malformed items are skipped
        {"0-2,10.", {0, 1, 2, 10, -1}},
    };
    for (const auto &c : dec)
        EXPECT_EQ(Decode(QString::fromLatin1(c.text)), c.values) << c.text;
    // "-1." stands for the default: it is stored in the first slot and no terminator follows, so
    // the next slot is still -99.
    EXPECT_EQ(Decode(QStringLiteral("-1."), 100, 42), (std::vector<int>{42, -99}));
    // A list never overruns its room: the terminator always fits.
    EXPECT_EQ(Decode(QStringLiteral("1-999999."), 4), (std::vector<int>{1, 2, 3, -1}));
    EXPECT_EQ(Decode(QStringLiteral("1,2,3,4,5."), 3), (std::vector<int>{1, 2, -1}));
    // Round trip of a list the settings keep.
    std::vector<int> many;
    // From a multiple of 7 the step is 3, otherwise 1. That gives 0, 3-7, 10-14 and so on up to
    // 297-299, mixing a single value with many ranges.
    for (int v = 0; v < 300; v += (v % 7 == 0 ? 3 : 1))
        many.push_back(v);
    many.push_back(-1);
    const QString text = ListToRangeText(many.data(), int(many.size()));
    EXPECT_EQ(Decode(text, 1000), many);
}

TEST_F(TextHelpers, PhoneNumbersAndCase)
{
    // Old spaces and hyphens go first, then the digits are grouped: 4-3-3 for mobiles, 3-3-4 for
    // US numbers, and otherwise 4-4 with any area code in front. Too few digits leave empty groups
    // but keep their separators, so "12" ends in two spaces. No digits at all give empty text.
    struct Case { const char *text; bool mobile; bool usa; const char *want; } cases[] = {
        {"0412-345 678", true, false, "0412 345 678"},
        {"02 9876 5432", false, false, "02 9876 5432"},
        {"98765432", false, false, "9876 5432"},
        {"5551234567", false, true, "555 123 4567"},
        {"12", false, true, "12  "},
        {"12", true, false, "12  "},
        {" - ", false, false, ""},
        {"", true, false, ""},
    };
    for (const auto &c : cases) {
        UsaSettings = c.usa;
        EXPECT_EQ(FormatPhoneNumber(QString::fromLatin1(c.text), c.mobile), QString::fromLatin1(c.want)) << c.text;
    }
    EXPECT_EQ(ProperCase(QStringLiteral("JOHN SMITH")), "John Smith");
    // Only a space starts a new word; the letter after an apostrophe or hyphen stays small.
    EXPECT_EQ(ProperCase(QStringLiteral("o'brien-smith")), "O'brien-smith");
    EXPECT_EQ(ProperCase(QStringLiteral("  mary-ann st. clair")), "  Mary-ann St. Clair");
}

TEST_F(TextHelpers, LinesCommaListsAndNumbers)
{
    const QString three = QStringLiteral("first\r\nsecond\nthird");
    // Lines are split at "\n" alone, so the "\r" of a Windows line end stays. Numbering starts at
    // 0, a line past the end is empty, and a line is cut at 30 characters.
    EXPECT_EQ(GetTextLine(three, 0), "first\r");
    EXPECT_EQ(GetTextLine(three, 2), "third");
    EXPECT_EQ(GetTextLine(three, 3), "");
    EXPECT_EQ(GetTextLine(QString(40, u'x') + u'\n', 0), QString(30, u'x'));
    // SplitCommaList makes capitals, removes spaces even inside an item, and drops empty items.
    // GetCommaField below returns its field exactly as typed.
    EXPECT_EQ(SplitCommaList(QStringLiteral("a, b ,,c d")), (QStringList{"A", "B", "CD"}));
    EXPECT_EQ(SplitCommaList(QStringLiteral(" , ")), QStringList());
    QString field;
    EXPECT_TRUE(GetCommaField(QStringLiteral("a,b,c"), 1, &field));
    EXPECT_EQ(field, "b");
    EXPECT_TRUE(GetCommaField(QStringLiteral("a, b ,c"), 1, &field));
    EXPECT_EQ(field, " b ");
    EXPECT_TRUE(GetCommaField(QStringLiteral("a,b,c"), 2, &field));
    EXPECT_EQ(field, "c");
    EXPECT_FALSE(GetCommaField(QStringLiteral("a,b,c"), 3, &field));
    QList<int> values{5, -2, 9, 0};
    SortIntArray(values);
    EXPECT_EQ(values, (QList<int>{-2, 0, 5, 9}));
    // Bit numbers wrap at 32: 33 acts as 1, and 1 << 1 is 2.
    EXPECT_EQ(BitMask(33), 2u);
    EXPECT_EQ(BitMask(31), 0x80000000u);
    EXPECT_EQ(BitMask(0), 1u);
}

TEST_F(TextHelpers, ColourNames)
{
    UseNewMapIcons = true;
    // These two lookups match case exactly, so "white" is as unknown as "Purple". An unknown name
    // gives clNone with a white font.
    struct Case { const char *name; TColor colour; TColor font; } cases[] = {
        {"White", RgbToColor(0xFFFFFF), 0}, {"white", clNone, 0xFFFFFF},
        {"Yellow", RgbToColor(0xFFFF00), 0}, {"Blue", RgbToColor(0x0000FF), 0xFFFFFF},
        {"Cyan", RgbToColor(0x00FFFF), 0}, {"Teal", RgbToColor(0x008080), 0xFFFFFF},
        {"Steel Blue", RgbToColor(0x5F9EA0), 0}, {"- none -", clNone, 0xFFFFFF},
        {"Purple", clNone, 0xFFFFFF},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ColourNameToColour(QString::fromLatin1(c.name)), c.colour) << c.name;
        EXPECT_EQ(ColourNameToFontColour(QString::fromLatin1(c.name)), c.font) << c.name;
    }
    // Teal exists only in the new icon set.
    UseNewMapIcons = false;
    EXPECT_EQ(ColourNameToColour(QStringLiteral("Teal")), clNone);
    EXPECT_EQ(ColourNameToFontColour(QStringLiteral("Maroon")), 0xFFFFFF);
    EXPECT_EQ(ColourNameToColour(QStringLiteral("Pink")), RgbToColor(0xFF69B4));
    // The map names do not depend on the icon set.
    EXPECT_EQ(ColourNameToHtmlColour(QStringLiteral("Steel Blue")), "#5F9EA0");
    EXPECT_EQ(ColourNameToHtmlColour(QStringLiteral("STEEL BLUE")), "#5F9EA0");
    // The HTML lookups ignore case and have shades of their own: cyan is #66EEEB here but 00FFFF
    // above. An unknown name gives black, for the font as well.
    EXPECT_EQ(ColourNameToHtmlColour(QStringLiteral("cyan")), "#66EEEB");
    EXPECT_EQ(ColourNameToHtmlColour(QStringLiteral("purple")), "#000000");
    EXPECT_EQ(ColourNameToHtmlFontColour(QStringLiteral("BLACK")), "#FFFFFF");
    EXPECT_EQ(ColourNameToHtmlFontColour(QStringLiteral("Red")), "#000000");
    EXPECT_EQ(ColourNameToHtmlFontColour(QStringLiteral("purple")), "#000000");
}

} // namespace
