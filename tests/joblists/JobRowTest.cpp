// The job list row: reading a pushed row element field by field, the copy
// between rows and the conversion into a full job record.
#include "JobListTestSupport.h"

#include "core/Globals.h"
#include "core/Highlights.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "core/Suburbs.h"
#include "core/ZoneTables.h"
#include "model/TListJob.h"
#include "model/TQivJob.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

// Every attribute of the row element and of a stop, with distinct values.
const char *const FullRow = R"(<job book="4711" bday="1261212" sa="7" ready="12122026093000" timesup="60"
 delay="15" timeap="12122026094500" timep="12122026095000" pu="101" dp="202" fromp="0800" top="3000"
 timeb="12122026080000" timea="12122026091000" timec="12122026120000" mobilecompletetime="12122026115900"
 qty="135" podt="12122026115800" podname="J. Smith" driver="12" driver2="13" despno="D12" despno2=""
 url="https://t.example/4711" mdrno1="40" mdrno2="0" mdrno3="41" mdrno4="0" mdrno5="42" manid="9"
 manseq="3" mandws="800" mandwf="1700" manifest_mod="False" pri="True" hlght="yes" bflags=" oJD "
 colour="R" company="2" remoteId="RID-1" remoteSite="North" froms=" Darwin " fromstate="NT" tos="Melbourne"
 tostate="VIC" client=" ACME " connote="CN-1" cname=" Acme Pty " serv=" STD " basis=" T " serv0="X1"
 serv1="X2" serv2="" serv3="X4" serv4="X5" fname="Acme Store" faddr="1 Main St" finstr="Back door"
 tname="Bob" taddr="2 High St" tinstr="Ring bell" userno="U-1" cref1="R1" cref2="R2" caller="Alice"
 cref4="R4" despnote="Careful" brand="BrandX" vehicle="VAN" sms="0400111222" dg="UN1203"
 lineinfo=" line info " remotebook="55" adv="1" vemo="V1" vemolsc="V2" toDepot="DEP" pcs="3" wgt="40"
 dwgt="12.9" vol="0.25" sd1="1" sd2="2" sd3="3" pickupbat="P" deliverbat="D" mstat="Fx" pay="2050"
 chg="12345" box="B" boxno="3" dgclass="3" compliance="4, x,7" cg="Gold" notelist="a b,c"
 gst="1234.5" levy="250" levygst="25" dlevy="100" wtpu="5" wtdel="6" cubeX="1.5" cubeY="2" cubeZ="3"
 cube2X="4" cube2Y="5" cube2Z="6.5">
  <asset id="2"/>
  <Asset id="999"/>
  <stop sub="Darwin" name="Acme Store" addr="1 Main St" addr2="Level 2" timead="12122026094000"
   timeld="12122026095500" timeap="12122026094500" timep="12122026095000" subno="101" pcode="800"
   stopid="501" routedTime="12122026094100" lat="-12.46" long="130.84" handletime="10" handletimemod="12"
   routed_eta_time="2026-12-12 09:42:00" geocode_confidence="90" geocode_failed="False" closingtime="1730"
   indepot="2026-12-12 10:00:00" scanpickup="2026-12-12 09:51:00" da="25" manifest_mod="False"/>
  <drop sub="Melbourne" name="Bob" addr="2 High St" subno="202" pcode="3000" stopid="502"
   routed_eta_time="2026-12-12 11:30:00" lat="0" long="144.9" manifest_mod="True"/>
</job>)";

