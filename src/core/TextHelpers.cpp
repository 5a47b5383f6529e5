/*
 * Converts between compact texts and the numbers or pieces they stand for, and tidies texts for
 * display. RangeTextToList and ListToRangeText are opposite directions of one notation, so a
 * change to its separators or closing mark must be made in both. The functions keep nothing
 * between calls; FormatPhoneNumber also depends on the site setting UsaSettings.
 */
#include "core/TextHelpers.h"

#include "core/Format.h"
#include "core/Globals.h"
#include "core/XmlHelpers.h"

#include <algorithm>

void RangeTextToList(int *list, int size, int defaultValue, const QString &text)
{
    if (!list || size <= 0)
        return;
    if (text == QLatin1String("-1.")) {
        list[0] = defaultValue;
        return;
    }
    int count = 0;
    // Stops at size - 1 values, so the terminator written at the end always has a slot, even when
    // size is 1.
    auto store = [&](int v) {
        if (count < size - 1)
            list[count++] = v;
    };
    // For "1-3,5." this is 5, the index of the dot, and the list becomes 1, 2, 3, 5, -1. An empty
    // text gives -1, so the loop is skipped and only the terminator is written.
    const qsizetype last = text.size() - 1;   // the closing "." is never read
    qsizetype p = 0;
    while (p < last && count < size - 1) {
        qsizetype end = p;
        while (end < last && text[end] != u',' && text[end] != u'.')
            ++end;
        const QString item = text.mid(p, end - p);
        p = end + 1;
        const qsizetype dash = item.indexOf(u'-');
        if (dash >= 0) {
            int low = 0, high = 0;
            if (!TryReadInt(item.left(dash), &low) || !TryReadInt(item.mid(dash + 1, 6), &high))
                continue;
            // The 64-bit counter can step past the largest int without overflowing. A reversed run
            // such as 5-3 adds nothing.
            for (qint64 v = low; v <= high && count < size - 1; ++v)
                store(int(v));
        } else {
            int v = 0;
            if (TryReadInt(item, &v))
                store(v);
        }
    }
    list[count] = RangeListEnd;
}

QString ListToRangeText(const int *list, int size, int terminator)
{
    QString out;
    QString sep;
    bool open = false;
    int low = 0, high = 0;
    auto close = [&] {
        out += low == high ? Format("%s%d", sep, low) : Format("%s%d-%d", sep, low, high);
        sep = QStringLiteral(",");
    };
    for (int i = 0; list && i < size && list[i] != terminator; ++i) {
        const int v = list[i];
        // Only a value exactly one higher extends the run: 1, 2, 3, 5 gives "1-3,5.", while a
        // repeated 3, 3 gives "3,3.". Widening first keeps the sum from overflowing.
        if (open && qint64(v) == qint64(high) + 1) {
            high = v;
            continue;
        }
        if (open)
            close();
        low = high = v;
        open = true;
    }
    if (!open)
        return QString();
    close();
    return out + u'.';
}

QString FormatPhoneNumber(const QString &text, bool mobile)
{
    QString s;
    for (QChar c : text)
        if (c != u' ' && c != u'-')
            s += c;
    if (TrimText(s).isEmpty())
        return QString();
    // Positions count from 1 and include both ends: without the US or mobile grouping,
    // "0123456789" becomes "01 2345 6789".
    auto part = [&](int from, int to) { return s.mid(from - 1, to - from + 1); };
    auto rest = [&](int from) { return s.mid(from - 1, 99); };
    if (UsaSettings)
        return part(1, 3) + u' ' + part(4, 6) + u' ' + rest(7);
    if (mobile)
        return part(1, 4) + u' ' + part(5, 7) + u' ' + rest(8);
    if (s.startsWith(u'0'))
        return part(1, 2) + u' ' + part(3, 6) + u' ' + rest(7);
    return part(1, 4) + u' ' + rest(5);
}

QString ProperCase(const QString &text)
{
    QString s = text;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c >= u'A' && c <= u'Z')
            s[i] = QChar(c + 32);
    }
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        // Only a blank starts a new word, so "o'neil-smith" becomes "O'neil-smith".
        if (c >= u'a' && c <= u'z' && (i == 0 || s[i - 1] == u' '))
            s[i] = QChar(c - 32);
    }
    return s;
}

QString GetTextLine(const QString &text, int n)
{
    qsizetype p = 0;
    for (int i = 0; i < n; ++i) {
        p = text.indexOf(u'\n', p);
        if (p < 0)
            return QString();
        ++p;
    }
    QString line = text.mid(p, 30);
    const qsizetype lf = line.indexOf(u'\n');
    if (lf >= 0)
        line.truncate(lf);
    return line;
}

QStringList SplitCommaList(const QString &text)
{
    QStringList out;
    QString item;
    for (QChar c : text) {
        if (c == u' ')
            continue;
        if (c == u',') {
            if (!item.isEmpty())
                out << item.toUpper();
            item.clear();
            continue;
        }
        item += c;
    }
    // The last item has no comma after it to store it.
    if (!item.isEmpty())
        out << item.toUpper();
    return out;
}

bool GetCommaField(const QString &text, int index, QString *field)
{
    QString s = text;
    for (int i = 0; i < index; ++i) {
        const qsizetype comma = s.indexOf(u',');
        // `field` is left untouched when the text runs out of commas.
        if (comma < 0)
            return false;
        s = s.mid(comma + 1, 999);
    }
    const qsizetype comma = s.indexOf(u',');
    if (field)
        *field = comma < 0 ? s : s.left(comma);
    return true;
}

void SortIntArray(QList<int> &values)
{
    std::sort(values.begin(), values.end());
}

quint32 BitMask(int n)
{
    // The remainder of a negative n is negative, so 32 is added and reduced again: -1 selects bit
    // 31, 33 bit 1.
    return quint32(1) << (((n % 32) + 32) % 32);
}

int CompareFolded(const QString &a, const QString &b)
{
    // A text that is a prefix of the other sorts first: "ab" comes before "ABC".
    return CompareFoldedUnits(a.size(), b.size(), [&a](qsizetype i) { return a.at(i).unicode(); },
                              [&b](qsizetype i) { return b.at(i).unicode(); });
}
