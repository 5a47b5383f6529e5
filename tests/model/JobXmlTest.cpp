// The job record read from a "booking" reply and written back into booking
// and replace requests, attribute for attribute; its copy and look-ups.
#include <gtest/gtest.h>

#include <sstream>

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/XmlHelpers.h"
#include "core/Preferences.h"
#include "model/TQivJob.h"

namespace {

// A job as the server's STATUS reply gives it, after a "version" section.
const char *const RichReply = R"(<qiv><version version="1.0" id=""/><booking book="1003" bday="05032024" cust="ACME"
 name="Acme Engineering" company="2" flags="X" caller="Dock office" vehicle="1T" ref1="PO-4411" ref2="CC-200"
 userno="U-1" ref4="R4" projectid="17" sa="1" allocatedTo="12" driver2="15" btype="Rx" overriderating="Y"
 jobcosted="TRUE" pickupbat="P" deliverybat="D" offloadinfo="Tail lift" fromdocket="t" reqpreload="true" boxno="3"
 box="B" despnote="Ring first" palletNote="2 pallets" btime="20240305060000" optr="maria" arrivepu="20240305065500"
 leavepu="20240305071000" ptime="20240305070500" atime="20240305061000" allocby="sam" reqtime="20240305070000"
 etatime="20240305091500" daro0="20240305080000" daro1="20240305170000" breaks0="30" breaks1="0" breaks2="15"
 breaks3="0" breaks4="0" breaks5="45" pieces="40" weight="900" volume="3" levy="2.50" levygst="0.25"
 queriesExist="true" isnegotiated="yes" trackinglabel="L1 L2 L3" pickupisdrop="TRUE">
 <puaddress subno="412" postcode="2147" suburb="SEVEN HILLS" ref1="P1" ref2="" ref4="" ownno="" stopid="5021"
  arrive="20240305065000">Acme Engineering
Dock 3</puaddress>
 <stopaddress subno="301" postcode="2020" suburb="MASCOT" stopno="1" pieces="40" weight="900" ref1="" ref2=""
  ref4="" ownno="K-1" stopid="5022" dropispickup="false">Koru Freight
Unit 2, 5 Airport Drive<service servno="0" code="HR" name="Hourly 1 tonne" basis="H" fee="19500" schfee="19500"
  gst="1950" pay="13650" units="3" levy="0" levygst="0"/><service servno="1" code="HR" name="Hourly 1 tonne"
  basis="H" fee="1234.5" schfee="13000" gst="1300" pay="9100" units="2.5"/><stoptime type="leavestop"
  time="20240305101500"/></stopaddress>
 <stopaddress subno="35" suburb="ANNANDALE" stopno="2" pieces="0" weight="0" stopid="5023"
  dropispickup="true">Bluegum<service servno="0" code="STD" fee="1850" gst="185" pay="1202" units="1"
  basis="F"/></stopaddress>
 <note code="GEN" name="maria" id="1" index="0">General</note>
 <note code="dim" name="sam" id="2" index="1">Items: 4
Instructions: Forklift required</note>
 <note code="DIM" name="sam" id="3" index="2">Items: 1</note>
 <note code="lnk" name="sam" id="4">Tracking link: https://t.example/1003</note>
 <goodsdetail line="1" count="4" itemkg="50" x="1.2" y="0.8" z="0.6" instruction="Upright"/>
 <goodsdetail line="2" count="1" kg="5"/>
 <asset code="T-204" id="31" cat="TRUCK"/>
 <asset code="TR-12" id="44" cat="trailer"/>
 <asset code="tr-03" id="41" cat="TRAILER"/>
</booking></qiv>)";

// Raw format adds no indentation or line breaks, so a whole request can be compared with one
// string. Attributes print in the order they were added, which makes that order part of what the
// tests check.
QString Render(const pugi::xml_node &n)
{
    std::ostringstream os;
    n.print(os, "", pugi::format_raw);
    return QString::fromStdString(os.str());
}

// Owns the parsed document. The nodes it hands out are only handles into doc, so a Reply has to
// outlive every use of them.
struct Reply
{
    pugi::xml_document doc;
    // A failed parse is reported without stopping the test; the ASSERT macros return from the
    // function and cannot be used in a constructor.
    explicit Reply(const char *text) { EXPECT_TRUE(doc.load_string(text)); }
    // Gives the first child of the root, whatever its name. For RichReply that is the version
    // section and not the booking, so the TQivJob constructor has to find the booking from there.
    pugi::xml_node first() const { return doc.document_element().first_child(); }
};

