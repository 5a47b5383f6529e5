#include "platform/LongTextView.h"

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
// The most characters a display line holds, whatever their advances (a run
// of characters that take no room must not make one line of the whole text).
constexpr qsizetype kMostInALine = 2000;

bool Breaks(QChar c) { return c == QLatin1Char('\n'); }

// What a display line shows of a character: control characters (a tab, a
// stray CR) as a blank, so that none draws as a box or moves the text.
QChar Shown(QChar c) { return c.unicode() < 0x20 ? QLatin1Char(' ') : c; }

} // namespace

TLongTextView::TLongTextView(const QString &text, QWidget *parent)
    : QAbstractScrollArea(parent), text_(text), advances_(0x10000, -1.0f)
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

void TLongTextView::Copy() const
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text_);
}

qreal TLongTextView::Advance(QChar c) const
{
    float &a = advances_[c.unicode()];
    if (a < 0) {
        // A surrogate alone has no advance; its pair is measured whole at the
        // high half (an estimate: such text hardly comes from the server).
        if (c.isLowSurrogate())
            a = 0;
        else if (c.isHighSurrogate())
            a = float(QFontMetricsF(font()).horizontalAdvance(QStringLiteral("\U0001F600")));
        else
            a = float(QFontMetricsF(font()).horizontalAdvance(Shown(c)));
    }
    return a;
}

int TLongTextView::WrapWidth() const
{
    // A little to spare: the lines are measured by their characters'
    // advances, and a drawn line may come out a pixel or two wider.
    return std::max(viewport()->width() - 2 * kMargin - 2, 8);
}

void TLongTextView::Wrap(int width) const
{
    // Greedy, in one pass over the text: a line ends at a line break, or
    // before the character that would pass the width, after the last blank
    // of the line when it has one (a word wider than the view is broken
    // anywhere, never within a surrogate pair).
    starts_.clear();
    starts_.push_back(0);
    const QChar *data = text_.constData();
    const qsizetype n = text_.size();
    qsizetype lineStart = 0, afterBlank = -1;
    qreal x = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = data[i];
        if (Breaks(c)) {
            starts_.push_back(i + 1);
            lineStart = i + 1;
            afterBlank = -1;
            x = 0;
            continue;
        }
        const qreal w = Advance(c);
        if ((x + w > width || i - lineStart >= kMostInALine) && i > lineStart && !c.isLowSurrogate()) {
            if (c == QLatin1Char(' ')) {
                // A blank that passes the edge ends its line, unseen.
                starts_.push_back(i + 1);
                lineStart = i + 1;
                afterBlank = -1;
                x = 0;
                continue;
            }
            const qsizetype next = afterBlank > lineStart ? afterBlank : i;
            starts_.push_back(next);
            lineStart = next;
            afterBlank = -1;
            x = 0;
            for (qsizetype j = next; j < i; ++j)
                x += Advance(data[j]);
        }
        x += w;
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
    QString shown = text_.mid(start, end - start);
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
        std::fill(advances_.begin(), advances_.end(), -1.0f);
        wrappedAt_ = -1;
        if (isVisible())
            EnsureWrapped();
        viewport()->update();
    }
    QAbstractScrollArea::changeEvent(event);
}
