#pragma once
// A long text shown whole in a tool tip. Tool tips, like every label of the
// program, show plain text (a text from the server or a driver is never read
// as markup), and a plain tool tip does not wrap by itself: the text is
// broken into lines here, at blanks where it can be, none wider than `width`
// pixels in the tool tips' font. Line breaks of its own are kept.
#include <QFont>
#include <QString>

#include <functional>

class QAbstractItemView;
class QEvent;
class QModelIndex;

QString WrappedToolTip(const QString &text, int width = 420);

// A grid's cell that shows its text cut (at its column's edge or the
// grid's) shows it whole in a tool tip. The text of `index` when it needs
// more room in `font` than the part of its cell in view gives it, less
// `inset` pixels (the cell's margins); else empty.
QString CutCellText(const QAbstractItemView *view, const QModelIndex &index, const QFont &font, int inset);
// Answers a tool tip event of `view`'s viewport: the whole text, wrapped,
// of a cell that shows it cut (drawn in fontOf(index)), else no tool tip.
// False for any other event.
bool AnswerCutCellToolTip(QAbstractItemView *view, QEvent *event,
                          const std::function<QFont(const QModelIndex &)> &fontOf, int inset);
