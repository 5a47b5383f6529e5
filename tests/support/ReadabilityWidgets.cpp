#include "ReadabilityWidgets.h"

#include "core/CellInks.h"
#include "core/Themes.h"
#include "platform/Colour.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QMenu>
#include <QSizeGrip>
#include <QTabBar>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace readability {

double Luminance(const QColor &c)
{
    auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = c.toRgb();
    return 0.2126 * channel(rgb.red()) + 0.7152 * channel(rgb.green()) + 0.0722 * channel(rgb.blue());
}

double Contrast(const QColor &a, const QColor &b)
{
    double la = Luminance(a), lb = Luminance(b);
    if (la < lb)
        std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

QString ColourName(const QColor &c)
{
    return c.name(QColor::HexRgb);
}

QString Describe(const QWidget *w, const QWidget *window)
{
    QStringList path;
    for (const QWidget *p = w; p; p = p->parentWidget()) {
        const QString name = p->objectName().isEmpty() ? QString::fromLatin1(p->metaObject()->className())
                                                        : p->objectName();
        path.prepend(name);
        if (p == window)
            break;
    }
    return path.join(QLatin1Char('/')) + QStringLiteral(" (") + QString::fromLatin1(w->metaObject()->className())
        + QLatin1Char(')');
}

QString TextOf(const QWidget *w)
{
    if (auto *l = qobject_cast<const QLabel *>(w))
        return l->text();
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text();
    if (auto *g = qobject_cast<const QGroupBox *>(w))
        return g->title();
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        return e->text();
    if (auto *c = qobject_cast<const QComboBox *>(w))
        return c->currentText();
    return QString();
}

QString Quoted(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (t.size() > 60)
        t = t.left(57) + QStringLiteral("...");
    return QStringLiteral("\"") + t + QStringLiteral("\"");
}

// Texts the check skips: Qt's own helper widgets. A scroll area's viewport
// is Qt's too, but what scrolls in it is the window's own and is read; so are
// a tab widget's row of tabs and the stack that holds its pages, and a month
// calendar's grid of days.
bool IsInternal(const QWidget *w)
{
    if (w->objectName() == QLatin1String("qt_scrollarea_viewport")
        || w->objectName() == QLatin1String("qt_tabwidget_stackedwidget")
        || w->objectName() == QLatin1String("qt_calendar_calendarview") || qobject_cast<const QTabBar *>(w))
        return false;
    return w->objectName().startsWith(QLatin1String("qt_")) || qobject_cast<const QSizeGrip *>(w)
        || qobject_cast<const QMenu *>(w);
}

QPalette::ColorGroup GroupOf(const QWidget *w)
{
    return w->isEnabled() ? QPalette::Active : QPalette::Disabled;
}

// True when `w` paints its own background.
bool FillsBackground(const QWidget *w)
{
    if (w->isWindow() || w->autoFillBackground())
        return true;
    return w->styleSheet().contains(QLatin1String("background"));
}

// The colour of the background a widget's text is drawn on: its own when it
// fills it, else that of the nearest ancestor that does.
QColor BackgroundUnder(const QWidget *w)
{
    for (const QWidget *p = w; p; p = p->parentWidget()) {
        if (FillsBackground(p))
            return p->palette().color(GroupOf(p), p->backgroundRole());
        if (p->isWindow())
            break;
    }
    return w->palette().color(GroupOf(w), QPalette::Window);
}

QString StripMnemonic(QString text)
{
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// True when some of `w` shows on the screen. A scroll area whose viewport
// covers it whole (a grid's heading row) shows through its viewport.
bool Shows(const QWidget *w)
{
    if (!w->visibleRegion().isEmpty())
        return true;
    auto *area = qobject_cast<const QAbstractScrollArea *>(w);
    return area && area->viewport() && !area->viewport()->visibleRegion().isEmpty();
}

// True when the scroll area whose viewport is `viewport` never scrolls
// sideways: what lies past the viewport's right edge cannot be brought into
// view.
bool NeverScrollsSideways(const QWidget *viewport)
{
    auto *area = qobject_cast<const QAbstractScrollArea *>(viewport->parentWidget());
    return area && area->viewport() == viewport && area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff;
}

// The width of `w` left showing inside its parents up to `window`: a button
// or label wider than the panel it sits in is cut at the panel's edge. What
// scrolls in a scroll area's viewport, or in a panel that scrolls its
// children itself (ScrollsChildrenProperty), is cut by design and counts whole;
// but a viewport that never scrolls sideways cuts what is past its edge.
int ShownWidth(const QWidget *w, const QWidget *window)
{
    QRect shown(QPoint(0, 0), w->size());
    QPoint offset(0, 0);
    const QWidget *child = w;
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (child == window || child->isWindow() || qobject_cast<const QAbstractScrollArea *>(p)
            || p->property(ScrollsChildrenProperty).toBool())
            break;
        const bool viewport = p->objectName() == QLatin1String("qt_scrollarea_viewport");
        if (viewport && !NeverScrollsSideways(p))
            break;
        offset += child->pos();
        shown &= QRect(-offset, p->size());
        if (viewport)
            break;
        child = p;
    }
    return shown.isEmpty() ? 0 : shown.width();
}

int TextWidth(const QFontMetrics &fm, const QString &text)
{
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

// A light paper colour: white, near-white, cream or a light grey, or one
// of the Classic theme's own light colours that Dark Mode does not share. A
// colour that tells a state (a late row's red, a note's blue) is none.
bool LightPaper(const QColor &c)
{
    const QColor rgb = c.toRgb();
    const int chroma = std::max({rgb.red(), rgb.green(), rgb.blue()}) - std::min({rgb.red(), rgb.green(), rgb.blue()});
    if (Luminance(rgb) >= 0.55 && chroma <= 16)
        return true;
    if (ThemeList.size() < 2)
        BuildThemeList();
    bool classicOwn = false;
    for (const TColor colour : ThemeList.at(1)->colours)
        if (colour != clNone && ColorToQColor(colour).rgb() == rgb.rgb())
            classicOwn = true;
    if (!classicOwn || Luminance(rgb) < 0.4)
        return false;
    for (const TColor colour : ThemeList.at(0)->colours)
        if (colour != clNone && ColorToQColor(colour).rgb() == rgb.rgb())
            return false;
    return true;
}

// A light, pale ground (white, a light grey, the tool tips' pale yellow):
// in the dark theme, a ground that did not take the theme. A strong colour
// tells a state.
bool PaleLight(const QColor &c)
{
    return c.isValid() && Luminance(c) >= 0.45 && c.toHsv().hsvSaturationF() <= 0.45;
}

// The ground a browser's page shows behind an empty page and before its page
// is drawn (its page's "backgroundColor"); invalid when it has none.
QColor PageGround(const QWidget *browser)
{
    for (QObject *o : browser->findChildren<QObject *>())
        if (o->inherits("QWebEnginePage"))
            return o->property("backgroundColor").value<QColor>();
    return QColor();
}

} // namespace readability
