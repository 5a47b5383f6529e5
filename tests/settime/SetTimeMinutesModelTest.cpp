// The Kesh and Vorta set-time dialogs without widgets: return minutes, depot
// times and their returns, hourly rates, the fuel levy, the function keys,
// totals, on-site texts and the save requests, written by hand.
#include "screens/settime/SetTimeModel.h"

#include "RawXml.h"

#include "core/DateHelpers.h"
#include "model/TCustomer.h"
#include "model/TQivJob.h"
#include "model/TService.h"
#include "model/TStop.h"
#include "model/TStopAddInfo.h"
#include "core/Money.h"
#include "platform/MessageDialog.h"
#include "screens/jobmodify/JobEditSession.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>

using namespace SetTime;

namespace {

// Three stops; the delivery stop holds a "T" line, an "M" line with 15
// return minutes and an "F" line; a kept hourly charge for line 1.
const char *kMinutesBooking = R"(<booking book="4077" bday="07042025" cust="HAUL" name="Haulmark" company="0" flags=""
  allocatedTo="12" btime="20250407060000" arrivepu="20250407074000" ptime="20250407080000" ctime="20250407151000">
  <puaddress subno="32" stopid="11" arrive="20250407074000" leave="20250407080000">Depot side</puaddress>
  <stopaddress subno="17" stopno="1" stopid="12" arrivedrp="20250407090500" leavedrp="20250407094700">Koru<service
    servno="0" code="T2" name="Time 2 tonne" basis="T" fee="0" schfee="0" gst="0" pay="0" units="0" cstart="800"
    cfinish="1200" cbreak="30" dstart="800" dfinish="1200" dbreak="30"/><service servno="1" code="MIN"
    name="Van by the minute" basis="M" fee="0" schfee="0" gst="0" pay="0" units="0" cstart="1300" cfinish="1400"
    dstart="1300" dfinish="1400" creturn="15" dreturn="15"/><service servno="2" code="STD" name="Standard" basis="F"
    fee="20000" schfee="20000" gst="2000" pay="1202" units="1"/><stopaddinfo key="HOURLYCHARGE" seq="0"
    value="5500" kind="long"/></stopaddress>
  <stopaddress subno="5" stopno="2" stopid="13" arrivedrp="20250407144000" leavedrp="20250407151000">Bluegum<service
    servno="0" code="STD" name="Standard" basis="F" fee="500" schfee="500" gst="50" pay="0" units="1" levy="150"/>
  </stopaddress>
  <note code="c">Forklift wait.</note><note code="GEN">Back gate.</note><note code="NG">No charge.</note>
  <note code="Tol">Toll road.</note>
</booking>)";

// Costs are in cents: 8200 is 82.00 an hour for T2, the rate that the booking's kept 5500 takes
// the place of. FuelLevy needs the FL row to find its rate.
const char *kMinutesCustomer = R"(<customer clno="HAUL" cname="Haulmark"><rates>
  <rate code="T2" desc="Time 2 tonne" base="T" rateno="5" cost="8200"/>
  <rate code="MIN" desc="Van by the minute" base="MMIN" rateno="8" cost="5400"/>
  <rate code="STD" desc="Standard" base="FSTD" rateno="1" cost="1850"/>
  <rate code="FL" desc="Fuel levy" base="FFL" rateno="10" cost="0"/>
</rates></customer>)";

// The same customer without an FL rate, for the case where the fuel levy finds no rate to use.
const char *kCustomerWithoutLevy = R"(<customer clno="HAUL" cname="Haulmark"><rates>
  <rate code="T2" desc="Time 2 tonne" base="T" rateno="5" cost="8200"/>
</rates></customer>)";

// Day number 1250407 is 7 April 2025, the date inside the booking's arrive and leave stamps. The
// update request sends the same number as bday, so the booking, this number and the expected
// request change together.
TDateTime MinutesDay()
{
    TDateTime d = 0;
    JobEditSession::DayNumberDate(1250407, &d);
    return d;
}

// A TDateTime counts days with the time as a fraction, so At(730) is the day plus 0.3125. Flooring
// drops any time of day before the wanted one is added.
TDateTime At(int hhmm)
{
    return std::floor(MinutesDay()) + HHMMToTime(hhmm);
}

