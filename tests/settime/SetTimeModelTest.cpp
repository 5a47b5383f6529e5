// The set-time machinery without widgets: the dialog choice, the money and
// time rules, the line handlers and the requests, written by hand.
#include "screens/settime/SetTimeModel.h"

#include "RawXml.h"

#include "core/XmlHelpers.h"
#include "model/TCustomer.h"
#include "model/TQivJob.h"
#include "model/TService.h"
#include "model/TStop.h"
#include "platform/MessageDialog.h"
#include "screens/jobmodify/JobEditSession.h"

#include <gtest/gtest.h>

using namespace SetTime;

namespace {

const char *kBooking = R"(<booking book="4077" bday="07042025" cust="ACME" name="Acme" company="0" flags=""
  allocatedTo="12" btime="20250407060000">
  <puaddress subno="32" stopid="1">Acme Engineering</puaddress>
  <stopaddress subno="17" stopno="1" stopid="2">Koru<service servno="0" code="T2" name="Time 2 tonne" basis="T"
    fee="0" schfee="0" gst="0" pay="0" units="0"/><service servno="1" code="STD" name="Standard" basis="F" fee="1850"
    schfee="1850" gst="185" pay="1202" units="1"/><service servno="2" code="PAL" name="Per pallet" basis="P" fee="0"
    schfee="0" gst="0" pay="0" units="4"/></stopaddress>
  <stopaddress subno="5" stopno="2" stopid="3">Bluegum</stopaddress>
</booking>)";

const char *kCustomer = R"(<customer clno="ACME" cname="Acme"><rates>
  <rate code="T2" desc="Time 2 tonne" base="TT2" rateno="5" cost="8200"/>
  <rate code="STD" desc="Standard" base="FSTD" rateno="1" cost="1850"/>
  <rate code="PAL" desc="Per pallet" base="PPAL" rateno="9" cost="2500"/>
  <rate code="HR" desc="Hourly" base="HHR" rateno="4" cost="6500"/>
</rates></customer>)";

// The day number is the year less 1900 followed by month and day: 1250407 is 125, 04, 07, or 7
// April 2025, the same day as the booking's bday.
TDateTime Day()
{
    TDateTime d = 0;
    JobEditSession::DayNumberDate(1250407, &d);
    return d;
}

// Builds a filled model ready for typing: job first, then customer, then Display to put both into
// the boxes. The two XML documents are local and end with this function, so the job and customer
// must not hold on to their nodes.
std::unique_ptr<SetTimeModel> MakeModel(Settings s = Settings())
{
    auto m = std::make_unique<SetTimeModel>(SetTimeVariant::Reference(), s);
    pugi::xml_document doc;
    doc.load_string(kBooking);
    m->SetJob(std::make_unique<TQivJob>(doc.document_element(), false), Day());
    pugi::xml_document cdoc;
    cdoc.load_string(kCustomer);
    m->SetCustomer(std::make_unique<TCustomer>(cdoc.document_element()));
    m->operatorName = QStringLiteral("sarah");
    m->Display();
    return m;
}


} // namespace