// Fixture that fills the global tables a row looks things up in while it is being read: service
// area redirects, suburbs, assets and highlight entries. They must be in place before MakeRow
// runs, because the checks read the results straight off the finished row. DriverFirstJobTimes is
// not reset here, so a test that reads it clears it first.
class JobRow : public JobListTestBase
{
protected:
    void SetUp() override
    {
        JobListTestBase::SetUp();
        // Only two redirects are set. An element with sa="7" ends with sa 17 while servarea keeps
        // the 7 as sent. An element with sa="0" ends with sa 5, the entry at index 1, and servarea
        // stays 0. The value 100 comes through unchanged.
        ServiceAreaRedirect.fill(0);
        ServiceAreaRedirect[7] = 17;
        ServiceAreaRedirect[1] = 5;
        InitSuburbTable();
        // Suburb 202 is stored under company 2, so both numbers must match for a stop to pick up
        // this position. Its longitude 144.96 differs from the 144.9 in FullRow, which lets the
        // test tell a looked-up position from a sent one.
        auto melb = std::make_shared<TSuburb>();
        melb->code = 202;
        melb->slat = -37.81;
        melb->slong = 144.96;
        StoreSuburb(2, melb);
        AllAssets.clear();
        // The one asset that rows can find, by id 2. Its count is deliberately not 0: the copy
        // test later expects 0 in the copied asset, which would prove nothing if the source held 0
        // as well.
        auto truck = std::make_shared<TAsset>();
        truck->id = 2;
        truck->code = "TRK2";
        truck->acat = "TRUCK";
        truck->count = 7;
        AllAssets.append(truck);
        PrefHighlightService.clear();
        PrefHighlightCustomers.clear();
        PrefHighlightVehicle.clear();
        // Only X2 has a service entry, so X1 in FullRow must be passed over. The customer and
        // vehicle codes are in lower case while FullRow sends ACME and VAN, so those matches have
        // to ignore case.
        PrefHighlightService.append(Highlight("X2"));
        PrefHighlightCustomers.append(Highlight("acme"));
        PrefHighlightVehicle.append(Highlight("van"));
    }
    // The tables are globals that outlive the test, so they are emptied again here; entries left
    // behind would change what rows read in later tests of the same process. The base class puts
    // back the preferences last.
    void TearDown() override
    {
        ServiceAreaRedirect.fill(0);
        InitSuburbTable();
        AllAssets.clear();
        PrefHighlightService.clear();
        PrefHighlightCustomers.clear();
        PrefHighlightVehicle.clear();
        JobListTestBase::TearDown();
    }
    // Builds an entry with nothing but its code set. The caller puts it into a preference list,
    // and rows then hold the same shared object instead of a copy.
    static std::shared_ptr<THighlightService> Highlight(const char *code)
    {
        auto h = std::make_shared<THighlightService>();
        h->code = QString::fromLatin1(code);
        return h;
    }
};

} // namespace

