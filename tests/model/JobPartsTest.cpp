// Job parts read from their elements of a job reply: service lines (money in
// cents), stops, notes, dimension lines and dimension notes.
#include <gtest/gtest.h>

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/XmlHelpers.h"
#include "model/TCustomer.h"
#include "model/TDimensions.h"
#include "model/TNote.h"
#include "model/TStop.h"

namespace {

// Loads the text into the caller's document and returns its root. The node points into that
// document, so the document must outlive it, and loading again into the same document would
// destroy the earlier nodes. That is why the tests declare a separate document for each element.
// Bad XML is reported as a failure but does not stop the test.
pugi::xml_node Parse(pugi::xml_document &doc, const char *text)
{
    EXPECT_TRUE(doc.load_string(text)) << text;
    return doc.document_element();
}

// Gives amounts with decimals, which the tests' Money(n) form with a whole number does not
// express. A text that cannot be parsed fails the calling test, with the text in the message.
Money M(const char *text)
{
    Money m;
    EXPECT_TRUE(Money::TryParse(QString::fromLatin1(text), &m)) << text;
    return m;
}

} // namespace

// Amounts come in cents and are divided by 100, so fee 1250 becomes 12.50 and levygst 6 becomes
// 0.06. Units are a count and are not divided: 2 stays 2.
TEST(Service, MoneyIsReadAsCentsAndUnitsAsTheyStand)
{
    pugi::xml_document doc;
    TService s(Parse(doc, R"(<service servno="4" code="STD" name="Standard" basis="F" fee="1250" schfee="1300"
        gst="125" pay="0" dpay="500" units="2" levy="55" levygst="6"/>)"), false);
    EXPECT_EQ(s.rateno, 4);
    EXPECT_EQ(s.Code.str(), "STD");
    EXPECT_EQ(s.desc.str(), "Standard");
    EXPECT_EQ(s.basis, 'F');
    EXPECT_EQ(s.charge, M("12.50"));
    EXPECT_EQ(s.scharge, M("13"));
    EXPECT_EQ(s.gst, M("1.25"));
    EXPECT_EQ(s.dpay, Money()) << "pay wins over dpay whenever present";
    EXPECT_EQ(s.qty, Money(2));
    EXPECT_EQ(s.levy, M("0.55"));
    EXPECT_EQ(s.levygst, M("0.06"));
    EXPECT_FALSE(s.f10);

    pugi::xml_document doc2;
    // Without a pay attribute dpay is used, so 500 cents become 5. In the first element pay was
    // present, and its 0 was enough to set the driver's pay to nothing.
    TService d(Parse(doc2, R"(<service dpay="500"/>)"), true);
    EXPECT_EQ(d.dpay, Money(5));
    EXPECT_EQ(d.basis, ' ') << "no basis reads as a blank";
}

// Dividing cents by 100 can leave a fifth decimal that Money does not hold: 12.345 cents are
// 0.12345. An exact half goes to the even neighbour, with the same result on both sides of zero. A
// dollar sign does not turn the value into dollars, and an empty or non-numeric fee reads as zero.
TEST(Service, CentsRoundToFourDecimalsHalvesToEven)
{
    const struct {
        const char *fee;
        const char *money;
    } cases[] = {
        {"12.345", "0.1234"},   // 0.12345: half, 4 is even
        {"12.355", "0.1236"},   // 0.12355: half, 5 is odd
        {"12.3451", "0.1235"},  // above the half
        {"-12.345", "-0.1234"},
        {"-12.355", "-0.1236"},
        {"$1250", "12.5"},
        {"", "0"},
        {"abc", "0"},
    };
    // A new document for each case keeps one case's fee attribute out of the next.
    for (const auto &c : cases) {
        pugi::xml_document doc;
        pugi::xml_node n = doc.append_child("service");
        n.append_attribute("fee") = c.fee;
        EXPECT_EQ(TService(n, false).charge, M(c.money)) << c.fee;
    }
}

// Just the basis letter of an otherwise default line decides, and the comparison is
// case-sensitive.
TEST(Service, TimeBasedOnlyForUpperCaseHMT)
{
    TService s;
    for (char b : {'H', 'M', 'T'}) {
        s.basis = b;
        EXPECT_TRUE(s.IsTimeBased()) << b;
    }
    // The failure message prints the number, since a blank or a zero character would not be
    // visible.
    for (char b : {'h', 'm', 't', 'F', 'E', ' ', '\0'}) {
        s.basis = b;
        EXPECT_FALSE(s.IsTimeBased()) << int(b);
    }
}

// Assign overwrites the target's price fields and leaves the others as they were in the target.
// Anyone adding a field to the service line has to decide which of the two groups it belongs to.
TEST(Service, AssignCopiesPricesButNotTimesOrDriverFields)
{
    TService a;
    a.rateno = 3;
    a.Code = QStringLiteral("HR");
    a.charge = Money(10);
    a.dqty = Money(4);
    a.cstart = 0.25;
    a.drno = 7;
    a.f10 = true;
    a.perc[50] = 12.5f;
    a.fixed[1] = 3.0f;
    TService b;
    // A value of its own in the target tells a field left alone from one reset to zero: drno must
    // still be 9 afterwards, neither 7 nor 0.
    b.drno = 9;
    b.Assign(a);
    EXPECT_EQ(b.rateno, 3);
    EXPECT_EQ(b.Code.str(), "HR");
    EXPECT_EQ(b.charge, Money(10));
    EXPECT_TRUE(b.f10);
    EXPECT_EQ(b.perc[50], 12.5f);
    EXPECT_EQ(b.dqty, Money());
    EXPECT_EQ(b.cstart, 0.0);
    EXPECT_EQ(b.drno, 9);
    EXPECT_EQ(b.fixed[1], 0.0f);
}

// Each field has its own width, and a longer value is cut without an error at the moment it is
// stored, whether it comes from XML or from an assignment. Code and operator-style fields
// therefore never compare equal to an over-long original; here 10 characters fit in a code and 20
// in a name.
TEST(FixedWidthText, LongValuesAreCutWhenStored)
{
    pugi::xml_document doc;
    TService s(Parse(doc, R"(<service code="ABCDEFGHIJKLMN" name="A very long rate description text"/>)"), false);
    EXPECT_EQ(s.Code.str(), "ABCDEFGHIJ");
    EXPECT_EQ(s.desc.str(), "A very long rate des");

    pugi::xml_document nd;
    TNote n(Parse(nd, R"(<note code="CODE-LONGER-THAN-10" name="an operator with a long name">x</note>)"));
    EXPECT_EQ(n.code.str(), "CODE-LONGE");
    EXPECT_EQ(n.optr.str(), "an operator with a l");

    TStop stop;
    // Assigning 200 characters directly shows that the limit of 128 belongs to the field, not to
    // the XML reader.
    stop.ref1 = QString(200, QLatin1Char('r'));
    EXPECT_EQ(stop.ref1.length(), 128);
    // Characters the single-byte code page cannot hold become '?'.
    s.Code = QStringLiteral("Caf\u00e9\u4e2d");
    EXPECT_EQ(s.Code.str(), QStringLiteral("Caf\u00e9?"));
}

// Reads a drop, chosen by passing false as the second constructor argument. The element holds
// competing sources for the same times, text broken up by child elements, and an unknown child, to
// fix which source wins and what is skipped.
TEST(Stop, DropReadsTimesReferencesAndChildren)
{
    pugi::xml_document doc;
    TStop s(Parse(doc, R"(<stopaddress stoptime="20240305113000" postcode="2020" subno="301" suburb=" MASCOT "
        arrive="20240305101500" leave="20240305110000" arrivedrp="0" leavedrp="20240305111000"
        signaturename="J Smith" signatureid="77" pieces="3" weight="40" ref1="R1" ref2="R2" ref4="R4" ownno="O1"
        stopid="5022" reqatl="TRUE" dropispickup="True">first text<service servno="0" code="A" fee="100"/>second
text<stoptime type="ArriveStop" time="20240305102000" lat="-33.9" lon="151.2"/><stopaddinfo key="hourlyPay"
        seq="2" value="4550" kind="rate"/><other/><service servno="1" code="B"/></stopaddress>)"),
            false, false);
    // Times arrive as fourteen digits, year to seconds: 20240305113000 is 5 March 2024, 11:30.
    EXPECT_EQ(s.StopDone, EncodeDateTime(2024, 3, 5, 11, 30));
    EXPECT_EQ(s.SPostcode, 2020);
    EXPECT_EQ(s.SCode, 301);
    EXPECT_EQ(s.SSuburb, "MASCOT");
    EXPECT_EQ(s.SArrive, EncodeDateTime(2024, 3, 5, 10, 20)) << "the arrivestop time replaces the arrival";
    EXPECT_EQ(s.SLeave, EncodeDateTime(2024, 3, 5, 11, 10)) << "leavedrp replaces leave";
    EXPECT_EQ(s.SPODName, "J Smith");
    EXPECT_EQ(s.SSigId, 77);
    EXPECT_EQ(s.pieces, 3);
    EXPECT_EQ(s.weight, 40);
    EXPECT_EQ(s.ownno.str(), "O1");
    EXPECT_EQ(s.stopid, 5022);
    // Flags are compared without regard to case: "TRUE" here and "True" on the next check both
    // count as set.
    EXPECT_TRUE(s.atl);
    EXPECT_TRUE(s.isPickup);
    EXPECT_EQ(s.SAddress, "second\ntext") << "a later text node replaces an earlier one";
    // The service children need not be adjacent; text, a stop time, additional info and an unknown
    // element lie between them, and their order is kept.
    ASSERT_EQ(s.SServices.size(), 2u);
    EXPECT_EQ(s.SServices[1]->Code.str(), "B");
    // The arrival entry that replaced SArrive is also kept in the list, with its position.
    ASSERT_EQ(s.SStopTimes.size(), 1u);
    EXPECT_DOUBLE_EQ(s.SStopTimes[0]->lat, -33.9);
    ASSERT_EQ(s.sStopAddInfo.size(), 1u);
    EXPECT_EQ(s.sStopAddInfo[0]->seq, 2);
    // The value stays text; turning it into money is left to whoever uses the override.
    EXPECT_EQ(s.sStopAddInfo[0]->value, "4550");
}

// With true as the second argument the done time comes from ptime, 9:00, although a stoptime of
// 10:00 is present. The arrivedrp and dropispickup attributes are passed over too, so the arrival
// stays at 8:50 from arrive.
TEST(Stop, PickupUsesPtimeAndIgnoresDropOnlyAttributes)
{
    pugi::xml_document doc;
    TStop s(Parse(doc, R"(<puaddress ptime="20240305090000" stoptime="20240305100000" arrive="20240305085000"
        arrivedrp="20240305080000" dropispickup="true"/>)"), true, false);
    EXPECT_EQ(s.StopDone, EncodeDateTime(2024, 3, 5, 9, 0));
    EXPECT_EQ(s.SArrive, EncodeDateTime(2024, 3, 5, 8, 50));
    EXPECT_FALSE(s.isPickup);
}

// The number is a zero-based index into the service lines. Asking for a line past the end gives
// null unless growing is requested, and a plain look-up must not change the list. A negative
// number gives null even with growing allowed.
TEST(Stop, GetServNumberGrowsOnlyWhenAsked)
{
    TStop s;
    s.SServices.push_back(std::make_unique<TService>());
    s.SServices.push_back(std::make_unique<TService>());
    EXPECT_EQ(s.GetServNumber(3, false), nullptr);
    EXPECT_EQ(s.SServices.size(), 2u);
    EXPECT_EQ(s.GetServNumber(-1, true), nullptr);
    // Two lines exist, so reaching index 3 adds two empty ones, making four; the last of them is
    // returned. The stop keeps ownership.
    TService *line = s.GetServNumber(3, true);
    ASSERT_EQ(s.SServices.size(), 4u);
    EXPECT_EQ(line, s.SServices[3].get());
    EXPECT_EQ(s.GetServNumber(1, false), s.SServices[1].get());
}

// Assign copies the address, times and stop id but not the atl flag or the stop times. Service
// lines are added behind those already there, so assigning twice to one stop would double its
// lines.
TEST(Stop, AssignAppendsCopiesOfTheLines)
{
    TStop src;
    src.SAddress = QStringLiteral("1 Main St");
    src.NArrive = 2.5;
    src.stopid = 44;
    src.atl = true;
    src.SStopTimes.push_back(std::make_unique<TStopTime>());
    auto line = std::make_unique<TService>();
    line->Code = QStringLiteral("STD");
    src.SServices.push_back(std::move(line));

    TStop dst;
    // A line already in the target makes appending visible: 1 old + 1 copied = 2, with the copy at
    // index 1.
    dst.SServices.push_back(std::make_unique<TService>());
    dst.Assign(src);
    EXPECT_EQ(dst.SAddress, "1 Main St");
    EXPECT_EQ(dst.NArrive, 2.5);
    EXPECT_EQ(dst.stopid, 44);
    EXPECT_FALSE(dst.atl);
    EXPECT_TRUE(dst.SStopTimes.empty());
    ASSERT_EQ(dst.SServices.size(), 2u);
    EXPECT_EQ(dst.SServices[1]->Code.str(), "STD");
    // Different pointers prove a separate object, so later edits to one stop's line do not reach
    // the other.
    EXPECT_NE(dst.SServices[1].get(), src.SServices[0].get());
}

// Builds an extra drop from an existing one: address fields are copied, and of the service lines
// the first is carried over if the customer's rates can resolve it. The four rates cover a code
// with a valid addrop, its target, a blank addrop, and an addrop that names no rate.
TEST(Stop, AssignPrimaryServiceOnlyUsesTheCustomersAddedDropRate)
{
    pugi::xml_document doc;
    TCustomer customer(Parse(doc, R"(<customer clno="ACME"><rates>
        <rate code="STD" desc="Standard" addrop="STDD" rateno="1"/>
        <rate code="STDD" desc="Standard added drop rate" rateno="7"/>
        <rate code="T2" desc="Time" addrop=" " rateno="5"/>
        <rate code="BAD" addrop="NONE" rateno="9"/></rates></customer>)"));

    // The second, empty line must not reach the target. The source is a temporary that dies at the
    // end of each call, so the checks that follow work on data the target holds itself.
    auto makeSource = [](const char *code, char basis) {
        auto s = std::make_unique<TStop>();
        s->SSuburb = QStringLiteral("MASCOT");
        s->stopid = 12;
        auto line = std::make_unique<TService>();
        line->Code = QString::fromLatin1(code);
        line->basis = basis;
        line->qty = Money(3);
        line->charge = Money(20);
        s->SServices.push_back(std::move(line));
        s->SServices.push_back(std::make_unique<TService>());
        return s;
    };

    TStop added;
    // Lower-case "std" finds STD, whose addrop STDD leads to the rate numbered 7. Code,
    // description and rate number come from that rate, while units and charge are still the
    // source's: nothing is priced again here. The stop id is not taken, since it identifies the
    // source stop.
    added.AssignPrimaryServiceOnly(*makeSource("std", 'F'), &customer);
    EXPECT_EQ(added.SSuburb, "MASCOT");
    EXPECT_EQ(added.stopid, 0);
    ASSERT_EQ(added.SServices.size(), 1u);
    EXPECT_EQ(added.SServices[0]->Code.str(), "STDD");
    EXPECT_EQ(added.SServices[0]->desc.str(), "Standard added drop ");
    EXPECT_EQ(added.SServices[0]->rateno, 7);
    EXPECT_EQ(added.SServices[0]->qty, Money(3));
    EXPECT_EQ(added.SServices[0]->charge, Money(20));

    TStop timed;
    // A blank addrop counts as none, so the line keeps its own code T2. Its 3 units are dropped
    // because the basis is T.
    timed.AssignPrimaryServiceOnly(*makeSource("T2", 'T'), &customer);
    ASSERT_EQ(timed.SServices.size(), 1u);
    EXPECT_EQ(timed.SServices[0]->Code.str(), "T2");
    EXPECT_EQ(timed.SServices[0]->qty, Money()) << "a T line starts with no units";

    // XYZ is not among the customer's rates; BAD is, but its addrop NONE is not. Either way the
    // stop gets its address and no line.
    for (const char *code : {"XYZ", "BAD"}) {
        TStop none;
        none.AssignPrimaryServiceOnly(*makeSource(code, 'F'), &customer);
        EXPECT_EQ(none.SSuburb, "MASCOT");
        EXPECT_TRUE(none.SServices.empty()) << code;
    }
    // A null customer is allowed and works like an unknown rate: there is nothing to resolve the
    // code with.
    TStop noCustomer;
    noCustomer.AssignPrimaryServiceOnly(*makeSource("STD", 'F'), nullptr);
    EXPECT_TRUE(noCustomer.SServices.empty());
}

// Leading blanks, the line break and the trailing blank in the text survive. Assign carries the
// text to another note but not the id, so the copy does not pass for the stored note.
TEST(Note, ReadsAttributesAndUntrimmedText)
{
    pugi::xml_document doc;
    TNote n(Parse(doc, R"(<note code="GEN" name="maria" id="12" index="3" time="20240305073100">  two
lines </note>)"));
    EXPECT_EQ(n.code.str(), "GEN");
    EXPECT_EQ(n.optr.str(), "maria");
    EXPECT_EQ(n.id, 12);
    EXPECT_EQ(n.index, 3);
    EXPECT_EQ(n.timestamp, EncodeDateTime(2024, 3, 5, 7, 31));
    EXPECT_EQ(n.note, "  two\nlines ");
    TNote copy;
    copy.Assign(n);
    EXPECT_EQ(copy.note, n.note);
    EXPECT_EQ(copy.id, 0);
}

// UsaSettings is a global that changes how weights are read, so each part sets it before parsing
// rather than relying on what ran earlier.
TEST(Dimensions, GoodsDetailWeights)
{
    UsaSettings = false;
    pugi::xml_document doc;
    TDimensions a(Parse(doc, R"(<goodsdetail line="1" count="4" x="1.2" y="0.80" z="0.6" itemkg="2.5" kg="99"
        volume="0.576" description="Crated pumps" instruction="Upright" dgclass="3" dgunnumber="1263" dgqty="20L"/>)"));
    EXPECT_EQ(a.item, 1);
    EXPECT_EQ(a.items, 4);
    EXPECT_DOUBLE_EQ(a.x, 1.2);
    EXPECT_EQ(a.ystr, "0.80");
    EXPECT_DOUBLE_EQ(a.itemkg, 2.5);
    // The weight of one item times the count wins over the total given: 4 x 2.5 = 10, and kg="99"
    // is ignored.
    EXPECT_DOUBLE_EQ(a.kg, 10);
    EXPECT_EQ(a.weight, "10.0 kg");
    EXPECT_EQ(a.volume, "0.576");
    EXPECT_EQ(a.instructions, "Upright");
    EXPECT_EQ(a.dgUN, "1263");
    EXPECT_EQ(a.conv, 0.0);

    pugi::xml_document doc2;
    // Without itemkg the kg attribute is already the total, so it is not multiplied by the count:
    // 7 stays 7, not 14.
    TDimensions b(Parse(doc2, R"(<goodsdetail count="2" kg="7"/>)"));
    EXPECT_DOUBLE_EQ(b.kg, 7);
    EXPECT_EQ(b.weight, "7.0 kg");

    UsaSettings = true;
    pugi::xml_document doc3;
    TDimensions c(Parse(doc3, R"(<goodsdetail count="2" kg="7" lbs="15"/>)"));
    // With the US setting the field named kg holds pounds, taken from lbs, and the text gets the
    // matching unit. Code that uses the number has to look at the setting too.
    EXPECT_DOUBLE_EQ(c.kg, 15);
    EXPECT_EQ(c.weight, "15.0 lbs");
    // Puts the global back for later tests. The checks above are EXPECTs, which do not leave the
    // test, so this line is reached even when one fails.
    UsaSettings = false;
}

TEST(Dimensions, DimensionNoteIsReadInExactCentimetres)
{
    const struct {
        const char *text;
        int items;
        double x, y, z, kg;
        const char *weight;
    } cases[] = {
        {"Items: 3\nDimensions: 1.20 x 0.5 x 0.3\nWeight: 250kg", 3, 120, 50, 30, 250, "250kg"},
        {"Dimensions: 0.29 x 0.29 x 0.57\nWeight: 2500\nItems: 7", 7, 29, 29, 57, 2.5, "2500kg"},
        {"Dimensions: 1.15 x 2.01 x 0.07\r\nWeight: 12.7 kg", 0, 115, 201, 7, 12.7, "13kg"},
        {"no labels at all", 0, 0, 0, 0, 0, "0kg"},
    };
    // Dimensions are in metres in the note and in centimetres in the record. They are compared
    // exactly because a plain multiplication would be off: 0.29 x 100 gives 28.999999999999996 in
    // a double. The cases also show that labels may come in another order, that lines may end in
    // \r\n, and that a missing label leaves zero. In the third case the weight text is rounded to
    // 13kg while kg keeps 12.7.
    for (const auto &c : cases) {
        TNote n;
        n.code = QStringLiteral("DIM");
        n.note = QString::fromLatin1(c.text);
        TDimensions d(n);
        EXPECT_EQ(d.items, c.items) << c.text;
        EXPECT_EQ(d.x, c.x) << c.text;
        EXPECT_EQ(d.y, c.y) << c.text;
        EXPECT_EQ(d.z, c.z) << c.text;
        EXPECT_DOUBLE_EQ(d.kg, c.kg) << c.text;
        EXPECT_EQ(d.weight, c.weight) << c.text;
    }

    TNote full;
    full.note = QStringLiteral("Description: Pumps \nVolume: 0.5 m3\nInstructions: Forklift\nDG Class: 3\n"
                               "DG UN#: 1263\nDG QTY: 20L\nCubic Conversion: 250");
    // The note's code was left empty here, and the labels are still read. The blank after "Pumps"
    // is trimmed, and the volume stays text with its unit.
    TDimensions d(full);
    EXPECT_EQ(d.description, "Pumps");
    EXPECT_EQ(d.volume, "0.5 m3");
    EXPECT_EQ(d.instructions, "Forklift");
    EXPECT_EQ(d.dgclass, "3");
    EXPECT_EQ(d.dgUN, "1263");
    EXPECT_EQ(d.dgqty, "20L");
    EXPECT_DOUBLE_EQ(d.conv, 250);
}
