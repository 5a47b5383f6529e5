// The driver record: reading a driver file element, copying, the vehicle
// icon and colour rules, compliance texts, descriptions and addresses.
#include "DriverTestSupport.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/ZoneTables.h"

#include <gtest/gtest.h>

namespace {

// Fixture for tests that read records through MakeDriver or fill a TdriverDetails by hand. The
// preferences, ShellServices and UseNewMapIcons are globals that the tests change freely without
// restoring them, so both ends of each test put them back.
class DriverRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DefaultPreferences();
        ShellServices.clear();
        UseNewMapIcons = false;
    }
    void TearDown() override
    {
        DefaultPreferences();
        // The compliance test installs a lambda that refers to one of its own local variables. It
        // must be gone before later code could call it.
        ShellServices.clear();
        UseNewMapIcons = false;
    }
};

TEST_F(DriverRecordTest, NumberAndDisplayNumber)
{
    struct Case {
        const char *xml;
        bool force;
        const char *drno;
        int drNumber;
        const char *despno;
        int despnono;
        const char *display;
    };
    // A blank or spaces-only despatch number falls back to the driver number, and so does a filled
    // one when the preference forces it. Otherwise the text is kept, cut to five characters
    // ("123456" gives "12345"). Its numeric form is 0 unless the whole text is a number: "007"
    // gives 7, but "12B" gives 0 and not 12.
    const Case cases[] = {
        {R"(<r dr_number="0123" dr_despno=""/>)", false, "0123", 123, "0123", 123, "0123"},
        {R"(<r dr_number="0123" dr_despno="  "/>)", false, "0123", 123, "0123", 123, "0123"},
        {R"(<r dr_number="0123" dr_despno="77"/>)", true, "0123", 123, "0123", 123, "0123"},
        {R"(<r dr_number="0123" dr_despno="77"/>)", false, "0123", 123, "77", 77, "77"},
        {R"(<r dr_number="0050" dr_despno="A12"/>)", false, "0050", 50, "A12", 0, "A12"},
        {R"(<r dr_number="0007" dr_despno="007"/>)", false, "0007", 7, "007", 7, "007"},
        {R"(<r dr_number="0051" dr_despno="123456"/>)", false, "0051", 51, "12345", 12345, "12345"},
        {R"(<r dr_number="0052" dr_despno="12B"/>)", false, "0052", 52, "12B", 0, "12B"},
    };
    for (const Case &c : cases) {
        // Set before the record is built, because the forced row expects the stored despno itself,
        // not just the displayed text, to become "0123".
        PrefForceDriverNumberDisp = c.force;
        const auto d = MakeDriver(c.xml);
        SCOPED_TRACE(c.xml);
        EXPECT_EQ(d->drno.str(), c.drno);
        EXPECT_EQ(d->drNumber, c.drNumber);
        EXPECT_EQ(d->despno.str(), c.despno);
        EXPECT_EQ(d->despnono, c.despnono);
        EXPECT_EQ(d->GetDriverDisplayNumber(), c.display);
    }
}