// Reads FullRow once and compares the row field by field. Most attributes have distinct values, so
// a field filled from the wrong attribute shows up as a wrong number or text.
TEST_F(JobRow, ReadsEveryFieldOfThePushedElement)
{
    // The clock must stand on the test day before the row is built, since reading a row also
    // updates DriverFirstJobTimes, and only with times of the current day. The setting lasts until
    // the end of the test.
    ScopedLocalClock clock(QDateTime(QDate(2026, 12, 12), QTime(13, 0)));
    DriverFirstJobTimes.fill(0);
    auto row = MakeRow(FullRow);
    const TListJob &j = *row;
    EXPECT_EQ(j.fromsystem, 0);
    EXPECT_EQ(j.book, 4711);
    EXPECT_EQ(j.bday, 1261212);
    EXPECT_EQ(j.servarea, 7);
    EXPECT_EQ(j.sa, 17);
    EXPECT_EQ(j.time, At(9, 30));
    EXPECT_EQ(j.timesup, 60);
    EXPECT_EQ(j.delay, 15);
    // Minutes of the day by which the job is due: 570 for 09:30, plus 60 allowed, plus 15 delay,
    // gives 645, or 10:45.
    EXPECT_EQ(j.mins, 9 * 60 + 30 + 60 + 15);
    EXPECT_EQ(j.pmins, 0);
    EXPECT_EQ(j.time_ap, At(9, 45));
    EXPECT_EQ(j.time_p, At(9, 50));
    EXPECT_EQ(j.frs, 101);
    EXPECT_EQ(j.tos, 202);
    // The postcode is kept twice: as a number, where "0800" becomes 800, and as text, where the
    // leading zero survives.
    EXPECT_EQ(j.frp, 800);
    EXPECT_EQ(j.top, 3000);
    EXPECT_EQ(j.fpcode.str(), "0800");
    EXPECT_EQ(j.tpcode.str(), "3000");
    EXPECT_EQ(j.time_b, At(8, 0));
    EXPECT_EQ(j.time_a, At(9, 10));
    EXPECT_EQ(j.time_ac, 0);
    EXPECT_EQ(j.time_c, At(12, 0));
    EXPECT_EQ(j.time_mc, At(11, 59));
    EXPECT_EQ(j.qty, 135);
    EXPECT_EQ(j.time_pod, At(11, 58));
    EXPECT_EQ(j.podname.str(), "J. Smith");
    EXPECT_EQ(j.drno, 12);
    EXPECT_EQ(j.drno2, 13);
    EXPECT_EQ(j.despno.str(), "D12");
    // despno2 is sent empty, so the number of the second driver stands in as text. despno was sent
    // as D12 and is therefore not replaced by driver 12.
    EXPECT_EQ(j.despno2.str(), "13");
    EXPECT_EQ(j.url, "https://t.example/4711");
    // Slots follow the attribute numbers: mdrno1 lands in slot 1 and mdrno5 in slot 5, and slot 0
    // stays 0. Code that walks the array has to allow for that; sd is laid out the same way.
    EXPECT_EQ(j.mdrno, (std::array<int, 6>{0, 40, 0, 41, 0, 42}));
    EXPECT_EQ(j.manid, 9);
    EXPECT_EQ(j.manseq, 3);
    EXPECT_EQ(j.mandws, 800);
    EXPECT_EQ(j.mandwf, 1700);
    EXPECT_TRUE(j.manifestMod) << "a stop's manifest_mod sets it";
    EXPECT_TRUE(j.pri);
    EXPECT_TRUE(j.highlight);
    EXPECT_EQ(j.bflags.str(), "oJD");
    EXPECT_TRUE(j.isCosted);
    EXPECT_TRUE(j.isProjectJob);
    // Red sits in the lowest byte here, so R gives 0x0000FF and Y, red plus green, gives 0x00FFFF.
    // Codes that are not recognised, such as RR or an empty text, give white.
    EXPECT_EQ(j.colour, 0x0000FFu);
    EXPECT_EQ(j.company, 2);
    EXPECT_EQ(j.remoteId.str(), "RID-1");
    EXPECT_EQ(j.remoteSite.str(), "North");
    EXPECT_EQ(j.fromsub.str(), "Darwin");
    EXPECT_EQ(j.fstate.str(), "NT");
    EXPECT_EQ(j.tosub.str(), "Melbourne");
    EXPECT_EQ(j.tstate.str(), "VIC");
    EXPECT_EQ(j.client.str(), "ACME");
    EXPECT_EQ(j.connote.str(), "CN-1");
    EXPECT_EQ(j.CustName.str(), "Acme Pty");
    EXPECT_EQ(j.rate.str(), "STD");
    EXPECT_EQ(j.basis.str(), "T");
    EXPECT_EQ(j.extra[1].str(), "X1");
    EXPECT_EQ(j.extra[2].str(), "X2");
    EXPECT_EQ(j.extra[3].str(), "");
    EXPECT_EQ(j.extra[4].str(), "X4");
    EXPECT_EQ(j.extra[5].str(), "X5");
    EXPECT_EQ(j.fname.str(), "Acme Store");
    EXPECT_EQ(j.faddr.str(), "1 Main St");
    EXPECT_EQ(j.finstr.str(), "Back door");
    EXPECT_EQ(j.tname.str(), "Bob");
    EXPECT_EQ(j.taddr.str(), "2 High St");
    EXPECT_EQ(j.tinstr.str(), "Ring bell");
    EXPECT_EQ(j.userno.str(), "U-1");
    EXPECT_EQ(j.cref1.str(), "R1");
    EXPECT_EQ(j.cref2.str(), "R2");
    EXPECT_EQ(j.caller.str(), "Alice");
    EXPECT_EQ(j.cref4.str(), "R4");
    EXPECT_EQ(j.despnote.str(), "Careful");
    EXPECT_EQ(j.brand, "BrandX");
    EXPECT_FALSE(j.visible);
    EXPECT_EQ(j.vehicle.str(), "VAN");
    EXPECT_EQ(j.sms.str(), "0400111222");
    EXPECT_EQ(j.dg.str(), "UN1203");
    EXPECT_EQ(j.lineinfo.str(), "line info");
    EXPECT_EQ(j.remotebook, 55);
    EXPECT_TRUE(j.advanced);
    EXPECT_EQ(j.vemoCode.str(), "V1");
    EXPECT_EQ(j.vemoLSC.str(), "V2");
    EXPECT_EQ(j.todepot.str(), "DEP");
    EXPECT_EQ(j.pcs, 3);
    EXPECT_EQ(j.wgt, 40);
    // Fractions are rounded down, not towards zero: 12.9 gives 12, and the edge cases below expect
    // -2 for -1.5.
    EXPECT_EQ(j.dwgt, 12);
    EXPECT_DOUBLE_EQ(j.vol, 0.25);
    EXPECT_EQ(j.sd, (std::array<int, 4>{0, 1, 2, 3}));
    EXPECT_EQ(j.pickupbat.str(), "P");
    EXPECT_EQ(j.deliverbat.str(), "D");
    EXPECT_EQ(j.mobstat, QChar(u'F'));
    // Amounts arrive in cents, so 2050 is 20.50. Fractions of a cent are kept: gst "1234.5"
    // becomes 12.345.
    EXPECT_EQ(j.pay, M("20.50"));
    EXPECT_EQ(j.chg, M("123.45"));
    EXPECT_EQ(j.boxstat.str(), "B");
    // The row stores one less than the number sent, so 3 becomes 2 and a sent 0 becomes -1.
    EXPECT_EQ(j.boxno, 2);
    EXPECT_EQ(j.dgclass, "3");
    // The list is split at commas, blanks are trimmed and parts that are not numbers are dropped,
    // so "4, x,7" leaves 4 and 7. The note list is also split at commas only, which is why "a b"
    // stays one note.
    EXPECT_EQ(j.compliance, (QList<int>{4, 7}));
    EXPECT_EQ(j.customerGroup, "Gold");
    EXPECT_EQ(j.noteList, (QStringList{"a b", "c"}));
    EXPECT_EQ(j.fee, M("123.45"));
    EXPECT_EQ(j.gst, M("12.345"));
    EXPECT_EQ(j.levy, M("2.5"));
    EXPECT_EQ(j.levygst, M("0.25"));
    EXPECT_EQ(j.baseCost, M("20.50"));
    // Pay of 20.50 plus the dlevy of 100 cents gives 21.50. The charge works alike: 123.45 plus
    // the levy of 2.50 gives 125.95, with neither gst nor levygst added in.
    EXPECT_EQ(j.nettCost, M("21.50"));
    EXPECT_EQ(j.baseCharge, M("123.45"));
    EXPECT_EQ(j.nettCharge, M("125.95"));
    EXPECT_EQ(j.wtpu, 5);
    EXPECT_EQ(j.wtdel, 6);
    EXPECT_DOUBLE_EQ(j.cubeX, 1.5);
    EXPECT_DOUBLE_EQ(j.cubeY, 2);
    EXPECT_DOUBLE_EQ(j.cubeZ, 3);
    EXPECT_DOUBLE_EQ(j.cube2X, 4);
    EXPECT_DOUBLE_EQ(j.cube2Y, 5);
    EXPECT_DOUBLE_EQ(j.cube2Z, 6.5);
    // highlight look-ups: the first extra service with an entry
    ASSERT_TRUE(j.svc);
    EXPECT_EQ(j.svc->code, "X2");
    ASSERT_TRUE(j.veh);
    ASSERT_TRUE(j.cust);
    // the known asset is the shared object; the unknown one adds nothing
    ASSERT_EQ(j.assets.size(), 1);
    EXPECT_EQ(j.assets[0].get(), AllAssets[0].get());
    EXPECT_FALSE(j.barcodes.has_value());

    // Both the stop and the drop child become stops, in document order. The two asset children do
    // not, whichever way their name is capitalised.
    ASSERT_EQ(j.stops.size(), 2u);
    const TListJobStop &p = *j.stops[0];
    EXPECT_EQ(p.sub.str(), "Darwin");
    EXPECT_EQ(p.name.str(), "Acme Store");
    EXPECT_EQ(p.addr.str(), "1 Main St");
    EXPECT_EQ(p.addr2.str(), "Level 2");
    EXPECT_EQ(p.time_ad, At(9, 40));
    EXPECT_EQ(p.time_ld, At(9, 55));
    EXPECT_EQ(p.time_ap, At(9, 45));
    EXPECT_EQ(p.time_p, At(9, 50));
    EXPECT_EQ(p.subno, 101);
    EXPECT_EQ(p.pcode, 800);
    EXPECT_EQ(p.stopid, 501);
    // routedTime, 09:41, wins over routed_eta_time, 09:42, when both are sent. The latter still
    // fills routed_etd_time, checked below.
    EXPECT_EQ(p.routedETA, At(9, 41));
    EXPECT_DOUBLE_EQ(p.slat, -12.46);
    EXPECT_DOUBLE_EQ(p.slong, 130.84);
    EXPECT_EQ(p.handletime, 10);
    EXPECT_EQ(p.handletimemod, 12);
    EXPECT_EQ(p.routed_etd_time, At(9, 42));
    EXPECT_EQ(p.geocode_confidence, 90);
    EXPECT_FALSE(p.geocode_failed);
    EXPECT_EQ(p.closing, EncodeTime(17, 30));
    EXPECT_EQ(p.indepot, At(10, 0));
    EXPECT_EQ(p.scannedpickup, At(9, 51));
    EXPECT_EQ(p.stopAccuracy, 25);
    const TListJobStop &d = *j.stops[1];
    EXPECT_EQ(d.routedETA, At(11, 30)) << "falls back to routed_eta_time";
    EXPECT_DOUBLE_EQ(d.slat, -37.81) << "lat 0: the suburb's position";
    // The element did send a longitude, 144.9, but a latitude of 0 makes the whole position count
    // as absent, so both values come from the suburb.
    EXPECT_DOUBLE_EQ(d.slong, 144.96);

    // first-job time: the earlier of pick-up and completion of today
    EXPECT_EQ(DriverFirstJobTimes[12], At(9, 50));
}

