#pragma once
// The fixture of the job details frame's end-to-end tests: a demo log-in, the
// job list fed by the server's push (job 1015 of today arrived), and the job
// details frame created in a host window of its own.
#include "DayNumbers.h"
#include "JobListsFixture.h"
#include "LoggedRequests.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "frames/jobdetails/TframeJobDetails.h"

#include <QVBoxLayout>
#include <QWidget>

#include <memory>

class JobDetailsServerTest : public JobListsServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LoggedInServerTest::SetUp());
        StartJobLists();
        ASSERT_TRUE(WaitForPushedLists());
        ASSERT_TRUE(JobListHandler->GetJob(1015, ServerTodayDayNumber()) != nullptr);
        host = std::make_unique<QWidget>();
        host->resize(1400, 760);
        auto *layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        frame = new TframeJobDetails(host.get());
        frame->setObjectName(QStringLiteral("FrameJobDetails1"));
        layout->addWidget(frame);
        host->show();
        frame->JobDetailsCreate(host.get());
        server->clearRequests();
    }
    // Deletes the frame and its host, stops the job list and drops the
    // handler the fixture made.
    void CloseFrame()
    {
        host.reset();
        frame = nullptr;
        StopJobLists();
        ShellServices.clear();
    }
    void TearDown() override
    {
        CloseFrame();
        JobListsServerTest::TearDown();
    }

    std::unique_ptr<QWidget> host;
    TframeJobDetails *frame = nullptr;
};
