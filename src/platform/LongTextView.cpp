#include "platform/LongTextView.h"

#include "platform/GraphemeClusters.h"
#include "platform/MarksRoom.h"
#include "platform/TextAdvances.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Room between the text and the view's edges, in pixels.
constexpr int kMargin = 4;
// Lines, and average characters to a line, the view asks room for.
constexpr int kLinesHinted = 12;
constexpr int kCharactersHinted = 60;
// The most code units a display line shows, whatever their advances (a run
// of characters that take no room must not make one line of the whole text).
constexpr qsizetype kMostInALine = 2000;
// The code units wrapped at a time (well under a millisecond's work).
constexpr qsizetype kWrapPiece = qsizetype(1) << 16;


// What a display line shows of a character: control characters (a tab, a
// stray CR) as a blank, so that none draws as a box or moves the text.
QChar Shown(QChar c) { return c.unicode() < 0x20 ? QLatin1Char(' ') : c; }

} // namespace

TLongTextView::TLongTextView(const QString &text, QWidget *parent, TLineEnds ends)
    : QAbstractScrollArea(parent), text_(text), anyEnds_(ends == TLineEnds::Any)
{
    setFocusPolicy(Qt::StrongFocus);
    // The bar always there: the width the text is wrapped at never changes
    // with the number of lines.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(1);
    wrapTimer_ = new QTimer(this);
    wrapTimer_->setSingleShot(true);
    wrapTimer_->setInterval(0);
    connect(wrapTimer_, &QTimer::timeout, this, &TLongTextView::WrapSome);
}

TLongTextView::~TLongTextView() = default;

QString TLongTextView::text() const
{
    if (!anyEnds_ || !text_.contains(QLatin1Char('\r')))
        return text_;
    // Every CR LF and lone CR made an LF, in one pass.
    QString out(text_.size(), Qt::Uninitialized);
    QChar *to = out.data();
    const QChar *from = text_.constData(), *end = from + text_.size();
    for (; from < end; ++from, ++to) {
        if (*from != QLatin1Char('\r')) {
            *to = *from;
            continue;
        }
        *to = QLatin1Char('\n');
        if (from + 1 < end && from[1] == QLatin1Char('\n'))
            ++from;
    }
    out.truncate(to - out.constData());
    return out;
}

void TLongTextView::Copy() const
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text());
}

inline bool TLongTextView::EndsLine(qsizetype i, qsizetype &next) const
{
    const QChar c = text_.at(i);
    if (c == QLatin1Char('\n')) {
        next = i + 1;
        return true;
    }
    if (c != QLatin1Char('\r') || !anyEnds_)
        return false;
    next = i + 1 < text_.size() && text_.at(i + 1) == QLatin1Char('\n') ? i + 2 : i + 1;
    return true;
}

