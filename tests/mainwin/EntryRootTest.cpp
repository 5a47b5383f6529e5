// The console started by the super-user with nothing set for the browser's
// sandbox (as CI and a fresh desktop run it): the log-in leads to the main
// window, and the job details browser shows a page instead of ending the
// program.
#include "EntryRunFixture.h"

#include "app/Entry.h"
#include "frames/jobdetails/TframeJobDetails.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWebEngineView>

#include <unistd.h>

namespace {

using EntryRootTest = EntryRunTest;

} // namespace

TEST_F(EntryRootTest, SuperUserReachesTheMainWindowWithAWorkingBrowser)
{
    if (geteuid() == 0) {
        EXPECT_EQ(qgetenv("QTWEBENGINE_DISABLE_SANDBOX"), QByteArray("1"));
    }
    // Set once: a second call finds the variable and leaves it.
    EXPECT_FALSE(AllowBrowserForSuperUser());

    bool pageShown = false;
    bool mainWindowShown = false;
    auto *watch = new QTimer;
    watch->setInterval(20);
    QObject::connect(watch, &QTimer::timeout, [&, watch] {
        if (!FQivDespatch || !FQivDespatch->layoutLoaded)
            return;
        auto *details = FQivDespatch->findChild<TframeJobDetails *>();
        if (!details || !details->WB)
            return;
        watch->stop();
        watch->deleteLater();
        mainWindowShown = FQivDespatch->isVisible();
        QObject::connect(details->WB, &QWebEngineView::loadFinished, [&](bool ok) {
            pageShown = ok;
            FQivDespatch->close();
        });
        details->WB->setHtml(QStringLiteral("<p>browser</p>"));
    });
    watch->start();
    // Ends the run should the page never load.
    QTimer::singleShot(60000, [] {
        if (FQivDespatch)
            FQivDespatch->close();
    });
    RunDespatch({});
    EXPECT_TRUE(mainWindowShown);
    EXPECT_TRUE(pageShown);
}
