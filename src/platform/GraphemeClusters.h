#pragma once
// The grapheme clusters of a text (what a reader takes for one character: a
// letter with its accents, a surrogate pair, an emoji sequence), read from
// the start in one pass, and the text as shown with every cluster cut short.
//
// Shaping a cluster costs the square of its length: the shaper places each
// mark the font positions by searching back over the marks before it for
// their letter, and a letter carrying 20,000 accents takes the better part
// of a minute to lay out. No real text puts more than 30 marks on one letter
// (Unicode's stream-safe form holds that bound), so what the console shows
// of a text keeps no more than kMostShownInACluster code points of a
// cluster; the rest, stacked far above the line and out of sight anyway, is
// left out.
#include <QString>
#include <QStringView>

#include <vector>

// A letter and 30 marks.
constexpr int kMostShownInACluster = 31;

// The clusters of the part [from, to) of a text, `from` a cluster's start,
// as the toolkit's finder tells them, never ending one between the halves
// of a surrogate pair. The finder reads clusters by the script of the
// letters around them (a mark after a blank joins it among Arabic words and
// not among Devanagari ones): it is given what goes before `from` to tell it.
class TGraphemeClusters {
public:
    explicit TGraphemeClusters(QStringView text, qsizetype from = 0, qsizetype to = -1);

    // The end of the next cluster (where the one after it starts); `to`
    // once the part is read through.
    qsizetype Next()
    {
        if (next_ < found_.size())
            return at_ = found_[next_++];
        if (at_ + 1 < to_ && Apart(text_[at_], text_[at_ + 1]))
            return ++at_;
        return NextFound();
    }

    // True where a cluster surely ends between two characters, told from
    // them alone without the toolkit's finder: between two characters below
    // U+0300 (Latin, its accented letters, the IPA: none joins another but
    // LF to CR), before a blank (only a sign written before the letter it
    // belongs to joins a blank after it), and after a blank before a letter,
    // digit, sign or blank (only marks join a blank before them).
    static bool Apart(QChar before, QChar after)
    {
        const char16_t b = before.unicode(), a = after.unicode();
        if (a < 0x300 && b < 0x300)
            return !(b == u'\r' && a == u'\n');
        if (a == u' ')
            return !SignsBefore(b);
        return b == u' ' && StandsAlone(a);
    }

private:
    static bool StandsAlone(char16_t c);
    static bool JoinsAnyCluster(QChar c);
    bool HasScript(qsizetype i) const;
    // Characters that join the one after them (and low surrogates, whose
    // character may be one).
    static bool SignsBefore(char16_t c)
    {
        return (c >= 0x600 && c <= 0x605) || c == 0x6DD || c == 0x70F || c == 0x890 || c == 0x891 || c == 0x8E2 ||
               c == 0xD4E || (c >= 0xDC00 && c <= 0xDFFF);
    }

    qsizetype NextFound();
    void FindInStretch();

    QStringView text_;
    qsizetype at_, to_;
    // Ends of clusters found ahead by the toolkit's finder, and the next of them.
    std::vector<qsizetype> found_;
    size_t next_ = 0;
    std::vector<unsigned char> attributes_;
};

// How many code units of a cluster's `length` starting at `start` are
// shown: at most kMostShownInACluster code points, a surrogate pair whole.
qsizetype ShownOfCluster(QStringView text, qsizetype start, qsizetype length);

// The start of `text` as shown, each cluster cut to what it shows, as much
// as costs `most` to lay out: a cluster of one code point costs 1, of n
// code points n x n (each mark placed against those before it). `read` is
// set to how much of `text` that covers (its size when the whole text is in
// it).
QString ShownClusters(QStringView text, qsizetype most, qsizetype *read = nullptr);

// Where the cluster holding the code unit at `at` starts, read from `from`,
// a cluster's start at or before it: from the last sure end before `at` to
// `at` only (whether a cluster ends before a character depends on what goes
// before, not after), so that a long text is not read again.
qsizetype ClusterStart(QStringView text, qsizetype from, qsizetype at);

// The parts of `text` its clusters do not show, as ranges [first, second)
// in order; only stretches without a sure end in kMostShownInACluster code
// units are read by the finder.
std::vector<std::pair<qsizetype, qsizetype>> UnshownParts(QStringView text);
// The same read a part at a time: from `from` (0, or what the last read
// returned) on to `to` at least, the parts found appended to `unshown`;
// returns where the next read goes on from (`to` or a little past it, the
// text's size at its end). Every part that starts before it is in `unshown`.
qsizetype ReadUnshownParts(QStringView text, qsizetype from, qsizetype to,
                           std::vector<std::pair<qsizetype, qsizetype>> &unshown);
