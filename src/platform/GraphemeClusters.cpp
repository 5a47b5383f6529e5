#include "platform/GraphemeClusters.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>

namespace {

// The most code units handed to the finder at once (it keeps a byte for
// each): a stretch without a sure end is read in pieces of this length.
constexpr qsizetype kStretch = 4096;
// The most code units read back for the letter whose script the stretch
// takes, and for the start of its word.
constexpr qsizetype kContext = 32;

} // namespace

// Of the letters, digits, signs and blanks, only four join a mark or blank
// before them: the Thai and Lao vowel AM and the half-width sound marks.
bool TGraphemeClusters::StandsAlone(char16_t c)
{
    if (c == 0x0E33 || c == 0x0EB3 || c == 0xFF9E || c == 0xFF9F)
        return false;
    switch (QChar::category(char32_t(c))) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
    case QChar::Separator_Space:
        return true;
    default:
        return false;
    }
}

// Marks that join the cluster before them after any character but a
// control: the combining diacritics at once, and every other non-spacing
// or enclosing mark of the first 64K code points.
bool TGraphemeClusters::JoinsAnyCluster(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= 0x300 && u <= 0x36F)
        return true;
    if (u < 0x300 || c.isSurrogate())
        return false;
    const QChar::Category category = c.category();
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_Enclosing;
}

TGraphemeClusters::TGraphemeClusters(QStringView text, qsizetype from, qsizetype to)
    : text_(text), at_(from), to_(to < 0 ? text.size() : to)
{
}

// Whether the character at `i` (a surrogate pair whole) has a script of
// its own: not a blank, digit, sign or mark, which take their script from
// the letters before them.
bool TGraphemeClusters::HasScript(qsizetype i) const
{
    char32_t c = text_[i].unicode();
    if (text_[i].isLowSurrogate() && i > 0 && text_[i - 1].isHighSurrogate())
        c = QChar::surrogateToUcs4(text_[i - 1], text_[i]);
    const QChar::Category category = QChar::category(c);
    return QChar::script(c) > QChar::Script_Common && category != QChar::Mark_NonSpacing &&
           category != QChar::Mark_SpacingCombining && category != QChar::Mark_Enclosing;
}

// Past the quick rule: the end of a cluster by the finder.
qsizetype TGraphemeClusters::NextFound()
{
    if (at_ + 1 >= to_)
        return at_ = to_;
    FindInStretch();
    return at_ = found_[next_++];
}

// Runs the finder from a cluster's start over kStretch code units, to the
// last sure end in them (two characters apart, or the part's end), given
// before it the last letter with a script of its own and its word. A
// stretch with no sure end is cut short where nothing is known: its last
// end is dropped, and a cluster longer than a whole stretch is read on in
// the next one, whose first end is taken as its end (for marks, the letters
// of a Korean syllable or an emoji sequence, the first character that does
// not join).
void TGraphemeClusters::FindInStretch()
{
    found_.clear();
    next_ = 0;
    for (qsizetype from = at_; found_.empty();) {
        if (from > at_) {
            // Within a cluster longer than a stretch (no control, nor CR
            // LF, is one): every mark that follows joins it, whatever comes
            // before, and is passed over at once, not handed to the finder
            // a stretch at a time (a letter carrying 60 million accents).
            qsizetype past = from;
            while (past < to_ && JoinsAnyCluster(text_[past]))
                ++past;
            if (past == to_) {
                found_.push_back(to_);
                break;
            }
            // From the last mark on, for the finder to tell whether what
            // follows it joins the cluster too.
            if (past > from)
                from = past - 1;
        }
        qsizetype end = std::min(to_, from + kStretch);
        if (end < to_) {
            qsizetype sure = end;
            while (sure > from + 1 && !Apart(text_[sure - 1], text_[sure]))
                --sure;
            if (sure > from + 1)
                end = sure;
        }
        const bool cut = end < to_ && !Apart(text_[end - 1], text_[end]);
        qsizetype context = from;
        while (context > 0 && from - context < kContext && !HasScript(context - 1))
            --context;
        if (context > 0 && from - context < kContext) {
            --context;
            while (context > 0 && from - context < 2 * kContext && !Apart(text_[context - 1], text_[context]))
                --context;
        }
        attributes_.resize(size_t(end - context + 1));
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text_.data() + context, end - context,
                                   attributes_.data(), qsizetype(attributes_.size()));
        finder.setPosition(from - context);
        for (qsizetype p = finder.toNextBoundary(); p > 0; p = finder.toNextBoundary()) {
            const qsizetype at = context + p;
            if (cut && at == end)
                break;
            // Never between the halves of a surrogate pair (the finder
            // splits one in Thai text).
            if (at < to_ && text_[at - 1].isHighSurrogate() && text_[at].isLowSurrogate())
                continue;
            found_.push_back(at);
        }
        from = end;
    }
}