// Client codes match in any letter case and win over the return flag: "vorta" with a return still
// gets its own dialog. The company counts only for zandor, where RVQ gives Wyt; with ABC the
// choice falls through to the return flag, and "other" with RVQ stays on the reference dialog.
TEST(SetTimeChoice, ClientCodesPickTheirDialogInTableOrder)
{
    struct Case {
        const char *client;
        const char *company;
        bool withReturn;
        Choice expected;
    } cases[] = {
        {"vorta", "", true, Choice::Vorta},     {"ORLEND", "", false, Choice::Vorta},
        {"Pevrin", "", false, Choice::Vorta},   {"KESH", "", true, Choice::Kesh},
        {"Kesh", "", false, Choice::Kesh},      {"daro", "", false, Choice::Daro},
        {"JOV", "", false, Choice::Jov},        {"quelm", "", false, Choice::Quelm},
        {"zandor", "RVQ", true, Choice::Wyt},   {"zandor", "ABC", true, Choice::WithReturn},
        {"zandor", "", false, Choice::Reference}, {"wyt", "", false, Choice::Wyt},
        {"", "", true, Choice::WithReturn},     {"other", "RVQ", false, Choice::Reference},
        {"Zandor", "rvq", false, Choice::Wyt},  {"ZANDOR", "Rvq", true, Choice::Wyt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChooseDialog(QString::fromLatin1(c.client), QString::fromLatin1(c.company), c.withReturn), c.expected)
            << c.client << " " << c.company;
    // A company outside 0..15 has no code, so never matches "RVQ".
    EXPECT_TRUE(CompanyCodeOf(16).isEmpty());
    EXPECT_TRUE(CompanyCodeOf(-1).isEmpty());
}

TEST(SetTimeLoad, BothDayFormsGiveTheSameDateAndTheRowDriversFillTheTable)
{
    TDateTime a = 0, b = 0;
    ASSERT_TRUE(JobEditSession::DayNumberDate(20250407, &a));
    ASSERT_TRUE(JobEditSession::DayNumberDate(1250407, &b));
    EXPECT_EQ(a, b);
    EXPECT_EQ(DateToAttr(a), "07042025");

    SetTimeModel m(SetTimeVariant::Reference(), Settings());
    m.row.present = true;
    m.row.drno = 12;
    // The five row drivers land in slots 1 to 5, behind the main driver in slot 0. Entries of 0 or
    // -1 are replaced by the main driver, so 15, 0, -1, 21, 0 becomes 12, 15, 12, 12, 21, 12. The
    // row is filled before SetJob because that call builds the table.
    m.row.mdrno = {15, 0, -1, 21, 0};
    pugi::xml_document doc;
    doc.load_string(kBooking);
    m.SetJob(std::make_unique<TQivJob>(doc.document_element(), false), Day());
    const std::array<int, 6> expected = {12, 15, 12, 12, 21, 12};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(m.job->multiDrno[i], expected[i]) << i;
}

// Raw money values are ten-thousandths of a unit, so FromRaw(100100) is 10.01. The second argument
// divides the amount: by 10 when the tax is added to a charge, by 11 when it is taken out of an
// inclusive price.
TEST(SetTimeMoney, TypedPricesFollowTheRoundingRules)
{
    EXPECT_EQ(GstOfCharge(Money(100), 10), Money(10));
    Money charge, gst;
    SplitInclusive(Money(110), 11, &charge, &gst);
    EXPECT_EQ(charge, Money(100));
    EXPECT_EQ(gst, Money(10));
    // 10.01 divided by 11 is 0.91 of tax, which leaves 9.10 as the charge. The two parts must add
    // up to the price that was typed.
    SplitInclusive(Money::FromRaw(100100), 11, &charge, &gst);
    EXPECT_EQ(charge, Money::FromRaw(91000));
    EXPECT_EQ(gst, Money::FromRaw(9100));
    SplitInclusive(Money(), 11, &charge, &gst);
    EXPECT_EQ(charge, Money());
    EXPECT_EQ(gst, Money());
}

// With a first amount of 100, a second of 100 gives red, 70 exactly gives green, and 70.0001 is
// already orange. Zero in the first or the third amount gives no colour at all, even where the
// second would otherwise earn one.
TEST(SetTimeFill, MoneyColoursAtEqualityAndAtSeventyPercent)
{
    EXPECT_EQ(MoneyColour(Money(100), Money(100), Money(1), false), LightRed());
    EXPECT_EQ(MoneyColour(Money(100), Money(70), Money(1), false), MoneyGreen());
    EXPECT_EQ(MoneyColour(Money(100), Money(70), Money(1), true), MoneyGreen());
    EXPECT_EQ(MoneyColour(Money(100), Money::FromRaw(700001), Money(1), false), LightOrange());
    EXPECT_EQ(MoneyColour(Money(0), Money(0), Money(1), false), QColor());
    EXPECT_EQ(MoneyColour(Money(100), Money(0), Money(0), false), QColor());
}

TEST(SetTimeFill, LinesFollowTheFieldRulesAndTheEmptyLineOpensForANewService)
{
    auto m = MakeModel();
    // Timed line: times on, prices locked without the override.
    EXPECT_TRUE(m->box(1, FFrom).enabled);
    EXPECT_TRUE(m->box(1, FPriceEx).readOnly);
    EXPECT_FALSE(m->box(1, FPriceEx).tabStop);
    // Fixed line "F": times on too.
    EXPECT_TRUE(m->box(2, FFrom).enabled);
    // "P" keeps its quantity box as it was; its times are off and cleared.
    EXPECT_FALSE(m->box(3, FFrom).enabled);
    EXPECT_TRUE(m->box(3, FQty).enabled);
    EXPECT_EQ(m->box(3, FQty).text, "4");
    // Line 4 is the empty code line, lines 5 and 6 are hidden.
    EXPECT_TRUE(m->box(4, FCode).visible);
    EXPECT_FALSE(m->box(4, FFrom).visible);
    EXPECT_FALSE(m->box(5, FCode).visible);
    // The override unlocks the price boxes at once, with no Display call, and brings them back
    // into the tab order along with it.
    m->SetOverride(true);
    EXPECT_FALSE(m->box(1, FPriceEx).readOnly);
    EXPECT_TRUE(m->box(1, FPriceEx).tabStop);

    // Start later than finish is red; equal times are not.
    m->Service(1)->cstart = HHMMToTime(1000);
    // These values are set on the services behind the boxes, so nothing changes on screen until
    // Display runs.
    m->Service(1)->cfinish = HHMMToTime(900);
    m->Service(2)->cstart = HHMMToTime(900);
    m->Service(2)->cfinish = HHMMToTime(900);
    m->Display();
    EXPECT_EQ(m->box(1, FFrom).colour, LightRed());
    EXPECT_EQ(m->box(2, FFrom).colour, QColor());
}

TEST(SetTimeHandlers, TimesBreaksAndQuantities)
{
    // The quantity is finish less start less break, in minutes, and a finish before the start
    // belongs to the next day: 22:00 to 02:00 is 240, less 30 gives 210, shown as 3:30. Midnight
    // to midnight counts as a full 1440 rather than zero.
    struct Case {
        const char *from, *to, *brk;
        int qty;
        const char *shown;
    } cases[] = {
        {"22:00", "02:00", "30", 210, "3:30"},
        {"08:00", "00:00", "", 960, "16:00"},
        {"00:00", "0000", "", 1440, "24:00"},
        {"8:00", "930", "", 90, "1:30"},
    };
    for (const Case &c : cases) {
        auto m = MakeModel();
        m->box(1, FFrom).text = QString::fromLatin1(c.from);
        m->box(1, FTo).text = QString::fromLatin1(c.to);
        m->box(1, FBreak).text = QString::fromLatin1(c.brk);
        // Only the to box is left, yet the start and break typed above count too: the handler
        // works from the text of the line's boxes, not from times stored earlier.
        const Outcome o = m->Exit(1, FTo, Dest::Other);
        EXPECT_TRUE(o.reprice) << c.from << "-" << c.to;
        EXPECT_EQ(m->Service(1)->qty, Money(c.qty)) << c.from << "-" << c.to;
        EXPECT_EQ(m->box(1, FQty).text, QString::fromLatin1(c.shown)) << c.from << "-" << c.to;
        EXPECT_TRUE(m->runningPrice);
    }
    // The from box tidies 930 to 09:30 and empties letters with the message.
    auto m = MakeModel();
    // Collects the messages raised from here on. The count of one checked below also shows that
    // tidying 930 raised none.
    ScriptedMessageAnswerer answers;
    m->box(1, FFrom).text = QStringLiteral("930");
    EXPECT_FALSE(m->Exit(1, FFrom, Dest::Other).focusBack);
    EXPECT_EQ(m->box(1, FFrom).text, "09:30");
    m->box(1, FFrom).text = QStringLiteral("abc");
    EXPECT_TRUE(m->Exit(1, FFrom, Dest::Other).focusBack);
    EXPECT_TRUE(m->box(1, FFrom).text.isEmpty());
    ASSERT_EQ(answers.count(), 1);
    EXPECT_TRUE(answers.last().text.startsWith("Unknown time format. Try "));
    // The from box does nothing on the way to Cancel; the to box still works.
    m->box(1, FFrom).text = QStringLiteral("700");
    m->Exit(1, FFrom, Dest::Cancel);
    EXPECT_EQ(m->box(1, FFrom).text, "700");
    m->box(1, FFrom).text = QStringLiteral("07:00");
    m->box(1, FTo).text = QStringLiteral("0800");
    EXPECT_TRUE(m->Exit(1, FTo, Dest::Cancel).reprice);
    EXPECT_EQ(m->Service(1)->qty, Money(60));
}

TEST(SetTimeHandlers, TypedPricesAndUnknownRates)
{
    auto m = MakeModel();
    m->SetOverride(true);
    m->box(2, FPriceEx).text = QStringLiteral("100.00");
    EXPECT_TRUE(m->Exit(2, FPriceEx, Dest::Other).reprice);
    EXPECT_EQ(m->Service(2)->charge, Money(100));
    EXPECT_EQ(m->Service(2)->gst, Money(10));
    m->box(2, FPriceInc).text = QStringLiteral("10.01");
    m->Exit(2, FPriceInc, Dest::Other);
    EXPECT_EQ(m->Service(2)->charge, Money::FromRaw(91000));
    EXPECT_EQ(m->Service(2)->gst, Money::FromRaw(9100));
    EXPECT_EQ(m->box(2, FPriceInc).text, MoneyText(Money::FromRaw(100100)));
    // Guards: nothing on the way to Cancel, nothing while lines are filled.
    m->box(2, FPriceEx).text = QStringLiteral("5");
    EXPECT_FALSE(m->Exit(2, FPriceEx, Dest::Cancel).reprice);
    // With processExits off, leaving a box has no effect, so filling the boxes from code cannot be
    // taken for typing. It has to be set back to true before handlers work again, as the rate
    // check below needs.
    m->processExits = false;
    EXPECT_FALSE(m->Exit(2, FPriceEx, Dest::Other).reprice);
    m->processExits = true;

    ScriptedMessageAnswerer answers;
    m->box(2, FCode).text = QStringLiteral("NOPE");
    EXPECT_TRUE(m->Exit(2, FCode, Dest::Other).focusBack);
    EXPECT_EQ(answers.last().text, "Failed to find this rate.");
    // A refused code never reaches the service, which keeps its old rate although the box held
    // other text.
    EXPECT_EQ(m->Service(2)->Code.str(), "STD");
    // The code box does nothing on the way to Add Note.
    EXPECT_FALSE(m->Exit(2, FCode, Dest::AddNote).focusBack);
}

TEST(SetTimeHandlers, ANewCodeOnTheEmptyLineAddsAServiceWithoutRepricing)
{
    Settings s;
    s.allowMultiDriver = true;
    auto m = MakeModel(s);
    m->box(4, FCode).text = QStringLiteral("hr");
    const Outcome o = m->Exit(4, FCode, Dest::Other);
    EXPECT_FALSE(o.reprice);
    // This has to be an ASSERT, because the checks after it dereference the new service.
    ASSERT_NE(m->Service(4), nullptr);
    EXPECT_EQ(m->Service(4)->Code.str(), "HR");
    EXPECT_EQ(m->Service(4)->basis, 'H');
    EXPECT_EQ(m->DeliveryStop()->SServices.size(), 4u);
    EXPECT_EQ(m->changeFocus, 4);
    EXPECT_TRUE(m->box(5, FCode).visible);
}

// Compares the whole request with text written by hand, so attribute order and number formats
// count as well as values. Each money amount below is chosen to fall on or near half a cent.
TEST(SetTimeRequests, ReferenceUpdateAsWrittenByHand)
{
    Settings s;
    s.allowMultiDriver = true;
    auto m = MakeModel(s);
    TStop *drop = m->DeliveryStop();
    // Line 2's code emptied: it is not sent, but line 3 keeps servno 2.
    drop->SServices[1]->Code = QString();
    TService &a = *drop->SServices[0];
    // Halves of a cent go to the even cent: 12.345 is sent as fee 1234 and 12.355 as schfee 1236.
    // Rounding half up would give 1235 for the first, and cutting off would give 1235 for the
    // second.
    a.charge = Money::FromRaw(123450);
    a.scharge = Money::FromRaw(123550);
    a.gst = Money::FromRaw(12345);
    // Left out while driver pay may not be modified, so dpay goes as 0 in the first request. The
    // second request at the end of the test sends this same amount.
    a.dpay = Money::FromRaw(123499);
    a.qty = Money(90);
    a.dqty = Money::FromRaw(15000);
    a.cstart = HHMMToTime(1405);
    a.cfinish = HHMMToTime(1530);
    a.cbreak = 5;
    a.dbreak = 10;
    m->job->multiDrno = {};
    // Slot 1 goes out as mdrno1. The slots without a driver, including the zero in slot 3, go out
    // as 12, the same number as drno.
    m->job->multiDrno[1] = 15;
    m->job->multiDrno[3] = 0;
    m->job->Stops[0]->SCode = 32;

    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("qiv");
    m->BuildUpdateRequest(root);
    // The same day appears in two forms: pricepay takes the day number 1250407, multidriver the
    // day-first 07042025. Times are plain numbers, so 14:05 is 1405 and an unset time is 0.
    const char *expected = R"(<pricepay command="update" docket="false" cust="ACME" drno="12" book="4077" bday="1250407" optr="sarah" overridepay="false" overriderating="false"><puaddress subno="32">Acme Engineering</puaddress><stopaddress subno="17" stopno="1">Koru<service code="T2" units="90" dunits="1.5" servno="0" schfee="1236" fee="1234" gst="123" dpay="0" cstart="1405" cfinish="1530" dstart="0" dfinish="0" dbreak="10" cbreak="5"/><service code="PAL" units="4" dunits="0" servno="2" schfee="0" fee="0" gst="0" dpay="0" cstart="0" cfinish="0" dstart="0" dfinish="0" dbreak="0" cbreak="0"/></stopaddress><stopaddress subno="5" stopno="2">Bluegum</stopaddress></pricepay><multidriver book="4077" bday="07042025" mdrno1="15" mdrno2="12" mdrno3="12" mdrno4="12" mdrno5="12"/>)";
    // The request is two sibling elements with no common parent in the expected text, so they are
    // joined in document order. Swapping them would fail the comparison.
    std::string got;
    for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling())
        got += RawXml(n);
    EXPECT_EQ(got, NormalisedXml(expected));

    // With driver pay modifiable, pay is floored to the cent.
    m->settings().timeModPays = true;
    // A fresh document, since root still holds the first request. The pay of 12.3499 is 1234.99
    // cents and goes as 1234, where rounding to the nearest cent would give 1235.
    pugi::xml_document doc2;
    m->BuildUpdateRequest(doc2.append_child("qiv"));
    EXPECT_STREQ(doc2.child("qiv").child("pricepay").child("stopaddress").child("service").attribute("dpay").value(),
                 "1234");
}