// The reading and writing of a job depend on these globals. They are set to the same values before
// and after each test, so a test may change them freely without touching the tests that follow.
class JobXml : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PrefShowDimNotes = false;
        PrefTimeModPays = false;
        ClientCode.clear();
        UsaSettings = false;
    }
    void TearDown() override { SetUp(); }
};

} // namespace

TEST_F(JobXml, ReadsTheWholeBooking)
{
    Reply r(RichReply);
    TQivJob j(r.first(), true);
    EXPECT_EQ(j.book, 1003);
    EXPECT_EQ(j.bday, EncodeDate(2024, 3, 5));
    EXPECT_EQ(j.clno.str(), "ACME");
    EXPECT_EQ(j.cname.str(), "Acme Engineering");
    EXPECT_EQ(j.company, 2);
    EXPECT_EQ(j.projectID, 17);
    EXPECT_EQ(j.servarea, 1);
    EXPECT_EQ(j.driver, 12);
    EXPECT_EQ(j.driver2, 15);
    // The reply has btype "Rx", so an R with other letters beside it is enough.
    EXPECT_TRUE(j.ReturnJob);
    EXPECT_TRUE(j.overriderating);
    EXPECT_TRUE(j.IsCosted);
    EXPECT_TRUE(j.fromDocket);
    EXPECT_TRUE(j.requirePreload);
    // The stored number is one less than the attribute: boxno "3" becomes 2, and a missing one
    // becomes -1.
    EXPECT_EQ(j.boxno, 2);
    EXPECT_EQ(j.box.str(), "B");
    EXPECT_EQ(j.remoteInfo.str(), "Tail lift");
    EXPECT_EQ(j.timeB, EncodeDateTime(2024, 3, 5, 6, 0));
    EXPECT_EQ(j.timeR, EncodeDateTime(2024, 3, 5, 7, 0));
    EXPECT_EQ(j.timeC, 0.0);
    EXPECT_EQ(j.daroTime1[1], EncodeDateTime(2024, 3, 5, 17, 0));
    EXPECT_EQ(j.breaks[5], 45);
    EXPECT_EQ(j.levy, Money::FromRaw(25000)) << "job levies are plain money, not cents";
    EXPECT_EQ(j.levygst, Money::FromRaw(2500));
    EXPECT_TRUE(j.queriesExist);
    EXPECT_TRUE(j.isNegotiated);
    // The one trackinglabel attribute is split at its blanks.
    EXPECT_EQ(j.labels, QStringList({"L1", "L2", "L3"}));
    // The address comes from the note with code "lnk", without the "Tracking link: " text before
    // it.
    EXPECT_EQ(j.url, "https://t.example/1003");

    ASSERT_EQ(j.Stops.size(), 3u);
    EXPECT_FALSE(j.Stops[0]->isPickup) << "pickupisdrop TRUE";
    EXPECT_EQ(j.Stops[0]->SArrive, EncodeDateTime(2024, 3, 5, 6, 55)) << "arrivepu overrides the stop's own";
    EXPECT_EQ(j.Stops[0]->SLeave, EncodeDateTime(2024, 3, 5, 7, 10));
    EXPECT_TRUE(j.Stops[2]->isPickup);
    // Service amounts arrive in cents, unlike the job levy. A fee of 1234.5 cents is 12.345, and
    // Money counts in ten-thousandths, which gives 123450; the half cent is kept on reading.
    EXPECT_EQ(j.Stops[1]->SServices[1]->charge, Money::FromRaw(123450));

    // DIM notes are dropped while the setting is off; their instructions go
    // to every dimension line; LNK notes stay.
    ASSERT_EQ(j.notes.size(), 2u);
    // The codes "dim" and "DIM" are both dropped, so the comparison ignores case, and the code of
    // a kept note stays as it was written.
    EXPECT_EQ(j.notes[0]->code.str(), "GEN");
    EXPECT_EQ(j.notes[1]->code.str(), "lnk");
    ASSERT_EQ(j.dimensions.size(), 2u);
    // The line's own "Upright" is replaced by the text from the first DIM note. The second DIM
    // note has no instructions and must not clear what the first one gave.
    EXPECT_EQ(j.dimensions[0]->instructions, "Forklift required");
    EXPECT_EQ(j.dimensions[1]->instructions, "Forklift required");

    ASSERT_EQ(j.assets.size(), 3u);
    // The trailers are expected before the truck, and tr-03 before TR-12, although the reply lists
    // them the other way round.
    EXPECT_EQ(j.assets[0]->code.str(), "tr-03");
    EXPECT_EQ(j.assets[1]->code.str(), "TR-12");
    EXPECT_EQ(j.assets[2]->code.str(), "T-204");
    EXPECT_EQ(j.assets[1]->id, 44);

    // The setting acts while the reply is being read, so a second job is built from the same node
    // to see all four notes.
    PrefShowDimNotes = true;
    TQivJob withDims(r.first(), false);
    EXPECT_EQ(withDims.notes.size(), 4u);
}

