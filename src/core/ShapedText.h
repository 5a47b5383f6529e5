#pragma once
// Cell texts drawn the way grids draw them many times a second: one line in a
// rectangle, elided at the right when it does not fit. Each text is laid out
// (shaped and, when too wide, elided) once per font and width and drawn from
// that layout afterwards, so a repaint shapes nothing it has shaped before.
// Only the main thread paints.
#include <Qt>

class QPainter;
class QRect;
class QString;

// The effect of p->drawText(r, align | Qt::TextSingleLine, elidedText(text))
// in the painter's font and pen.
void DrawTextLine(QPainter *p, const QRect &r, Qt::Alignment align, const QString &text);
