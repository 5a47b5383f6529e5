// The start-of-day loaders against the real test server: reference lists,
// the tables of the server-held zone, rank and service files, and a suburb
// table loaded from "GetSuburbList".
#include "SuburbLoading.h"
#include "ServerFixture.h"
#include "TempFolderScope.h"

#include "core/Globals.h"
#include "core/ReferenceLists.h"
#include "core/Suburbs.h"
#include "core/TFQivP.h"
#include "core/ZoneTables.h"
#include "platform/DownloadProgress.h"
#include "platform/MessageDialog.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// Runs the start-of-day loaders and checks the global lists and tables they fill, since the
// loaders hand back their results there. Many tests load the demo data first, then a made-up reply
// or a replaced file with awkward entries, and then a lost or refused request, to show what is
// emptied, reset or kept. Save keeps the original of each server file it replaces. TearDown clears
// waiting faults, writes those originals back over the link and only then ends the base fixture,
// so one test's files do not reach the next.
class LoaderTest : public LinkedServerTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LinkedServerTest::SetUp());
        // A message left by an earlier test would otherwise be counted against this one in
        // TearDown.
        ClearUnansweredMessages();
    }
    void TearDown() override
    {
        // No loader shows a message box.
        EXPECT_TRUE(UnansweredMessages().isEmpty());
        // Put back the demo files a test replaced.
        ASSERT_TRUE(server->control("<reset/>"));
        // The reset has to come first, or a fault still waiting could hit these saves. The two
        // first_child steps go below "keep" and the element inside it, down to the file's root,
        // which is what SaveFile takes.
        for (auto it = saved.begin(); it != saved.end(); ++it)
            EXPECT_TRUE(FQivP->SaveFile(it->first, it->second->document_element().first_child().first_child()));
        // Comes last because the saves above still need the link.
        LinkedServerTest::TearDown();
    }

    // Stores a server-held file, as the editors do, keeping the original.
    void Save(const QString &name, const char *xmlText)
    {
        // Only the first Save of a name keeps a copy. A second one would otherwise take the test's
        // own text for the original and write that back.
        if (saved.find(name) == saved.end()) {
            auto original = std::make_unique<pugi::xml_document>();
            // A fatal assertion here ends only Save; the calling test carries on with the failure
            // recorded.
            ASSERT_TRUE(FQivP->LoadFile(name, original->append_child("keep"), QString()));
            // Stored only after the load has succeeded, so that TearDown does not write an empty
            // document over the server's file.
            saved[name] = std::move(original);
        }
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(xmlText));
        ASSERT_TRUE(FQivP->SaveFile(name, doc.document_element()));
    }
    // The next request to the module gets no answer.
    static void LoseNext(const char *module)
    {
        // The fault is used up by one request, so a test that wants two losses calls this twice.
        ASSERT_TRUE(server->control(QString(R"(<close when="before" module="%1"/>)").arg(module)));
    }

    std::map<QString, std::unique_ptr<pugi::xml_document>> saved;
};