TEST_F(JobXml, SmallReadingRules)
{
    // Without a booking element the constructor leaves an empty job: number 0 and no stops.
    Reply none(R"(<qiv><other/></qiv>)");
    TQivJob empty(none.first(), false);
    EXPECT_EQ(empty.book, 0);
    EXPECT_TRUE(empty.Stops.empty());
    EXPECT_TRUE(empty.assets.empty());

    // This booking is itself the first child, so the constructor must accept the booking node
    // directly as well as a section before it.
    Reply plain(R"(<qiv><booking btype="r" levy="2.5"><puaddress arrive="20240305065000"/>
        <stopaddress/></booking></qiv>)");
    TQivJob j(plain.first(), false);
    EXPECT_FALSE(j.ReturnJob) << "only an upper-case R marks a return job";
    EXPECT_EQ(j.boxno, -1) << "boxno absent reads as -1";
    EXPECT_TRUE(j.Stops[0]->isPickup) << "without pickupisdrop the first stop is a pick-up";
    EXPECT_EQ(j.Stops[0]->SArrive, EncodeDateTime(2024, 3, 5, 6, 50)) << "arrivepu 0 keeps the stop's arrival";
    EXPECT_TRUE(j.labels.isEmpty());
}

TEST_F(JobXml, LookUps)
{
    Reply r(RichReply);
    TQivJob j(r.first(), false);
    // Three stops give the valid numbers 0 to 2. Anything outside on either side yields null, so
    // callers have to test the result.
    EXPECT_EQ(j.GetStopNo(3), nullptr);
    EXPECT_EQ(j.GetStopNo(-1), nullptr);
    EXPECT_EQ(j.GetStopNo(2), j.Stops[2].get());
    // The pick-up has no service lines in this reply, so the primary service is found on the first
    // drop.
    EXPECT_EQ(j.GetPrimaryServiceCode(), "HR");
    EXPECT_EQ(j.GetPrimaryServiceName(), "Hourly 1 tonne");
    // The flags here are "X". Further down "xF" counts as fixed price, so the F need not come
    // first.
    EXPECT_FALSE(j.IsFixedPrice());
    EXPECT_EQ(j.GetFromSub(), "SEVEN HILLS");
    // The destination is the first drop, not the last one, which is ANNANDALE.
    EXPECT_EQ(j.GetToSub(), "MASCOT");
    EXPECT_EQ(j.GetJobStartTime(), EncodeDateTime(2024, 3, 5, 6, 55)) << "arrival before the pick-up time";
    // This is the "leavestop" time of the first drop. The last drop has no stop times and must not
    // hide it.
    EXPECT_EQ(j.GetJobFinishTime(), EncodeDateTime(2024, 3, 5, 10, 15));

    TQivJob e;
    EXPECT_EQ(e.GetStopNo(0), nullptr);
    EXPECT_EQ(e.GetPrimaryService(), nullptr);
    EXPECT_EQ(e.GetToSub(), "");
    // With no stops there is no arrival to use, and the start time falls back to timeP.
    e.timeP = 0.5;
    EXPECT_EQ(e.GetJobStartTime(), 0.5);
    e.flags = QStringLiteral("xF");
    EXPECT_TRUE(e.IsFixedPrice());
}

