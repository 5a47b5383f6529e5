#pragma once
// Rows pushed straight into a job list handler for the completed-work and
// stop-sequence tests (test day 12 December 2026, day number 1261212).
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "core/ZoneTables.h"
#include "model/TJobListHandler.h"
#include "shell/FrameRegister.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <memory>
#include <string>

constexpr int TestDay = 1261212;

inline std::string JobRow(int book, const std::string &attrs, const std::string &stops = "")
{
    return "<job book=\"" + std::to_string(book) + "\" bday=\"1261212\" " + attrs + ">" + stops + "</job>";
}

// A site of one channel ("All", despatching every zone) and one zone, the
// workstation on that channel.
inline void UseOneChannelSite()
{
    PrefDespatchChannel.clear();
    auto ch = std::make_shared<TRadioChannel>();
    ch->drzones = {true};
    PrefDespatchChannel.add(QStringLiteral("All"), ch);
    ZoneNameList.clear();
    ZoneNameList.add(QStringLiteral("Zone"), std::make_shared<TAreaZone>());
    MyChannels.fill(false);
    MyChannels[0] = true;
}

// Hands one item to the handler's "joblist" or "complete" push handler.
inline void PushRow(TJobListHandler &h, int func, const std::string &row, bool completed)
{
    static const char *types[] = {"Insert", "Delete", "Clear", "refreshing", "refreshed"};
    pugi::xml_document doc;
    const std::string text = std::string("<item type=\"") + types[func] + "\" list=\""
        + (completed ? "complete" : "joblist") + "\">" + row + "</item>";
    ASSERT_TRUE(doc.load_string(text.c_str())) << text;
    if (completed)
        h.CompletedListPushHandler(func, doc.document_element());
    else
        h.JobListPushHandler(func, doc.document_element());
}

// A global job list handler for the test's lifetime.
class HandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        handler = std::make_unique<TJobListHandler>();
        JobListHandler = handler.get();
        Pref24Hour = true;
        UsaSettings = false;
        FirstBookNo = 2000;
    }
    void TearDown() override
    {
        JobListHandler = nullptr;
        handler.reset();
    }
    std::unique_ptr<TJobListHandler> handler;
};