// Here rateno is a position on the screen, not the customer's rate number. The first service is
// sent twice, as rateno 0 with no quantity and again as rateno 1, so the later lines follow as 2
// and 3.
TEST(SetTimeRequests, LineDeletionRequestAsWrittenByHand)
{
    auto m = MakeModel();
    m->job->timeR = 0;
    // Sent as the raw date number: 45754 is 7 April 2025 and the .25 is six hours, so 06:00.
    m->job->timeB = 45754.25;
    m->job->Stops[0]->SCode = 32;
    m->DeliveryStop()->SServices[2]->qty = Money::FromRaw(15000);
    pugi::xml_document doc;
    m->BuildPriceScreenRequest(doc.append_child("qiv"));
    const char *expected = R"(<pricepay book="4077" bday="1250407" driver="12" frs="32" tos="17" clno="ACME" btime="45754.25" dpay="True"><service abbrev="T2" rateno="0" qty="0"/><service abbrev="T2" rateno="1" qty="0"/><service abbrev="STD" rateno="2" qty="1"/><service abbrev="PAL" rateno="3" qty="1.5"/></pricepay>)";
    EXPECT_EQ(RawXml(doc.child("qiv").first_child()), NormalisedXml(expected));
}

// ---- The dialog with return legs ----

namespace {

// Takes the same steps in the same order as MakeModel, with the same booking and customer. Only
// the variant differs, so differences in behaviour between the two models come from it.
std::unique_ptr<SetTimeModel> MakeReturnModel(Settings s = Settings())
{
    auto m = std::make_unique<SetTimeModel>(SetTimeVariant::WithReturn(), s);
    pugi::xml_document doc;
    doc.load_string(kBooking);
    m->SetJob(std::make_unique<TQivJob>(doc.document_element(), false), Day());
    pugi::xml_document cdoc;
    cdoc.load_string(kCustomer);
    m->SetCustomer(std::make_unique<TCustomer>(cdoc.document_element()));
    m->operatorName = QStringLiteral("sarah");
    m->Display();
    return m;
}

} // namespace