// The code point at `i` as a line shows it (a surrogate pair whole, a
// control character as a blank); 0 for the low half of a pair.
inline char32_t TLongTextView::ShownPoint(qsizetype i) const
{
    const QChar c = text_.at(i);
    if (c.unicode() < 0xD800)
        return Shown(c).unicode();
    if (c.isLowSurrogate() && i > 0 && text_.at(i - 1).isHighSurrogate())
        return 0;
    if (c.isHighSurrogate() && i + 1 < text_.size() && text_.at(i + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text_.at(i + 1));
    return c.unicode();
}

TLongTextView::THiddenRanges::const_iterator TLongTextView::HiddenFrom(qsizetype at) const
{
    return std::upper_bound(hidden_.cbegin(), hidden_.cend(), at,
                            [](qsizetype a, const auto &range) { return a < range.second; });
}

// The width `c` adds after `last`, and `last` moved on to it. A mark laid
// on the letter before it is measured with that letter (unless it takes no
// room alone), and passed over by the kerning of the letter with the next,
// as the font passes over it.
inline qreal TLongTextView::Step(char32_t &last, char32_t c) const
{
    const qreal advance = advances_->Advance(c);
    if (last && advances_->Rides(c))
        return advance == 0 ? 0 : advance + advances_->Kerning(last, c);
    const qreal w = advance + (last ? advances_->Kerning(last, c) : 0);
    last = c;
    return w;
}

// The width of the shown code units in [from, to), none of them a line
// break, kerned to one another.
TLongTextView::TRun TLongTextView::Width(qsizetype from, qsizetype to) const
{
    TRun run;
    auto hidden = HiddenFrom(from);
    for (qsizetype i = from; i < to; ++i) {
        if (hidden != hidden_.end() && i >= hidden->first) {
            i = hidden->second - 1;
            ++hidden;
            continue;
        }
        ++run.shown;
        if (const char32_t c = ShownPoint(i))
            run.x += Step(run.last, c);
    }
    return run;
}

int TLongTextView::WrapWidth() const
{
    // A little to spare: a drawn line may come out a pixel or two wider than
    // its characters' widths add up to.
    return std::max(viewport()->width() - 2 * kMargin - 2, 8);
}

// Where the line that reaches the code unit at `i` ends: after its last
// blank when it has one and no mark rides on that blank, else before the
// cluster that holds `i`; `lineStart` when the line holds one cluster only.
qsizetype TLongTextView::BreakBefore(qsizetype i, qsizetype lineStart, qsizetype afterBlank) const
{
    if (afterBlank > lineStart && afterBlank <= i &&
        ClusterStart(text_, afterBlank - 1, afterBlank) == afterBlank)
        return afterBlank;
    // Read from the end of the last unshown part in the line at the
    // earliest, not through it.
    qsizetype from = lineStart;
    const auto hidden = HiddenFrom(i);
    if (hidden != hidden_.begin())
        from = std::max(from, std::prev(hidden)->second);
    return ClusterStart(text_, from, i);
}

void TLongTextView::StartWrap(int width) const
{
    if (!advances_)
        advances_ = std::make_unique<TTextAdvances>(font());
    starts_.clear();
    starts_.push_back(0);
    wrapAt_ = TWrapAt();
    wrapDone_ = text_.isEmpty();
    wrappedAt_ = width;
}

void TLongTextView::WrapOn(qsizetype lines, qsizetype until) const
{
    const qsizetype n = text_.size();
    while (!wrapDone_ && qsizetype(starts_.size()) <= lines && wrapAt_.i < until) {
        // A piece at a time, the clusters it does not show read first.
        const qsizetype end = std::min({n, until, wrapAt_.i + kWrapPiece});
        if (hiddenReadTo_ < end)
            hiddenReadTo_ = ReadUnshownParts(text_, hiddenReadTo_, end, hidden_);
        WrapPiece(end, lines);
        wrapDone_ = wrapAt_.i >= n;
    }
}

void TLongTextView::WrapPiece(qsizetype end, qsizetype lines) const
{
    // Greedy, in one pass over the text: a line ends at a line break, or
    // before the character that would pass the width, after the last blank
    // of the line when it has one (a word wider than the view is broken
    // anywhere, never within a cluster). Up to `end`, or until `lines`
    // lines have begun and the last of them ended.
    const int width = wrappedAt_;
    const QChar *data = text_.constData();
    const qsizetype n = text_.size();
    qsizetype lineStart = wrapAt_.lineStart, afterBlank = wrapAt_.afterBlank;
    TRun run = wrapAt_.run;
    // Every unshown part that starts before `end` is known.
    size_t hidden = wrapAt_.hidden;
    qsizetype nextHidden = hidden < hidden_.size() ? hidden_[hidden].first : n;
    qsizetype begun = qsizetype(starts_.size());
    const auto newLine = [&](qsizetype at) {
        starts_.push_back(at);
        ++begun;
        lineStart = at;
        afterBlank = -1;
        run = TRun();
    };
    qsizetype i = wrapAt_.i;
    for (; i < end && begun <= lines; ++i) {
        if (i == nextHidden) {
            i = hidden_[hidden].second - 1;
            ++hidden;
            nextHidden = hidden < hidden_.size() ? hidden_[hidden].first : n;
            continue;
        }
        const QChar c = data[i];
        if (qsizetype next; c.unicode() <= u'\r' && EndsLine(i, next)) {
            newLine(next);
            i = next - 1;
            continue;
        }
        const char32_t point = ShownPoint(i);
        if (!point) {
            ++run.shown;   // the low half of a pair, measured with its high half
            continue;
        }
        char32_t after = run.last;
        qreal w = Step(after, point);
        if ((run.x + w > width || run.shown >= kMostInALine) && i > lineStart) {
            if (c == QLatin1Char(' ') && ClusterStart(text_, i, i + 1) == i + 1) {
                // A blank that passes the edge ends its line, unseen.
                newLine(i + 1);
                continue;
            }
            if (const qsizetype next = BreakBefore(i, lineStart, afterBlank); next > lineStart) {
                newLine(next);
                run = Width(lineStart, i);
                after = run.last;
                w = Step(after, point);
            }
        }
        run.x += w;
        run.last = after;
        ++run.shown;
        if (c == QLatin1Char(' '))
            afterBlank = i + 1;
    }
    wrapAt_ = TWrapAt{i, lineStart, afterBlank, run, hidden};
}

void TLongTextView::WrapSome()
{
    // About a sixtieth of a second's worth, then the event loop runs on.
    QElapsedTimer slice;
    slice.start();
    while (!wrapDone_ && slice.elapsed() < 16)
        WrapOn(std::numeric_limits<qsizetype>::max(), wrapAt_.i + kWrapPiece);
    UpdateScrollBar();
    if (!wrapDone_)
        wrapTimer_->start();
}

void TLongTextView::EnsureWrapped() const
{
    const int width = WrapWidth();
    if (wrappedAt_ == width)
        return;
    // The same text stays at the top across a new wrapping.
    const bool wrapped = !starts_.empty();
    const qsizetype at = wrapped ? starts_[size_t(std::min<qsizetype>(verticalScrollBar()->value(), qsizetype(starts_.size()) - 1))] : 0;
    StartWrap(width);
    WrapOn(std::numeric_limits<qsizetype>::max(), at + 1);
    const auto found = std::upper_bound(starts_.begin(), starts_.end(), at);
    const qsizetype top = std::max<qsizetype>(0, (found - starts_.begin()) - 1);
    // And a view's worth below it, for the bar to reach it.
    WrapOn(top + LinesInView() + 1, text_.size());
    auto *self = const_cast<TLongTextView *>(this);
    self->UpdateScrollBar();
    self->verticalScrollBar()->setValue(int(top));
}

qsizetype TLongTextView::LineCount() const
{
    EnsureWrapped();
    WrapOn(std::numeric_limits<qsizetype>::max(), text_.size());
    return qsizetype(starts_.size());
}

qsizetype TLongTextView::LineStart(qsizetype line) const
{
    EnsureWrapped();
    WrapOn(line, text_.size());
    return line >= 0 && line < qsizetype(starts_.size()) ? starts_[size_t(line)] : text_.size();
}

QString TLongTextView::LineText(qsizetype line) const
{
    EnsureWrapped();
    WrapOn(line + 1, text_.size());
    if (line < 0 || line >= qsizetype(starts_.size()))
        return QString();
    const qsizetype start = starts_[size_t(line)];
    qsizetype end = line + 1 < qsizetype(starts_.size()) ? starts_[size_t(line + 1)] : text_.size();
    // Its line end left out: LF, or CR LF or CR where they end lines.
    if (end > start && text_.at(end - 1) == QLatin1Char('\n'))
        --end;
    if (end > start && anyEnds_ && text_.at(end - 1) == QLatin1Char('\r'))
        --end;
    QString shown;
    auto hidden = HiddenFrom(start);
    for (qsizetype from = start; from < end;) {
        const qsizetype to = hidden != hidden_.end() ? std::clamp(hidden->first, from, end) : end;
        shown += QStringView(text_).mid(from, to - from);
        from = hidden != hidden_.end() ? std::max(to, hidden->second) : end;
        if (hidden != hidden_.end())
            ++hidden;
    }
    for (QChar &c : shown)
        c = Shown(c);
    return shown;
}

qsizetype TLongTextView::TopLine() const
{
    EnsureWrapped();
    return verticalScrollBar()->value();
}

int TLongTextView::LinesInView() const
{
    const int spacing = std::max(1, int(std::ceil(QFontMetricsF(font()).lineSpacing())));
    return std::max(1, (viewport()->height() - 2 * kMargin) / spacing);
}

QSize TLongTextView::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int frame = 2 * frameWidth();
    return QSize(metrics.averageCharWidth() * kCharactersHinted + frame + verticalScrollBar()->sizeHint().width(),
                 metrics.lineSpacing() * kLinesHinted + 2 * kMargin + frame);
}

