#pragma once
// The browser a job page is shown in (named "WB"): no scripts, local files
// only. Its page takes the theme in force: the blank page before any job and
// the page itself are drawn on the theme's list colours, and a theme switch
// draws the shown page again from what its owner holds, without asking the
// server again.

#include "shell/FrameRegister.h"

#include <QUrl>
#include <QWebEngineView>

#include <functional>

// Property of the view, true from the moment a page is asked for until it
// has been read to its end (not a page it replaced): the browser tells that
// a load has begun only on a later turn of the event loop, and whoever waits
// for the page shown (the readability check after a theme switch) reads
// this instead.
constexpr const char *JobPageOnItsWayProperty = "pageOnItsWay";

class TJobPageView : public QWebEngineView, public TFrameCalls
{
public:
    explicit TJobPageView(QWidget *parent);
    // What draws the shown page again in the new theme (the owner shows its
    // held page once more); none: only the blank ground follows the theme.
    void SetThemeRedraw(std::function<void()> redraw) { m_themeRedraw = std::move(redraw); }
    // The theme switch: the blank ground takes the theme, then the page is
    // drawn again.
    void ThemeChanged() override;
    // A page is about to be shown under the address `url`, or the blank page
    // when it is empty (JobPageOnItsWayProperty). Returns the page's mark,
    // to be written at its very end: the browser gives the page's title once
    // it has read that far. A load asked shortly after another one ended is
    // now and then shown without a word of its start or end; the mark still
    // tells.
    QString PageAsked(const QUrl &url = QUrl());

private:
    // The title the `ask`th page asked for carries.
    static QString Mark(unsigned ask);
    // Whether a load of `url` is that of the page last asked for.
    bool IsAskedPage(const QUrl &url) const;

    std::function<void()> m_themeRedraw;
    QUrl m_asked;
    // How many pages were asked for: the last one carries Mark(m_asks).
    unsigned m_asks = 0;
};
