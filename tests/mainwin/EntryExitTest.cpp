// Every way the program ends after a log-in: the list-push threads are gone
// when the entry returns; only the close box saves the window's values.
#include "EntryRunFixture.h"

#include "app/Entry.h"
#include "core/TAttemptReconnection.h"
#include "core/TDListComms.h"
#include "shell/TFQivDespatch.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>

namespace {

int ListThreads()
{
    int n = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(t + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "listComms")
            ++n;
    }
    return n;
}

class EntryExitTest : public EntryRunTest
{
protected:
    // Runs the program; `act` runs once the main window has started its lists.
    int Run(std::function<void()> act)
    {
        auto *watch = new QTimer;
        watch->setInterval(20);
        QObject::connect(watch, &QTimer::timeout, [watch, act] {
            if (!FQivDespatch || !FQivDespatch->layoutLoaded || !DListComms4 || !DListComms4->HasTask()
                || ListThreads() < 4)
                return;
            watch->stop();
            watch->deleteLater();
            act();
        });
        watch->start();
        return RunDespatch({});
    }
    bool WidthSaved()
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_CURRENT_USER);
        reg.OpenKey(TFQivDespatch::UserKey(), true);
        return reg.ValueExists(QStringLiteral("width"));
    }
};

} // namespace

TEST_F(EntryExitTest, CloseBoxSavesAndStopsTheLists)
{
    Run([] { FQivDespatch->close(); });
    EXPECT_EQ(ListThreads(), 0);
    EXPECT_TRUE(WidthSaved());
}

TEST_F(EntryExitTest, CtrlEStopsTheListsWithoutSaving)
{
    Run([] { QTest::keyClick(FQivDespatch, Qt::Key_E, Qt::ControlModifier); });
    EXPECT_EQ(ListThreads(), 0);
    EXPECT_FALSE(WidthSaved());
}

TEST_F(EntryExitTest, ReconnectDialogCloseEndsWithoutSaving)
{
    Run([] {
        server->stop();
        QTimer::singleShot(600, [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<TAttemptReconnection *>(w); d && d->isVisible())
                    d->Button1->click();
        });
    });
    EXPECT_EQ(ListThreads(), 0);
    EXPECT_FALSE(WidthSaved());
    ASSERT_TRUE(server->restart());
}