TEST_F(JobRow, ReadingRulesAndEdgeCases)
{
    // Each case pairs one small element with its check. Limits shown: timesup 5000 is held to
    // 1000, a delay of -20 becomes 0, and podname is cut to 50 characters. With timesup 0 there is
    // no due time, so mins stays 0 although a ready time was sent.
    struct Case {
        const char *xml;
        std::function<void(const TListJob &)> check;
    } cases[] = {
        {R"(<j sa="0"/>)", [](const TListJob &j) { EXPECT_EQ(j.sa, 5); EXPECT_EQ(j.servarea, 0); }},
        {R"(<j sa="100"/>)", [](const TListJob &j) { EXPECT_EQ(j.sa, 100); }},
        {R"(<j boxno="0"/>)", [](const TListJob &j) { EXPECT_EQ(j.boxno, -1); }},
        {R"(<j despno="" driver="0"/>)", [](const TListJob &j) { EXPECT_EQ(j.despno.str(), "0"); }},
        {R"(<j timesup="5000" delay="-20"/>)", [](const TListJob &j) { EXPECT_EQ(j.timesup, 1000); EXPECT_EQ(j.delay, 0); }},
        {R"(<j colour="RR"/>)", [](const TListJob &j) { EXPECT_EQ(j.colour, 0xFFFFFFu); }},
        {R"(<j colour=""/>)", [](const TListJob &j) { EXPECT_EQ(j.colour, 0xFFFFFFu); }},
        {R"(<j colour="Y"/>)", [](const TListJob &j) { EXPECT_EQ(j.colour, 0x00FFFFu); }},
        {R"(<j notelist=""/>)", [](const TListJob &j) { EXPECT_TRUE(j.noteList.isEmpty()); }},
        {R"(<j mstat=""/>)", [](const TListJob &j) { EXPECT_TRUE(j.mobstat.isNull()); }},
        {R"(<j ready="12122026093000" timesup="60" delay="15"/>)", [](const TListJob &j) { EXPECT_EQ(j.mins, 645); }},
        {R"(<j ready="12122026093000" timesup="0"/>)", [](const TListJob &j) { EXPECT_EQ(j.mins, 0); }},
        {R"(<j adv="2"/>)", [](const TListJob &j) { EXPECT_FALSE(j.advanced); }},
        {R"(<j dwgt="-1.5"/>)", [](const TListJob &j) { EXPECT_EQ(j.dwgt, -2); }},
        {R"(<j><stop subno="202" lat="-1" long="2"/></j>)",
         [](const TListJob &j) { EXPECT_DOUBLE_EQ(j.stops[0]->slat, -1); }},
        {R"(<j company="15"><stop subno="202" lat="0" long="2"/></j>)",
         [](const TListJob &j) { EXPECT_DOUBLE_EQ(j.stops[0]->slat, 0) << "company 15 is not looked up"; }},
        {R"(<j company="2"><stop subno="202" lat="5" long="0"/></j>)",
         [](const TListJob &j) { EXPECT_DOUBLE_EQ(j.stops[0]->slat, -37.81); }},
        {R"(<j company="2"><stop subno="303" lat="0" long="7"/></j>)",
         [](const TListJob &j) { EXPECT_DOUBLE_EQ(j.stops[0]->slong, 7) << "no such suburb"; }},
        {R"(<j podname="0123456789012345678901234567890123456789012345678901234"/>)",
         [](const TListJob &j) { EXPECT_EQ(j.podname.length(), 50); }},
    };
    for (const Case &c : cases) {
        // Adds the element text to failures inside the check, since the loop would otherwise not
        // tell which case was running.
        SCOPED_TRACE(c.xml);
        auto row = MakeRow(c.xml);
        c.check(*row);
    }
}

