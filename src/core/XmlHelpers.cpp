/*
 * Turns XML attribute text into typed values and back, on top of pugixml nodes. A reader called
 * with a node and a name finds the attribute and hands it on, where there is one, to the overload
 * that takes the attribute, so both forms follow the same rules. The typed setters go the other
 * way: a writer makes the text and SetAttr stores it. The last functions find elements and read or
 * set their text. Nothing here keeps state between calls.
 */
#include "core/XmlHelpers.h"

#include "core/Format.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <strings.h>

namespace {

QString FromUtf8(const char *text)
{
    return QString::fromUtf8(text);
}

// A colour name with its colour and the font colour that GetAttrColour hands out beside it.
struct AttrColour
{
    const char *name;
    TColor colour;
    TColor font;
};

const AttrColour AttrColours[] = {
    {"Red", RgbToColor(0xFF0000), ColourBlack},
    {"Blue", RgbToColor(0x0000FF), ColourWhite},
    {"Brown", RgbToColor(0x808000), ColourWhite},
    {"Cyan", RgbToColor(0xFF00FF), ColourBlack},
    {"Green", RgbToColor(0x008000), ColourBlack},
    {"Magenta", RgbToColor(0x800080), ColourWhite},
    {"Pink", RgbToColor(0xF49FF7), ColourBlack},
    {"Yellow", RgbToColor(0xFFFF00), ColourBlack},
    {"Black", RgbToColor(0x000000), ColourWhite},
};

} // namespace

// Only codes up to 32 count as blank, so a no-break space (160) stays. Text made up of blanks
// alone gives an empty result: the first loop runs to the end and the second has nothing left to
// do.
QString TrimText(const QString &text)
{
    qsizetype start = 0, end = text.size();
    while (start < end && text[start].unicode() <= 32)
        ++start;
    while (end > start && text[end - 1].unicode() <= 32)
        --end;
    return text.mid(start, end - start);
}

// ---------------------------------------------------------------- readers

bool HasAttr(const pugi::xml_node &node, const char *name)
{
    return node && node.attribute(name);
}