// Keeps the order of the list, so comparing the result checks the sorting as well as the contents.
QStringList Codes(const QList<TAssetPtr> &list)
{
    QStringList out;
    for (const auto &a : list)
        out << a->code;
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
TEST_F(LoaderTest, Vehicles)
{
    LoadVehicles();
    // The loader adds an entry with an empty code and the name "   --" after the vehicles, so
    // seven vehicles make eight entries.
    ASSERT_EQ(VehicleTypeList.count(), 8);
    EXPECT_EQ(VehicleTypeList.text(0), QString("B"));
    EXPECT_EQ(VehicleTypeList.object(5)->name, QString("Four tonne truck with tailgate"));
    EXPECT_EQ(VehicleTypeList.find("sv")->name, QString("Small van"));
    EXPECT_EQ(VehicleTypeList.text(7), QString());
    EXPECT_EQ(VehicleTypeList.object(7)->code, QString());
    EXPECT_EQ(VehicleTypeList.object(7)->name, QString("   --"));

    // A reply of three vehicles (one without a code, one of another name).
    ASSERT_TRUE(server->control(R"(<reply module="qivpsmallfiles"><qiv><vehicle STATUS="SUCCESS">)"
                                R"(<vehicle code="V1" desc="A vehicle name that is much longer than forty characters"/>)"
                                R"(<vehicle desc="no code"/><VEHICLE code="V2"/><truck code="T"/><vehicle code="V3" desc="Three"/>)"
                                R"(</vehicle></qiv></reply>)"));
    // The element name is matched without regard to case, so VEHICLE counts and truck does not. A
    // vehicle without a code is skipped, one without a description is kept, and names are cut to
    // 40 characters. Three vehicles and the blank entry make four.
    LoadVehicles();
    ASSERT_EQ(VehicleTypeList.count(), 4);
    EXPECT_EQ(VehicleTypeList.texts(), QStringList({"V1", "V2", "V3", ""}));
    EXPECT_EQ(VehicleTypeList.object(0)->name.length(), 40);

    LoseNext("qivpsmallfiles");
    LoadVehicles();
    // With no reply even the blank entry is missing, so users of the list cannot count on finding
    // it.
    EXPECT_EQ(VehicleTypeList.count(), 0);
}

TEST_F(LoaderTest, NoteCodes)
{
    LoadNoteCodes();
    ASSERT_EQ(NoteCodeList.count(), 5);
    // Here the list text is the description and the object carries the code, the other way round
    // from the vehicles. No blank entry is added.
    EXPECT_EQ(NoteCodeList.text(0), QString("Authority to leave"));
    EXPECT_EQ(NoteCodeList.object(0)->code, QString("ATL"));
    EXPECT_EQ(NoteCodeList.text(4), QString("Tailgate required"));
    LoseNext("qivpsmallfiles");
    LoadNoteCodes();
    EXPECT_EQ(NoteCodeList.count(), 0);
}

TEST_F(LoaderTest, AssetsByCategory)
{
    LoadAssets();
    // AllAssets keeps the order of the reply, while the category lists are sorted by code without
    // regard to case: trk-101 comes before TRK-204, though plain character order would put lower
    // case last.
    EXPECT_EQ(Codes(AllAssets), QStringList({"TRK-204", "trk-101", "TRL-07", "TRL-02", "PJ-3", "CAGE-1", "TRK-310",
                                             "TRL-11", "STRAP-4"}));
    EXPECT_EQ(Codes(TruckAssets), QStringList({"trk-101", "TRK-204", "TRK-310"}));
    EXPECT_EQ(Codes(TrailerAssets), QStringList({"TRL-02", "TRL-07", "TRL-11"}));
    EXPECT_EQ(Codes(OtherAssets), QStringList({"CAGE-1", "PJ-3", "STRAP-4"}));
    // The category lists share the objects of AllAssets.
    EXPECT_EQ(TruckAssets.first().get(), AllAssets.at(1).get());
    const TAssetPtr truck = FindAssetById(11);
    ASSERT_TRUE(truck);
    EXPECT_EQ(truck->name, QString("Isuzu NPR 4 tonne"));
    EXPECT_EQ(truck->colour, RgbToColor(0x0000FF));
    EXPECT_EQ(truck->fontcolour, RgbToColor(0xFFFFFF));
    EXPECT_EQ(truck->count, 0);
    // clNone keeps "no colour" apart from black, which is a real colour with the value 0.
    EXPECT_EQ(FindAssetById(19)->colour, clNone) << "an asset without a colour";
    EXPECT_FALSE(FindAssetById(99));

    ASSERT_TRUE(server->control(R"(<reply module="qivpsmallfiles"><qiv><asset STATUS="SUCCESS">)"
                                R"(<asset id="5" code="FIRST"/><asset id="5" code="SECOND"/></asset></qiv></reply>)"));
    LoadAssets();
    // Two assets with the same id both stay in the lists, but a lookup by id returns the first.
    // Neither has a category, so both land in OtherAssets.
    EXPECT_EQ(FindAssetById(5)->code, QString("FIRST"));
    EXPECT_EQ(OtherAssets.size(), 2);

    LoseNext("qivpsmallfiles");
    LoadAssets();
    EXPECT_TRUE(AllAssets.isEmpty());
    EXPECT_TRUE(TruckAssets.isEmpty() && TrailerAssets.isEmpty() && OtherAssets.isEmpty());
}

TEST_F(LoaderTest, BoxesAndPrintersInOneRequest)
{
    LoadPrinterLists();
    EXPECT_EQ(BoxNames, QStringList({"Tullamarine drop box", "Dandenong drop box", "Port Melbourne drop box"}));
    EXPECT_EQ(PrinterNames, QStringList({"Despatch Laser", "Label Printer 1", "Warehouse Zebra"}));
    const auto sent = server->requests("despatch");
    // Both lists come from one request with two sections, so a lost reply empties both, while a
    // refused section empties only its own list.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.first().text.contains(R"(<printerlist/><box command="list"/>)")) << sent.first().text.toStdString();

    // A refused box section leaves the boxes empty; printers are still read.
    ASSERT_TRUE(server->control(R"(<refuse module="despatch" element="box" command="list" reason="no boxes"/>)"));
    LoadPrinterLists();
    EXPECT_TRUE(BoxNames.isEmpty());
    EXPECT_EQ(PrinterNames.size(), 3);

    LoseNext("despatch");
    LoadPrinterLists();
    EXPECT_TRUE(BoxNames.isEmpty());
    EXPECT_TRUE(PrinterNames.isEmpty());
}

TEST_F(LoaderTest, CompanyImage)
{
    CompanyImageName = "companylogo.jpg";
    LoadCompanyImage();
    ASSERT_TRUE(CompanyImage);
    EXPECT_EQ(CompanyImage->size(), QSize(160, 48));
    const auto sent = server->requests("qivpbinaryfiles");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().responseType, 4);
    EXPECT_TRUE(sent.first().text.contains(R"(<loadimage filename="companylogo.jpg"/>)"));

    // A load that brings no picture (bytes that are not one, the server's
    // refusal in place of the file, no reply) leaves the image held before
    // and says nothing.
    const struct {
        const char *name;
        const char *fault; // null: no reply
    } cases[] = {
        {"bytes that are not a picture",
         "<raw module=\"qivpbinaryfiles\">QivP/1.0 200 OK\nContent-Type: binary/data\nContent-Length: 12\n"
         "Connection: persistent\n\nnot a jpeg!!</raw>"},
        {"the server's refusal in place of the file",
         R"(<reply module="qivpbinaryfiles"><qiv><loadimage STATUS="ERROR" REASON="no such image"/></qiv></reply>)"},
        {"no reply", nullptr},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        // Compares the pointer, not the picture, so replacing the image with an equal copy would
        // fail the test too.
        const std::shared_ptr<QImage> held = CompanyImage;
        if (k.fault)
            ASSERT_TRUE(server->control(k.fault));
        else
            LoseNext("qivpbinaryfiles");
        LoadCompanyImage();
        EXPECT_EQ(CompanyImage, held);
    }

    // With no image name the loader drops the image held and sends nothing. The recorded requests
    // are cleared first because the loads above are still among them.
    CompanyImageName.clear();
    server->clearRequests();
    LoadCompanyImage();
    EXPECT_FALSE(CompanyImage);
    EXPECT_TRUE(server->requests("qivpbinaryfiles").isEmpty());
}

