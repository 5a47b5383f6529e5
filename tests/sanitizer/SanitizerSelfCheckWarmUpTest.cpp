// The sanitizer run's self-check (scripts/sanitize.sh) for a program that
// starts Qt WebEngine without showing a page of its own: the live map's
// warm-up makes the browser (its profile, page and view), as the console's
// start makes it for the map, and a handler of the warmed page's loadStarted
// runs when a load begins in it. The program is not labelled "web": the run
// must find it by what it loads. With DESPATCH_PLANT_FAULT
// "warmup-page-load-leak" the handler loses a block, for the run to show that
// such a program's own leaks are reported while Chromium's stay suppressed
// (sanitize.supp). Unset, nothing is planted and the test passes.
//
// The page asks a local server that never answers, and the browser goes
// while its load is under way (as a window closed during its page's load):
// a page whose load has finished is deleted through a base of another size
// inside Chromium, which would stop a program run without the web options
// whatever was planted, and the self-check counts the planted fault alone.
#include "GuiWait.h"

#include "screens/map/MapWarmUp.h"

#include <QByteArray>
#include <QTcpServer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

TEST(SanitizerSelfCheckWarmUp, StartsALoadInTheWarmedBrowserWithTheFaultItIsAskedFor)
{
    const QByteArray kind = qgetenv("DESPATCH_PLANT_FAULT");
    EXPECT_TRUE(kind.isEmpty() || kind == "warmup-page-load-leak") << "no fault of the kind " << kind.constData();
    const bool plant = kind == "warmup-page-load-leak";
    // Takes the page's connection and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost)) << silent.errorString().toStdString();
    int asked = 0;
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&] {
        while (silent.hasPendingConnections()) {
            silent.nextPendingConnection();   // the server's child, kept open
            ++asked;
        }
    });

    TMapWarmUp warmUp;
    // Taken as a window other than the map's takes it: the warm-up's steps
    // up to the browser run now.
    const TMapBrowser browser = TMapWarmUp::TakeOrMake();
    ASSERT_TRUE(browser.warmed && browser.profile && browser.page && browser.view);
    int started = 0;
    QObject::connect(browser.page, &QWebEnginePage::loadStarted, browser.view, [&] {
        if (plant && started == 0) {
            void *volatile block = std::malloc(93);   // its address dropped below
            std::printf("planted a lost block at %p\n", block);
            block = nullptr;
        }
        ++started;
    });
    browser.view->resize(400, 300);
    browser.view->show();
    browser.page->setUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort())));
    EXPECT_TRUE(WaitFor([&] { return started > 0 && asked > 0; }, 120000));
    // The view takes its page; the profile outlives it.
    delete browser.view;
    delete browser.profile;
}