TEST(SetTimeWithReturn, FillShowsRatesAndLegsAndAppliesItsFieldRules)
{
    auto m = MakeReturnModel();
    // A leg of -1 and a leg of 0 must both show as an empty box. Below an hour a duration is shown
    // in minutes, from there in hours with two decimals, so 45 is "45 mins" and 90 is "1.50 hrs".
    m->Service(1)->preturn = -1;
    m->Service(1)->creturn = 0;
    m->Service(1)->cbreak = 45;
    m->Service(1)->qty = Money(90);
    m->Display();
    EXPECT_EQ(m->box(1, FRate).text, "$82.00");
    EXPECT_EQ(m->caption(1), "Time 2 tonne");
    EXPECT_TRUE(m->box(1, FPuReturn).text.isEmpty());
    EXPECT_TRUE(m->box(1, FDelReturn).text.isEmpty());
    EXPECT_EQ(m->box(1, FBreak).text, "45 mins");
    EXPECT_EQ(m->box(1, FQty).text, "1.50 hrs");
    // Timed: legs and the inclusive price on, the price (ex) locked, the
    // inclusive price never writable.
    EXPECT_TRUE(m->box(1, FDelReturn).enabled);
    EXPECT_TRUE(m->box(1, FPriceInc).enabled);
    EXPECT_TRUE(m->box(1, FPriceInc).readOnly);
    EXPECT_TRUE(m->box(1, FPriceEx).readOnly);
    // "F" is not timed here: times, legs, rate and inclusive price off and cleared.
    EXPECT_FALSE(m->box(2, FFrom).enabled);
    EXPECT_FALSE(m->box(2, FRate).enabled);
    EXPECT_TRUE(m->box(2, FRate).text.isEmpty());
    EXPECT_TRUE(m->box(2, FPriceInc).text.isEmpty());
    // A fixed price can be typed here although SetOverride was never called, unlike the price of
    // the timed line above.
    EXPECT_FALSE(m->box(2, FPriceEx).readOnly);

    // Rate costs of 5 and 0.
    pugi::xml_document cdoc;
    cdoc.load_string(R"(<customer clno="ACME"><rates><rate code="T2" desc="T" base="TT2" cost="5"/>
        <rate code="STD" desc="S" base="FSTD" cost="0"/><rate code="PAL" desc="P" base="PPAL" cost="4550"/></rates></customer>)");
    m->SetCustomer(std::make_unique<TCustomer>(cdoc.document_element()));
    m->Display();
    // Five cents needs its leading zeros; without padding it would read as fifty cents or more.
    EXPECT_EQ(m->box(1, FRate).text, "$0.05");
    EXPECT_TRUE(m->box(2, FRate).text.isEmpty());
    // An "H" line shows as timed but its boxes are off.
    m->box(4, FCode).text = QStringLiteral("HR");
    pugi::xml_document c2;
    c2.load_string(kCustomer);
    m->SetCustomer(std::make_unique<TCustomer>(c2.document_element()));
    m->Exit(4, FCode, Dest::Other);
    ASSERT_NE(m->Service(4), nullptr);
    m->Service(4)->qty = Money(90);
    m->Display();
    EXPECT_EQ(m->box(4, FQty).text, "1.50 hrs");
    EXPECT_FALSE(m->box(4, FFrom).enabled);
    EXPECT_FALSE(m->box(4, FPriceInc).enabled);
}