// The lines' times and returns, as the stored costing brings them.
void LoadLineTimes(TQivJob &job)
{
    // A booking cut down to its pick-up stop has no delivery lines to fill; the function key test
    // builds one.
    if (job.Stops.size() < 2)
        return;
    // Stop 0 is the pick-up, so index 1 is the delivery stop. Its first line is the "T" line and
    // its second the "M" line; the "F" line gets no times.
    auto &lines = job.Stops[1]->SServices;
    TService &t = *lines[0];
    t.cstart = t.dstart = HHMMToTime(800);
    t.cfinish = t.dfinish = HHMMToTime(1200);
    // Breaks and returns are whole minutes, while starts and finishes are fractions of a day.
    t.cbreak = t.dbreak = 30;
    TService &m = *lines[1];
    m.cstart = m.dstart = HHMMToTime(1300);
    m.cfinish = m.dfinish = HHMMToTime(1400);
    m.creturn = m.dreturn = 15;
}

// The order of calls matters. The line times are written into the job before anything reads them,
// TakeHourlyRates needs both the customer's rates and the job's kept entries, and Display comes
// last because it fills the boxes from the lines. A test that sets a field of a line afterwards
// has not changed the box that shows it.
std::unique_ptr<SetTimeModel> MakeMinutesModel(const SetTimeVariant &variant, Settings s = Settings(),
                                        const char *customer = kMinutesCustomer, const char *booking = kMinutesBooking)
{
    auto m = std::make_unique<SetTimeModel>(variant, s);
    pugi::xml_document doc;
    doc.load_string(booking);
    m->SetJob(std::make_unique<TQivJob>(doc.document_element(), false), MinutesDay());
    LoadLineTimes(*m->job);
    pugi::xml_document cdoc;
    cdoc.load_string(customer);
    m->SetCustomer(std::make_unique<TCustomer>(cdoc.document_element()));
    // Comes back as optr in the update request.
    m->operatorName = QStringLiteral("sarah");
    if (variant.depotTimes)
        m->TakeHourlyRates();
    m->Display();
    return m;
}


// Line numbers start at 1. A line without a service is not caught here, so a test unsure of the
// line asks Service() for null first.
TService &Line(SetTimeModel &m, int line)
{
    return *m.Service(line);
}

} // namespace

// Choice 0 counts both legs, 2 the way back alone, 1 and -1 nothing. A leg whose depot time is not
// set counts 0 without cancelling the other, as in the row with no depot arrival: 40 + 0.
TEST(SetTimeKesh, ReturnsFollowTheDepotTimesAndTheChoices)
{
    struct Case {
        const char *name;
        int leave, arrive;  // depot times, 0 none
        int choice;
        int expected;
    } cases[] = {
        // Depot 07:00 to stop 0 at 07:40 is 40; last stop left 15:10 to depot at 15:55 is 45.
        {"depot to depot", 700, 1555, 0, 85},
        {"return depot only", 700, 1555, 2, 45},
        {"no return time", 700, 1555, 1, 0},
        {"none chosen", 700, 1555, -1, 0},
        {"no depot arrival", 700, 0, 0, 40},
        {"return depot without arrival", 700, 0, 2, 0},
    };
    for (const Case &c : cases) {
        auto m = MakeMinutesModel(SetTimeVariant::Kesh());
        // The job holds 0 for a time that is not set.
        m->job->startJob = c.leave ? At(c.leave) : 0;
        m->job->finishJob = c.arrive ? At(c.arrive) : 0;
        // Both sides get the same depot times, so one expected value serves customer and driver.
        m->job->startJobDriver = m->job->startJob;
        m->job->finishJobDriver = m->job->finishJob;
        // The flag picks the side, false the customer and true the driver. The call writes the
        // return into the line and brings its minutes and boxes up to date.
        m->ReturnChoice(false, c.choice);
        m->ReturnChoice(true, c.choice);
        // Three stops: the legs end at stop 0's arrival and start at stop 2's leaving time.
        EXPECT_EQ(Line(*m, 1).creturn, c.expected) << c.name;
        EXPECT_EQ(Line(*m, 1).dreturn, c.expected) << c.name;
        // 08:00 to 12:00 less a 30 minute break, plus the return.
        EXPECT_EQ(Line(*m, 1).qty, Money(210 + c.expected)) << c.name;
        EXPECT_EQ(Line(*m, 1).dqty, Money(210 + c.expected)) << c.name;
        // The box shows the minutes as text, while the line holds plain numbers: in the first row
        // 85 in creturn and 240 - 30 + 85 = 295 in qty.
        EXPECT_EQ(m->box(1, FDelReturn).text, MinsToHMText(c.expected)) << c.name;
        // The "M" line keeps its own returns.
        EXPECT_EQ(Line(*m, 2).creturn, 15) << c.name;
        EXPECT_EQ(Line(*m, 2).dreturn, 15) << c.name;
    }
}

