// The asset panel in the main window on the demo site, against the test
// server: a demo job dropped on a truck is attached on the server, the
// pushed row carries the asset and the recount shows it; a double click
// lists the job in the job asset search. A refused drop is said with the
// server's reason. The drop holds DespatchBusy while the command waits and
// releases it on every path (sent, refused, the job gone before the queued
// drop runs).
#include "LoggedRequests.h"
#include "MainWindowFixture.h"
#include "ShownWindowCheck.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/ReferenceLists.h"
#include "frames/assets/TFrameAsset.h"
#include "model/TDragDrop.h"
#include "model/TJobListHandler.h"
#include "platform/MessageDialog.h"
#include "commands/ScreenServices.h"
#include "screens/assets/TFJobAssetSearch.h"
#include "shell/TFQivDespatch.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

class AssetServerTest : public MainWindowServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        ScreenServices.clear();
        TFrameAsset::RegisterFrame();
        RegisterJobAssetSearch();
        ASSERT_FALSE(TruckAssets.isEmpty()) << "the demo site has trucks";
        MakeMainWindow();
        ShowMainWindow(1400, 900);
        // Set-up waits until every pushed list has ended its replay.
        ASSERT_TRUE(WaitForPushedLists()) << "the day's pushed lists";
        ASSERT_TRUE(WaitFor([&] { return (frame = window->findChild<TFrameAsset *>()) != nullptr; }))
            << "the demo layout's asset panel";
        ASSERT_FALSE(JobListHandler->_activeJobList.empty());
        QApplication::setActiveWindow(window);
    }
    void TearDown() override
    {
        if (TFJobAssetSearch *w = TFJobAssetSearch::Instance())
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CloseMainWindow();
        ScreenServices.clear();
        DespatchBusy = false;
        MainWindowServerTest::TearDown();
    }
    // A job the count takes (up to today, not costed, not finished by the
    // device) that does not carry `asset` yet.
    static TListJob *CountedJobWithout(const TAsset *asset, int skip = 0)
    {
        const double today = std::floor(ServerNow());
        for (const auto &r : JobListHandler->_activeJobList) {
            TListJob *j = r.get();
            if (j->isCosted || j->mobstat == QLatin1Char('F') || std::floor(j->time) > today || j->time == 0)
                continue;
            bool has = false;
            for (const TAssetPtr &a : j->assets)
                has = has || (a && a->id == asset->id);
            if (!has && skip-- == 0)
                return j;
        }
        return nullptr;
    }
    static bool Carries(int book, int bday, int assetId)
    {
        const TListJob *j = JobListHandler->GetJob(book, bday);
        if (!j)
            return false;
        for (const TAssetPtr &a : j->assets)
            if (a && a->id == assetId)
                return true;
        return false;
    }
    QList<TestServer::Logged> AssetRequests() const
    {
        return LoggedHolding(*server, QStringLiteral("despatch"), QStringLiteral("<asset"));
    }
    QPoint RowCentre(QTableView *grid, int row) const
    {
        return grid->visualRect(grid->model()->index(row, 0)).center();
    }
    // Drops the job on view row `row` of the truck grid, as the drag's drop
    // does, and notes whether DespatchBusy was seen set meanwhile.
    void DropJobOnTruck(const TListJob *job, int row)
    {
        TDragDrop drag;
        drag.fromUnalloc = true;
        drag.SetLj(job);
        ASSERT_TRUE(frame->AcceptsDrop(frame->truckList, &drag, RowCentre(frame->truckList, row)));
        frame->QueueDrop(frame->truckList, &drag);
    }

    TFrameAsset *frame = nullptr;
};

