#pragma once
// A demo log-in with the job lists fed by the test server's push: a job list
// handler of the test's own (when none exists) and one list link holding the
// job list and, when asked, the completed list. A fixture derives from it
// and calls StartJobLists() in its SetUp, then waits for WaitForPushedLists().
#include "DemoLogin.h"
#include "GuiWait.h"
#include "PushedLists.h"

#include "core/ShellServices.h"
#include "core/TDListComms.h"
#include "core/XmlHelpers.h"
#include "model/TJobListHandler.h"

#include <QStringList>

#include <memory>

class JobListsServerTest : public LoggedInServerTest
{
protected:
    // Starts the link; with `completed` the completed list comes too.
    void StartJobLists(bool completed = false)
    {
        ownsHandler = JobListHandler == nullptr;
        if (ownsHandler)
            JobListHandler = new TJobListHandler;
        ShellServices.onListReconnect = [] { return false; };
        lists = std::make_unique<TDListComms>();
        lists->RegisterList(QStringLiteral("joblist"), JobListPushHandler, true);
        if (completed)
            lists->RegisterList(QStringLiteral("complete"), CompletedListPushHandler, true);
        lists->StartComms();
    }
    // Registers the vehicle changes' list "drrego" on the link, between
    // StartJobLists() and the wait: each change it pushes is added to `into`
    // as "number rego trego".
    void CollectRegoChanges(QStringList &into)
    {
        lists->RegisterList(QStringLiteral("drrego"),
                            [&into](int, pugi::xml_node item, int) {
                                if (item && QString::fromUtf8(item.name()) != QLatin1String("drrego"))
                                    item = item.child("drrego");
                                if (item)
                                    into << GetAttrText(item, "number") + QLatin1Char(' ') +
                                                GetAttrText(item, "rego") + QLatin1Char(' ') +
                                                GetAttrText(item, "trego");
                            },
                            true);
    }
    // The first job of customer `cust` (by job number) the server holds
    // allocated to a driver, as the live list has it; null when it has none.
    TListJob *AllocatedJobOf(const QString &cust) const
    {
        const auto rows = server->query(QStringLiteral("SELECT book, bday FROM bookings WHERE xml LIKE '%cust=\"%1\"%' "
                                                       "AND xml GLOB '*allocatedTo=\"[1-9]*' ORDER BY book")
                                            .arg(cust));
        for (const QStringList &r : rows)
            if (TListJob *row = JobListHandler->GetJob(r[0].toInt(), r[1].toInt()))
                return row;
        return nullptr;
    }
    // Waits until the link has ended the replay of its lists.
    bool WaitForPushedLists(int ms = 20000)
    {
        return WaitForReplays([this] { return std::vector<TDListComms *>{lists.get()}; }, ms);
    }
    // Stops the link and drops the handler the fixture made.
    void StopJobLists()
    {
        if (lists)
            lists->FinishComms();
        lists.reset();
        if (ownsHandler) {
            delete JobListHandler;
            JobListHandler = nullptr;
            ownsHandler = false;
        }
    }
    void TearDown() override
    {
        StopJobLists();
        ShellServices.clear();
        server->control(QStringLiteral("<reset/>"));
        LoggedInServerTest::TearDown();
    }

    bool ownsHandler = false;
    std::unique_ptr<TDListComms> lists;
};