// No less: a box that holds the view sizes itself to its parts' least sizes
// when its own text wraps nowhere.
QSize TLongTextView::minimumSizeHint() const
{
    return sizeHint();
}

void TLongTextView::UpdateScrollBar()
{
    const qsizetype lines = qsizetype(starts_.size());
    const int inView = LinesInView();
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(inView);
    bar->setRange(0, int(std::clamp<qsizetype>(lines - LinesAtTheEnd(inView), 0, std::numeric_limits<int>::max())));
}

// How many of the last lines the view shows whole at once, their marks'
// room given (paintEvent): `inView` unless one of them carries a stack
// taller than the font. Only the last `inView` lines are read, and only
// once all are wrapped (before, the end is not in reach).
int TLongTextView::LinesAtTheEnd(int inView) const
{
    const qsizetype lines = qsizetype(starts_.size());
    if (!wrapDone_ || lines <= 1)
        return inView;
    const qreal spacing = std::ceil(QFontMetricsF(font()).lineSpacing());
    const qreal room = viewport()->height() - 2 * kMargin;
    qreal taken = 0;
    int fit = 0;
    for (qsizetype line = lines - 1; line >= 0 && fit < inView; --line) {
        const TMarksRoom marks = MarksRoomOf(LineText(line), font());
        taken += spacing + marks.Rise() + marks.Drop();
        if (taken > room && fit > 0)
            break;
        ++fit;
    }
    return fit;
}