// No wire value makes a field overflow: numbers the row works out from what
// was sent stay within range (the extremes of a 32-bit number, and floats
// beyond any integer).
TEST_F(JobRow, HostileNumbersNeverOverflow)
{
    // Static, so that the lambdas below can use them without a capture.
    static constexpr int Min = std::numeric_limits<int>::min(), Max = std::numeric_limits<int>::max();
    // boxno loses one on reading, so the largest int gives Max - 1, while the smallest has to stay
    // put because subtracting from it would overflow. dwgt is limited to the int range before it
    // is converted, and nan reads as 0.
    struct Case {
        const char *xml;
        std::function<void(const TListJob &)> check;
    } cases[] = {
        {R"(<j boxno="-2147483648"/>)", [](const TListJob &j) { EXPECT_EQ(j.boxno, Min); }},
        {R"(<j boxno="2147483647"/>)", [](const TListJob &j) { EXPECT_EQ(j.boxno, Max - 1); }},
        {R"(<j dwgt="1e300"/>)", [](const TListJob &j) { EXPECT_EQ(j.dwgt, Max); }},
        {R"(<j dwgt="-1e300"/>)", [](const TListJob &j) { EXPECT_EQ(j.dwgt, Min); }},
        {R"(<j dwgt="nan"/>)", [](const TListJob &j) { EXPECT_EQ(j.dwgt, 0); }},
        {R"(<j dwgt="2147483647.9"/>)", [](const TListJob &j) { EXPECT_EQ(j.dwgt, Max); }},
        // a delay is held below a century of minutes, so that sums of it with
        // the time allowed and a time of day stay whole numbers
        {R"(<j ready="12122026233000" timesup="1000" delay="2147483647"/>)",
         [](const TListJob &j) {
             // The limit works out at 52,704,000 minutes. Added to 1410 for 23:30 and the 1000
             // allowed it still fits an int. A sum that wrapped to a negative number would put the
             // ETD before the ready time, which the last check rules out.
             EXPECT_EQ(j.delay, 100 * 366 * 1440);
             EXPECT_EQ(j.mins, 0);
             EXPECT_GT(j.GetETDTime(), j.time);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xml);
        auto row = MakeRow(c.xml);
        c.check(*row);
    }
    // The full job record reads boxno from its own booking element, so the lower limit is checked
    // there separately.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(R"(<qiv><booking boxno="-2147483648"/></qiv>)"));
    TQivJob job(doc.document_element().first_child(), false);
    EXPECT_EQ(job.boxno, Min);
}

TEST_F(JobRow, NullElementAndEmptyRow)
{
    // A null node still yields a usable row: the system number is kept, there are no stops and the
    // row is not visible. A default-constructed row differs in that it starts out visible.
    TListJob none(pugi::xml_node(), 3);
    EXPECT_EQ(none.fromsystem, 3);
    EXPECT_FALSE(none.visible);
    EXPECT_TRUE(none.stops.empty());
    TListJob empty;
    EXPECT_TRUE(empty.visible);
    EXPECT_EQ(empty.book, 0);
    EXPECT_FALSE(empty.barcodes.has_value());
}

TEST_F(JobRow, FirstJobTimesKeepTodaysEarliestAndIgnoreOtherDays)
{
    ScopedLocalClock clock(QDateTime(QDate(2026, 12, 12), QTime(13, 0)));
    DriverFirstJobTimes.fill(0);
    // 07:00 yesterday is smaller than any time of today, so simply keeping the minimum would never
    // let go of it. The date has to be compared first.
    DriverFirstJobTimes[30] = EncodeDateTime(2026, 12, 11, 7, 0); // yesterday's start
    // The returned row is dropped at once; what counts is the entry that reading it leaves in the
    // global table.
    MakeRow(R"(<j driver="30" timep="12122026110000"/>)");
    EXPECT_EQ(DriverFirstJobTimes[30], At(11, 0)) << "yesterday's entry gives way";
    MakeRow(R"(<j driver="30" timep="12122026100000" timec="12122026090000"/>)");
    EXPECT_EQ(DriverFirstJobTimes[30], At(9, 0));
    MakeRow(R"(<j driver="30" timep="11122026060000"/>)");
    EXPECT_EQ(DriverFirstJobTimes[30], At(9, 0)) << "another day's time is not used";
    // Driver numbers 10000 and -4 come with a time earlier than the stored 09:00. Entry 0 staying
    // 0 shows that neither number is redirected to the first slot.
    MakeRow(R"(<j driver="10000" timep="12122026060000"/>)");
    MakeRow(R"(<j driver="-4" timep="12122026060000"/>)");
    EXPECT_EQ(DriverFirstJobTimes[0], 0);
}

TEST_F(JobRow, AssignBetweenRowsOfTwoAndFiveStops)
{
    auto two = MakeRow(R"(<j book="1" bday="1261212" chg="500" gst="50" lineinfo="L" remotebook="9" dgclass="8"
        bflags="J" client="acme" serv="X2"><asset id="2"/><s sub="A" subno="1"/><s sub="B" subno="2"/></j>)");
    // Each of the five stops gets a scan time, so that the copies below can show that
    // scannedpickup stays with the target's stop. The string is kept because it is parsed again
    // for the second copy.
    std::string five = "<j book=\"2\" bday=\"1261212\" chg=\"100\">";
    for (int i = 0; i < 5; ++i)
        five += "<s sub=\"S" + std::to_string(i) + "\" scanpickup=\"2026-12-12 09:00:00\"/>";
    five += "</j>";
    auto big = MakeRow(five.c_str());

    // 2 into 5: two stops with d's values, the stop objects reused
    TListJobStop *first = big->stops[0].get();
    big->Assign(*two);
    ASSERT_EQ(big->stops.size(), 2u);
    EXPECT_EQ(big->stops[0].get(), first);
    EXPECT_EQ(big->stops[0]->sub.str(), "A");
    EXPECT_EQ(big->stops[1]->sub.str(), "B");
    EXPECT_EQ(big->stops[0]->scannedpickup, At(9, 0)) << "scannedpickup is not copied";
    EXPECT_EQ(big->book, 1);
    EXPECT_EQ(big->chg, M("5"));
    // The row's fee still comes from its own chg of 100 cents, while chg itself is now the 5.00 of
    // the source.
    EXPECT_EQ(big->fee, M("1")) << "Assign leaves fee alone";
    EXPECT_EQ(big->svc, two->svc) << "svc is shared, not looked up";
    EXPECT_FALSE(big->cust) << "cust is not copied";
    EXPECT_FALSE(big->isProjectJob);
    EXPECT_TRUE(big->lineinfo.isEmpty());
    ASSERT_EQ(big->assets.size(), 1);
    EXPECT_NE(big->assets[0].get(), AllAssets[0].get()) << "assets become the row's own copies";
    EXPECT_EQ(big->assets[0]->code.str(), "TRK2");
    EXPECT_EQ(big->assets[0]->count, 0) << "TAsset.Assign skips count";

    // 5 into 2: three new stops
    auto five2 = MakeRow(five.c_str());
    two->Assign(*five2);
    ASSERT_EQ(two->stops.size(), 5u);
    EXPECT_EQ(two->stops[4]->sub.str(), "S4");
    EXPECT_EQ(two->stops[4]->scannedpickup, 0);

    // into an empty row: new stops
    TListJob empty;
    empty.Assign(*five2);
    EXPECT_EQ(empty.stops.size(), 5u);

    // the pushed copy also takes the nine element fields
    auto pushed = MakeRow(R"(<j book="1" bday="1261212" chg="700" gst="70" levy="3" levygst="1" lineinfo="L2"
        remotebook="10" dgclass="9" bflags="J" client="acme"/>)");
    TListJob stored;
    // AssignPushed starts from what Assign does and adds the fields Assign leaves out. Here chg
    // 700 arrives as fee 7.00, and the levy of 3 cents as 0.03.
    stored.AssignPushed(*pushed);
    EXPECT_EQ(stored.fee, M("7"));
    EXPECT_EQ(stored.gst, M("0.7"));
    EXPECT_EQ(stored.levy, M("0.03"));
    EXPECT_EQ(stored.levygst, M("0.01"));
    EXPECT_TRUE(stored.isProjectJob);
    EXPECT_EQ(stored.lineinfo.str(), "L2");
    EXPECT_EQ(stored.remotebook, 10);
    EXPECT_EQ(stored.dgclass, "9");
    EXPECT_TRUE(stored.cust) << "cust looked up again";
}

TEST_F(JobRow, CreateQivJob)
{
    auto row = MakeRow(R"(<j book="77" bday="1261212" client="ABCDEFGHIJKL" cname="Acme" userno="U" cref1="1"
        cref2="2" cref4="4" caller="C" sa="3" driver="5" driver2="6" bflags="Ro" pickupbat="P" deliverbat="D"
        ready="12122026090000" timeb="12122026080000" timep="12122026093000" timeap="12122026092000"
        timea="12122026085000" timec="12122026110000" despnote="note" url="u" serv="STD">
        <s sub="A" name="N0" addr="Addr0" subno="1" stopid="11" timead="12122026091500"/>
        <s sub="B" name="N1" addr="Addr1" subno="2" stopid="12" timead="12122026100000"/>
        <s sub="C" name="N2" addr="Addr2" subno="3" stopid="13" timead="12122026103000"/></j>)");
    // The caller owns the new job. Client is cut to its ten-character field, and the row's numeric
    // bday 1261212 turns into a real date.
    const std::unique_ptr<TQivJob> job = row->CreateQivJob();
    EXPECT_EQ(job->book, 77);
    EXPECT_EQ(job->bday, EncodeDate(2026, 12, 12));
    EXPECT_EQ(job->clno.str(), "ABCDEFGHIJ");
    EXPECT_EQ(job->cname.str(), "Acme");
    EXPECT_EQ(job->ownno.str(), "U");
    EXPECT_EQ(job->ref1.str(), "1");
    EXPECT_EQ(job->ref2.str(), "2");
    EXPECT_EQ(job->ref4.str(), "4");
    EXPECT_EQ(job->caller.str(), "C");
    EXPECT_EQ(job->servarea, 3);
    EXPECT_EQ(job->driver, 5);
    EXPECT_EQ(job->driver2, 6);
    EXPECT_TRUE(job->ReturnJob);
    EXPECT_TRUE(job->IsCosted);
    EXPECT_EQ(job->pickupBat.str(), "P");
    EXPECT_EQ(job->deliveryBat.str(), "D");
    EXPECT_EQ(job->timeR, At(9, 0));
    EXPECT_EQ(job->timeB, At(8, 0));
    EXPECT_EQ(job->timeP, At(9, 30));
    EXPECT_EQ(job->timeAP, At(9, 20));
    EXPECT_EQ(job->timeA, At(8, 50));
    EXPECT_EQ(job->timeC, At(11, 0));
    EXPECT_EQ(job->despnote.str(), "note");
    EXPECT_EQ(job->url, "u");
    EXPECT_TRUE(job->assets.empty());
    ASSERT_EQ(job->Stops.size(), 3u);
    EXPECT_EQ(job->Stops[0]->SSuburb, "A");
    EXPECT_EQ(job->Stops[0]->SCode, 1);
    EXPECT_EQ(job->Stops[0]->stopid, 11);
    // The stop itself sent 09:15 in timead, which is passed over for the row's 09:20. Later stops
    // use their own timead.
    EXPECT_EQ(job->Stops[0]->SArrive, At(9, 20)) << "the first stop's arrival is the row's time_ap";
    EXPECT_EQ(job->Stops[1]->SArrive, At(10, 0));
    EXPECT_EQ(job->Stops[0]->SAddress, "N0\nAddr0");
    EXPECT_TRUE(job->Stops[0]->SServices.empty());
    // The row's single service code is put on each stop after the first; the first one carries no
    // service.
    for (int i : {1, 2}) {
        ASSERT_EQ(job->Stops[size_t(i)]->SServices.size(), 1u);
        EXPECT_EQ(job->Stops[size_t(i)]->SServices[0]->Code.str(), "STD");
    }
}

TEST_F(JobRow, RepeatedTextsAreSharedBetweenRows)
{
    // Both rows have to be alive while the addresses are compared. Equal constData pointers mean
    // one shared text buffer, which is stricter than equal text. The despno filled in from the
    // driver number is shared too.
    auto a = MakeRow(R"(<j froms="Richmond" client="ACME" driver="12"><s sub="Richmond" name="Acme"/><s name="Bob"/></j>)");
    auto b = MakeRow(R"(<j froms="Richmond" client="ACME" driver="12"><s sub="Richmond" name="Acme"/><s name="Bob"/></j>)");
    EXPECT_EQ(a->fromsub.str().constData(), b->fromsub.str().constData());
    EXPECT_EQ(a->client.str().constData(), b->client.str().constData());
    EXPECT_EQ(a->despno.str().constData(), b->despno.str().constData());
    EXPECT_EQ(a->stops[0]->name.str().constData(), b->stops[0]->name.str().constData());
    EXPECT_EQ(a->stops[1]->name.str(), b->stops[1]->name.str());
    // a fixed-width field keeps the text it is given without copying it
    const QString text = QStringLiteral("Melbourne").toLower();
    TShortString<30> field;
    field = text;
    EXPECT_EQ(field.str().constData(), text.constData());
}
