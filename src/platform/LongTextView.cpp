#include "platform/LongTextView.h"

#include "platform/GraphemeClusters.h"
#include "platform/TextAdvances.h"

#include <QClipboard>
#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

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

bool Breaks(QChar c) { return c == QLatin1Char('\n'); }

// What a display line shows of a character: control characters (a tab, a
// stray CR) as a blank, so that none draws as a box or moves the text.
QChar Shown(QChar c) { return c.unicode() < 0x20 ? QLatin1Char(' ') : c; }

} // namespace

TLongTextView::TLongTextView(const QString &text, QWidget *parent)
    : QAbstractScrollArea(parent), text_(text)
{
    setFocusPolicy(Qt::StrongFocus);
    // The bar always there: the width the text is wrapped at never changes
    // with the number of lines.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(1);
}

TLongTextView::~TLongTextView() = default;

void TLongTextView::Copy() const
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text_);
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

void TLongTextView::Wrap(int width) const
{
    // Greedy, in one pass over the text: a line ends at a line break, or
    // before the character that would pass the width, after the last blank
    // of the line when it has one (a word wider than the view is broken
    // anywhere, never within a cluster).
    if (!clustersRead_) {
        hidden_ = UnshownParts(text_);
        clustersRead_ = true;
    }
    if (!advances_)
        advances_ = std::make_unique<TTextAdvances>(font());
    starts_.clear();
    starts_.push_back(0);
    const QChar *data = text_.constData();
    const qsizetype n = text_.size();
    qsizetype lineStart = 0, afterBlank = -1;
    TRun run;
    auto hidden = hidden_.cbegin();
    qsizetype nextHidden = hidden != hidden_.cend() ? hidden->first : n;
    const auto newLine = [&](qsizetype at) {
        starts_.push_back(at);
        lineStart = at;
        afterBlank = -1;
        run = TRun();
    };
    for (qsizetype i = 0; i < n; ++i) {
        if (i == nextHidden) {
            i = hidden->second - 1;
            ++hidden;
            nextHidden = hidden != hidden_.cend() ? hidden->first : n;
            continue;
        }
        const QChar c = data[i];
        if (Breaks(c)) {
            newLine(i + 1);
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
    wrappedAt_ = width;
}

void TLongTextView::EnsureWrapped() const
{
    const int width = WrapWidth();
    if (wrappedAt_ == width)
        return;
    // The same text stays at the top across a new wrapping.
    const bool wrapped = !starts_.empty();
    const qsizetype at = wrapped ? starts_[size_t(std::min<qsizetype>(TopLine(), qsizetype(starts_.size()) - 1))] : 0;
    Wrap(width);
    auto *self = const_cast<TLongTextView *>(this);
    self->UpdateScrollBar();
    const auto found = std::upper_bound(starts_.begin(), starts_.end(), at);
    self->verticalScrollBar()->setValue(int(std::max<qsizetype>(0, (found - starts_.begin()) - 1)));
}

qsizetype TLongTextView::LineCount() const
{
    EnsureWrapped();
    return qsizetype(starts_.size());
}

qsizetype TLongTextView::LineStart(qsizetype line) const
{
    EnsureWrapped();
    return line >= 0 && line < qsizetype(starts_.size()) ? starts_[size_t(line)] : text_.size();
}

QString TLongTextView::LineText(qsizetype line) const
{
    EnsureWrapped();
    if (line < 0 || line >= qsizetype(starts_.size()))
        return QString();
    const qsizetype start = starts_[size_t(line)];
    qsizetype end = line + 1 < qsizetype(starts_.size()) ? starts_[size_t(line + 1)] : text_.size();
    if (end > start && Breaks(text_.at(end - 1)))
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
    bar->setRange(0, int(std::clamp<qsizetype>(lines - inView, 0, std::numeric_limits<int>::max())));
}

void TLongTextView::paintEvent(QPaintEvent *)
{
    EnsureWrapped();
    QPainter painter(viewport());
    painter.setPen(viewport()->palette().color(QPalette::Text));
    painter.setFont(font());
    const QFontMetricsF metrics(font());
    const qreal spacing = std::ceil(metrics.lineSpacing());
    const qsizetype top = TopLine();
    const qsizetype last = std::min<qsizetype>(LineCount(), top + LinesInView() + 1);
    qreal y = kMargin + metrics.ascent();
    for (qsizetype line = top; line < last; ++line, y += spacing)
        painter.drawText(QPointF(kMargin, y), LineText(line));
}

void TLongTextView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Wrapped when first shown, not at the sizes a hidden view passes through.
    if (isVisible()) {
        EnsureWrapped();
        UpdateScrollBar();
    }
}

void TLongTextView::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    EnsureWrapped();
    UpdateScrollBar();
}

void TLongTextView::keyPressEvent(QKeyEvent *event)
{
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