TEST(SetTimeKesh, DepotBoxesTakeTheJobsDayAndTheCustomerSideWritesTheDriverSide)
{
    ScriptedMessageAnswerer answers;
    auto m = MakeMinutesModel(SetTimeVariant::Kesh());
    // Entry 0, depot to depot, set straight into the fields for both sides; the exits below then
    // work out the returns.
    m->customerReturn = m->driverReturn = 0;
    m->depot[SetTimeModel::StartJob].text = QStringLiteral("0730");
    // Leaving the box reads the typed 0730, rewrites it as 07:30, sets the job's time for both
    // sides and works out the returns.
    m->DepotExit(SetTimeModel::StartJob, Dest::Other);
    EXPECT_EQ(m->depot[SetTimeModel::StartJob].text, "07:30");
    EXPECT_EQ(m->depot[SetTimeModel::StartJobDriver].text, "07:30");
    // The day of the pick-up arrival.
    EXPECT_DOUBLE_EQ(m->job->startJob, At(730));
    EXPECT_DOUBLE_EQ(m->job->startJobDriver, At(730));
    // From 07:30 to the 07:40 pick-up arrival. The way back adds nothing, as no depot arrival is
    // set.
    EXPECT_EQ(Line(*m, 1).creturn, 10);
    EXPECT_TRUE(m->runningPrice);

    // A driver box changes the driver side only.
    m->depot[SetTimeModel::StartJobDriver].text = QStringLiteral("0700");
    m->DepotExit(SetTimeModel::StartJobDriver, Dest::Other);
    EXPECT_DOUBLE_EQ(m->job->startJob, At(730));
    EXPECT_EQ(Line(*m, 1).creturn, 10);
    // From 07:00 to 07:40 for the driver, while the customer keeps 10.
    EXPECT_EQ(Line(*m, 1).dreturn, 40);

    // Leaving the customer's box for Cancel does nothing; an unreadable time is not set.
    m->depot[SetTimeModel::StartJob].text = QStringLiteral("0600");
    m->DepotExit(SetTimeModel::StartJob, Dest::Cancel);
    EXPECT_DOUBLE_EQ(m->job->startJob, At(730));
    m->depot[SetTimeModel::FinishJob].text = QStringLiteral("xx");
    // An unreadable time sends the focus back, empties the box and leaves the job's time at 0.
    const Outcome o = m->DepotExit(SetTimeModel::FinishJob, Dest::Other);
    EXPECT_TRUE(o.focusBack);
    EXPECT_EQ(m->job->finishJob, 0);
    EXPECT_TRUE(m->depot[SetTimeModel::FinishJob].text.isEmpty());
    // One message in the whole test, from the unreadable time; the good times and the Cancel exit
    // gave none.
    EXPECT_EQ(answers.count(), 1);
}

// An hourly rate replaces the amount by minutes / 60 x rate: 90 minutes at 55.00 is 82.50 with a
// GST of 8.25, and 100 minutes at 30.00 is 50.00. A rate of zero leaves the amount as it stands,
// and the pay rate also needs the line's manual box.
TEST(SetTimeKesh, HourlyRatesPriceTheLinesAfterTheServer)
{
    struct Case {
        const char *name;
        int qtyMins, dqtyMins;
        Money chargeRate, payRate;
        bool manual;
        Money charge, gst, pay;  // pay: as the line had it when the rate does not apply
    } cases[] = {
        {"charge 90 min at 55.00", 90, 0, Money(55), Money(), false, Money::FromRaw(825000), Money::FromRaw(82500),
         Money(7)},
        {"pay 100 min at 30.00, manual", 0, 100, Money(), Money(30), true, Money(9), Money(1), Money(50)},
        {"pay rate without manual keeps the pay", 0, 100, Money(), Money(30), false, Money(9), Money(1), Money(7)},
    };
    for (const Case &c : cases) {
        auto m = MakeMinutesModel(SetTimeVariant::Kesh());
        TService &s = Line(*m, 1);
        // Plain minutes, although the type is Money.
        s.qty = Money(c.qtyMins);
        s.dqty = Money(c.dqtyMins);
        // 9, 1 and 7 are amounts that no rate here gives, so a figure left alone can be told from
        // one worked out.
        s.charge = Money(9);
        s.gst = Money(1);
        s.dpay = Money(7);
        s.overrideChargeRate = c.chargeRate;
        s.overridePayRate = c.payRate;
        // Sets the tick of the line's box; Reprice carries it over to the service's f10, which is
        // checked first below.
        m->SetLineManual(1, c.manual);
        m->Reprice();  // no link: the server's prices are not asked for
        EXPECT_EQ(s.f10, c.manual) << c.name;
        EXPECT_EQ(s.charge, c.charge) << c.name;
        EXPECT_EQ(s.gst, c.gst) << c.name;
        EXPECT_EQ(s.dpay, c.pay) << c.name;
    }
}

