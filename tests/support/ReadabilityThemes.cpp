// Switching every window of the console to a theme for the readability
// check, and waiting until what it shows is drawn in it: the frames repaint
// what they draw and a browser's page is read once loaded and drawn.
#include "Readability.h"
#include "PaintedPixels.h"
#include "ReadabilityWidgets.h"

#include "core/Globals.h"
#include "core/Themes.h"
#include "shell/FrameRegister.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

using readability::MostPainted;
using readability::PageGround;

namespace {

// A browser whose page a theme switch may load again (the job details page).
struct TShownPage {
    QPointer<QWidget> browser;
    std::unique_ptr<QSignalSpy> loaded;
};

bool IsLoading(QWidget *browser)
{
    // A job page asked for and not loaded yet: the browser itself tells of
    // the load only a turn of the event loop later.
    if (browser->property("pageOnItsWay").toBool())
        return true;
    for (QObject *o : browser->findChildren<QObject *>())
        if (o->inherits("QWebEnginePage") && o->property("loading").toBool())
            return true;
    return false;
}

// Whether every pixel of an image is of one colour (a blank browser frame).
bool OneColour(const QImage &image)
{
    if (image.isNull())
        return true;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRgb first = rgb.pixel(0, 0);
    for (int y = 0; y < rgb.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if (line[x] != first)
                return false;
    }
    return true;
}

// The longest a page is waited for: a safety limit no working machine
// reaches, however busy (a page is waited for by what it shows, never for a
// guessed time).
int PageDrawnLimitMs = 60000;

// Runs the event loop until `done` holds or `deadline` passes. Not
// QTest::qWaitFor: it sleeps between its turns, and the browser, whose work
// runs on this thread's event loop, then takes seconds for a page of
// milliseconds.
bool RunLoopUntil(const std::function<bool()> &done, const QDeadlineTimer &deadline)
{
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10);
    }
    return true;
}

} // namespace

int SetPageDrawnLimit(int ms)
{
    return std::exchange(PageDrawnLimitMs, ms);
}

void UseThemeEverywhere(int theme)
{
    std::vector<TShownPage> pages;
    for (QWidget *w : QApplication::topLevelWidgets())
        for (QWidget *child : w->findChildren<QWidget *>())
            if (child->inherits("QWebEngineView") && child->isVisible())
                pages.push_back({child, std::make_unique<QSignalSpy>(child, SIGNAL(loadFinished(bool)))});
    const bool switched = CurrentTheme != theme;
    CurrentTheme = theme;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        ApplyTheme(w);
        // As the heading menu's switch: the frames repaint what they draw
        // (the job details views their page) and the driver lists colour
        // their buttons.
        for (QWidget *child : w->findChildren<QWidget *>())
            if (auto *calls = dynamic_cast<TFrameCalls *>(child)) {
                calls->ThemeChanged();
                calls->RecursivebtnColourReset();
            }
        w->update();
    }
    // A page is read once it is loaded and drawn. The browser draws its
    // frames a while after a load or a switch (a busy machine a good while
    // after) and shows until then the frame it drew before, or a blank one;
    // a page may load again meanwhile (a map's own reload). Each page is
    // waited for by what its browser shows, within one safety limit for all.
    const QDeadlineTimer deadline(PageDrawnLimitMs);
    for (TShownPage &page : pages) {
        if (!page.browser)
            continue;
        // A page the switch asked for again (the job details page, drawn in
        // the new theme); another page (a map) is drawn as it was, whatever
        // loads it makes of its own.
        const bool reloaded = page.browser->property("pageOnItsWay").isValid()
                              && (IsLoading(page.browser) || !page.loaded->isEmpty());
        // A page not shown within the limit is read as it shows (its
        // findings tell).
        (void)RunLoopUntil([&] {
            if (!page.browser)
                return true;
            if (IsLoading(page.browser))
                return false;
            // A blank frame (one colour) is a page not drawn yet, unless it
            // is the ground an empty page shows.
            const QColor ground = PageGround(page.browser);
            const QImage now = page.browser->grab().toImage();
            if (OneColour(now)) {
                // A job page the switch drew again shows more than its ground
                // unless it is the blank page (a data address): between the
                // old page and the new one the browser may show the ground
                // alone, then the old page again.
                const bool blank = !reloaded || !switched
                                   || page.browser->property("url").toUrl().scheme() == QLatin1String("data");
                return blank && ground.isValid() && now.pixelColor(0, 0).rgb() == ground.rgb();
            }
            // In the dark theme the browser's white is no page's own ground:
            // the frame drawn before the switch, or a map page loaded whose
            // land is not drawn yet.
            if (theme == 0 && MostPainted(now, now.rect()).rgb() == qRgb(255, 255, 255))
                return false;
            if (!reloaded || !switched)
                return true;
            // A page loaded again (read to its end: the view tells, not the
            // browser's word of the load, which it now and then leaves out)
            // shows once the browser's frame is painted over most of it in the
            // page's own ground, the theme's (the ground behind it, which the
            // page's body takes): the browser may first draw the old page
            // again on the new ground.
            return !ground.isValid() || MostPainted(now, now.rect()).rgb() == ground.rgb();
        }, deadline);
    }
    // What the switch posted (layouts, repaints) is done before a window is
    // read; a grab paints what it reads.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}