TEST_F(DriverRecordTest, FieldsFromTheRecord)
{
    // First name and surname are both 30 characters, so the joined name would need 61 and has to
    // be cut.
    const QString thirty = QString(30, u'x');
    // The bytes stay in a named variable so that the pointer from constData() remains valid while
    // the record is read.
    const QByteArray xml = QStringLiteral(
        R"(<record dr_number="0012" dr_fname="%1" dr_sname="%1" dr_d_sta="20240301" dr_licexp="20261231"
            dr_vehicle="%2" dr_mob="BINDERS" dr_equip="2.4x1.2" dr_company="MELBX" dr_gvm="4500"
            dr_volume="12.5" dr_trayheight="1.1" dr_isdg="1" dr_isbfm="2" dr_rosteredstart="730"
            dr_mobid=" ABC " dr_mradio="b" dr_sradio="a" dr_smob="t" dr_tonne="6" dr_drbase="H" dr_drrate="35"
            dr_loginsub="17" dr_regexp="20250101">
            <dr_addr> 4/12 High St </dr_addr><DR_COMMENTS>Early &amp; keen</DR_COMMENTS>
            <dr_baddr><b>not text</b></dr_baddr></record>)")
                               .arg(thirty, QString(60, u'V'))
                               .toUtf8();
    const auto d = MakeDriver(xml.constData());
    // 30 characters, the space and the first 9 of the surname make up the limit of 40.
    EXPECT_EQ(d->drname.str(), QString(30, u'x') + u' ' + QString(9, u'x'));
    EXPECT_EQ(d->drname.length(), 40);
    EXPECT_EQ(d->drstart, EncodeDate(2024, 3, 1));
    EXPECT_EQ(d->drlexpires, EncodeDate(2026, 12, 31));
    EXPECT_EQ(d->drclass.str(), QString(50, u'V'));
    // One attribute can feed two fields: dr_mob fills drmob and drLoadBinders, and dr_equip fills
    // drequip and drDims.
    EXPECT_EQ(d->drmob.str(), "BINDERS");
    EXPECT_EQ(d->drLoadBinders, "BINDERS");
    EXPECT_EQ(d->drequip.str(), "2.4x1.2");
    EXPECT_EQ(d->drDims, "2.4x1.2");
    EXPECT_EQ(d->drcompany.str(), "MELB");
    EXPECT_EQ(d->gvm, 4500);
    EXPECT_DOUBLE_EQ(d->volume, 12.5);
    EXPECT_DOUBLE_EQ(d->drTrayH, 1.1);
    EXPECT_TRUE(d->isdg);
    // The attribute holds "2", which does not count as true; dr_isdg with "1" does.
    EXPECT_FALSE(d->isBFM);
    EXPECT_EQ(d->drRosteredStartTime, EncodeTime(7, 30));
    // The mobile id loses its outer spaces, while the address further down keeps them.
    EXPECT_EQ(d->drmobid.str(), "ABC");
    EXPECT_EQ(d->drBearers, "b");
    EXPECT_EQ(d->drAngles, "a");
    EXPECT_EQ(d->drTailGate, "t");
    EXPECT_EQ(d->drPLTSp, "6");
    EXPECT_EQ(d->payBasis, "H");
    EXPECT_EQ(d->payQty, 35);
    EXPECT_EQ(d->drloginsub, 17);
    // Stays a plain yyyymmdd number, unlike the start and licence dates above, which become date
    // values.
    EXPECT_EQ(d->drregoExp, 20250101);
    EXPECT_EQ(d->drAddress, " 4/12 High St ");
    // The element is written in capitals in the record and is still found, with its entity
    // decoded.
    EXPECT_EQ(d->drComment, "Early & keen");
    // dr_baddr holds a child element and no text of its own, so nothing is taken from inside the
    // child.
    EXPECT_TRUE(d->drbaddr.isEmpty());
    // From here on the values are defaults that no attribute of the record supplies.
    EXPECT_TRUE(d->drAvailable);
    EXPECT_FALSE(d->visible);
    EXPECT_EQ(d->drloggedon, 0);
    EXPECT_TRUE(d->equipmentList.empty());
}

TEST_F(DriverRecordTest, ComplianceAndRosteredStart)
{
    struct Case {
        const char *compliance;
        QList<int> codes;
    };
    // Commas and spaces both separate codes, and empty or non-numeric pieces are dropped. Order
    // and duplicates survive. Quotes hold a piece together: "8" gives 8, while "1 2" is one piece
    // that is no number, so the last row leaves 8 and 9.
    const Case cases[] = {
        {"3,5 7,,x", {3, 5, 7}},
        {"", {}},
        {"4,4", {4, 4}},
        {R"(&quot;8&quot;,&quot;1 2&quot; 9)", {8, 9}},
    };
    for (const Case &c : cases) {
        // The value is pasted into the attribute unescaped, which is why the quotes in the last
        // case are written as entities.
        const QByteArray xml = QByteArray(R"(<r dr_number="1" dr_compliance=")") + c.compliance + "\"/>";
        EXPECT_EQ(MakeDriver(xml.constData())->compliance, c.codes) << c.compliance;
    }
    struct Start {
        const char *value;
        TDateTime time;
    };
    // The value is read as hours and minutes without a colon, so 730 is 7:30. Minute 60 and
    // negative values give 0, the same result as a start of "0".
    const Start starts[] = {{"730", EncodeTime(7, 30)}, {"2460", 0}, {"2359", EncodeTime(23, 59)},
                            {"1260", 0}, {"-5", 0}, {"0", 0}};
    for (const Start &s : starts) {
        const QByteArray xml = QByteArray(R"(<r dr_number="1" dr_rosteredstart=")") + s.value + "\"/>";
        EXPECT_EQ(MakeDriver(xml.constData())->drRosteredStartTime, s.time) << s.value;
    }
}

