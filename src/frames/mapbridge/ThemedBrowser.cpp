/*
 * Colours a web view's page before the caller can load anything into it; a null view or invalid
 * theme colour changes nothing.
 */
#include "frames/mapbridge/ThemedBrowser.h"

#include "core/Themes.h"

#include <QWebEnginePage>
#include <QWebEngineView>

QWebEngineView *NewThemedBrowser(QWidget *parent)
{
    auto *view = new QWebEngineView(parent);
    GiveThemeGround(view);
    return view;
}

void GiveThemeGround(QWebEngineView *view)
{
    if (!view)
        return;
    const QColor ground = ThemeColour(ThemeTagGrid);
    if (ground.isValid())
        view->page()->setBackgroundColor(ground);
}
