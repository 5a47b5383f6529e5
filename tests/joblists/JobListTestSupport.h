#pragma once
// Shared helpers of the job list tests: rows from element text, times on the
// test day (12 December 2026) and money from text.
#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Money.h"
#include "core/Preferences.h"
#include "model/TListJob.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <memory>

inline TDateTime At(int hour, int minute, int day = 12)
{
    return EncodeDateTime(2026, 12, day, hour, minute);
}

inline Money M(const char *text)
{
    Money m;
    EXPECT_TRUE(Money::TryParse(QString::fromLatin1(text), &m)) << text;
    return m;
}

inline std::unique_ptr<TListJob> MakeRow(const char *xml)
{
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(xml)) << xml;
    return std::make_unique<TListJob>(doc.document_element(), 0);
}

// Settings and globals the rows read, back to their start values.
class JobListTestBase : public ::testing::Test
{
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        PrefETDTimeFromAllocation = false;
        PrefSMSOntoEnable = false;
        PrefDespatcherCheckList = false;
        PrefLatePUDefault = 0;
        Pref24Hour = true;
        PrefJFHighlights.clear();
        UsaSettings = false;
        AdvancedMinutesOff = 0;
        FirstBookNo = 2000;
        CompanyCount = 1;
        CountedCompanyCount = 0;
        CountedCompanies.fill(0);
    }
};