TEST_F(DriverRecordTest, ComplianceChecksAndTexts)
{
    const auto d = MakeDriver(R"(<r dr_number="1" dr_compliance="5,2,30"/>)");
    // With no service installed to name required codes, the check passes.
    EXPECT_TRUE(d->CheckCompliance());
    QList<int> required{3};
    // Captures by reference, so assigning to required below changes what the next check sees
    // without installing the hook again.
    ShellServices.onCurrentCompliance = [&] { return required; };
    EXPECT_FALSE(d->CheckCompliance());
    required = {5, 2};
    // The driver's additional code 30 does no harm; only a missing required code fails the check.
    EXPECT_TRUE(d->CheckCompliance());

    EXPECT_EQ(d->ShowComplianceDots(), "");
    PrefShowComplianceDots = true;
    EXPECT_EQ(d->ShowComplianceDots(), "...");
    EXPECT_EQ(MakeDriver(R"(<r dr_number="1"/>)")->ShowComplianceDots(), "");

    // The fixture does not restore this table, so the test saves it and puts it back. The EXPECT
    // in between does not leave the function on failure, so the restore still runs.
    const auto saved = ComplianceCodes;
    ComplianceCodes.fill(QString());
    ComplianceCodes[5] = "DG";
    ComplianceCodes[2] = "WWC";
    // A code the table cannot hold shows as its number.
    EXPECT_EQ(d->ShowComplianceInfo(), "DG,WWC,30");
    ComplianceCodes = saved;
}

TEST_F(DriverRecordTest, IconsAndColours)
{
    PrefVehicleType1b = "Van";
    PrefVehicleType3a = "VAN";
    PrefVehicleType2b = "Semi";
    PrefVehicleType4c = "Ute";
    PrefVehicleType5c = "Ute";
    PrefVehicleMapColour1 = "Blue";
    PrefVehicleMapColour2 = "Red";
    PrefVehicleMapColour3 = "Purple";
    PrefVehicleMapColour4 = "Grey";
    PrefVehicleMapColour5 = "Orange";
    // Slots 2 and 3 both match "semi" whatever the case, and the lower slot's colour is expected.
    PrefVehicleColourType[2] = "semi";
    PrefVehicleColour[2] = 0x00FF00;
    PrefVehicleColourType[3] = "SEMI";
    PrefVehicleColour[3] = 0x0000FF;

    struct Case {
        const char *cls;
        const char *icon;
        const char *colour;
        TColor vacant;
    };
    // Icon and colour settle a double match differently. "ute" stands in groups 4 and 5: the icon
    // comes from group 4 (blob), the colour from group 5 (orange). The 7 is the caller's own
    // fallback, returned when no vacant colour slot matches.
    const Case cases[] = {
        {"", "standard", "green", 7},
        {"van", "square", "purple", 7},   // column a beats b for the icon; group 3 beats 1 for the colour
        {"semi", "semi", "red", 0x00FF00},
        {"ute", "blob", "orange", 7},     // within a column the lower group wins
        {"Bike", "standard", "green", 7},
    };
    for (const Case &c : cases) {
        TdriverDetails d;
        d.drclass = QString::fromLatin1(c.cls);
        SCOPED_TRACE(c.cls);
        EXPECT_EQ(d.GetIcon(false), c.icon);
        EXPECT_EQ(d.GetIconColour(), c.colour);
        EXPECT_EQ(d.GetVacantColour(7), c.vacant);
    }
    TdriverDetails d;
    d.drclass = "semi";
    EXPECT_EQ(d.GetIcon(true), "semi");
    // The flag takes effect on the next call, and only for GetIcon(true); GetIcon(false) keeps the
    // old name.
    UseNewMapIcons = true;
    EXPECT_EQ(d.GetIcon(true), "pardo");
    EXPECT_EQ(d.GetIcon(false), "semi");
}

TEST_F(DriverRecordTest, EmptyClassMatchesNoEmptyColourSlot)
{
    // Most slots are empty by default: an empty class still keeps "green".
    PrefVehicleMapColour5 = "Orange";
    // The class is left unset, so comparing it directly with an unset slot would count as a match.
    TdriverDetails d;
    EXPECT_EQ(d.GetIconColour(), "green");
    EXPECT_EQ(d.GetVacantColour(9), 9);
}

TEST_F(DriverRecordTest, Descriptions)
{
    const TDateTime today = EncodeDate(2026, 12, 12);
    TdriverDetails d;
    d.despno = "007";
    d.drname = "Ann Lee";
    EXPECT_EQ(d.GetDriverNoNameDescription(), "");
    // The spaces and the dash around the empty description remain, hence the two spaces at the
    // end.
    EXPECT_EQ(d.GetDriverDescription(), "  007 Ann Lee -  ");

    d.drlocation = "NORTH";
    d.drUpdated = today + EncodeTime(10, 15);
    d.drClearTime = today + EncodeTime(9, 40);
    // The expected texts borrow the program's own time format, so this test checks only how the
    // parts are put together.
    const QString updated = TimeStampText(d.drUpdated);
    const QString cleared = TimeStampText(d.drClearTime);
    EXPECT_EQ(d.GetDriverNoNameDescription(), "NORTH at " + updated + " (Cleared " + cleared + ")");
    d.drJobs = 2;
    // As soon as there are jobs the count leads and the cleared time is left out, although
    // drClearTime is still set.
    EXPECT_EQ(d.GetDriverNoNameDescription(), "2 jobs  NORTH at " + updated);
    d.drJobs = 0;
    // drMulti alone also produces a job count, here in the singular.
    d.drMulti = 1;
    EXPECT_EQ(d.GetDriverNoNameDescription(), "1 job  NORTH at " + updated);
    d.drMulti = 0;
    d.drClearTime = 0;
    EXPECT_EQ(d.GetDriverNoNameDescription(), "NORTH at " + updated);
    EXPECT_EQ(d.GetDriverDescription(), "  007 Ann Lee - NORTH at " + updated + " ");
    d.drlocation.clear();
    d.drJobs = 3;
    // Without a location the update time goes too, even though drUpdated is still set.
    EXPECT_EQ(d.GetDriverNoNameDescription(), "3 jobs  ");
}