TEST_F(JobXml, NewBookingRequestIsWrittenExactly)
{
    Reply r(RichReply);
    TQivJob j(r.first(), false);
    pugi::xml_document req;
    pugi::xml_node b = req.append_child("qiv").append_child("booking");
    // The caller writes its own attributes first and CreateXMLJob adds its own after them, so they
    // lead the expected text.
    SetAttr(b, "command", "ADD");
    SetAttr(b, "bday", DateToAttr(j.bday));
    SetAttr(b, "smartrating", "true");
    SetAttr(b, "operator", "maria");
    EXPECT_TRUE(j.CreateXMLJob(b, true));
    // Several values change on the way out: btype "Rx" becomes "R", btime loses its seconds, and
    // the fee of 1234.5 cents becomes 1234. A missing schfee is written as 0. The first service
    // line of a stop carries the job's driver 12, while the second takes its driver from
    // multiDrno, still 0 here. Tracking label and daro times do not appear in this form.
    EXPECT_EQ(Render(b),
              "<booking command=\"ADD\" bday=\"05032024\" smartrating=\"true\" operator=\"maria\" cust=\"ACME\" "
              "drno=\"12\" ref1=\"PO-4411\" ref2=\"CC-200\" ref4=\"R4\" userno=\"U-1\" volume=\"3\" "
              "caller=\"Dock office\" vehicle=\"1T\" newbtime=\"true\" btime=\"202403050600\" breaks0=\"30\" "
              "breaks1=\"0\" breaks2=\"15\" breaks3=\"0\" breaks4=\"0\" breaks5=\"45\" reqtime=\"20240305070000\" "
              "btype=\"R\" pickupisdrop=\"true\">"
              "<puaddress book=\"1003\" subno=\"412\" ref1=\"P1\" ref2=\"\" ref4=\"\" ownno=\"\" stopid=\"5021\">"
              "Acme Engineering\nDock 3</puaddress>"
              "<stopaddress book=\"1003\" subno=\"301\" ref1=\"\" ref2=\"\" ref4=\"\" ownno=\"K-1\" stopid=\"5022\" "
              "stopno=\"1\" pieces=\"40\" weight=\"900\">Koru Freight\nUnit 2, 5 Airport Drive"
              "<service code=\"HR\" units=\"3\" dunits=\"3\" servno=\"0\" schfee=\"19500\" fee=\"19500\" "
              "gst=\"1950\" dpay=\"13650\" drno=\"12\"/>"
              "<service code=\"HR\" units=\"2.5\" dunits=\"2.5\" servno=\"1\" schfee=\"13000\" fee=\"1234\" "
              "gst=\"1300\" dpay=\"9100\" drno=\"0\"/></stopaddress>"
              "<stopaddress book=\"1003\" subno=\"35\" ref1=\"\" ref2=\"\" ref4=\"\" ownno=\"\" stopid=\"5023\" "
              "dropispickup=\"true\" stopno=\"2\" pieces=\"0\" weight=\"0\">Bluegum"
              "<service code=\"STD\" units=\"1\" dunits=\"1\" servno=\"0\" schfee=\"0\" fee=\"1850\" gst=\"185\" "
              "dpay=\"1202\" drno=\"12\"/></stopaddress></booking>");
}

