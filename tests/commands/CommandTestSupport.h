#pragma once
// Shared set-up of the despatch command tests: the console logged in to the
// test server as the demo despatcher "tom", empty job and driver handlers,
// every setting and layout option off, hooks unset; helpers for rows,
// drivers and the requests the server received.
#include "DayNumbers.h"
#include "GuiWait.h"
#include "PushedLists.h"
#include "ServerFixture.h"

#include "commands/CommandServices.h"
#include "commands/DespatchCommands.h"
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ShellServices.h"
#include "core/XmlHelpers.h"
#include "core/ZoneTables.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "model/TListJob.h"
#include "platform/Beep.h"
#include "platform/Clock.h"
#include "platform/MessageDialog.h"

#include <QDate>
#include <QStringList>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>
#include <memory>

// Every element of the requests one module received, as
// "element attr=value attr=value ..." in the order sent.
inline QStringList SentElements(const QList<TestServer::Logged> &log)
{
    QStringList out;
    for (const TestServer::Logged &r : log) {
        pugi::xml_document doc;
        doc.load_string(r.text.toUtf8().constData());
        for (pugi::xml_node e = doc.document_element().first_child(); e; e = e.next_sibling()) {
            if (e.type() != pugi::node_element)
                continue;
            QString s = QString::fromUtf8(e.name());
            for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute())
                s += QLatin1Char(' ') + QString::fromUtf8(a.name()) + QLatin1Char('=') + QString::fromUtf8(a.value());
            out << s;
        }
    }
    return out;
}

// Today's day number and ddmmyyyy text by the workstation's real date (the
// test server moves its demo jobs to that day).
inline QString TodayText()
{
    return QDate::currentDate().toString(QStringLiteral("ddMMyyyy"));
}
// ddmmyyyyhhnn of today at that time.
inline QString TodayAt(int h, int m)
{
    return TodayText() + QStringLiteral("%1%2").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
}

// A row from pushed-row attributes (book, bday, driver, timea, ...).
inline std::unique_ptr<TListJob> Row(const QString &attributes)
{
    pugi::xml_document doc;
    const QString text = QStringLiteral("<job ") + attributes + QStringLiteral("/>");
    EXPECT_TRUE(doc.load_string(text.toUtf8().constData())) << text.toStdString();
    return std::make_unique<TListJob>(doc.document_element(), 0);
}

// Puts a row into the job list handler as a pushed Insert.
inline void Push(const QString &attributes)
{
    pugi::xml_document doc;
    const QString text = QStringLiteral("<item><job ") + attributes + QStringLiteral("/></item>");
    ASSERT_TRUE(doc.load_string(text.toUtf8().constData())) << text.toStdString();
    JobListHandler->JobListPushHandler(0, doc.document_element());
}

// Adds a driver record (number, display number) and returns it for changes.
inline TdriverDetails *AddDriver(int number, const QString &despno = QString())
{
    pugi::xml_document doc;
    pugi::xml_node r = doc.append_child("record");
    SetAttr(r, "dr_number", QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0')));
    SetAttr(r, "dr_despno", despno.isEmpty() ? QString::number(number) : despno);
    SetAttr(r, "dr_fname", QStringLiteral("Dan"));
    SetAttr(r, "dr_sname", QStringLiteral("Driver%1").arg(number));
    auto d = std::make_unique<TdriverDetails>(r);
    TdriverDetails *p = d.get();
    DriverListHandler->AddDriver(std::move(d));
    return p;
}

// Every setting off: the demo site's settings are not loaded.
inline void SettingsOff()
{
    pugi::xml_document doc;
    pugi::xml_node settings = doc.append_child("qiv");
    ReadPreferencesElement(settings, 0, 0, 0);
    RebuildDerivedLists();
    ChainOfResponsibility = false;
    WarnOnAllocationMaxDistance = -1;
    MaxDistMessage.clear();
    ClientCode.clear();
    UsaSettings = false;
    CompanyCount = 1;
    for (auto &c : CompanyCodes)
        c.clear();
    for (auto &c : ComplianceCodes)
        c.clear();
    ServerClockOffset = 0;
}

class CommandTest : public LinkedServerTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LinkedServerTest::SetUp());
        SettingsOff();
        ShellServices.clear();
        CommandServices.clear();
        ResetConfirmGuard();
        ResetBeepCount();
        DriverStartTimes.fill(0);
        delete JobListHandler;
        JobListHandler = new TJobListHandler;
        NewDriverListHandler();
        QString reason;
        ASSERT_TRUE(link->Login(QStringLiteral("tom"), QStringLiteral("tom"), reason)) << reason.toStdString();
        OperatorName = QStringLiteral("tom");
        DCLastError = QStringLiteral("old");
        server->clearRequests();
    }
    void TearDown() override
    {
        ShellServices.clear();
        CommandServices.clear();
        delete JobListHandler;
        JobListHandler = nullptr;
        NewDriverListHandler();
        SettingsOff();
        LinkedServerTest::TearDown();
    }
    QStringList Sent() const { return SentElements(server->requests(QStringLiteral("despatch"))); }
    void Control(const QString &sections) { ASSERT_TRUE(server->control(sections)) << sections.toStdString(); }
    // One value of the server's state.
    QString Query(const QString &sql) const
    {
        const auto rows = server->query(sql);
        return rows.isEmpty() || rows.first().isEmpty() ? QString() : rows.first().first();
    }
};
