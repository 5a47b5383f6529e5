#pragma once
// The manifest builder on the demo site after a demo log-in, opened through
// its entry, shared by the builder's server test files.
#include "GuiWait.h"
#include "LoggedRequests.h"
#include "MainWindowFixture.h"

#include "commands/ScreenServices.h"
#include "screens/jobfilter/TFManifestJobFilter.h"
#include "screens/manifest/TFManifestBuilder.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QList>
#include <QRegularExpression>
#include <QString>

class ManifestBuilderServerTest : public MainWindowServerTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        ScreenServices.clear();
        RegisterManifestBuilder();
        RegisterJobFilterEditor();
        MakeMainWindow();
        ShowMainWindow(1400, 800);
        ASSERT_TRUE(WaitForPushedLists());
    }
    void TearDown() override
    {
        if (TFManifestBuilder *w = TFManifestBuilder::Instance())
            w->close();
        QCoreApplication::processEvents();
        MainWindowServerTest::TearDown();
    }
    TFManifestBuilder *Open()
    {
        ScreenServices.ShowManifestBuilder();
        TFManifestBuilder *w = TFManifestBuilder::Instance();
        EXPECT_TRUE(w);
        // The day's jobs are in the builder's lists in slices.
        EXPECT_TRUE(!w || WaitFor([&] { return !w->lists.Filling(); }));
        return w;
    }
    int ChooserIndex(TFManifestBuilder &w, int manid)
    {
        return w.ComboBox1->findData(manid);
    }
    // The last request to "despatch" that holds part.
    QString LastSent(const QString &part)
    {
        return LastRequestHolding(*server, QStringLiteral("despatch"), part);
    }
    int Sent(const QString &part)
    {
        return CountRequestsHolding(*server, QStringLiteral("despatch"), part);
    }
};

// The order of the `book` attributes in a request text.
inline QList<int> SentBooks(const QString &text)
{
    QList<int> books;
    static const QRegularExpression book(QStringLiteral("book=\"(\\d+)\""));
    for (auto it = book.globalMatch(text); it.hasNext();)
        books << it.next().captured(1).toInt();
    return books;
}