// A company image that does not come whole (cut off mid-file, never
// answered, cancelled by the despatcher as it comes slowly) leaves no image,
// says nothing, and leaves no file behind: neither the download's nor its
// picture's. The next try gets the image.
TEST_F(LoaderTest, ACompanyImageNotComeWholeLeavesNoFile)
{
    CompanyImageName = "companylogo.jpg";
    // Stands before the first load, so that files made during a download show up in Names().
    TempFolderScope temp;
    ASSERT_TRUE(temp.isValid());
    const struct {
        const char *name;
        const char *fault;
    } cases[] = {
        {"cut off mid-file", R"(<close when="middle" module="qivpbinaryfiles"/>)"},
        {"never answered", R"(<close when="before" module="qivpbinaryfiles"/>)"},
        {"cancelled as it comes", R"(<drip module="qivpbinaryfiles" first="100"/>)"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(server->control(k.fault));
        // Lives for one pass of the loop, so the load after the loop runs without a scripted
        // cancel.
        ScriptedDownloadAnswerer cancel(true);
        LoadCompanyImage();
        // Holds only if no image was held beforehand, because a failed load leaves an earlier one
        // in place.
        EXPECT_FALSE(CompanyImage);
        EXPECT_EQ(temp.Names(), QStringList());
        // A link left busy would refuse the next request, and the last load below could not bring
        // the image.
        EXPECT_FALSE(FQivP->busy);
    }
    LoadCompanyImage();
    EXPECT_TRUE(CompanyImage);
    EXPECT_EQ(temp.Names(), QStringList());
    ASSERT_TRUE(server->control("<release/>"));
}

TEST_F(LoaderTest, BikeRates)
{
    pugi::xml_document doc;
    doc.load_string(R"(<borvelbikes default="1500"><service code=" exp " value="250"/>)"
                    R"(<SERVICE code="STD" value="199"/><other code="X" value="1"/>)"
                    R"(<service code="ABCDEFG" value="5"/></borvelbikes>)");
    // Values are cents, so 250 is 2.50 and the default of 1500 is 15.00. Codes are trimmed and cut
    // to five characters as they are loaded: " exp " becomes "exp" and "ABCDEFG" becomes "ABCDE".
    // The other element is ignored.
    LoadBikeRates(doc.document_element());
    ASSERT_EQ(BikeRates.size(), 3);
    EXPECT_EQ(BikeRates.at(0)->serv, QString("exp"));
    EXPECT_EQ(BikeRates.at(2)->serv, QString("ABCDE"));
    EXPECT_EQ(GetBikeRate("EXP"), Money::FromDouble(2.5));
    EXPECT_EQ(GetBikeRate("std"), Money::FromDouble(1.99));
    // A code not in the list gets the default. Lookup ignores case but does not trim, so " EXP"
    // misses "exp" and gets the default as well.
    EXPECT_EQ(GetBikeRate("VIP"), Money::FromDouble(15));
    EXPECT_EQ(GetBikeRate(" EXP"), Money::FromDouble(15)); // compared as passed

    pugi::xml_document none;
    none.load_string("<borvelbikes/>");
    // A reload replaces the default along with the list. Without the attribute the rate is zero,
    // not the 15.00 loaded before.
    LoadBikeRates(none.document_element());
    EXPECT_TRUE(BikeRates.isEmpty());
    EXPECT_EQ(GetBikeRate("EXP"), Money());
}

// ---------------------------------------------------------------------------
TEST_F(LoaderTest, RanksFromTheDemoFile)
{
    LoadRanks();
    EXPECT_EQ(RankNames, QStringList({"City", "Inner South", "West", "North", "South East"}));
    // The table is indexed by suburb code and holds the position of the rank in RankNames, so 0 is
    // "City" and -1 means no rank.
    EXPECT_EQ(SuburbRanks[0], -1);
    EXPECT_EQ(SuburbRanks[1], 0);
    EXPECT_EQ(SuburbRanks[12], 1);
    EXPECT_EQ(SuburbRanks[28], 1);
    EXPECT_EQ(SuburbRanks[38], 4);
    EXPECT_EQ(SuburbRanks[39], -1);
    const auto sent = server->requests("qivpsmallfiles");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.first().text.contains(R"(<xmlload filename="ranks.xml"/>)")) << sent.first().text.toStdString();
}