TEST(SetTimeKesh, OpeningTakesRatesFromTheCustomerThenFromTheKeptEntries)
{
    auto m = MakeMinutesModel(SetTimeVariant::Kesh());
    // Line 1 ("T"): the customer's 82.00 gives way to the kept 5500 cents.
    EXPECT_EQ(Line(*m, 1).overrideChargeRate, Money(55));
    EXPECT_EQ(m->box(1, FChargeRate).text, MoneyText(Money(55)));
    // The kept entries are taken off the stop once read: from then on the rate lives on the line,
    // and the update writes new entries from there. The booking spells the key HOURLYCHARGE and
    // the update hourlyCharge, so the lookup does not depend on case.
    EXPECT_TRUE(m->DeliveryStop()->sStopAddInfo.empty());
    // The "M" line takes no rate.
    EXPECT_EQ(Line(*m, 2).overrideChargeRate, Money());
    // A rate that is not set shows as an empty box, not as zero.
    EXPECT_TRUE(m->box(2, FChargeRate).text.isEmpty());
    // The driver's depot times take the customer's when not set.
    auto n = std::make_unique<SetTimeModel>(SetTimeVariant::Kesh(), Settings());
    pugi::xml_document doc;
    doc.load_string(kMinutesBooking);
    // Built by hand, because MakeMinutesModel calls TakeHourlyRates before a test could set the
    // depot times. No customer is set either: the depot times are copied without one.
    n->SetJob(std::make_unique<TQivJob>(doc.document_element(), false), MinutesDay());
    LoadLineTimes(*n->job);
    n->job->startJob = At(700);
    n->job->finishJob = At(1555);
    n->job->finishJobDriver = At(1600);
    n->TakeHourlyRates();
    // The driver had no leaving time and gets the customer's 07:00. His own 16:00 arrival stands
    // against the customer's 15:55.
    EXPECT_DOUBLE_EQ(n->job->startJobDriver, At(700));
    EXPECT_DOUBLE_EQ(n->job->finishJobDriver, At(1600));
}

TEST(SetTimeKesh, FuelLevyAddsOrUpdatesItsLine)
{
    ScriptedMessageAnswerer answers;
    Settings st;
    // The GST percentage for the levy line: 10 % of 25.00 is 2.50, raw 25000.
    st.gstValue = 10;
    // Line 1 priced 200.00 at 12.5 %: 25.00 and 2.50 on a new "FL" line 4.
    auto m = MakeMinutesModel(SetTimeVariant::Kesh(), st);
    m->box(1, FPriceEx).text = MoneyText(Money(200));
    // Written in the locale of the test run, as the decimal sign of 12.5 differs between locales.
    m->FuelLevy(QLocale().toString(12.5));
    // Line() would use a null service, so the new line must be there before the checks that
    // follow.
    ASSERT_NE(m->Service(4), nullptr);
    EXPECT_EQ(Line(*m, 4).Code.str(), "FL");
    EXPECT_EQ(Line(*m, 4).charge, Money(25));
    EXPECT_EQ(Line(*m, 4).gst, Money::FromRaw(25000));
    EXPECT_EQ(m->caption(4), "Fuel levy");
    // The levy line has its price at once; adding it starts no repricing.
    EXPECT_FALSE(m->runningPrice);
    // A second Calculate updates the line.
    m->box(1, FPriceEx).text = MoneyText(Money(200));
    m->FuelLevy(QStringLiteral("10"));
    // Three services and one levy line: the second call found the FL line and replaced its 25.00
    // with 10 % of 200.00.
    EXPECT_EQ(m->DeliveryStop()->SServices.size(), 4u);
    EXPECT_EQ(Line(*m, 4).charge, Money(20));
    EXPECT_EQ(m->box(4, FPriceEx).text, MoneyText(Money(20)));
    EXPECT_TRUE(answers.messages().isEmpty());

    struct Refusal {
        const char *name;
        const char *customer;
        int services;
        const char *percent;
        const char *message;
    } refusals[] = {
        {"unreadable percentage", kMinutesCustomer, 3, "abc", "Please enter a valid fuel levy percentage"},
        {"six services", kMinutesCustomer, 6, "10",
         "Cannot add fuel levy service as to many services already exist (max 6). Please remove a service and try "
         "again."},
        {"no FL rate", kCustomerWithoutLevy, 3, "10", "Failed to find this rate."},
    };
    // Each row has one thing wrong. The one with six services, for example, has a readable
    // percentage and a customer with an FL rate, so the count alone can refuse it.
    for (const Refusal &r : refusals) {
        auto k = MakeMinutesModel(SetTimeVariant::Kesh(), st, r.customer);
        // Fills the stop up to the wanted count; for 3 the booking already has them and the loop
        // adds nothing.
        while (int(k->DeliveryStop()->SServices.size()) < r.services) {
            auto s = std::make_unique<TService>();
            s->Code = QStringLiteral("STD");
            k->DeliveryStop()->SServices.push_back(std::move(s));
        }
        // Brings the boxes in step with the services pushed in above.
        k->Display();
        answers.clear();
        k->FuelLevy(QString::fromLatin1(r.percent));
        EXPECT_EQ(answers.texts(), QStringList{QString::fromLatin1(r.message)}) << r.name;
        // A refusal leaves the services as they were, with no half-made levy line.
        EXPECT_EQ(int(k->DeliveryStop()->SServices.size()), r.services) << r.name;
    }
}