// Return legs add to the charged time and the break takes from it: 08:00 to 12:00 is 240, less 30,
// plus 20 and 15, gives 245 minutes.
TEST(SetTimeWithReturn, LegsCountAsChargedTimeAndDurationsSurviveStoring)
{
    struct Case {
        const char *from, *to, *brk, *delRet, *puRet;
        int qty;
        const char *shown;
    } cases[] = {
        {"08:00", "12:00", "30", "20", "15", 245, "4.08 hrs"},
        {"22:00", "02:00", "", "60", "", 300, "5.00 hrs"},
        {"09:00", "09:30", "", "", "15", 45, "45 mins"},
    };
    for (const Case &c : cases) {
        auto m = MakeReturnModel();
        m->box(1, FFrom).text = QString::fromLatin1(c.from);
        m->box(1, FTo).text = QString::fromLatin1(c.to);
        m->box(1, FBreak).text = QString::fromLatin1(c.brk);
        m->box(1, FDelReturn).text = QString::fromLatin1(c.delRet);
        m->box(1, FPuReturn).text = QString::fromLatin1(c.puRet);
        EXPECT_TRUE(m->Exit(1, FTo, Dest::Other).reprice) << c.from;
        // The shown text is rounded: 4.08 hours is 244.8 minutes, not 245. Reading the quantity
        // back from that text alone would lose a minute, which the check below rules out.
        EXPECT_EQ(m->box(1, FQty).text, QString::fromLatin1(c.shown)) << c.from;
        // Stored from the box's text, the minutes stay.
        EXPECT_EQ(m->Service(1)->qty, Money(c.qty)) << c.from;
    }
    // Typed durations: 45, 1.5 hrs, 0; quantities 62 and 59 keep their minutes.
    auto m = MakeReturnModel();
    // The rows run in order on one model, so the "0" row comes after 90 was stored and proves that
    // a leg can be cleared. For 62, the shown 1.03 hrs works out at 61.8 minutes, so the exact
    // typed value has to survive.
    struct Typed {
        int field;
        const char *typed, *shown;
        int kept;
    } typed[] = {
        {FDelReturn, "45", "45 mins", 45},   {FDelReturn, "1.5 hrs", "1.50 hrs", 90},
        {FDelReturn, "0", "", 0},            {FQty, "62", "1.03 hrs", 62},
        {FQty, "59", "59 mins", 59},         {FQty, "245", "4.08 hrs", 245},
    };
    for (const Typed &t : typed) {
        m->box(1, t.field).text = QString::fromLatin1(t.typed);
        m->Exit(1, t.field, Dest::Other);
        EXPECT_EQ(m->box(1, t.field).text, QString::fromLatin1(t.shown)) << t.typed;
        // Store copies the boxes into the service, so it runs after the text has been reformatted.
        // That is the step where a rounded display could damage the value.
        m->Store();
        const TService &s = *m->Service(1);
        EXPECT_EQ(t.field == FQty ? int(s.qty.Trunc()) : s.creturn, t.kept) << t.typed;
    }
    // A leg changed while the to box is empty is stored but not repriced.
    auto n = MakeReturnModel();
    n->box(1, FPuReturn).text = QStringLiteral("20");
    EXPECT_FALSE(n->Exit(1, FPuReturn, Dest::Other).reprice);
    // Leaving the box stored the leg by itself, with no Store call.
    EXPECT_EQ(n->Service(1)->preturn, 20);
    // Leaving for the line's clear button does not work out the quantity.
    n->box(1, FFrom).text = QStringLiteral("08:00");
    n->box(1, FTo).text = QStringLiteral("09:00");
    EXPECT_FALSE(n->Exit(1, FTo, Dest::ClearButton).reprice);
    EXPECT_FALSE(n->Exit(1, FBreak, Dest::ClearButton).reprice);
    EXPECT_TRUE(n->Exit(1, FBreak, Dest::Other).reprice);
    // 08:00 to 09:00 is 60 minutes, and the 20 minute pick-up leg typed earlier still counts,
    // which makes 80.
    EXPECT_EQ(n->Service(1)->qty, Money(80));
}