TEST_F(LoaderTest, RangesStopAtTheTableEnd)
{
    // A list holds single codes and ranges, separated by commas and ended by a full stop. Ranges
    // that run past the table have to be cut at its end, or the loader would write outside it.
    Save("ranks.xml", "<ranks><rank name=\"Far\">5-7,25008-25020.</rank><rank name=\"All\">1-999999.</rank>"
                      "<rank name=\"Late\">6.</rank></ranks>");
    LoadRanks();
    EXPECT_EQ(RankNames.size(), 3);
    // Ranks are applied in file order and the last one wins: code 5 goes from 0 to 1 through
    // "All", and code 6 then goes to 2 through "Late".
    EXPECT_EQ(SuburbRanks[5], 1);
    EXPECT_EQ(SuburbRanks[6], 2);
    EXPECT_EQ(SuburbRanks[25009], 1);
    EXPECT_EQ(SuburbRanks[0], -1);

    Save("zonecolours.xml", "<zones><area color=\"255\" bcolor=\"65280\">1-999999.</area>"
                            "<area color=\"1\" bcolor=\"2\">12000,25000.</area></zones>");
    LoadZoneColours();
    // The range starts at 1, so entry 0 keeps its reset value.
    EXPECT_EQ(ZoneColourTable[0].zone, -1);
    EXPECT_EQ(ZoneColourTable[1].zone, 0);
    EXPECT_EQ(ZoneColourTable[1].colour, 255);
    EXPECT_EQ(ZoneColourTable[1].bcolour, 65280);
    EXPECT_EQ(ZoneColourTable[9999].zone, 0);
    // Colour zones reach every suburb code up to 25,000; a later zone wins.
    EXPECT_EQ(ZoneColourTable[12000].zone, 1);
    EXPECT_EQ(ZoneColourTable[12000].colour, 1);
    EXPECT_EQ(ZoneColourTable[25000].bcolour, 2);
    EXPECT_EQ(ZoneColourTable[24999].zone, 0);

    Save("zonenames.xml", "<zones><area name=\"Big\" adv=\"15\">1-999999.</area></zones>");
    LoadZoneNames();
    // The zone name table is cut at its end in the same way, with 25000 still inside it.
    EXPECT_EQ(ZoneOfSuburb[25000], 0);
    EXPECT_EQ(ZoneOfSuburb[0], -1);
    EXPECT_EQ(ZoneNameList.object(0)->advNotice, 15);
}

