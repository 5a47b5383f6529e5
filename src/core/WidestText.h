#pragma once
// The widest of a column's texts as a grid's widening measures them
// (GridLook.h, WidenToTexts): in the view's font made bold, with the cell's
// margin, each distinct text measured once, at most `most` pixels. A list
// that reads each of its jobs once anyway (a replay) hands the texts over
// there, and widens its column by the result afterwards (WidenToWidest)
// rather than looking every row's job up again.
#include <QFont>
#include <QFontMetrics>
#include <QString>

#include <unordered_map>

// The pixels a widened cell keeps beside its text.
constexpr int WidenedCellMargin = 10;

class TWidestText
{
public:
    TWidestText(const QFont &viewFont, int most);

    // A text of the column (an empty one counts for nothing); nothing once
    // a text has filled the widest allowed.
    void Add(const QString &text);
    // A text measured by the caller (one in a font of its own).
    void AddWidth(int width);
    // Whether a text has filled the widest allowed (the rest need not come).
    bool Full() const { return m_widest + WidenedCellMargin >= m_most; }
    // The width the column wants: the widest text and its margin, at most
    // `most` (the margin alone when no text came).
    int Wanted() const;

private:
    // A cell's text is short: FNV-1a over its code units hashes it in a few
    // nanoseconds (Qt's own string hash costs several times as much).
    struct TShortTextHash {
        size_t operator()(const QString &s) const noexcept
        {
            quint64 h = 14695981039346656037ull;
            for (const QChar c : QStringView(s)) {
                h ^= c.unicode();
                h *= 1099511628211ull;
            }
            return size_t(h);
        }
    };
    QFontMetrics m_fm;
    std::unordered_map<QString, int, TShortTextHash> m_measured;
    int m_most;
    int m_widest = 0;
};
