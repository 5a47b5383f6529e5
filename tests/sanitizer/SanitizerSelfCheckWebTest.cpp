// The sanitizer run's self-check (scripts/sanitize.sh) for the programs that
// show web pages: a page loaded in a browser view as the console's windows
// load theirs, with a handler of its loadFinished signal. With
// DESPATCH_PLANT_FAULT "page-load-leak" the handler loses a block, for the
// run to show that a leak of the console's own code in a handler that
// Qt WebEngine's signal runs is reported, while Chromium's own allocations
// stay suppressed (sanitize.supp). The handler allocates itself and is
// connected to the page's signal, the nearest to Qt WebEngine's frames a
// handler of the console's comes. Unset, nothing is planted and the test
// passes.
#include "GuiWait.h"

#include <QByteArray>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

TEST(SanitizerSelfCheckWeb, LoadsAPageWithTheFaultItIsAskedFor)
{
    const QByteArray kind = qgetenv("DESPATCH_PLANT_FAULT");
    EXPECT_TRUE(kind.isEmpty() || kind == "page-load-leak") << "no fault of the kind " << kind.constData();
    const bool plant = kind == "page-load-leak";
    int loaded = 0;
    QWebEngineView view;
    view.resize(400, 300);
    QObject::connect(view.page(), &QWebEnginePage::loadFinished, &view, [&](bool ok) {
        EXPECT_TRUE(ok);
        if (plant && loaded == 0) {
            void *volatile block = std::malloc(91);   // its address dropped below
            std::printf("planted a lost block at %p\n", block);
            block = nullptr;
        }
        ++loaded;
    });
    view.show();
    view.setHtml(QStringLiteral("<html><body><p>self-check</p></body></html>"));
    EXPECT_TRUE(WaitFor([&] { return loaded > 0; }, 120000));
}
