// The customer record read from a details reply, and its rate look-up.
#include <gtest/gtest.h>

#include "model/TCustomer.h"

// One details element fills the record in the constructor, and GetRate then searches the rates
// that parsing stored. The sample deliberately has gaps, over-long values and foreign children, so
// the checks also fix what happens to incomplete input.
TEST(Customer, ReadsDetailsReferencesAndRates)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(R"(<customer cname="Acme Engineering" clno="ACME-LONG-NUMBER" company="0"
        iaddr0="12 Foundry Road" iaddr2="NSW 2147" daddr1="Dock 3" dsub="SEVEN HILLS" dsubno="412"
        bphone="02 9624 1100" bcont="Mary" ephone="0412" econt="After hours" bf="$1520.75" billto="ACME"
        bal0="$1520.75" bal3="$12.50" crstat="OK" reqcref="Y" req2cref="N" ownno="N" reqcaller="Y"
        ref1name="Purchase order" ref2name="Cost centre">
        <references><ref value="PO-1"/><ref value="PO-2"/><other value="x"/></references>
        <rates><rate code="STD" desc="Standard" base="STD" addrop="STDD" nextchg="" rateno="1" prepaid="Y"
        cost="1850" per="1"/><tariff code="NOPE"/><rate code="EXP" desc="Express rate with a long description"
        rateno="2"/></rates></customer>)"));
    TCustomer c(doc.document_element());
    EXPECT_EQ(c.name, "Acme Engineering");
    EXPECT_EQ(c.clno.str(), "ACME-LONG-") << "client number is ten characters at most";
    EXPECT_EQ(c.iaddr[0], "12 Foundry Road");
    // The element gives iaddr0 and iaddr2 but no iaddr1: a missing line leaves its own slot empty,
    // and later lines do not move up.
    EXPECT_EQ(c.iaddr[1], "");
    EXPECT_EQ(c.daddr[1], "Dock 3");
    EXPECT_EQ(c.dsubno, 412);
    EXPECT_EQ(c.ipcode, 0);
    // Raw money counts ten-thousandths, so $1520.75 is 1520.75 x 10000 = 15207500; the dollar sign
    // is accepted.
    EXPECT_EQ(c.bf, Money::FromRaw(15207500));
    EXPECT_EQ(c.cbal[3], Money::FromRaw(125000));
    EXPECT_EQ(c.cbal[4], Money());
    EXPECT_EQ(c.reqRef1, "Y");
    EXPECT_EQ(c.reqCaller, "Y");
    EXPECT_EQ(c.ref2name, "Cost centre");
    EXPECT_EQ(c.references, QStringList({"PO-1", "PO-2"}));
    ASSERT_EQ(c.rates.size(), 2u) << "a rates child that is not a rate is skipped";
    EXPECT_TRUE(c.rates[0]->prepaid);
    EXPECT_EQ(c.rates[0]->cost, 1850);
    // A rate description is cut at 30 characters.
    EXPECT_EQ(c.rates[1]->desc.str(), "Express rate with a long descr");

    // Surrounding blanks and case do not matter. The result points at the rate the customer owns,
    // not at a copy, so it must not outlive the customer.
    EXPECT_EQ(c.GetRate(QStringLiteral("exp ")), c.rates[1].get());
    EXPECT_EQ(c.GetRate(QStringLiteral("  Std")), c.rates[0].get());
    // STDD appears here just as the addrop of STD; the look-up compares rate codes and does not
    // search addrop.
    EXPECT_EQ(c.GetRate(QStringLiteral("STDD")), nullptr);
    EXPECT_EQ(TCustomer::GetRate(nullptr, QStringLiteral("STD")), nullptr);
    EXPECT_EQ(c.GetRate(QStringLiteral("STD"))->addrop.str(), "STDD");
}
