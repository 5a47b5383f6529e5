#pragma once
// Small text and number conversions shared by many windows: range texts,
// phone numbers, proper case, label lines, comma lists and fields, sorting
// and bit masks. (Money texts are in core/Money.h.)
//
// Range text: non-negative whole numbers as comma-separated items, each a
// single number or a run a-b, the whole text ended by "." ("1-3,5,7-9.").
// An empty list is the empty text; "-1." stands for the caller's default.
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>

// Number lists are caller-owned arrays of 32-bit integers ended by -1.
constexpr int RangeListEnd = -1;

// Decodes a range text into list[0..size-1], ending it with -1. "-1." puts
// the default value in the first slot and writes nothing else. The last
// character of the text (its closing ".") is never read as part of a value.
// Items that are not whole numbers are skipped; values that would not leave
// room for the terminator are dropped.
void RangeTextToList(int *list, int size, int defaultValue, const QString &text);
// The range text of the values before the terminator (at most `size` slots).
QString ListToRangeText(const int *list, int size, int terminator = RangeListEnd);

// The number regrouped with blanks (blanks and "-" dropped first): on a US
// site 3-3-rest, a mobile 4-3-rest, a number starting with 0 2-4-rest,
// others 4-rest.
QString FormatPhoneNumber(const QString &text, bool mobile);
// Lower case, with A-Z raised at the start and after each blank.
QString ProperCase(const QString &text);
// Line n (from 0) of a line-feed separated text, cut to 30 characters.
QString GetTextLine(const QString &text, int n);
// The comma-separated items, blanks removed, upper case, empty items skipped.
QStringList SplitCommaList(const QString &text);
// Field `index` (from 0) of a comma-separated text, untrimmed; false when the
// text has fewer fields.
bool GetCommaField(const QString &text, int index, QString *field);
void SortIntArray(QList<int> &values);
// 1 shifted left by n mod 32.
quint32 BitMask(int n);
// Ordinal comparison with only the letters a to z folded to capitals:
// < 0, 0, > 0.
int CompareFolded(const QString &a, const QString &b);
// The same over any two runs of UTF-16 code units, read as unitA(i) and
// unitB(i).
template <class UnitA, class UnitB>
int CompareFoldedUnits(qsizetype lengthA, qsizetype lengthB, UnitA unitA, UnitB unitB)
{
    const qsizetype n = std::min(lengthA, lengthB);
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = unitA(i);
        char16_t y = unitB(i);
        if (x >= u'a' && x <= u'z')
            x = char16_t(x - 32);
        if (y >= u'a' && y <= u'z')
            y = char16_t(y - 32);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (lengthA == lengthB)
        return 0;
    return lengthA < lengthB ? -1 : 1;
}
