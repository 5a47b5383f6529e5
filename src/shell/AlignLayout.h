#pragma once
// Edge alignment as the screen layout files assume it: every aligned child
// of a container takes a strip off one edge of what is left (top, bottom,
// left, right, in that order), and a client-aligned child fills the rest.
//
// Within one alignment the children are ordered by position at the moment
// they are aligned: top/left children by their top/left edge, bottom/right
// children by their bottom/right edge (the outermost first), the child being
// aligned winning a tie. A child built at 0,0 therefore goes outside the top
// and left children already there, and inside the bottom and right ones.
//
// TSplitter is an aligned strip that, dragged, resizes its neighbour on its
// outer side (the child placed just before it in the same alignment).
#include <QFrame>
#include <QLayout>
#include <QList>

#include <vector>

class TAlignLayout : public QLayout
{
    Q_OBJECT
public:
    explicit TAlignLayout(QWidget *parent);
    ~TAlignLayout() override;

    // Aligns `w` (a child of the container) with a TAttrAlign code; alNone
    // leaves it where it is, outside the layout. Lays the container out at
    // once so the next child is ordered against the current positions.
    void setAlign(QWidget *w, int align);
    int alignOf(const QWidget *w) const;  // alNone when not aligned here
    // The children of one alignment, outermost first.
    QList<QWidget *> ordered(int align) const;
    // The child placed just outside `w` in its alignment; null when none.
    QWidget *outerNeighbour(const QWidget *w) const;
    // Lays out again with the children's current sizes.
    void relayout();

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    void setGeometry(const QRect &rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

private:
    struct Entry {
        QLayoutItem *item;
        QWidget *widget;
        int align;
    };
    std::vector<Entry> m_entries;  // alignment order, then outermost first
    void removeWidgetEntry(const QWidget *w);
};

// The container's alignment layout, made on first use.
TAlignLayout *AlignLayoutOf(QWidget *container);

class TSplitter : public QFrame
{
    Q_OBJECT
public:
    TSplitter(QWidget *parent, int align);
    int align() const { return m_align; }
    static constexpr int Thickness = 3;
    static constexpr int MinSize = 30;
    // Moves the splitter by `delta` pixels (down/right positive).
    void dragBy(int delta);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int m_align;
    bool m_dragging = false;
    int m_last = 0;
};