TEST_F(LoaderTest, ColourZonesAndZoneNamesFromTheDemoFiles)
{
    LoadZoneColours();
    EXPECT_EQ(ZoneColourTable[3].zone, 0);
    EXPECT_EQ(ZoneColourTable[3].colour, 16777215);
    EXPECT_EQ(ZoneColourTable[3].bcolour, 8388608);
    EXPECT_EQ(ZoneColourTable[30].zone, 3);
    // A suburb in no colour zone keeps -1 and has clNone for both colours, so it cannot be taken
    // for zone 0.
    EXPECT_EQ(ZoneColourTable[20].zone, -1);
    EXPECT_EQ(ZoneColourTable[20].colour, clNone);
    EXPECT_EQ(ZoneColourTable[20].bcolour, clNone);

    LoadZoneNames();
    EXPECT_EQ(ZoneNameList.texts(), QStringList({"Central", "Inner East", "West", "North", "East", "South East"}));
    // Names are found without regard to case: "west" finds "West".
    EXPECT_EQ(ZoneNameList.find("west")->advNotice, 60);
    EXPECT_TRUE(ZoneNameList.object(0)->list.isEmpty());
    EXPECT_TRUE(ZoneNameList.object(0)->zoneEmail.isEmpty());
    EXPECT_EQ(ZoneOfSuburb[9], 0);
    EXPECT_EQ(ZoneOfSuburb[24], 1);
    EXPECT_EQ(ZoneOfSuburb[36], 4);

    // A suburb taken out of every zone goes back to -1 on reload.
    Save("zonenames.xml", "<zones><area name=\"Central\" adv=\"30\">1-5.</area></zones>");
    // The whole table has to be reset before the new ranges are applied. Otherwise codes 9 and 24
    // would keep zones 0 and 1 from the earlier load, and 1 is no longer a position in the list.
    LoadZoneNames();
    EXPECT_EQ(ZoneNameList.count(), 1);
    EXPECT_EQ(ZoneOfSuburb[9], -1);
    EXPECT_EQ(ZoneOfSuburb[24], -1);
    EXPECT_EQ(ZoneOfSuburb[5], 0);
}

TEST_F(LoaderTest, AreaNamesAndRedirects)
{
    LoadAreaNames();
    EXPECT_EQ(AreaNameList.texts(), QStringList({"Metro", "Country", "Interstate", "Airport"}));
    EXPECT_TRUE(AreaNameList.object(0)->sorted);
    EXPECT_FALSE(AreaNameList.object(1)->sorted);
    EXPECT_TRUE(AreaNameList.object(3)->sorted); // "Yes"
    EXPECT_EQ(AreaNameList.object(0)->servno, 0);

    LoadServiceAreaRedirects();
    // An area without a map entry leads to itself, as 5 does here, so the table can be used for
    // any area from 1 to 100 without a separate check.
    EXPECT_EQ(ServiceAreaRedirect[4], 1);
    EXPECT_EQ(ServiceAreaRedirect[7], 2);
    EXPECT_EQ(ServiceAreaRedirect[5], 5);

    Save("servarearedirect.xml", "<maps><map from=\"5\" to=\"9\"/><map from=\"0\" to=\"3\"/>"
                                 "<map from=\"101\" to=\"3\"/><map from=\"-4\" to=\"3\"/></maps>");
    // Source areas 0, 101 and -4 lie outside 1 to 100 and are dropped. The loop also shows that
    // the earlier maps from 4 and 7 are gone and lead to themselves again.
    LoadServiceAreaRedirects();
    for (int a = 1; a <= 100; ++a)
        EXPECT_EQ(ServiceAreaRedirect[a], a == 5 ? 9 : a) << a;
}

