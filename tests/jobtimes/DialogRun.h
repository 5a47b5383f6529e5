#pragma once
// The fixture of the job time and status dialog tests: a demo despatcher
// with the pushed job list; dialogs are driven with DialogRun.
#include "JobFetch.h"
#include "JobListsFixture.h"
#include "LoggedRequests.h"
#include "ModalDialogRun.h"
#include "Readability.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"
#include "model/TQivJob.h"
#include "platform/MessageDialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

class DemoDialogTest : public JobListsServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(JobListsServerTest::SetUp());
        StartJobLists(true);
        ASSERT_TRUE(WaitForPushedLists());
    }
    static int TodayNumber() { return DayNumber(Today()); }
    // A job as the job windows load it.
    std::unique_ptr<TQivJob> Fetch(int book)
    {
        return FetchJob(*FQivP, book, Today());
    }
    TListJob *Row(int book) const { return JobListHandler->GetJob(book, TodayNumber()); }
    // The last request of the despatch module, from its root element.
    QString LastDespatch() const
    {
        return LastRequestXml(*server, QStringLiteral("despatch"));
    }
};
