#pragma once
// The fixture of the job details frame's end-to-end tests: a demo log-in, the
// job list fed by the server's push (job 1015 of today arrived), and the job
// details frame created in a host window of its own.
#include "JobListsFixture.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "frames/jobdetails/TframeJobDetails.h"

#include <QVBoxLayout>
#include <QWidget>

#include <pugixml.hpp>

#include <memory>

// Today's day number on the server's clock.
inline int TodayDN()
{
    return DayNumber(ServerToday());
}

// The attribute `name` of the first element `element` of a request text:
// "<unreadable>" when the text is no XML, "<none>" without such an element,
// `absent` when the element lacks the attribute.
inline QString RequestAttr(const QString &text, const QString &element, const QString &name,
                           const QString &absent = QString())
{
    pugi::xml_document doc;
    const QByteArray bytes = text.toUtf8();
    if (!doc.load_buffer(bytes.constData(), size_t(bytes.size())))
        return QStringLiteral("<unreadable>");
    pugi::xpath_node n = doc.select_node(QStringLiteral("//%1").arg(element).toUtf8().constData());
    if (!n)
        return QStringLiteral("<none>");
    pugi::xml_attribute a = n.node().attribute(name.toUtf8().constData());
    return a ? QString::fromUtf8(a.value()) : absent;
}

class JobDetailsServerTest : public JobListsServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LoggedInServerTest::SetUp());
        StartJobLists();
        ASSERT_TRUE(WaitForPushedLists());
        ASSERT_TRUE(JobListHandler->GetJob(1015, TodayDN()) != nullptr);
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