TEST_F(LoaderTest, LatePickupServices)
{
    LoadLatePickupServices();
    EXPECT_EQ(LatePickupServices.texts(), QStringList({"1T", "EXP", "STD", "VIP"}));
    EXPECT_EQ(LatePickupServices.find("exp")->min, 10);

    Save("spy.xml", "<spy><service code=\"ab\" mins=\"7\"/><SERVICE code=\"AB\" mins=\"9\"/>"
                    "<other code=\"ZZ\" mins=\"1\"/><service code=\"longcode\" mins=\"3\"/></spy>");
    // Codes are put in upper case and cut to five characters, so "longcode" becomes "LONGC". "ab"
    // and "AB" are then the same code, and the first entry with 7 minutes stays.
    LoadLatePickupServices();
    EXPECT_EQ(LatePickupServices.texts(), QStringList({"AB", "LONGC"}));
    EXPECT_EQ(LatePickupServices.find("AB")->min, 7);
    EXPECT_EQ(LatePickupServices.object(0)->serv, QString("AB"));
}

TEST_F(LoaderTest, CompliancesAndJobCountSettingsOnlyAdd)
{
    // Starts from a known state. Slot 9 has no entry in the demo file, so a value planted there
    // survives only if the loader does not clear the array.
    ComplianceCodes.fill(QString());
    ComplianceCodes[9] = "KEPT";
    LoadCompliances();
    EXPECT_EQ(ComplianceCodes[1], QString("DG"));
    EXPECT_EQ(ComplianceCodes[5], QString("AIRSIDE"));
    EXPECT_EQ(ComplianceCodes[9], QString("KEPT"));
    const auto sent = server->requests("qivpsmallfiles");
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_TRUE(sent.last().text.contains(R"(<xmlload filename="compliances.xml" rootname="compliance"/>)"));

    // Ids 0 and 20 are the two ends of the range accepted; 21 and -1 fall outside it and are
    // ignored.
    Save("compliances.xml", "<compliance><item id=\"21\" code=\"OUT\"/><item id=\"-1\" code=\"OUT\"/>"
                            "<item id=\"20\" code=\"LAST\"/><item id=\"0\" code=\"FIRST\"/></compliance>");
    LoadCompliances();
    EXPECT_EQ(ComplianceCodes[20], QString("LAST"));
    EXPECT_EQ(ComplianceCodes[0], QString("FIRST"));
    // The new file has no entry for id 1, so the value from the earlier load is still there.
    EXPECT_EQ(ComplianceCodes[1], QString("DG"));

    // The loader does not empty this list, so codes left by an earlier load have to be cleared
    // before an exact comparison.
    JobCountIgnoredServices.clear();
    LoadJobCountSettings();
    EXPECT_EQ(JobCountIgnoredServices, QStringList({"RET", "CAN"}));
    // A file without settings neither clears the list nor adds to it.
    Save("despatchjobcount.xml", "<qiv/>");
    LoadJobCountSettings();
    EXPECT_EQ(JobCountIgnoredServices, QStringList({"RET", "CAN"}));
}

