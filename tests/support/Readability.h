#pragma once
// The readability check every window and frame test runs on its shown window:
//
//     window->show();
//     ...                                   // the window filled as the test wants it
//     ExpectReadable(window, "job-search"); // both themes, a grab of each
//
// In each theme ("Classic", then "Dark Mode", applied to every open window as
// the theme switch does, a browser's page read once it is loaded again; the
// theme in force is restored after) it walks the window's visible widgets
// (a tab widget's pages and a month calendar's days included) and fails the
// test, naming the widget by its path of object names and its text, when
//   - two visible sibling widgets overlap;
//   - a label, button, check box, radio button or group box heading needs more
//     room for its text than it has, or than the panels it sits in leave
//     showing of it (a widget that shortens its text on purpose sets the
//     property ElidesTextProperty, core/CellInks.h; a label that sets it
//     must then show the cut with an ellipsis, not be merely clipped);
//   - a grid's heading needs more than its column, in bold where the header
//     highlights the sections of a selected row;
//   - a short value in a line edit (at most 24 characters: a number, a code,
//     a phone number) or the entry of a drop-down list that cannot be typed in
//     (at most 40) is not shown whole;
//   - a text colour and the background it is drawn on have a contrast ratio
//     below 3:1: labels, buttons, inputs from their palette (style sheets
//     included) and the background of the widget that fills under them; the
//     cells of item views from the model's colours, or, for owner-drawn grids,
//     from the delegate's inks (TCellInkSource) for every row of the list in
//     every state a row can take; a label, check box or radio button that
//     fills no ground of its own also against the colour most of it is
//     painted in (a tab widget's pane is drawn in a shade of the button
//     colour, whatever the window colour says); a flat tool button's caption
//     also on its button colour, the panel the style draws under it when it
//     is pointed at, pressed or open;
//   - a drop-down list's entries as its list drops (made as a first drop
//     would make it, when the window has not), read from the pixels: the
//     ink that stands out most against the colour most of an entry is
//     painted in, contrast below 3:1;
//   - the tick box of a list's entry, read from the pixels: the colour most
//     of its edge is painted in against the entry's ground, below 3:1;
//   - a tab's caption on the tab as the style paints it, and the cells in
//     view of a grid whose delegate paints them itself (whatever inks it
//     tells), read from the pixels: the ink that stands out most against
//     the colour most of each band of the cell is painted in, contrast
//     below 3:1; and, on a strong, saturated colour such as a late row's
//     red (where a thin glyph's soft edges blend into the ground), text
//     below 4.5:1 drawn lighter than the ground where dark text reads at
//     4.5:1, or darker where light text does; and a text that runs across
//     the end of what a grid's painter fills under it (the driver hours bar,
//     core/GridLook.h) in one ink over it and another after it: its glyphs
//     there cut in two colours;
//   - the window's menus (a menu bar's, a button's, a right-click menu it
//     keeps) as they open, read from the pixels: an entry's text on its
//     ground below 3:1, and in the dark theme a menu painted in a light,
//     pale colour; the tool tips of its controls in the colours every tip
//     shows in: below 3:1, and in the dark theme on a light, pale ground;
//   - in the dark theme, a scroll bar of a grid, list or scroll box, or a
//     drop-down list's list as it drops, painted in a light, pale colour;
//   - in the dark theme, a browser that shows a light ground until its page
//     is drawn (its page's ground: a white flash at every load);
//   - in the dark theme, a grid's cells, a list, a text view, a scroll
//     box or a browser's page painted in a light paper colour (white, cream, a light grey, or
//     one of the Classic theme's own light colours), read from the pixels:
//     an area that did not take the theme; a cell in a colour that tells a
//     state (a late row's red) is no paper colour; and a panel (a frame,
//     group box or plain widget filling its ground) painted mostly in a
//     light, pale colour;
//   - a bar a grid's cell draws along its width with no text over it (a
//     progress cell's share), or a progress bar's chunk on its groove, read
//     from the pixels: contrast below 3:1; in the dark theme a progress
//     bar's groove, or the inside of an input box (a line edit, a spin box),
//     painted in a light, pale colour;
//   - a status light (the icon of a grid's cell or of a button) drawn
//     darker in the dark theme than in Classic: dimmed on the dark ground;
//     and a mark a grid's cell draws where it shows no text (a status mark:
//     the late lists' contact discs), read from the pixels, that stands out
//     from the cell's ground by 3:1 in Classic (by its fill or by its edge,
//     an outline) and by less in the dark theme;
//   - the window asks for more than the demo's screen (DemoScreenSize): the
//     size it had when shown (WatchShownSizes), or the smallest its contents
//     let it take.
// Tests run on an offscreen screen of that size (QtTestMain.cpp).
// A test that saves grabs (GRAB_DIR) gets "<name>-classic.png" and
// "<name>-dark.png" of the window as checked.
#include <QSize>
#include <functional>
#include <QString>
#include <QStringList>

