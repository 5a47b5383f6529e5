#pragma once
// The fixture of the job time and status dialog tests: a demo despatcher
// with the pushed job list; dialogs are driven with DialogRun.
#include "JobListsFixture.h"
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
        FQivP->InitXML(QStringLiteral("qiv"));
        pugi::xml_node root = FQivP->xml.document_element();
        pugi::xml_node v = root.append_child("version");
        SetAttr(v, "version", "1.0");
        SetAttr(v, "id", "");
        pugi::xml_node b = root.append_child("booking");
        SetAttr(b, "book", IntToAttr(book));
        SetAttr(b, "bday", DateToAttr(Today()));
        SetAttr(b, "cust", "*");
        SetAttr(b, "command", "STATUS");
        if (!FQivP->MessageQiv(QStringLiteral("booking"), 1, 1, 10))
            return nullptr;
        return std::make_unique<TQivJob>(FQivP->xml.document_element().first_child(), true);
    }
    TListJob *Row(int book) const { return JobListHandler->GetJob(book, TodayNumber()); }
    // The last request of the despatch module, from its root element.
    QString LastDespatch() const
    {
        const auto sent = server->requests(QStringLiteral("despatch"));
        if (sent.isEmpty())
            return QString();
        const QString text = sent.last().text;
        return text.mid(text.indexOf(QStringLiteral("<qiv"))).trimmed();
    }
};
