#pragma once
// What the readability check (Readability.cpp) reads of a widget and of
// colours: where a widget is and what it shows, the ground under its text,
// the width it is shown in, and the contrast of two colours.
#include <QColor>
#include <QFontMetrics>
#include <QPalette>
#include <QString>

class QWidget;

namespace readability {

double Luminance(const QColor &c);
double Contrast(const QColor &a, const QColor &b);
QString ColourName(const QColor &c);
QString Describe(const QWidget *w, const QWidget *window);
QString TextOf(const QWidget *w);
QString Quoted(const QString &text);
// Texts the check skips: Qt's own helper widgets. A scroll area's viewport
// is Qt's too, but what scrolls in it is the window's own and is read; so are
// a tab widget's row of tabs and the stack that holds its pages, and a month
// calendar's grid of days.
bool IsInternal(const QWidget *w);
QPalette::ColorGroup GroupOf(const QWidget *w);
// True when `w` paints its own background.
bool FillsBackground(const QWidget *w);
// The colour of the background a widget's text is drawn on: its own when it
// fills it, else that of the nearest ancestor that does.
QColor BackgroundUnder(const QWidget *w);
QString StripMnemonic(QString text);
// True when some of `w` shows on the screen. A scroll area whose viewport
// covers it whole (a grid's heading row) shows through its viewport.
bool Shows(const QWidget *w);
// True when the scroll area whose viewport is `viewport` never scrolls
// sideways: what lies past the viewport's right edge cannot be brought into
// view.
bool NeverScrollsSideways(const QWidget *viewport);
// The width of `w` left showing inside its parents up to `window`: a button
// or label wider than the panel it sits in is cut at the panel's edge. What
// scrolls in a scroll area's viewport, or in a panel that scrolls its
// children itself (ScrollsChildrenProperty), is cut by design and counts whole;
// but a viewport that never scrolls sideways cuts what is past its edge.
int ShownWidth(const QWidget *w, const QWidget *window);
int TextWidth(const QFontMetrics &fm, const QString &text);
// A light paper colour: white, near-white, cream or a light grey, or one
// of the Classic theme's own light colours that Dark Mode does not share. A
// colour that tells a state (a late row's red, a note's blue) is none.
bool LightPaper(const QColor &c);
// A light, pale ground (white, a light grey, the tool tips' pale yellow):
// in the dark theme, a ground that did not take the theme. A strong colour
// tells a state.
bool PaleLight(const QColor &c);
// The ground a browser's page shows behind an empty page and before its page
// is drawn (its page's "backgroundColor"); invalid when it has none.
QColor PageGround(const QWidget *browser);

} // namespace readability
