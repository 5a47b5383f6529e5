#pragma once
// The job map grid's heading row: each section filled with the grid's
// fixed-cell colour (the button face in Classic, the theme's heading colour
// in Dark Mode), its caption 4 pixels in and 2 down in black (or an ink that
// reads on a dark heading), raised by a white line along the top and left and
// a shadow line along the bottom and right. Painted from the colours in force
// at each paint, so a theme switch shows at once.
#include <QHeaderView>

class TJobMapHeader : public QHeaderView
{
public:
    explicit TJobMapHeader(QWidget *parent);
    // The section fill and caption ink in the theme in force.
    QColor FixedColour() const;
    QColor CaptionColour() const;

protected:
    void paintSection(QPainter *p, const QRect &rect, int logicalIndex) const override;
};