TEST(SetTimeKesh, LinesFollowTheirBasisAndTheirManualBox)
{
    Settings st;
    st.manualPricedTimeBased = true;
    auto m = MakeMinutesModel(SetTimeVariant::Kesh(), st);
    // "T": times and returns on, price (ex) locked until its box is ticked, pay editable.
    EXPECT_TRUE(m->box(1, FDelReturn).enabled);
    EXPECT_TRUE(m->box(1, FPriceEx).readOnly);
    EXPECT_FALSE(m->box(1, FDPay).readOnly);
    // "F": times and returns off and empty, prices editable.
    EXPECT_FALSE(m->box(3, FFrom).enabled);
    EXPECT_FALSE(m->box(3, FDReturn).enabled);
    EXPECT_TRUE(m->box(3, FDReturn).text.isEmpty());
    EXPECT_FALSE(m->box(3, FPriceEx).readOnly);
    EXPECT_TRUE(m->manualShown(3));
    EXPECT_FALSE(m->manualShown(4));
    m->SetLineManual(1, true);
    EXPECT_FALSE(m->box(1, FPriceEx).readOnly);
    EXPECT_TRUE(m->box(1, FPriceEx).tabStop);
    // The "M" line's price stays locked: a tick counts for its own line.
    EXPECT_TRUE(m->box(2, FPriceEx).readOnly);
    // Display fills the boxes anew, and the tick has to outlive it, or the price would lock again.
    m->Display();
    EXPECT_FALSE(m->box(1, FPriceEx).readOnly);
    // The return box's exit: minutes added to the line's span.
    m->box(1, FDelReturn).text = QStringLiteral("45");
    // 240 minutes less the 30 minute break plus 45 is 255, shown as 4:15.
    m->Exit(1, FDelReturn, Dest::Other);
    EXPECT_EQ(Line(*m, 1).qty, Money(255));
    EXPECT_EQ(m->box(1, FQty).text, "4:15");
    // Cancel: no reformatting, no repricing.
    m->runningPrice = false;
    // With the flag cleared first, a true value after the Cancel exit could only come from that
    // exit.
    m->box(1, FDBreak).text = QStringLiteral("90");
    m->Exit(1, FDBreak, Dest::Cancel);
    EXPECT_EQ(m->box(1, FDBreak).text, "90");
    EXPECT_FALSE(m->runningPrice);
}

// Three conditions must hold together: double checking on, not yet costed, completed. The first
// row meets them, and each later row breaks one.
TEST(SetTimeKesh, MarkAsCostedIsOfferedForACompletedJobNotYetCosted)
{
    struct Case {
        bool doubleCheck, costed, completed, offered;
    } cases[] = {
        {true, false, true, true}, {false, false, true, false}, {true, true, true, false}, {true, false, false, false}};
    for (const Case &c : cases) {
        Settings st;
        st.doubleCheck = c.doubleCheck;
        auto m = MakeMinutesModel(SetTimeVariant::Kesh(), st);
        m->job->IsCosted = c.costed;
        // timeC is the completion time, which the booking brings as ctime; 0 makes the job not
        // completed.
        if (!c.completed)
            m->job->timeC = 0;
        EXPECT_EQ(m->CostedOffered(), c.offered) << c.doubleCheck << c.costed << c.completed;
    }
}