TEST_F(JobXml, ReplaceRequestIsWrittenExactly)
{
    Reply r(RichReply);
    TQivJob j(r.first(), false);
    // ClientCode and PrefTimeModPays are set before the request is built because its form depends
    // on globals as well as on the job.
    ClientCode = QStringLiteral("Daro");
    PrefTimeModPays = true;
    // The blanks around the label are trimmed when it is written as trackinglabel.
    j.barcode = QStringLiteral(" NEWLABEL ");
    // The changed time replaces the 07:00 ready time in reqtime, day first and without its 15
    // seconds: 050320240830.
    j.reqTimeChanged = EncodeDateTime(2024, 3, 5, 8, 30, 15);
    j.reqTimeChangeReason = QStringLiteral("Customer late");
    // The first pair of times goes out as daro0 and daro1, this second pair as daro2 and daro3.
    j.daroTime2 = {EncodeDateTime(2024, 3, 5, 12, 0), EncodeDateTime(2024, 3, 5, 12, 30)};
    // Raw 27500 is 2.75. It appears as dunits and drqty, while units keeps the booked 3; the lines
    // whose dqty is not set give 0.
    j.Stops[1]->SServices[0]->dqty = Money::FromRaw(27500);
    // Slot 1 belongs to the second service line of a stop, which therefore goes out with drno 7
    // instead of the job's driver.
    j.multiDrno[1] = 7;

    pugi::xml_document req;
    pugi::xml_node job = req.append_child("qiv").append_child("job");
    SetAttr(job, "command", "replace");
    SetAttr(job, "book", IntToAttr(j.book));
    SetAttr(job, "bday", DateToAttr(j.bday));
    SetAttr(job, "driver", IntToAttr(j.driver));
    SetAttr(job, "optr", "maria");
    EXPECT_TRUE(j.CreateXMLJobWithDriverTimes(job.append_child("booking"), false, true));
    // Unlike the new booking, dunits no longer copies units. Only the first service line of each
    // stop gets drserv and drqty; the split line, servno 1, goes without them.
    EXPECT_EQ(Render(job),
              "<job command=\"replace\" book=\"1003\" bday=\"05032024\" driver=\"12\" optr=\"maria\">"
              "<booking cust=\"ACME\" drno=\"12\" ref1=\"PO-4411\" ref2=\"CC-200\" ref4=\"R4\" userno=\"U-1\" "
              "volume=\"3\" caller=\"Dock office\" vehicle=\"1T\" trackinglabel=\"NEWLABEL\" newbtime=\"true\" "
              "btime=\"202403050600\" daro0=\"050320240800\" daro1=\"050320241700\" daro2=\"050320241200\" "
              "daro3=\"050320241230\" breaks0=\"30\" breaks1=\"0\" breaks2=\"15\" breaks3=\"0\" breaks4=\"0\" "
              "breaks5=\"45\" reqtime=\"050320240830\" reqtimereason=\"Customer late\" btype=\"R\" "
              "pickupisdrop=\"true\">"
              "<puaddress book=\"1003\" subno=\"412\" ref1=\"P1\" ref2=\"\" ref4=\"\" ownno=\"\" stopid=\"5021\">"
              "Acme Engineering\nDock 3</puaddress>"
              "<stopaddress book=\"1003\" subno=\"301\" ref1=\"\" ref2=\"\" ref4=\"\" ownno=\"K-1\" stopid=\"5022\" "
              "stopno=\"1\" pieces=\"40\" weight=\"900\">Koru Freight\nUnit 2, 5 Airport Drive"
              "<service code=\"HR\" units=\"3\" dunits=\"2.75\" servno=\"0\" schfee=\"19500\" fee=\"19500\" "
              "gst=\"1950\" dpay=\"13650\" drserv=\"HR\" drqty=\"2.75\" drno=\"12\"/>"
              "<service code=\"HR\" units=\"2.5\" dunits=\"0\" servno=\"1\" schfee=\"13000\" fee=\"1234\" "
              "gst=\"1300\" dpay=\"9100\" drno=\"7\"/></stopaddress>"
              "<stopaddress book=\"1003\" subno=\"35\" ref1=\"\" ref2=\"\" ref4=\"\" ownno=\"\" stopid=\"5023\" "
              "dropispickup=\"true\" stopno=\"2\" pieces=\"0\" weight=\"0\">Bluegum"
              "<service code=\"STD\" units=\"1\" dunits=\"0\" servno=\"0\" schfee=\"0\" fee=\"1850\" gst=\"185\" "
              "dpay=\"1202\" drserv=\"STD\" drqty=\"0\" drno=\"12\"/></stopaddress></booking></job>");
}

// A changed ready time is written year first with seconds when isreplace is true, and day first
// without seconds when it is false. An unchanged one uses timeR year first in both cases. The
// reason attribute is present whenever the time was changed, even though no reason text is set
// here.
TEST_F(JobXml, ReadyTimeForms)
{
    const struct {
        double changed;
        bool isreplace;
        const char *reqtime;
        bool reason;
    } cases[] = {
        {EncodeDateTime(2024, 3, 5, 8, 30, 15), true, "20240305083015", true},
        {EncodeDateTime(2024, 3, 5, 8, 30, 15), false, "050320240830", true},
        {0, false, "20240305070000", false},
        {0, true, "20240305070000", false},
    };
    for (const auto &c : cases) {
        TQivJob j;
        j.timeR = EncodeDateTime(2024, 3, 5, 7, 0);
        j.reqTimeChanged = c.changed;
        pugi::xml_document d;
        pugi::xml_node b = d.append_child("booking");
        j.CreateXMLJob(b, c.isreplace);
        EXPECT_EQ(GetAttrText(b, "reqtime"), c.reqtime);
        EXPECT_EQ(HasAttr(b, "reqtimereason"), c.reason);
    }
    // Unset values leave their attributes out altogether; they are not written as empty or zero.
    TQivJob none;
    pugi::xml_document d;
    pugi::xml_node b = d.append_child("booking");
    none.CreateXMLJob(b, true);
    EXPECT_FALSE(HasAttr(b, "reqtime"));
    EXPECT_FALSE(HasAttr(b, "daro0"));
    EXPECT_FALSE(HasAttr(b, "btype"));
    EXPECT_FALSE(HasAttr(b, "trackinglabel"));
}

