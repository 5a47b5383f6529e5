#pragma once
// The colours a browser's page is drawn in, as the page computes them once it
// is loaded: its ground, the text of its first table cell (a page without a
// document type lets a table's text keep the browser's own black unless told
// otherwise) and the ground the browser shows behind it; and the check that
// a theme switch draws a shown page again in the new theme's colours.
#include "GuiWait.h"
#include "PaintedPixels.h"
#include "Readability.h"

#include "core/Globals.h"
#include "core/Themes.h"

#include <QColor>
#include <QString>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

struct TPageColours {
    QString ground;       // the body's computed background, "rgb(r, g, b)"
    QString cellText;     // the first cell's computed colour; empty with no cell
    QColor behind;        // the browser's own background colour
};

// "rgb(r, g, b)" as the page's computed styles write `c`.
inline QString CssRgb(const QColor &c)
{
    return QStringLiteral("rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

inline TPageColours ReadPageColours(QWebEngineView *view)
{
    TPageColours out;
    out.behind = view->page()->backgroundColor();
    // In the application's world: the job pages run no scripts of their own.
    auto answer = std::make_shared<std::optional<QVariant>>();
    view->page()->runJavaScript(
        QStringLiteral("(function(){var b=document.body;if(!b)return '';"
                             "var td=document.querySelector('td');"
                             "return getComputedStyle(b).backgroundColor+'|'+(td?getComputedStyle(td).color:'');})()"),
        QWebEngineScript::ApplicationWorld, [answer](const QVariant &v) { *answer = v; });
    WaitFor([&] { return answer->has_value(); }, 10000);
    const QStringList parts = answer->value_or(QVariant()).toString().split(QLatin1Char('|'));
    out.ground = parts.value(0);
    out.cellText = parts.value(1);
    return out;
}

// Switches every open window to the dark theme and back, as the heading
// menu's switch does, and expects `view`'s page drawn again at once in each
// theme's list colours (ground 77, text 78), the browser's own ground too,
// and shown so once the switch is over (what a grab reads then is the new
// page, not the old one drawn again), from what the window holds:
// `requests` counts what went to the server since `clearRequests`, and
// nothing may.
inline void ExpectPageFollowsTheTheme(QWebEngineView *view, const std::function<void()> &clearRequests,
                                      const std::function<int()> &requests)
{
    const int start = CurrentTheme;
    for (int theme : {0, 1}) {
        SCOPED_TRACE(theme == 0 ? "dark" : "classic");
        clearRequests();
        UseThemeEverywhere(theme);
        const QImage shown = view->grab().toImage();
        EXPECT_EQ(readability::MostPainted(shown, shown.rect()).name().toStdString(), ThemeColour(77).name().toStdString())
            << "the page as shown once the switch is over";
        const TPageColours colours = ReadPageColours(view);
        EXPECT_EQ(colours.ground.toStdString(), CssRgb(ThemeColour(77)).toStdString());
        EXPECT_EQ(colours.cellText.toStdString(), CssRgb(ThemeColour(78)).toStdString());
        EXPECT_EQ(colours.behind.name().toStdString(), ThemeColour(77).name().toStdString());
        EXPECT_EQ(requests(), 0);
    }
    UseThemeEverywhere(start);
}