TEST(SetTimeKesh, UpdateCarriesReturnsFlooredCentsAndTheRates)
{
    Settings st;
    st.timeModPays = true;
    auto m = MakeMinutesModel(SetTimeVariant::Kesh(), st);
    TService &t = Line(*m, 1);
    // Amounts are cut to cents, not rounded: 12.349 goes out as 1234 and 1.2399 as 123, where
    // rounding would give 1235 and 124.
    t.charge = Money::FromRaw(123490);  // 12.349
    t.gst = Money::FromRaw(12399);      // 1.2399
    t.scharge = Money();
    t.dpay = Money::FromRaw(50000);
    t.qty = Money(255);
    t.dqty = Money(240);
    t.creturn = 45;
    t.dreturn = 30;
    // Hourly rates are not cut like the fees: 55.125 goes out as 5512.5.
    t.overridePayRate = Money::FromRaw(551250);  // 55.125
    // Line 2 loses its code but keeps its pay rate.
    Line(*m, 2).Code = QString();
    // A line with an empty code is left out of the services, so servno goes from 0 to 2, but its
    // pay rate still goes out with seq 1. Both numbers count the lines from 0.
    Line(*m, 2).overridePayRate = Money(20);
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("qiv");
    m->BuildKeshUpdateRequest(root);
    // The stop after the delivery stop goes out with its number and address but without its
    // service. drno is the booking's allocatedTo.
    const std::string expected = NormalisedXml(R"(<qiv><pricepay command="update" docket="true" cust="HAUL" drno="12"
      book="4077" bday="1250407" optr="sarah"><puaddress subno="32">Depot side</puaddress><stopaddress subno="17"
      stopno="1">Koru<service code="T2" units="255" dunits="240" servno="0" schfee="0" fee="1234" gst="123"
      dpay="500" cstart="800" cfinish="1200" dstart="800" dfinish="1200" dbreak="30" cbreak="30" dreturn="30"
      creturn="45"/><service code="STD" units="1" dunits="0" servno="2" schfee="20000" fee="20000" gst="2000"
      dpay="1202" cstart="0" cfinish="0" dstart="0" dfinish="0" dbreak="0" cbreak="0" dreturn="0"
      creturn="0"/></stopaddress><stopaddress subno="5" stopno="2">Bluegum</stopaddress></pricepay><stopaddinfo
      command="add" stopid="12" kind="long" seq="0" key="hourlyCharge" value="5500"/><stopaddinfo command="add"
      stopid="12" kind="long" seq="0" key="hourlyPay" value="5512.5"/><stopaddinfo command="add" stopid="12"
      kind="long" seq="1" key="hourlyPay" value="2000"/></qiv>)");
    EXPECT_EQ(RawXml(root), expected);

    // A kept rate cleared on its line is kept as 0.
    t.overrideChargeRate = Money();
    // A second document, so that the entry read below is not one from the first request.
    pugi::xml_document again;
    m->BuildKeshUpdateRequest(again.append_child("qiv"));
    const pugi::xml_node first = again.document_element().child("stopaddinfo");
    EXPECT_STREQ(first.attribute("key").value(), "hourlyCharge");
    EXPECT_STREQ(first.attribute("value").value(), "0");
}

