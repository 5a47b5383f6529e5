/*
 * Brings up a main window against the test server and gives the driver details window what it
 * needs: its entry in ScreenServices and a second link that shares the main link's login. Setup
 * finishes once the pushed lists have arrived and then empties the request log, so tests see only
 * what they cause themselves. Teardown closes the details window before the main window and the
 * link go away. The helpers pick a driver from the pushed lists, open the window and read back
 * requests and list columns.
 */
#pragma once
// The driver details window's tests against the demo site: a logged-in main
// window with its pushed lists, the window's entry registered and its own
// request link.
#include "LoggedRequests.h"
#include "MainWindowFixture.h"

#include "commands/CommandServices.h"
#include "commands/ScreenServices.h"
#include "core/TFQivP.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "screens/driverdetails/TFDriverDetails.h"

#include <QTreeWidget>

#include <map>
#include <memory>

namespace {

class DriverDetailsServerTest : public MainWindowServerTest
{
protected:
    void SetUp() override
    {
        // A plain call would carry on after a fatal failure in the base setup; the macro leaves
        // this function as well.
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        ScreenServices.clear();
        RegisterDriverDetailsScreen();
        driverLink = std::make_unique<TFQivP>();
        driverLink->authid = FQivP->authid;
        FQivPDriver = driverLink.get();
        RegisterFrames();
        MakeMainWindow();
        ShowMainWindow(1400, 800);
        ASSERT_TRUE(WaitForPushedLists());
        server->clearRequests();
    }
    void TearDown() override
    {
        if (FDriverDetails) {
            FDriverDetails->busy = false;
            FDriverDetails->close();
        }
        // Deletions requested with deleteLater wait for an event loop, so they are carried out
        // here, while the link and main window still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CloseMainWindow();
        ScreenServices.clear();
        CommandServices.onAddJobNote = nullptr;
        // The global is cleared before its target is destroyed, so it never points at a dead link.
        FQivPDriver = nullptr;
        driverLink.reset();
        MainWindowServerTest::TearDown();
    }
    // The frames the main window builds from its layout (none by default).
    virtual void RegisterFrames() {}
    // A known driver with completed work today.
    static int DriverWithCompletedWork()
    {
        std::map<int, int> n;
        for (const auto &r : JobListHandler->_completedJobList)
            if (r->time_a != 0 && r->drno > 0 && DriverListHandler->GetDriverDetails(r->drno))
                ++n[r->drno];
        // The strict comparison over an ordered map gives the lowest driver number on a tie, and 0
        // when no job qualifies.
        int best = 0, most = 0;
        for (auto [d, c] : n)
            if (c > most) {
                best = d;
                most = c;
            }
        return best;
    }
    static int CompletedCount(int drno)
    {
        int c = 0;
        for (const auto &r : JobListHandler->_completedJobList)
            c += r->drno == drno ? 1 : 0;
        return c;
    }
    TFDriverDetails *Open(int drno)
    {
        ShowDriverDetails(drno);
        QCoreApplication::processEvents();
        return FDriverDetails.data();
    }
    QList<TestServer::Logged> Sent(const QString &module, const QString &part)
    {
        return LoggedHolding(*server, module, part);
    }
    static QStringList Column(QTreeWidget *list, int column)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(column);
        return out;
    }

    std::unique_ptr<TFQivP> driverLink;
};

} // namespace