TEST_F(JobXml, ServiceMoneyIsWrittenAsCentsTakenDown)
{
    const struct {
        const char *amount;
        const char *cents;
    } cases[] = {{"12.345", "1234"}, {"-12.345", "-1235"}, {"-1.005", "-101"}, {"0.29", "29"}, {"0", "0"}};
    for (const auto &c : cases) {
        TQivJob j;
        j.Stops.push_back(std::make_unique<TStop>());
        auto line = std::make_unique<TService>();
        Money m;
        ASSERT_TRUE(Money::TryParse(QString::fromLatin1(c.amount), &m));
        line->charge = m;
        j.Stops[0]->SServices.push_back(std::move(line));
        pugi::xml_document d;
        pugi::xml_node b = d.append_child("booking");
        j.CreateXMLJob(b, true);
        // The first stop is written as puaddress, so its service lines are found there and not
        // under a stopaddress.
        EXPECT_EQ(GetAttrText(b.child("puaddress").child("service"), "fee"), c.cents) << c.amount;
        EXPECT_FALSE(HasAttr(b.child("puaddress"), "stopno")) << "no stop number on the pick-up";
        EXPECT_EQ(GetAttrText(b, "pickupisdrop"), "true") << "a first stop that is not a pick-up";
    }
}

TEST_F(JobXml, AssignOfASplitJobKeepsEveryDriverSlot)
{
    Reply r(RichReply);
    TQivJob src(r.first(), false);
    TStop &drop = *src.Stops[1];
    // The reply gives this drop two service lines; empty ones are added until there is one for
    // each driver slot.
    while (drop.SServices.size() < size_t(TQivJob::DriverSlots))
        drop.SServices.push_back(std::make_unique<TService>());
    for (int i = 0; i < TQivJob::DriverSlots; ++i) {
        // Each slot gets its own number, so a slot that is lost or shifted in the copy shows up in
        // the comparison.
        src.multiDrno[size_t(i)] = 100 + i;
        drop.SServices[size_t(i)]->Code = QStringLiteral("L%1").arg(i);
    }
    src.barcode = QStringLiteral("KEEP");

    TQivJob copy;
    // Assign leaves the target's barcode alone. That is why the source's label has to be set by
    // hand before the two requests are compared, or trackinglabel would differ.
    copy.barcode = QStringLiteral("MINE");
    copy.Assign(src);
    EXPECT_EQ(copy.multiDrno, src.multiDrno);
    EXPECT_EQ(copy.barcode, "MINE");
    EXPECT_TRUE(copy.assets.empty());
    // The reply has a ptime of 07:05, yet the copy's timeP stays 0: Assign does not carry it over.
    EXPECT_EQ(copy.timeP, 0.0);
    EXPECT_EQ(copy.notes.size(), src.notes.size());
    EXPECT_EQ(copy.dimensions.size(), src.dimensions.size());
    ASSERT_EQ(copy.Stops.size(), src.Stops.size());
    // The stops are copied as new objects, so a change to one in the copy does not reach the
    // source job.
    EXPECT_NE(copy.Stops[1].get(), src.Stops[1].get());

    // Written back, the copy names the same driver on every split line.
    copy.barcode = src.barcode;
    pugi::xml_document a, b;
    src.CreateXMLJob(a.append_child("booking"), true);
    copy.CreateXMLJob(b.append_child("booking"), true);
    EXPECT_EQ(Render(b.document_element()), Render(a.document_element()));
    // The last service line uses the last slot. The expected 150 is 100 + 50, so this also pins
    // the number of slots at 51.
    EXPECT_EQ(GetAttrText(b.document_element().child("stopaddress").last_child(), "drno"), "150");
}