TEST_F(DriverRecordTest, Addresses)
{
    struct Case {
        const char *address;
        const char *postcode;
        const char *noPostcode;
        const char *withPostcode;
    };
    // A leading "4/" or "Unit 4," is removed, but "UNITS 4," is not recognised and stays. Outer
    // spaces are trimmed, then each space, ampersand, carriage return and line feed becomes one
    // plus: " & " gives three, a line break two. A blank postcode adds no trailing plus.
    const Case cases[] = {
        {"4/12 HIGH ST", "2000", "12+HIGH+ST", "12+HIGH+ST+2000"},
        {"Unit 4, 12 HIGH ST", "", "12+HIGH+ST", "12+HIGH+ST"},
        {"12 HIGH ST & CO", " ", "12+HIGH+ST+++CO", "12+HIGH+ST+++CO"},
        {"  12 Low Rd\r\nBACK  ", "3000", "12+Low+Rd++BACK", "12+Low+Rd++BACK+3000"},
        {"UNITS 4, 12 HIGH ST", "", "UNITS+4,+12+HIGH+ST", "UNITS+4,+12+HIGH+ST"},
        // query characters and non-ASCII letters cannot break the web address
        {"12 Main St #3?a=b%", "", "12+Main+St+%233%3Fa%3Db%25", "12+Main+St+%233%3Fa%3Db%25"},
        {"1 Café Lane", "3000", "1+Caf%C3%A9+Lane", "1+Caf%C3%A9+Lane+3000"},
    };
    for (const Case &c : cases) {
        TdriverDetails d;
        // Read as UTF-8 because one address has an accented letter, whose two bytes appear as
        // %C3%A9 in the result.
        d.drAddress = QString::fromUtf8(c.address);
        d.drpcode = QString::fromLatin1(c.postcode);
        SCOPED_TRACE(c.address);
        EXPECT_EQ(d.GetDriverAddressNoPostcode(), c.noPostcode);
        EXPECT_EQ(d.GetDriverAddress(), c.withPostcode);
    }
}

TEST_F(DriverRecordTest, AssignCopiesItsFieldsOnly)
{
    auto from = MakeDriver(R"(<r dr_number="0012" dr_despno="12" dr_fname="Ann" dr_sname="Lee" dr_vehicle="Van"
                              dr_rego="ABC123" dr_mob="m" dr_mobid="dev"/>)");
    from->drfromsub = "Richmond";
    from->drtosub = "Carlton";
    from->drlatep = 2;
    from->drPay = Money(50);
    from->drloggedon = 3;
    from->drJobs = 4;
    from->drlat = -37.8;
    TdriverDetails to;
    // The target starts with values of its own, so a field that Assign skips can be told from one
    // it overwrites or resets: 5 must survive although the source holds 3.
    to.drloggedon = 5;
    to.drmob = "keep";
    to.Assign(*from);
    EXPECT_EQ(to.drno.str(), "0012");
    EXPECT_EQ(to.drNumber, 12);
    EXPECT_EQ(to.drname.str(), "Ann Lee");
    EXPECT_EQ(to.drclass.str(), "Van");
    EXPECT_EQ(to.drrego.str(), "ABC123");
    EXPECT_EQ(to.drfromsub, "Richmond");
    EXPECT_EQ(to.drtosub, "Carlton");
    EXPECT_EQ(to.drlatep, 2);
    EXPECT_EQ(to.drPay, Money(50));
    EXPECT_TRUE(to.drAvailable);
    EXPECT_EQ(to.drloggedon, 5);
    EXPECT_EQ(to.drmob.str(), "keep");
    // The source has "dev" here, four jobs and a latitude; none of them may reach the copy.
    EXPECT_TRUE(to.drmobid.isEmpty());
    EXPECT_EQ(to.drJobs, 0);
    EXPECT_EQ(to.drlat, 0);
}

} // namespace
