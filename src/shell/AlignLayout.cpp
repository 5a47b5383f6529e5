/*
 * Docks child widgets against the edges of their container and lets splitters resize them by
 * dragging. setAlign inserts a child into m_entries at its sorted place, and setGeometry walks
 * that vector once, cutting each strip off the rectangle still free, so the vector's order decides
 * the picture. Strip thickness is not stored: it is read from the widget's current size. A
 * splitter therefore only resizes its outer neighbour and calls relayout, which moves everything
 * else, itself included.
 */
#include "shell/AlignLayout.h"

#include "core/XmlHelpers.h"

#include <QMouseEvent>
#include <QWidget>

#include <algorithm>

namespace {

int Rank(int align)
{
    switch (align) {
    case alTop: return 0;
    case alBottom: return 1;
    case alLeft: return 2;
    case alRight: return 3;
    case alClient: return 4;
    default: return 5;
    }
}

// Position key within an alignment: smaller = further outside.
int OuterKey(const QWidget *w, int align)
{
    const QRect g = w->geometry();
    switch (align) {
    case alTop: return g.top();
    case alLeft: return g.left();
    case alBottom: return -(g.top() + g.height());
    case alRight: return -(g.left() + g.width());
    default: return 0;
    }
}

} // namespace

TAlignLayout::TAlignLayout(QWidget *parent)
    : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

TAlignLayout::~TAlignLayout()
{
    // Deletes the layout items only; the widgets belong to their parent.
    for (Entry &e : m_entries)
        delete e.item;
}

void TAlignLayout::removeWidgetEntry(const QWidget *w)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->widget == w) {
            delete it->item;
            m_entries.erase(it);
            return;
        }
    }
}

void TAlignLayout::setAlign(QWidget *w, int align)
{
    // Dropping the old entry first keeps one entry per widget and stops a realigned child from
    // being compared with itself.
    removeWidgetEntry(w);
    if (align < alTop || align > alClient) {
        invalidate();
        return;
    }
    const int key = OuterKey(w, align);
    auto pos = m_entries.begin();
    // Past the earlier alignments, then past the children of this alignment
    // that lie strictly further outside (a tie goes to the new child).
    while (pos != m_entries.end() && Rank(pos->align) < Rank(align))
        ++pos;
    while (pos != m_entries.end() && pos->align == align && align != alClient && OuterKey(pos->widget, align) < key)
        ++pos;
    if (align == alClient)
        while (pos != m_entries.end() && pos->align == align)
            ++pos;
    m_entries.insert(pos, Entry{new QWidgetItem(w), w, align});
    // Must precede relayout, as setGeometry gives no strip to an explicitly hidden widget. The
    // relayout then refreshes the positions that the next setAlign call compares.
    w->show();
    relayout();
}

int TAlignLayout::alignOf(const QWidget *w) const
{
    for (const Entry &e : m_entries)
        if (e.widget == w)
            return e.align;
    return alNone;
}

QList<QWidget *> TAlignLayout::ordered(int align) const
{
    QList<QWidget *> out;
    for (const Entry &e : m_entries)
        if (e.align == align)
            out.append(e.widget);
    return out;
}

QWidget *TAlignLayout::outerNeighbour(const QWidget *w) const
{
    QWidget *before = nullptr;
    const int a = alignOf(w);
    for (const Entry &e : m_entries) {
        if (e.widget == w)
            return before;
        // For a widget not in the layout the loop ends without a match and the result is null, as
        // it is for the outermost child.
        if (e.align == a)
            before = e.widget;
    }
    return nullptr;
}

void TAlignLayout::relayout()
{
    if (QWidget *p = parentWidget())
        setGeometry(p->contentsRect());
}

void TAlignLayout::addItem(QLayoutItem *item)
{
    // Plain additions (QLayout::addWidget) fill the client area.
    QWidget *w = item->widget();
    if (!w) {
        delete item;
        return;
    }
    removeWidgetEntry(w);
    // Appending keeps the vector sorted because client entries rank last.
    m_entries.push_back(Entry{item, w, alClient});
}

int TAlignLayout::count() const
{
    return int(m_entries.size());
}

QLayoutItem *TAlignLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? m_entries[size_t(index)].item : nullptr;
}

QLayoutItem *TAlignLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem *item = m_entries[size_t(index)].item;
    m_entries.erase(m_entries.begin() + index);
    // Ownership of the item passes to the caller.
    return item;
}

void TAlignLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    // r and b are one past the last pixel, unlike QRect::right() and bottom(), so differences are
    // plain sizes. In 400x300 at 0,0, a top child 30 high leaves t = 30, a left child 100 wide
    // then gets 270 of height, and a client child gets 300x270 at 100,30.
    int l = rect.left(), t = rect.top(), r = rect.left() + rect.width(), b = rect.top() + rect.height();
    for (const Entry &e : m_entries) {
        QWidget *w = e.widget;
        // Both flags are needed: a new widget counts as hidden until first shown, and only one
        // hidden on purpose gives up its space.
        if (w->testAttribute(Qt::WA_WState_ExplicitShowHide) && w->testAttribute(Qt::WA_WState_Hidden))
            continue;
        const int h = w->height(), wd = w->width();
        switch (e.align) {
        case alTop:
            w->setGeometry(l, t, std::max(0, r - l), h);
            t += h;
            break;
        case alBottom:
            w->setGeometry(l, b - h, std::max(0, r - l), h);
            b -= h;
            break;
        case alLeft:
            w->setGeometry(l, t, wd, std::max(0, b - t));
            l += wd;
            break;
        case alRight:
            w->setGeometry(r - wd, t, wd, std::max(0, b - t));
            r -= wd;
            break;
        case alClient:
            // The free rectangle is not reduced here, so several client children share the same
            // area.
            w->setGeometry(l, t, std::max(0, r - l), std::max(0, b - t));
            break;
        default:
            break;
        }
    }
}

QSize TAlignLayout::sizeHint() const
{
    return QSize(100, 100);
}

QSize TAlignLayout::minimumSize() const
{
    // Lets the container shrink below its children's sizes; setGeometry clamps the stretched sides
    // at zero.
    return QSize(0, 0);
}

TAlignLayout *AlignLayoutOf(QWidget *container)
{
    if (auto *l = qobject_cast<TAlignLayout *>(container->layout()))
        return l;
    return new TAlignLayout(container);
}

// ---------------------------------------------------------------------------

TSplitter::TSplitter(QWidget *parent, int align)
    : QFrame(parent)
    , m_align(align)
{
    setObjectName(QStringLiteral("Splitter"));
    setFrameShape(QFrame::StyledPanel);  // the bevel
    setFrameShadow(QFrame::Raised);
    const bool horizontal = align == alTop || align == alBottom;
    // Only Thickness lasts; the 100 is replaced when the layout stretches the strip.
    resize(horizontal ? 100 : Thickness, horizontal ? Thickness : 100);
    setCursor(horizontal ? Qt::SplitVCursor : Qt::SplitHCursor);
}

void TSplitter::dragBy(int delta)
{
    auto *layout = qobject_cast<TAlignLayout *>(parentWidget() ? parentWidget()->layout() : nullptr);
    if (!layout)
        return;
    QWidget *n = layout->outerNeighbour(this);
    if (!n)
        return;
    switch (m_align) {
    case alTop: n->resize(n->width(), std::max(MinSize, n->height() + delta)); break;
    // The neighbour lies below, so a downward drag shrinks it: 80 high with delta 60 would be 20
    // and is held at MinSize, 30.
    case alBottom: n->resize(n->width(), std::max(MinSize, n->height() - delta)); break;
    case alLeft: n->resize(std::max(MinSize, n->width() + delta), n->height()); break;
    case alRight: n->resize(std::max(MinSize, n->width() - delta), n->height()); break;
    default: return;
    }
    layout->relayout();
}

void TSplitter::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QFrame::mousePressEvent(event);
    m_dragging = true;
    // Global coordinates are used because the splitter moves under the pointer during the drag,
    // which would shift local ones.
    const QPoint p = event->globalPosition().toPoint();
    m_last = (m_align == alTop || m_align == alBottom) ? p.y() : p.x();
}

void TSplitter::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return QFrame::mouseMoveEvent(event);
    const QPoint p = event->globalPosition().toPoint();
    const int now = (m_align == alTop || m_align == alBottom) ? p.y() : p.x();
    dragBy(now - m_last);
    // dragBy takes a step, not a total, so the reference point advances with each move.
    m_last = now;
}

void TSplitter::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragging && event->button() == Qt::LeftButton)
        m_dragging = false;
    QFrame::mouseReleaseEvent(event);
}
