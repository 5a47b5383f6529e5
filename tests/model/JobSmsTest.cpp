// The text of a job text message filled from its template.
#include <gtest/gtest.h>

#include <QDateTime>

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "model/TQivJob.h"
#include "platform/Clock.h"

namespace {

// The caller owns the new stop and moves it into job.Stops. The line breaks inside the address are
// what split it into the numbered address placeholders.
std::unique_ptr<TStop> MakeStop(const char *suburb, const char *address)
{
    auto s = std::make_unique<TStop>();
    s->SSuburb = QString::fromLatin1(suburb);
    s->SAddress = QString::fromLatin1(address);
    return s;
}

// Stops[0] serves as the pick-up and Stops[1] as the first delivery, which carries the service
// line. The settings are globals, so SetUp writes them again before each test and one test's
// changes do not reach the next.
class JobSms : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Pref24Hour = true;
        PrefSMSOntoEnable = false;
        PrefSMSOnto = QStringLiteral("{DELSUBURB}");
        UsaSettings = false;
        job.book = 1234;
        job.bday = EncodeDate(2024, 3, 5);
        job.timeR = EncodeDateTime(2024, 3, 5, 9, 30);
        // The name itself holds a placeholder. It must come out as typed, which shows that
        // filled-in values are not scanned again.
        job.cname = QStringLiteral("Evil {CALLER} Co");
        job.caller = QStringLiteral("Bob");
        job.ref1 = QStringLiteral("R1");
        job.ref2 = QStringLiteral("R2");
        job.ref4 = QStringLiteral("R4");
        job.url = QStringLiteral("  https://t.example/1234 ");
        // The third line has to come out trimmed as "Line2", and the blank lines after it must add
        // nothing.
        job.Stops.push_back(MakeStop("MASCOT", "Line0\nLine1\n  Line2  \n \n"));
        job.Stops.push_back(MakeStop("SYDNEY", "D0\nD1\nD2\nD3\nD4"));
        auto line = std::make_unique<TService>();
        line->Code = QStringLiteral("STD");
        job.Stops[1]->SServices.push_back(std::move(line));
    }

    TQivJob job;
};

} // namespace

TEST_F(JobSms, PlaceholdersAreReplacedOnceInOnePass)
{
    // 08:00 is before the 09:30 ready time, so {READYTIME} has a value to show.
    ScopedLocalClock clock(QDateTime(QDate(2024, 3, 5), QTime(8, 0)));
    const QString text = job.GetJobSMSText(
        QStringLiteral("{CUSTOMER}|{JOBNO}|{JOBNO}|{SERVICE}|{PUSUBURB}|{PUADDRESS1}|{PUADDRESS2}|{PUADDRESS3}|"
                       "{DELSUBURB}|{DELADDRESS1}|{DELADDRESS2}|{DELADDRESS3}|{REFERENCE1}|{REFERENCE2}|{REFERENCE4}|"
                       "{DATE}|{READYTIME}|{TIMESTAMP}|{CALLER}|{TRACKING}|{UNKNOWN}|{jobno}"),
        QString());
    // The third address line takes all that is left, so D2, D3 and D4 are joined with \r. An
    // unknown name and a known one in the wrong case both stay as typed.
    EXPECT_EQ(text, QStringLiteral("Evil {CALLER} Co|1234|1234|STD|MASCOT|Line0|Line1|Line2|SYDNEY|D0|D1|D2\rD3\rD4|"
                                   "R1|R2|R4|%1|Ready:%2|%3|Bob|https://t.example/1234|{UNKNOWN}|{jobno}")
                        .arg(DateText(job.bday), FormatDateTime(QStringLiteral("hh:nn d/m"), job.timeR),
                             TimeStampText(Now(), false)));
}

TEST_F(JobSms, ReadyTimeOnlyWhileItIsAhead)
{
    {
        ScopedLocalClock clock(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));
        // At 10:00 the 09:30 ready time has passed, and the "Ready:" label goes along with the
        // value.
        EXPECT_EQ(job.GetJobSMSText(QStringLiteral("[{READYTIME}]"), QString()), "[]");
    }
    ScopedLocalClock clock(QDateTime(QDate(2024, 3, 5), QTime(8, 0)));
    Pref24Hour = false;
    UsaSettings = true;
    EXPECT_EQ(job.GetJobSMSText(QStringLiteral("{READYTIME}"), QString()),
              QStringLiteral("Ready:") + FormatDateTime(QStringLiteral("h:nn am/pm m/d"), job.timeR));
}

TEST_F(JobSms, MissingStopsGiveEmptyValues)
{
    TQivJob bare;
    bare.book = 7;
    EXPECT_EQ(bare.GetJobSMSText(QStringLiteral("{JOBNO}:{PUSUBURB}:{DELADDRESS3}:{SERVICE}"), QString()), "7:::");
}

TEST_F(JobSms, FollowOnDropsGetABlockEach)
{
    job.Stops.push_back(MakeStop("PADDINGTON", "P0\nP1\nP2\nP3"));
    job.Stops.push_back(MakeStop("BONDI", "B0"));
    const QString onto = QStringLiteral("+{DELSUBURB} {DELADDRESS1} {DELADDRESS3} {CUSTOMER}");
    EXPECT_EQ(job.GetJobSMSText(QStringLiteral("{DELSUBURB}"), onto), "SYDNEY") << "follow-on blocks are off";
    PrefSMSOntoEnable = true;
    // Stops from index 2 on each get a block, started by \r. Here the third address line is P2
    // alone, without P3; BONDI has none, which leaves two blanks. {CUSTOMER} is not filled in a
    // block.
    EXPECT_EQ(job.GetJobSMSText(QStringLiteral("{DELSUBURB}"), onto),
              "SYDNEY\r+PADDINGTON P0 P2 {CUSTOMER}\r+BONDI B0  {CUSTOMER}");
    EXPECT_EQ(job.GetJobSMSText(QStringLiteral("{DELSUBURB}"), QString()), "SYDNEY");
    // An empty PrefSMSOnto turns the blocks off even though a template is passed in.
    PrefSMSOnto.clear();
    EXPECT_EQ(job.GetJobSMSText(QStringLiteral("{DELSUBURB}"), onto), "SYDNEY");
}