qsizetype ShownOfCluster(QStringView text, qsizetype start, qsizetype length)
{
    qsizetype units = 0;
    for (int points = 0; units < length && points < kMostShownInACluster; ++points)
        units += text[start + units].isHighSurrogate() && units + 1 < length && text[start + units + 1].isLowSurrogate()
                     ? 2
                     : 1;
    return units;
}

QString ShownClusters(QStringView text, qsizetype most, qsizetype *read)
{
    QString shown;
    TGraphemeClusters clusters(text);
    qsizetype start = 0;
    for (qsizetype cost = 0; start < text.size() && cost < most;) {
        const qsizetype end = clusters.Next();
        const QStringView kept = text.mid(start, ShownOfCluster(text, start, end - start));
        qsizetype points = kept.size();
        for (qsizetype i = 1; i < kept.size(); ++i)
            points -= kept[i].isLowSurrogate() && kept[i - 1].isHighSurrogate();
        cost += points * points;
        shown += kept;
        start = end;
    }
    if (read)
        *read = start;
    return shown;
}

qsizetype ClusterStart(QStringView text, qsizetype from, qsizetype at)
{
    if (at <= from || at >= text.size())
        return at;
    qsizetype sure = at;
    while (sure > from && !TGraphemeClusters::Apart(text[sure - 1], text[sure]))
        --sure;
    if (sure == at)
        return at;
    // Up to the character at `at`, a surrogate pair whole.
    TGraphemeClusters clusters(text, sure, std::min(text.size(), at + 2));
    for (qsizetype start = sure;;) {
        const qsizetype end = clusters.Next();
        if (end > at)
            return start;
        start = end;
    }
}

std::vector<std::pair<qsizetype, qsizetype>> UnshownParts(QStringView text)
{
    std::vector<std::pair<qsizetype, qsizetype>> unshown;
    ReadUnshownParts(text, 0, text.size(), unshown);
    return unshown;
}

qsizetype ReadUnshownParts(QStringView text, qsizetype from, qsizetype to,
                           std::vector<std::pair<qsizetype, qsizetype>> &unshown)
{
    const qsizetype n = text.size();
    qsizetype start = from;
    while (start < n && start < to) {
        // Quickly past text below U+0300, where every character is a
        // cluster of its own (but CR LF, too short to lose anything).
        const qsizetype quick = std::min(n, to);
        while (start + 1 < quick && text[start].unicode() < 0x300 && text[start + 1].unicode() < 0x300)
            ++start;
        qsizetype end = start + 1;
        while (end < n && !TGraphemeClusters::Apart(text[end - 1], text[end]))
            ++end;
        if (end - start > kMostShownInACluster) {
            TGraphemeClusters clusters(text, start, end);
            for (qsizetype at = start; at < end;) {
                const qsizetype next = clusters.Next();
                if (const qsizetype shown = ShownOfCluster(text, at, next - at); shown < next - at)
                    unshown.emplace_back(at + shown, next);
                at = next;
            }
        }
        start = end;
    }
    return start;
}
