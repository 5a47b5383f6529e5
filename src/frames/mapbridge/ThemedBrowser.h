#pragma once
// A browser that shows the theme's ground until its page is drawn: the
// browser paints white before a page's first frame (and behind a page that
// paints no ground of its own), a white flash on a dark window each time a
// page is loaded. The ground is the theme's list colour; a theme switch
// gives it the new theme's (ApplyTheme colours the page of every browser in
// a window).

class QWebEngineView;
class QWidget;

// A new browser in `parent` whose page has the theme's ground.
QWebEngineView *NewThemedBrowser(QWidget *parent);

// Gives the page of `view` (made now when it has none) the theme's ground.
void GiveThemeGround(QWebEngineView *view);