// Single checking sends straight to invoicing. Double checking first offers "Mark as Costed", and
// the row for a job already costed and opened from the completed side gets "Send to Inv" instead.
// The e-mail button is shown only for the tolmey client, in any letter case, and stays hidden in
// the row with every setting off.
TEST(SetTimeWithReturn, ClosingButtonsFollowTheCheckingSettings)
{
    struct Case {
        bool single, dbl, completed, costed, fromComplete;
        const char *client;
        const char *ok;
        const char *costed3;
        bool costedShown;
        const char *email;
        bool emailShown;
    } cases[] = {
        {true, false, true, false, false, "tolmey", "Send to Inv", "Save", false, "E-Mail and Inv", true},
        {true, false, true, false, false, "", "Send to Inv", "Save", false, "E-Mail and Inv", false},
        {false, true, true, false, false, "TOLMEY", "OK", "Mark as Costed", true, "E-Mail and Costed", true},
        {false, true, true, false, false, "", "OK", "Mark as Costed", true, "E-Mail and Costed", false},
        {false, true, true, true, true, "", "Send to Inv", "Save", true, "E-Mail and Costed", false},
        {false, false, false, false, false, "tolmey", "OK", "Mark as Costed", false, "E-Mail and Costed", false},
    };
    for (const Case &c : cases) {
        const ClosingButtons b =
            ClosingButtonsFor(c.single, c.dbl, c.completed, c.costed, c.fromComplete, QString::fromLatin1(c.client));
        EXPECT_EQ(b.okCaption, QString::fromLatin1(c.ok));
        EXPECT_EQ(b.costedCaption, QString::fromLatin1(c.costed3));
        EXPECT_EQ(b.costedShown, c.costedShown);
        EXPECT_EQ(b.emailCaption, QString::fromLatin1(c.email));
        EXPECT_EQ(b.emailShown, c.emailShown);
    }
}