// F1 takes the first arrival and the last leaving time, F2 the pick-up stop and F3 the delivery
// stop. The line's 30 minute break then comes off: F1 gives 450 - 30 = 420 and F3 gives 42 - 30 =
// 12.
TEST(SetTimeVorta, FunctionKeysCopyOnSiteTimesIntoALine)
{
    // A marker far outside the minutes that a case here can give.
    constexpr int kUnchanged = -9999;
    ScriptedMessageAnswerer answers;
    struct Case {
        const char *name;
        int key;
        bool oneStop;
        bool noLeave;
        const char *from, *to;
        int qty;  // kUnchanged: the line is left as it was
        bool refused = false;  // the line's 30 minutes' break is longer than the stop: refused
    } cases[] = {
        {"F1 first arrival to last leaving", 1, false, false, "07:40", "15:10", 450 - 30 + 0},
        {"F2 the pick-up stop, shorter than the break", 2, false, false, "07:40", "12:00", kUnchanged, true},
        {"F3 the delivery stop", 3, false, false, "09:05", "09:47", 42 - 30},
        {"F3 on one stop does nothing", 3, true, false, "08:00", "12:00", kUnchanged},
        {"an unset leaving time stays empty", 2, false, true, "07:40", "", kUnchanged},
    };
    for (const Case &c : cases) {
        std::string booking = kMinutesBooking;
        if (c.oneStop) {
            // Cuts from the first delivery stop up to the first note, which takes out both later
            // stops and leaves just the pick-up.
            const size_t a = booking.find("<stopaddress subno=\"17\"");
            booking.erase(a, booking.find("<note") - a);
        }
        // 23 is the length of the attribute with its leading space. The search cannot hit a
        // leavedrp, as its text goes straight from leave to the equals sign.
        if (c.noLeave)
            booking.replace(booking.find(" leave=\"20250407080000\""), 23, "");
        auto m = MakeMinutesModel(SetTimeVariant::Vorta(), Settings(), kMinutesCustomer, booking.c_str());
        if (c.oneStop) {
            // With one stop there are no delivery lines and so no boxes to compare; the row's
            // times are not used, and the returned reprice flag is the check.
            EXPECT_FALSE(m->FunctionKey(1, c.key).reprice) << c.name;
            continue;
        }
        answers.clear();
        m->FunctionKey(1, c.key);
        // F2 spans 20 minutes against a break of 30. When the refusal comes, the from box already
        // reads 07:40 and the to box still 12:00, which is what that row expects.
        EXPECT_EQ(answers.texts().contains(QStringLiteral("The break on line 1 is longer than the time worked")),
                  c.refused)
            << c.name;
        EXPECT_EQ(m->box(1, FFrom).text, c.from) << c.name;
        EXPECT_EQ(m->box(1, FTo).text, c.to) << c.name;
        if (c.qty != kUnchanged) {
            EXPECT_EQ(Line(*m, 1).qty, Money(c.qty)) << c.name;
            EXPECT_TRUE(m->runningPrice) << c.name;
        } else {
            // Neither a refused break nor a missing leaving time may start a repricing.
            EXPECT_FALSE(m->runningPrice) << c.name;
        }
    }
}

TEST(SetTimeVorta, AnUnchangedCodeBoxDoesNothing)
{
    ScriptedMessageAnswerer answers;
    auto m = MakeMinutesModel(SetTimeVariant::Vorta());
    // Lower case on purpose: the comparison with the box's T2 ignores case.
    m->originalValue = QStringLiteral("t2");
    m->Exit(1, FCode, Dest::Other);
    EXPECT_FALSE(m->runningPrice);
    // The exit uses the remembered text up, so it is set again before the next exit.
    EXPECT_TRUE(m->originalValue.isEmpty());
    EXPECT_TRUE(answers.messages().isEmpty());
    // A changed code is looked up.
    m->originalValue = QStringLiteral("T2");
    m->box(1, FCode).text = QStringLiteral("MIN");
    m->Exit(1, FCode, Dest::Other);
    // MIN is one of the customer's rates, so the lookup succeeds and the line takes the new code.
    EXPECT_EQ(Line(*m, 1).Code.str(), "MIN");
    EXPECT_TRUE(m->runningPrice);
}

TEST(SetTimeVorta, TotalsNotesAndOnSiteTexts)
{
    auto m = MakeMinutesModel(SetTimeVariant::Vorta());
    Money ex, inc;
    m->ChargeTotals(&ex, &inc);
    // Lines: 0 + 0 + 200.00; stop 2's service: 5.00 with a levy of 1.50.
    EXPECT_EQ(ex, Money(205));
    // 205.00 plus the levy of 1.50 is 206.50. The GST of 20.00 and 0.50 on these services is in
    // neither total.
    EXPECT_EQ(inc, Money::FromRaw(2065000));
    // The notes with the codes c, NG and Tol are taken in the booking's order, each ended by a
    // line break; the GEN note is left out.
    EXPECT_EQ(m->CostingNote(), "Forklift wait.\r\nNo charge.\r\nToll road.\r\n");

    struct Case {
        int arrive, leave;
        const char *text;
    } cases[] = {{900, 945, "09:00 to 09:45 (45 mins)"},
                 {905, 947, "09:05 to 09:47 (42 mins)"},
                 {1000, 0, "Arrive 10:00"},
                 {0, 1130, "Leave 11:30"},
                 {0, 0, "Leave "}};
    // Both times give the span with its minutes, and an arrival alone gives "Arrive". What is left
    // gives "Leave" and the leaving time, which is empty text when there is none.
    for (const Case &c : cases) {
        TStop stop;
        stop.SArrive = c.arrive ? At(c.arrive) : 0;
        stop.SLeave = c.leave ? At(c.leave) : 0;
        EXPECT_EQ(SetTimeModel::OnSiteText(&stop), c.text);
    }
}

