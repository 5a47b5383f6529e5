#pragma once
// The colours an owner-drawn grid draws its texts in, told without painting.
// A delegate that paints its cells itself derives from TCellInkSource as well
// and answers, for a cell, each text it can draw there with its colour and the
// background under it, in every state the row can take (plain, selected,
// opened). The readability check of the tests reads them to measure the
// contrast of every row kind the grid shows.
#include <QColor>
#include <QList>
#include <QModelIndex>
#include <QString>

struct TCellInk {
    QString text;
    QColor colour;
    QColor background;
    QString state;   // "plain", "selected", "opened", "group" ...
};

class TCellInkSource {
public:
    virtual ~TCellInkSource() = default;
    virtual QList<TCellInk> CellInks(const QModelIndex &index) const = 0;
};

// Property a widget sets to true when it shortens or moves its text on
// purpose where the text is wider than the widget (an elided caption).
constexpr const char *ElidesTextProperty = "elidesText";

// Property a panel sets to true when it scrolls its children itself, as a
// strip with no scroll bars that slides its boxes into view: a child past
// its edge is scrolled out of view, not cut.
constexpr const char *ScrollsChildrenProperty = "scrollsChildren";

// Property a grid's header sets to the pixels of a section's width its
// caption may not use (the padding left and right of the caption) when it
// paints its captions itself; a plain header spends the style's margins.
constexpr const char *HeadingPaddingProperty = "headingPadding";