// Unlike the reference update, amounts here are cut down to the cent: 12.3599 goes as 1235,
// 12.3490 as 1234, and tax of 0.0099 as 0. The three builders append to one root, so their call
// order is the order in the expected text.
TEST(SetTimeRequests, WithReturnUpdateCostingAndEmailAsWrittenByHand)
{
    auto m = MakeReturnModel();
    m->SetReference(1, QStringLiteral("PO-1"));
    m->SetReference(2, QStringLiteral("A reference much longer than thirty characters"));
    TStop *drop = m->DeliveryStop();
    drop->SServices[1]->Code = QString();
    TService &a = *drop->SServices[0];
    a.charge = Money::FromRaw(123599);
    a.scharge = Money::FromRaw(123490);
    a.gst = Money::FromRaw(99);
    a.qty = Money(245);
    a.cstart = HHMMToTime(800);
    a.cfinish = HHMMToTime(1200);
    a.cbreak = 30;
    a.creturn = 20;
    a.preturn = 15;
    m->job->Stops[0]->SCode = 32;
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("qiv");
    m->BuildReturnUpdateRequest(root);
    m->BuildCostedRequest(root);
    m->BuildEmailRequest(root);
    const char *expected = R"(<pricepay command="update" docket="false" updatereference="true" ref1="PO-1" ref2="A reference much longer than t" ownno="" cust="ACME" drno="12" book="4077" bday="1250407" optr="sarah" overriderating="false"><puaddress subno="32">Acme Engineering</puaddress><stopaddress subno="17" stopno="1">Koru<service code="T2" units="245" dunits="0" servno="0" schfee="1234" fee="1235" gst="0" dpay="0" cstart="800" cfinish="1200" dstart="0" dfinish="0" dbreak="0" cbreak="30" dreturn="0" creturn="20" preturn="15"/><service code="PAL" units="4" dunits="0" servno="2" schfee="0" fee="0" gst="0" dpay="0" cstart="0" cfinish="0" dstart="0" dfinish="0" dbreak="0" cbreak="0" dreturn="0" creturn="0" preturn="0"/></stopaddress><stopaddress subno="5" stopno="2">Bluegum</stopaddress></pricepay><job command="mask" mask="set" mode="jobcosted" driver="12" book="4077" bday="07042025"/><email command="send" clno="ACME" book="4077" bday="1250407" attachment="true"/>)";
    std::string got;
    for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling())
        got += RawXml(n);
    EXPECT_EQ(got, NormalisedXml(expected));
    // The request carries only the first 30 characters of the reference, ending in "than t". The
    // cut is made while writing, and the stop keeps the full text.
    EXPECT_EQ(drop->ref2.str(), "A reference much longer than thirty characters");
}