TEST_F(AssetServerTest, JobDroppedOnATruckIsAttachedCountedAndListed)
{
    ScriptedMessageAnswerer answers;  // a message box would fail the test
    TAsset *truck = TruckAssets.first().get();
    TListJob *job = CountedJobWithout(truck);
    ASSERT_TRUE(job) << "a demo job of today without the truck";
    const int book = job->book, bday = job->bday;
    frame->CountUsage();
    const int before = truck->count;

    // Every pass of the event loop starts with the dispatcher's awake signal;
    // the request's wait runs such passes, so the flag is seen however fast
    // the server answers.
    bool sawBusy = false;
    const QMetaObject::Connection probe = QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&] { sawBusy = sawBusy || DespatchBusy; });
    server->clearRequests();
    ASSERT_NO_FATAL_FAILURE(DropJobOnTruck(job, 0));
    job = nullptr;  // the request pumps events: the row may be replaced
    const bool done = WaitFor([&] { return !AssetRequests().isEmpty() && !DespatchBusy; });
    QObject::disconnect(probe);
    ASSERT_TRUE(done);
    EXPECT_TRUE(sawBusy) << "held while the command waits";
    EXPECT_FALSE(DespatchBusy);
    const QList<TestServer::Logged> sent = AssetRequests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].text.contains(QStringLiteral("command=\"add\""))) << sent[0].text.toStdString();
    EXPECT_TRUE(sent[0].text.contains(QStringLiteral("book=\"%1\"").arg(book))) << sent[0].text.toStdString();
    EXPECT_TRUE(sent[0].text.contains(QStringLiteral("bday=\"%1\"").arg(bday))) << sent[0].text.toStdString();
    EXPECT_TRUE(sent[0].text.contains(QStringLiteral("asset=\"%1\"").arg(truck->id))) << sent[0].text.toStdString();

    // The server's booking carries the asset; the pushed row follows.
    const auto stored = server->query(
        QStringLiteral("SELECT xml FROM bookings WHERE book=%1 AND bday=%2").arg(book).arg(bday));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_TRUE(stored[0][0].contains(QStringLiteral("id=\"%1\"").arg(truck->id)));
    ASSERT_TRUE(WaitFor([&] { return Carries(book, bday, truck->id); }));
    frame->CountUsage();
    EXPECT_EQ(truck->count, before + 1);
    EXPECT_EQ(frame->truckList->model()->index(0, 1).data().toString(), QString::number(before + 1));

    // A second drop of the same asset is refused by the server: the refusal
    // is said with the server's reason, the count stays and the flag is
    // released.
    server->clearRequests();
    ASSERT_NO_FATAL_FAILURE(DropJobOnTruck(JobListHandler->GetJob(book, bday), 0));
    ASSERT_TRUE(WaitFor([&] { return answers.count() == 1; }));
    EXPECT_EQ(answers.last().text, QStringLiteral("Job %1 was not added to asset %2.\r\nAsset %3 is already on job %1")
                                       .arg(book)
                                       .arg(truck->code.str().trimmed())
                                       .arg(truck->id));
    EXPECT_EQ(answers.last().kind, MsgKind::Error);
    EXPECT_EQ(AssetRequests().size(), 1);
    EXPECT_FALSE(DespatchBusy);
    frame->CountUsage();
    EXPECT_EQ(truck->count, before + 1);
    answers.clear();

    // The panel with its counts, then with the options open.
    CheckShownWindow(frame, QStringLiteral("asset_panel_demo_counts"));
    frame->optionsButton->click();
    ASSERT_TRUE(WaitFor([&] { return !frame->slideTimer->isActive(); }));
    CheckShownWindow(frame, QStringLiteral("asset_panel_demo"));

    // A double click on the truck lists the job in the job asset search.
    frame->truckList->setFocus();
    QTest::mouseClick(frame->truckList->viewport(), Qt::LeftButton, {}, RowCentre(frame->truckList, 0));
    QTest::mouseDClick(frame->truckList->viewport(), Qt::LeftButton, {}, RowCentre(frame->truckList, 0));
    TFJobAssetSearch *search = TFJobAssetSearch::Instance();
    ASSERT_TRUE(search);
    EXPECT_EQ(search->asset, truck);
    EXPECT_EQ(search->selectedDate, frame->currentDate);
    bool listed = false;
    for (const TJobAssetEntry &e : search->jl->Entries())
        listed = listed || (e.book == book && e.bday == bday);
    EXPECT_TRUE(listed) << "the job of the drop is listed";
    CheckShownWindow(search, QStringLiteral("job_asset_search_demo"));
}

TEST_F(AssetServerTest, JobGoneBeforeTheQueuedDropSendsNothing)
{
    ScriptedMessageAnswerer answers;
    TAsset *truck = TruckAssets.last().get();
    TListJob *job = CountedJobWithout(truck);
    ASSERT_TRUE(job);
    const int book = job->book, bday = job->bday;
    server->clearRequests();
    ASSERT_NO_FATAL_FAILURE(DropJobOnTruck(job, int(TruckAssets.size()) - 1));
    // A push removes the job before the queued drop runs.
    pugi::xml_document doc;
    const std::string item = "<item><job book=\"" + std::to_string(book) + "\" bday=\"" + std::to_string(bday)
        + "\"/></item>";
    ASSERT_TRUE(doc.load_string(item.c_str()));
    JobListHandler->JobListPushHandler(1, doc.document_element());
    ASSERT_EQ(JobListHandler->GetJob(book, bday), nullptr);
    QTest::qWait(100);
    EXPECT_TRUE(AssetRequests().isEmpty());
    EXPECT_FALSE(DespatchBusy);
    EXPECT_EQ(answers.count(), 0);
}

} // namespace