namespace {

// The lookup behind the readers that take a node and a name. pugixml matches attribute names by
// exact letter case, unlike the element names in IsElement.
pugi::xml_attribute AttrOf(const pugi::xml_node &node, const char *name)
{
    return node ? node.attribute(name) : pugi::xml_attribute();
}

// TryReadInt on the attribute's own bytes: optional sign, decimal digits,
// 32 bits; anything else (blanks, other characters) is unreadable.
bool TryReadIntBytes(const char *p, int *out)
{
    bool neg = false;
    if (*p == '+' || *p == '-') {
        neg = *p == '-';
        ++p;
    }
    // Refuses an empty text and a lone sign.
    if (!*p)
        return false;
    // Held in 64 bits and checked after each digit, so the sum cannot overflow however long the
    // text is.
    qint64 v = 0;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        v = v * 10 + (*p - '0');
        // The limit is one above the largest int because the sign is not applied yet: the digits
        // of -2147483648 must pass here. The range test after the sign then refuses 2147483648
        // without a minus.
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

} // namespace

QString GetAttrRaw(const pugi::xml_attribute &a)
{
    return a ? FromUtf8(a.value()) : QString();
}

QString GetAttrRaw(const pugi::xml_node &node, const char *name)
{
    return GetAttrRaw(AttrOf(node, name));
}

QString GetAttrText(const pugi::xml_attribute &a)
{
    return TrimText(GetAttrRaw(a));
}

QString GetAttrText(const pugi::xml_node &node, const char *name)
{
    return GetAttrText(AttrOf(node, name));
}

int GetAttrInt(const pugi::xml_attribute &a)
{
    int v = 0;
    return a && TryReadIntBytes(a.value(), &v) ? v : 0;
}

int GetAttrInt(const pugi::xml_node &node, const char *name)
{
    return GetAttrInt(AttrOf(node, name));
}

double GetAttrFloat(const pugi::xml_attribute &a)
{
    if (!a || !*a.value())
        return 0;
    const char *text = a.value();
    double v = 0;
    // The result is used only when the read succeeds, so whatever a failed read leaves in `v`
    // never reaches the caller.
    return TryReadFloatChars(text, text + std::strlen(text), &v) ? v : 0;
}

double GetAttrFloat(const pugi::xml_node &node, const char *name)
{
    return GetAttrFloat(AttrOf(node, name));
}

Money GetAttrCurr(const pugi::xml_attribute &a)
{
    if (!a || !*a.value())
        return Money();
    // One "$" at the very start is dropped, with at most 99 characters kept after it: "$12.50" is
    // parsed as "12.50". The raw text is used, so a blank before the "$" leaves the "$" in place.
    QString raw = GetAttrRaw(a);
    if (raw.startsWith(u'$'))
        raw = raw.mid(1, 99);
    Money m;
    return Money::TryParse(raw, &m) ? m : Money();
}

Money GetAttrCurr(const pugi::xml_node &node, const char *name)
{
    return GetAttrCurr(AttrOf(node, name));
}

bool GetAttrBool(const pugi::xml_attribute &a)
{
    if (!a)
        return false;
    const char *v = a.value();
    // The whole value must match one of these words, in any letter case. Anything else is false,
    // including "1" and "True" with a blank after it.
    for (const char *word : {"True", "Yes", "Y", "T"})
        if (strcasecmp(v, word) == 0)
            return true;
    return false;
}

bool GetAttrBool(const pugi::xml_node &node, const char *name)
{
    return GetAttrBool(AttrOf(node, name));
}

char GetAttrChar(const pugi::xml_node &node, const char *name)
{
    const QString t = GetAttrText(node, name);
    // Keeps the low byte of the first UTF-16 unit, so "é" (U+00E9) gives 0xE9. Zero stands for an
    // absent or blank attribute.
    return t.isEmpty() ? char(0) : char(t[0].unicode() & 0xFF);
}

TColor GetAttrColour(const pugi::xml_node &node, const char *name, TColor *fontColour)
{
    const QString t = GetAttrText(node, name);
    for (const AttrColour &c : AttrColours) {
        if (t.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) {
            if (fontColour)
                *fontColour = c.font;
            return c.colour;
        }
    }
    // An unknown or absent name still sets the font colour, so a caller that passes a pointer
    // never keeps an old value.
    if (fontColour)
        *fontColour = ColourBlack;
    return clNone;
}

int GetAttrAlign(const pugi::xml_node &node)
{
    const QString t = GetAttrText(node, "align");
    static const char *names[] = {"top", "bottom", "left", "right", "client"};
    for (int i = 0; i < 5; ++i)
        if (t.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return i + 1;
    return alNone;
}

// Reads fixed positions, counted from 1: "311220241530" gives day 31, month 12, year 20 * 100 + 24
// = 2024 and 15:30. A day of zero means no date and gives 0.
TDateTime GetAttrDateTime(const pugi::xml_attribute &a)
{
    if (!a || !*a.value())
        return 0;
    const QString t = GetAttrText(a);
    // The test above skips the conversion for an empty value; this one catches a value of blanks
    // alone.
    if (t.isEmpty())
        return 0;
    const int day = ReadIntField(t, 1, 2);
    if (day == 0)
        return 0;
    // Seconds are optional: without a 13th character they are 0.
    const int second = t.size() >= 13 ? ReadIntField(t, 13, 14) : 0;
    const int year = ReadIntField(t, 5, 6) * 100 + ReadIntField(t, 7, 8);
    return EncodeDateTime(year, ReadIntField(t, 3, 4), day, ReadIntField(t, 9, 10),
                          ReadIntField(t, 11, 12), second);
}

TDateTime GetAttrDateTime(const pugi::xml_node &node, const char *name)
{
    return GetAttrDateTime(AttrOf(node, name));
}

TDateTime GetAttrISODateTime(const pugi::xml_attribute &a)
{
    if (!a || !*a.value())
        return 0;
    const QString t = GetAttrText(a);
    // Only the length is checked, not the separators, so "2024-12-31T15:30:00" reads the same as
    // the form with a blank. A text with a zone or fractions has another length and gives 0.
    if (t.size() != 19)
        return 0;
    return EncodeDateTime(ReadIntField(t, 1, 4), ReadIntField(t, 6, 7), ReadIntField(t, 9, 10),
                          ReadIntField(t, 12, 13), ReadIntField(t, 15, 16), ReadIntField(t, 18, 19));
}

TDateTime GetAttrISODateTime(const pugi::xml_node &node, const char *name)
{
    return GetAttrISODateTime(AttrOf(node, name));
}

// GetAttrDateTime with the year first: "202412311530" gives 31 December 2024, 15:30.
TDateTime GetAttrYMDDateTime(const pugi::xml_node &node, const char *name)
{
    const QString t = GetAttrText(node, name);
    if (t.isEmpty())
        return 0;
    const int day = ReadIntField(t, 7, 8);
    if (day == 0)
        return 0;
    const int year = ReadIntField(t, 1, 2) * 100 + ReadIntField(t, 3, 4);
    return EncodeDateTime(year, ReadIntField(t, 5, 6), day, ReadIntField(t, 9, 10),
                          ReadIntField(t, 11, 12), ReadIntField(t, 13, 14));
}

// Characters after the eighth are ignored, so a ddmmyyyyhhnn value gives its date without the
// time.
TDateTime GetAttrDate(const pugi::xml_node &node, const char *name)
{
    const QString t = GetAttrText(node, name);
    if (t.size() < 2)
        return 0;
    const int day = ReadIntField(t, 1, 2);
    if (day == 0)
        return 0;
    const int year = ReadIntField(t, 5, 6) * 100 + ReadIntField(t, 7, 8);
    return EncodeDate(year, ReadIntField(t, 3, 4), day);
}

// The length of the trimmed text alone picks the form; a length other than 6, 7 or 8 gives 0.
TDateTime GetAttrYMDDate(const pugi::xml_node &node, const char *name)
{
    const QString t = GetAttrText(node, name);
    int year = 0, month = 0, day = 0;
    switch (t.size()) {
    case 6: {
        const int yy = ReadIntField(t, 1, 2);
        // Two-digit years split at 50: "510101" is 1951 and "500101" is 2050.
        year = yy > 50 ? 1900 + yy : 2000 + yy;
        month = ReadIntField(t, 3, 4);
        day = ReadIntField(t, 5, 6);
        break;
    }
    case 7:
        // The day number form counts years from 1900: "1241231" is 124 + 1900 = 2024, month 12,
        // day 31.
        year = ReadIntField(t, 1, 3) + 1900;
        month = ReadIntField(t, 4, 5);
        day = ReadIntField(t, 6, 7);
        break;
    case 8:
        year = ReadIntField(t, 1, 2) * 100 + ReadIntField(t, 3, 4);
        month = ReadIntField(t, 5, 6);
        day = ReadIntField(t, 7, 8);
        break;
    default:
        return 0;
    }
    if (day == 0)
        return 0;
    return EncodeDate(year, month, day);
}

TDateTime GetAttrTime(const pugi::xml_attribute &a)
{
    QString t = GetAttrText(a);
    // Leading zeros lost by a number are put back: "93000" becomes "093000", 09:30:00. An absent
    // value becomes "000000" and reads as midnight.
    if (t.size() < 6)
        t = QString(6 - t.size(), u'0') + t;
    return EncodeTime(ReadIntField(t, 1, 2), ReadIntField(t, 3, 4), ReadIntField(t, 5, 6));
}

TDateTime GetAttrTime(const pugi::xml_node &node, const char *name)
{
    return GetAttrTime(AttrOf(node, name));
}

TDateTime GetAttrHHMMTime(const pugi::xml_attribute &a)
{
    const int n = GetAttrInt(a);
    // A negative number would give negative hours and minutes below. Otherwise 930 splits into 9
    // and 30, and an absent or unreadable value counts as 0, midnight.
    if (n < 0)
        return 0;
    return EncodeTime(n / 100, n % 100);
}

TDateTime GetAttrHHMMTime(const pugi::xml_node &node, const char *name)
{
    return GetAttrHHMMTime(AttrOf(node, name));
}

// ---------------------------------------------------------------- writers

QString IntToAttr(qint64 value)
{
    return QString::number(value);
}

QString FloatToAttr(double value)
{
    return FloatText(value);
}

QString BoolToAttr(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString TextToAttr(const QString &text)
{
    return TrimText(text);
}

// 5 March 2024, 14:07 gives "050320241407". The zero padding matters because GetAttrDateTime reads
// by position.
QString DateTimeToAttr(TDateTime value, bool withSeconds)
{
    const DateTimeParts p = DecodeDateTime(value);
    if (withSeconds)
        return Format("%.2d%.2d%04d%.2d%.2d%.2d", p.day, p.month, p.year, p.hour, p.minute, p.second);
    return Format("%.2d%.2d%04d%.2d%.2d", p.day, p.month, p.year, p.hour, p.minute);
}

QString DateTimeToYMDAttr(TDateTime value)
{
    const DateTimeParts p = DecodeDateTime(value);
    return Format("%04d%.2d%.2d%.2d%.2d", p.year, p.month, p.day, p.hour, p.minute);
}

QString DateToYMDAttr(TDateTime value)
{
    const DateTimeParts p = DecodeDateTime(value);
    return Format("%.4d%.2d%.2d", p.year, p.month, p.day);
}

QString DateToAttr(TDateTime value)
{
    const DateTimeParts p = DecodeDateTime(value);
    return Format("%.2d%.2d%.4d", p.day, p.month, p.year);
}

// Years count from 1900, so 31 December 2024 gives "1241231". Dates from 2000 on have seven
// digits, the length GetAttrYMDDate takes as this form.
QString DateToDayNumberAttr(TDateTime value)
{
    const DateTimeParts p = DecodeDateTime(value);
    return Format("%d%.2d%.2d", p.year - 1900, p.month, p.day);
}

QString DayNumberToDateAttr(int dayNumber)
{
    // Takes the number apart from the right: 1241231 gives day 31, month 12 and year 124 + 1900,
    // so "31122024".
    return Format("%.2d%.2d%.4d", dayNumber % 100, dayNumber / 100 % 100, dayNumber / 10000 + 1900);
}

QString TimeToAttr(TDateTime value)
{
    const DateTimeParts p = DecodeDateTime(value);
    return Format("%.2d%.2d%.2d", p.hour, p.minute, p.second);
}

QString CurrToCentsAttr(Money value)
{
    return QString::number(value.ToCentsFloor());
}

QString CurrToAttr(Money value)
{
    return value.ToWireText();
}

// ---------------------------------------------------------------- setters

void SetAttr(pugi::xml_node node, const char *name, const QString &value)
{
    // The UTF-8 bytes live until the end of this statement, and pugixml copies them before that.
    SetAttr(node, name, value.toUtf8().constData());
}

// The node is passed by value but is only a handle, so the change reaches the document. A null
// node is passed over without a sign to the caller.
void SetAttr(pugi::xml_node node, const char *name, const char *value)
{
    if (!node)
        return;
    // Looked up first so that setting a name twice replaces the value; appending alone would give
    // the element two attributes of one name.
    pugi::xml_attribute a = node.attribute(name);
    if (!a)
        a = node.append_attribute(name);
    a.set_value(value);
}

void SetAttrInt(pugi::xml_node node, const char *name, qint64 value)
{
    SetAttr(node, name, IntToAttr(value));
}

void SetAttrFloat(pugi::xml_node node, const char *name, double value)
{
    SetAttr(node, name, FloatToAttr(value));
}

void SetAttrBool(pugi::xml_node node, const char *name, bool value)
{
    SetAttr(node, name, BoolToAttr(value));
}

void SetAttrText(pugi::xml_node node, const char *name, const QString &value)
{
    SetAttr(node, name, TextToAttr(value));
}

void SetAttrCurr(pugi::xml_node node, const char *name, Money value)
{
    SetAttr(node, name, CurrToAttr(value));
}

void SetAttrCents(pugi::xml_node node, const char *name, Money value)
{
    SetAttr(node, name, CurrToCentsAttr(value));
}

void SetAttrDateTime(pugi::xml_node node, const char *name, TDateTime value, bool withSeconds)
{
    SetAttr(node, name, DateTimeToAttr(value, withSeconds));
}

void SetAttrDate(pugi::xml_node node, const char *name, TDateTime value)
{
    SetAttr(node, name, DateToAttr(value));
}

void SetAttrTime(pugi::xml_node node, const char *name, TDateTime value)
{
    SetAttr(node, name, TimeToAttr(value));
}

bool IsElement(const pugi::xml_node &node, const char *name)
{
    // The type is tested as well because other nodes, such as processing instructions, have names
    // too.
    return node.type() == pugi::node_element && qstricmp(node.name(), name) == 0;
}

pugi::xml_node ChildElement(const pugi::xml_node &node, const char *name)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (IsElement(c, name))
            return c;
    return {};
}

pugi::xml_node FirstElement(const pugi::xml_node &node)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            return c;
    return {};
}

pugi::xml_node SoleRootElement(const pugi::xml_node &document)
{
    // FirstElement has passed over what stands before the root, so only later siblings can hold a
    // second element. With no element at all, `root` is null, the loop does not run and the null
    // node is returned.
    const pugi::xml_node root = FirstElement(document);
    for (pugi::xml_node c = root.next_sibling(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            return {};
    return root;
}

QString GetNodeText(const pugi::xml_node &node)
{
    return node ? FromUtf8(node.text().get()) : QString();
}

void SetNodeText(pugi::xml_node node, const QString &value)
{
    // Replaces the first text child, or adds one when there is none; child elements stay as they
    // are.
    if (node)
        node.text().set(value.toUtf8().constData());
}
