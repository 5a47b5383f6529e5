/*
 * Brings the global tables, preferences and handlers into a known state before each test and
 * clears most of them afterwards. Tests then add drivers with Driver() and jobs with PushJob(),
 * which go through the real list handlers, so the code under test finds them through the same
 * globals as in the program. Settings a test changes itself have to be made after SetUp, which
 * overwrites them.
 */
#pragma once
// A small roster for the vacant-car, zone and roster-frame tests: drivers
// made in code, zones on channels, jobs pushed into a job list handler, and
// fixed clocks (the workstation at 10:00 on 12 December 2026, the server
// `serverMinutes` later).
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ZoneTables.h"
#include "model/TDriverListHandler.h"
#include "model/TJobListHandler.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <QDateTime>

#include <memory>
#include <string>

inline TDateTime LocalAt(int hour, int minute, int day = 12) { return EncodeDateTime(2026, 12, day, hour, minute); }

// Day first and without separators: 09:30 on the fixed day gives 12122026093000.
inline std::string Stamp(TDateTime t) { return FormatDateTime(QStringLiteral("ddmmyyyyhhnnss"), t).toStdString(); }

class RosterFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock = std::make_unique<ScopedLocalClock>(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
        ServerClockOffset = 0;
        PrefDriverRanks = false;
        PrefDriverOnlyValidStart = false;
        UsaSettings = false;
        JobListHandler = nullptr;
        jobs = std::make_unique<TJobListHandler>();
        JobListHandler = jobs.get();
        NewDriverListHandler();
        DriverTable.fill(nullptr);
        DriverListHandler->driverList.clear();
        // Channel 0 covers zones 1 and 2; channel 1 (not mine) zone 3.
        ZoneNameList.clear();
        // A zone's number is its position in this list, and the same number indexes drzones below.
        // Zones 0 and 4 belong to no channel.
        for (const char *z : {"Zone 0", "Zone 1", "Zone 2", "Zone 3", "Zone 4"})
            ZoneNameList.add(QString::fromLatin1(z), std::make_shared<TAreaZone>());
        PrefDespatchChannel.clear();
        auto mine = std::make_shared<TRadioChannel>();
        mine->drzones = {false, true, true, false, false};
        auto other = std::make_shared<TRadioChannel>();
        other->drzones = {false, false, false, true, false};
        PrefDespatchChannel.add(QStringLiteral("Mine"), mine);
        PrefDespatchChannel.add(QStringLiteral("Other"), other);
        MyChannels.fill(false);
        MyChannels[0] = true;
    }
    void TearDown() override
    {
        // Cleared before the object is freed, so the global never points at a deleted handler.
        JobListHandler = nullptr;
        jobs.reset();
        PrefDespatchChannel.clear();
        ZoneNameList.clear();
        MyChannels.fill(false);
        ServerClockOffset = 0;
        RankNames.clear();
        SuburbRanks.fill(-1);
        PrefDriverRanks = false;
        clock.reset();
    }

    TdriverDetails *Driver(int drno, const QString &despno, QList<int> zones = {1})
    {
        auto d = std::make_unique<TdriverDetails>();
        d->drNumber = drno;
        // Padded to four digits, so 7 becomes "0007"; this text is also the key in the zone lists.
        d->drno = QString::asprintf("%.4d", drno);
        d->despno = despno;
        d->despnono = despno.toInt();
        d->drname = QStringLiteral("Driver %1").arg(drno);
        d->visible = true;
        d->drUpdated = LocalAt(9, 30);
        d->drloggedon = 3;
        // Taken before the move, which empties `d`. The list handler owns the driver from then on,
        // and the caller must not delete it.
        TdriverDetails *raw = d.get();
        DriverListHandler->AddDriver(std::move(d));
        for (int z : zones)
            DriverListHandler->channels[size_t(z)].insert(QString(raw->drno), raw);
        return raw;
    }

    // `attrs` is pasted in as finished XML, so its values must already be quoted and escaped.
    // `completed` picks both the list name and the handler, which have to agree.
    void PushJob(int book, const std::string &attrs, bool completed = false)
    {
        pugi::xml_document doc;
        const std::string text = std::string("<item type=\"Insert\" list=\"") + (completed ? "complete" : "joblist")
                                 + "\"><job book=\"" + std::to_string(book) + "\" bday=\"1261212\" " + attrs
                                 + "/></item>";
        ASSERT_TRUE(doc.load_string(text.c_str()));
        if (completed)
            jobs->CompletedListPushHandler(0, doc.document_element());
        else
            jobs->JobListPushHandler(0, doc.document_element());
    }

    std::unique_ptr<ScopedLocalClock> clock;
    std::unique_ptr<TJobListHandler> jobs;
};