class QWidget;

// The screen of the demo workstation.
inline constexpr QSize DemoScreenSize(1600, 1000);

// Property the watcher of WatchShownSizes sets on every window as it is
// shown: its size then, after the program placed it.
constexpr const char *ShownSizeProperty = "readabilityShownSize";

// Records the size of each window as it is shown (QtTestMain starts it,
// before the program's own window placement so as to see its result).
void WatchShownSizes();

// The findings of the check on `window` in the theme in force, one line each.
QStringList ReadabilityFindings(QWidget *window);

// The findings of the check in Classic then in the dark theme, each line
// led by "[classic]: " or "[dark]: ", the lights of the two compared; the
// theme in force is restored after. `shown` (when set) is called in each
// theme before its check, with "classic" or "dark".
QStringList ReadabilityFindingsInBothThemes(QWidget *window,
                                            const std::function<void(const QString &)> &shown = {});

// Applies theme `theme` (0 "Dark Mode", 1 "Classic") to every open window, as
// the heading menu's theme switch does, and lets them repaint; a browser's
// page is waited for until it is loaded and drawn (by what the browser shows,
// within a safety limit).
void UseThemeEverywhere(int theme);

// The safety limit of that wait, 60 s, which no working machine reaches;
// returns the limit it replaces. A test of a page that stays as the check must
// report it (a white page in the dark theme, never drawn otherwise) sets a
// shorter one once its page shows so, and sets the old one back.
int SetPageDrawnLimit(int ms);

// The check in both themes with a test failure per finding; grabs go to
// `grabDir` when it is not empty.
void CheckReadableInBothThemes(QWidget *window, const QString &name, const QString &grabDir);

// The check on a window opened afresh in each theme, Classic then the dark
// theme: `open` is called with the theme already in force ("classic" or
// "dark") and returns the window shown and taken to the state to read (a
// changed value, a selected row); `close` closes it after its check. A window
// that colours itself from its site's settings as it opens does so over the
// theme, which a theme switch on a window already open never shows.
// `grabPath` (when set) holds "%1" for the theme's label.
QStringList ReadabilityFindingsAsOpened(const std::function<QWidget *(const QString &)> &open,
                                       const std::function<void(QWidget *)> &close,
                                       const QString &grabPath = QString());
void CheckReadableAsOpened(const QString &name, const std::function<QWidget *(const QString &)> &open,
                           const std::function<void(QWidget *)> &close, const QString &grabDir);

inline void ExpectReadableAsOpened(const QString &name, const std::function<QWidget *(const QString &)> &open,
                                   const std::function<void(QWidget *)> &close)
{
#if defined(GRAB_DIR)
    CheckReadableAsOpened(name, open, close, QStringLiteral(GRAB_DIR));
#elif defined(DESPATCH_GRAB_DIR)
    CheckReadableAsOpened(name, open, close, QStringLiteral(DESPATCH_GRAB_DIR));
#else
    CheckReadableAsOpened(name, open, close, QString());
#endif
}

inline void ExpectReadable(QWidget *window, const QString &name)
{
#if defined(GRAB_DIR)
    CheckReadableInBothThemes(window, name, QStringLiteral(GRAB_DIR));
#elif defined(DESPATCH_GRAB_DIR)
    CheckReadableInBothThemes(window, name, QStringLiteral(DESPATCH_GRAB_DIR));
#else
    CheckReadableInBothThemes(window, name, QString());
#endif
}