void TLongTextView::paintEvent(QPaintEvent *)
{
    // The lines in view wrapped now; the rest a piece at a time while the
    // event loop runs.
    const qsizetype top = TopLine();
    const qsizetype inView = top + LinesInView() + 1;
    const qsizetype begun = qsizetype(starts_.size());
    WrapOn(inView, text_.size());
    if (qsizetype(starts_.size()) != begun)
        UpdateScrollBar();
    if (!wrapDone_ && !wrapTimer_->isActive())
        wrapTimer_->start();
    QPainter painter(viewport());
    painter.setPen(viewport()->palette().color(QPalette::Text));
    painter.setFont(font());
    const QFontMetricsF metrics(font());
    const qreal spacing = std::ceil(metrics.lineSpacing());
    const qsizetype last = std::min<qsizetype>(wrapDone_ ? qsizetype(starts_.size()) : inView, inView);
    // Each line as far below the one above as its marks rise and the
    // other's hang (none for most lines), the first in view as far below
    // the view's top as its own rise: a stack drawn whole, over no other
    // line's letters.
    const int height = viewport()->height();
    qreal lineTop = kMargin;
    for (qsizetype line = top; line < last && lineTop < height; ++line) {
        const QString shown = LineText(line);
        const TMarksRoom room = MarksRoomOf(shown, font());
        const qreal y = lineTop + room.Rise() + metrics.ascent();
        painter.drawText(QPointF(kMargin, y), shown);
        lineTop += spacing + room.Rise() + room.Drop();
    }
}

void TLongTextView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Wrapped when next painted (or asked for its lines), at the width the
    // window's layout settles on: a box that shows its details resizes the
    // view more than once on the way, and each wrapping reads the whole
    // text. A new height needs no new wrapping, only the bar's steps.
    if (wrappedAt_ == WrapWidth())
        UpdateScrollBar();
    else
        viewport()->update();
}

void TLongTextView::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    viewport()->update();
}

void TLongTextView::keyPressEvent(QKeyEvent *event)
{
    // The bar's range is the lines' at the width in force: to the end for
    // the keys that go there, else two pages on.
    EnsureWrapped();
    if (event == QKeySequence::MoveToEndOfDocument || event->key() == Qt::Key_End)
        WrapOn(std::numeric_limits<qsizetype>::max(), text_.size());
    else
        WrapOn(TopLine() + 2 * LinesInView() + 1, text_.size());
    UpdateScrollBar();
    if (event == QKeySequence::Copy) {
        Copy();
        event->accept();
        return;
    }
    QScrollBar *bar = verticalScrollBar();
    if (event == QKeySequence::MoveToStartOfDocument || event->key() == Qt::Key_Home) {
        bar->setValue(bar->minimum());
        event->accept();
        return;
    }
    if (event == QKeySequence::MoveToEndOfDocument || event->key() == Qt::Key_End) {
        bar->setValue(bar->maximum());
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TLongTextView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        advances_.reset();
        wrappedAt_ = -1;
        if (isVisible())
            EnsureWrapped();
        viewport()->update();
    }
    QAbstractScrollArea::changeEvent(event);
}
