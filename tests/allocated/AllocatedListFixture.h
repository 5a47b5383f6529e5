#pragma once
// The fixture of the allocated work list's server tests: a demo log-in, the
// main window with its layout (the allocated list built in it), every channel
// ticked, and the proof-of-delivery and set-time dialogs answering OK.
#include "AllocatableDrivers.h"
#include "LoggedRequests.h"
#include "MainWindowFixture.h"
#include "commands/DespatchCommands.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/LayoutOptions.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "core/TDListComms.h"
#include "frames/allocated/TFrameAllocated.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TQivJob.h"
#include "platform/MessageDialog.h"
#include "commands/ScreenServices.h"
#include "shell/TFQivDespatch.h"
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <gtest/gtest.h>
#include <map>


class AllocatedListServerTest : public MainWindowServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        ResetLayoutOptions();
        ScreenServices.clear();
        ResetConfirmGuard();
        TFrameAllocated::lastF3Book = 0;
        TFrameAllocated::RegisterFrame();
        MakeMainWindow();
        ShowMainWindow(1500, 900);
        // Every pushed list whole, not its first rows: a test choosing a driver
        // or a row from a half-loaded list sees the grid change under it, and
        // the end of the driver roster's replay rebuilds the view.
        ASSERT_TRUE(WaitForPushedLists());
        ASSERT_FALSE(JobListHandler->_activeJobList.empty());
        for (QWidget *w : window->frameList)
            if (auto *f = qobject_cast<TFrameAllocated *>(w))
                frame = f;
        ASSERT_TRUE(frame);
        // Every channel, so the all-drivers view holds every driver.
        MyChannels.fill(true);
        // Completions ask for the proof of delivery and the times (demo
        // settings): the dialogs answer OK.
        ScreenServices.onGetPodDetails = [this](TListJob *, int leg, TDateTime &t, QString &name) {
            podLegs.push_back(leg);
            t = ServerNow();
            name = QStringLiteral("A RECEIVER");
            return true;
        };
        ScreenServices.onShowSetTime = [](TListJob *, TDateTime &, TDateTime &, bool) { return true; };
    }
    void TearDown() override
    {
        CloseMainWindow();
        ScreenServices.clear();
        PrefShowAddr = PrefEnableFutile = PrefAllowManualFinishJobs = PrefCheckCompWhenJobNotPickedup = false;
        PrefDontAskForPOD = PrefRequirePODOnAllJobs = PrefBulkCompleteAllocated = false;
        PrefConfirmPriceAllJobs = false;
        MyChannels.fill(false);
        PrefQuickDirectMessage.clear();
        AdvancedSplit = false;
        MainWindowServerTest::TearDown();
    }
    // The driver holding the most allocated jobs (not in the box).
    // Only drivers the allocation rules let through (registration current,
    // none of the demo's rule drivers 20 to 25).
    static int BusiestDriver(int skip = 0)
    {
        const std::map<int, int> n = AllocatedJobsOfAllocatableDrivers(skip);
        int best = 0, count = 0;
        for (auto [d, c] : n)
            if (c > count) {
                best = d;
                count = c;
            }
        return best;
    }
    void Select(int drno)
    {
        window->SelectDriver(drno);
        QCoreApplication::processEvents();
    }
    // Clicks grid row r (1-based) of the frame's grid.
    void ClickRow(int r)
    {
        QTableView *g = frame->JobList;
        const QRect rc = g->visualRect(g->model()->index(r - 1, 1));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, rc.center());
        QCoreApplication::processEvents();
    }
    // The first grid row holding a job matching `pred`.
    template <class P>
    int FindRow(P pred)
    {
        for (int r = 1; r <= int(frame->ShownRows().size()); ++r) {
            const SJob *s = frame->RowAt(r);
            const TListJob *j = s && !s->group ? s->JobOf() : nullptr;
            if (j && pred(*j))
                return r;
        }
        return 0;
    }
    QList<TestServer::Logged> Sent(const QString &module, const QString &needle)
    {
        return LoggedHolding(*server, module, needle);
    }

    QPointer<TFrameAllocated> frame;
    std::vector<int> podLegs;
};