TEST_F(LoaderTest, UnreadableFilesLeaveTablesReset)
{
    // Everything is filled from the demo files first; tables that were empty from the start would
    // pass the checks below without any reset.
    LoadRanks();
    LoadZoneColours();
    LoadZoneNames();
    LoadAreaNames();
    LoadServiceAreaRedirects();
    LoadLatePickupServices();
    ASSERT_FALSE(RankNames.isEmpty());

    // The refusal covers three loads, so the order matters: ranks, colours and zone names use it
    // up before the lost replies are set.
    ASSERT_TRUE(server->control(R"(<refuse module="qivpsmallfiles" element="xmlload" count="3" reason="gone"/>)"));
    LoadRanks();
    LoadZoneColours();
    LoadZoneNames();
    LoseNext("qivpsmallfiles");
    LoadAreaNames();
    LoseNext("qivpsmallfiles");
    LoadServiceAreaRedirects();
    // This reply reports a failure but carries a usable service entry. The status has to win, so
    // code X must not appear in the list.
    ASSERT_TRUE(server->control(R"(<reply module="qivpsmallfiles"><qiv><xmlload STATUS="FAILURE"><spy><service code="X" mins="1"/></spy></xmlload></qiv></reply>)"));
    LoadLatePickupServices();

    EXPECT_TRUE(RankNames.isEmpty());
    EXPECT_TRUE(std::all_of(SuburbRanks.begin(), SuburbRanks.end(), [](int r) { return r == -1; }));
    EXPECT_TRUE(std::all_of(ZoneColourTable.begin(), ZoneColourTable.end(),
                            [](const TZoneColour &z) { return z.zone == -1 && z.colour == clNone; }));
    EXPECT_EQ(ZoneNameList.count(), 0);
    EXPECT_TRUE(std::all_of(ZoneOfSuburb.begin(), ZoneOfSuburb.end(), [](int z) { return z == -1; }));
    EXPECT_EQ(AreaNameList.count(), 0);
    // The reset value here is the area itself, not -1, so an unreadable file means no redirects.
    EXPECT_EQ(ServiceAreaRedirect[4], 4);
    EXPECT_EQ(LatePickupServices.count(), 0);
}

// ---------------------------------------------------------------------------
TEST_F(LoaderTest, SuburbTableFromTheServer)
{
    // The table is set up once before both companies are loaded, and each load returns the number
    // of suburbs it stored.
    InitSuburbTable();
    EXPECT_EQ(LoadCompanySuburbsForTest(0), 48);
    EXPECT_EQ(LoadCompanySuburbsForTest(1), 38);
    const auto sent = server->requests("GetSuburbList");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(sent.first().text.contains(R"(<suburb order="code" siteid="all" company="0")"));

    // Suburb codes are numbered within a company: code 1 is Melbourne for company 0 and Sydney for
    // company 1, so a code means nothing without its company.
    const TSuburbPtr melbourne = GetSuburb(0, 1);
    ASSERT_TRUE(melbourne);
    EXPECT_EQ(melbourne->name, QString("Melbourne"));
    EXPECT_NEAR(melbourne->slat, -37.8136, 1e-6);
    EXPECT_NEAR(melbourne->slong, 144.9631, 1e-6);
    EXPECT_EQ(GetSuburbNamePostcode(1, 1), QString("Sydney 2000"));
    // The leading zero has to survive; a postcode handled as a number would come out as 800.
    EXPECT_EQ(GetSuburbNamePostcode(0, 42), QString("Darwin City 0800"));
    EXPECT_EQ(PostcodeToState(GetSuburb(0, 42)->postcode), QString("NT"));
    EXPECT_EQ(PostcodeToState(GetSuburb(1, 31)->postcode), QString("ACT"));
    EXPECT_FALSE(GetSuburb(0, 45));

    FillSuburbList(0, false);
    // With false, six of the company's 48 suburbs are left out of the list; with true, all of them
    // are in it. The index counts match what the loads returned.
    EXPECT_EQ(SuburbList->size(), 42);
    FillSuburbList(0, true);
    EXPECT_EQ(SuburbList->size(), 48);
    EXPECT_EQ(SuburbIndex[0].count(), 48);
    EXPECT_EQ(SuburbIndex[1].count(), 38);

    // An element with a blank name is neither indexed nor stored.
    ASSERT_TRUE(server->control(R"(<reply module="GetSuburbList"><suburbs>)"
                                R"(<suburb code="3" name="   " postcode="3000"/><suburb code="4" name="Kept"/>)"
                                R"(<other code="5" name="Skipped"/></suburbs></reply>)"));
    // Of three elements only code 4 is stored, and it is kept although it has no postcode. The
    // count returned leaves out the skipped ones.
    EXPECT_EQ(LoadCompanySuburbsForTest(2), 1);
    EXPECT_FALSE(GetSuburb(2, 3));
    EXPECT_TRUE(GetSuburb(2, 4));
    EXPECT_FALSE(GetSuburb(2, 5));
}