TEST(SetTimeVorta, LinesAndManualBoxes)
{
    Settings st;
    st.manualPricedTimeBased = true;
    st.timeModPays = true;
    st.paysFirst = true;
    auto m = MakeMinutesModel(SetTimeVariant::Vorta(), st);
    // "F" takes the untimed row here.
    EXPECT_FALSE(m->box(3, FFrom).enabled);
    EXPECT_FALSE(m->box(3, FDelReturn).enabled);
    // Line 2's box unlocks line 2's three money boxes only.
    m->SetLineManual(2, true);
    for (int f : {FPriceEx, FDPay, FPriceInc}) {
        EXPECT_FALSE(m->box(2, f).readOnly) << f;
        EXPECT_TRUE(m->box(1, f).readOnly) << f;
    }
    // The price (inc) column stays with the drivers first.
    EXPECT_TRUE(m->columnShown(FPriceInc));
    // Customer 08:00 to 10:00, 30 break, 20 return: 110.
    m->box(1, FFrom).text = QStringLiteral("08:00");
    m->box(1, FTo).text = QStringLiteral("10:00");
    m->box(1, FBreak).text = QStringLiteral("30");
    m->box(1, FDelReturn).text = QStringLiteral("20");
    // One exit reads the four customer boxes together, so leaving the to box also brings in the
    // break and the return set above.
    m->Exit(1, FTo, Dest::Other);
    EXPECT_EQ(Line(*m, 1).qty, Money(110));
    EXPECT_EQ(m->box(1, FQty).text, "1:50");
    // A driver break of 1:30 and a return of 15 on 07:00 to 12:00: 225.
    m->box(1, FDFrom).text = QStringLiteral("07:00");
    m->box(1, FDTo).text = QStringLiteral("12:00");
    // Read as hours and minutes, 90 in all: 300 - 90 + 15 is 225.
    m->box(1, FDBreak).text = QStringLiteral("1:30");
    m->box(1, FDReturn).text = QStringLiteral("15");
    m->Exit(1, FDTo, Dest::Other);
    EXPECT_EQ(Line(*m, 1).dqty, Money(225));
    // Repricing: each line's box becomes its service's flag.
    m->Reprice();
    EXPECT_FALSE(Line(*m, 1).f10);
    EXPECT_TRUE(Line(*m, 2).f10);
}

TEST(SetTimeVorta, UpdateCarriesReturnsAndFlooredCents)
{
    Settings st;
    // This setting goes with the multidriver element checked at the end.
    st.allowMultiDriver = true;
    auto m = MakeMinutesModel(SetTimeVariant::Vorta(), st);
    TService &t = Line(*m, 1);
    // Cut to cents as in the Kesh request: 12.355 gives 1235 and 1.2355 gives 123, where rounding
    // would give 1236 and 124.
    t.charge = Money::FromRaw(123550);  // 12.355
    t.gst = Money::FromRaw(12355);
    t.creturn = 20;
    t.dreturn = 15;
    pugi::xml_document doc;
    m->BuildVortaUpdateRequest(doc.append_child("qiv"));
    const pugi::xml_node pp = doc.document_element().child("pricepay");
    // The attribute must be absent and not just empty: pugixml makes an attribute false in a bool
    // test only when it does not exist.
    EXPECT_FALSE(pp.attribute("overridepay"));
    EXPECT_FALSE(pp.attribute("overriderating"));
    const pugi::xml_node s = pp.find_child_by_attribute("stopaddress", "stopno", "1").child("service");
    EXPECT_STREQ(s.attribute("fee").value(), "1235");
    EXPECT_STREQ(s.attribute("gst").value(), "123");
    // The returns close the attribute list, the driver's 15 ahead of the customer's 20; the
    // different values tell the two apart.
    EXPECT_STREQ(s.last_attribute().name(), "creturn");
    EXPECT_STREQ(s.last_attribute().value(), "20");
    EXPECT_STREQ(s.last_attribute().previous_attribute().value(), "15");
    EXPECT_FALSE(s.attribute("preturn"));
    EXPECT_TRUE(doc.document_element().child("multidriver"));
}