// Runs one rule over the customer and driver boxes and over both dialogs, reached either by
// leaving the break or by leaving the finish. A refusal must put back the boxes and leave the
// service untouched, so the line never holds a negative time.
TEST(SetTimeHandlers, BreakLongerThanTheTimeWorkedIsRefused)
{
    struct Row {
        const char *name;
        bool withReturn, driver, leaveBreak;
    };
    const Row rows[] = {
        {"customer finish", false, false, false}, {"customer break", false, false, true},
        {"driver finish", false, true, false},    {"driver break", false, true, true},
        {"with return finish", true, false, false}, {"with return break", true, false, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        auto m = r.withReturn ? MakeReturnModel() : MakeModel();
        // The driver's times live in their own boxes and in dqty and dbreak, so each row picks one
        // set here and the steps below stay the same.
        const int fromF = r.driver ? FDFrom : FFrom, toF = r.driver ? FDTo : FTo;
        const int breakF = r.driver ? FDBreak : FBreak, qtyF = r.driver ? FDQty : FQty;
        // A sound line first: 09:00 to 10:00 less 15 minutes.
        m->box(1, fromF).text = QStringLiteral("09:00");
        m->box(1, toF).text = QStringLiteral("10:00");
        m->box(1, breakF).text = QStringLiteral("15");
        m->Exit(1, toF, Dest::Other);
        m->Exit(1, breakF, Dest::Other);
        const Money qty = r.driver ? m->Service(1)->dqty : m->Service(1)->qty;
        ASSERT_EQ(qty, Money(45));
        // Kept as displayed because the two dialogs write durations differently: 45 minutes is a
        // clock-style text in one and "45 mins" in the other.
        const QString shownQty = m->box(1, qtyF).text, shownBreak = m->box(1, breakF).text;
        // Pricing the sound line may have set this flag. Clearing it means that a true value
        // afterwards could only come from the refused entry.
        m->runningPrice = false;
        ScriptedMessageAnswerer answers;
        // Then a break longer than the time worked, or a finish that makes it so.
        if (r.leaveBreak)
            m->box(1, breakF).text = QStringLiteral("90");
        else
            m->box(1, toF).text = QStringLiteral("09:10");
        // Both changes break the rule against a sound line of 60 minutes with a 15 minute break: a
        // break of 90 exceeds the 60, and a finish of 09:10 leaves only 10 minutes for the 15.
        const Outcome o = m->Exit(1, r.leaveBreak ? breakF : toF, Dest::Other);
        EXPECT_TRUE(o.focusBack);
        EXPECT_FALSE(o.reprice);
        EXPECT_FALSE(m->runningPrice) << "nothing sent for pricing";
        // Comparing the whole list also checks that the message appears once, and that it names
        // the line as counted on screen, from 1.
        EXPECT_EQ(answers.texts(), QStringList{QStringLiteral("The break on line 1 is longer than the time worked")});
        EXPECT_EQ(answers.last().kind, MsgKind::Error);
        // The line keeps what it had.
        EXPECT_EQ(m->box(1, breakF).text, shownBreak);
        EXPECT_EQ(m->box(1, toF).text, QStringLiteral("10:00"));
        EXPECT_EQ(m->box(1, qtyF).text, shownQty);
        EXPECT_EQ(r.driver ? m->Service(1)->dqty : m->Service(1)->qty, Money(45));
        EXPECT_EQ(r.driver ? m->Service(1)->dbreak : m->Service(1)->cbreak, 15);
    }
}
