// Driver loading at log-in, the equipment file and the grid download,
// against the test server.
#include "DriverTestSupport.h"
#include "RawXml.h"
#include "ServerFixture.h"
#include "TempFolderScope.h"

#include "core/Globals.h"
#include "core/XmlHelpers.h"
#include "model/DistanceGrid.h"
#include "platform/DownloadProgress.h"
#include "platform/MessageDialog.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace {

QStringList Sections(const QList<TestServer::Logged> &log)
{
    QStringList out;
    for (const TestServer::Logged &r : log) {
        pugi::xml_document doc;
        doc.load_string(r.text.toUtf8().constData());
        const pugi::xml_node e = doc.document_element().first_child();
        QString s = r.module + QLatin1Char(' ') + QString::fromUtf8(e.name());
        if (e.attribute("filename"))
            s += QLatin1Char(' ') + QString::fromUtf8(e.attribute("filename").value());
        out << s;
    }
    return out;
}

class DriverLoadingTest : public LinkedServerTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LinkedServerTest::SetUp());
        DefaultPreferences();
        ShellServices.clear();
        QString reason;
        ASSERT_TRUE(link->Login("sarah", "sarah", reason)) << reason.toStdString();
        server->clearRequests();
    }
    void TearDown() override
    {
        NewDriverListHandler();
        ResetDistanceGrid();
        LinkedServerTest::TearDown();
    }
    int Pages() const { return int(server->requests("qivpisam").size()); }
};

TEST_F(DriverLoadingTest, DemoDriversInRequestOrder)
{
    ASSERT_TRUE(LoadDrivers());
    const QStringList expected{"qivpisam driver",
                               "despatch loadvehicles",
                               "qivpsmallfiles xmlload despatchAvailableDrivers.xml",
                               "despatch loadvehicles",
                               "despatch drivertopup",
                               "qivpsmallfiles xmlload despatchDriverEquipment.xml"};
    QStringList sent = Sections(server->requests());
    ASSERT_GE(sent.size(), 2);
    EXPECT_EQ(sent.first(), "qivpisam driver");
    while (sent.size() > 1 && sent.at(1) == "qivpisam driver")
        sent.removeAt(1);
    EXPECT_EQ(sent, expected);
    const TestServer::Logged page = server->requests("qivpisam").first();
    EXPECT_TRUE(page.text.contains(
        R"(<driver command="read" resultcount="100" seek="next" key="dr_number"/>)"))
        << page.text.toStdString();

    TDriverListHandler *h = DriverListHandler;
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->driverList.size(), 60u);
    const TdriverDetails *d = h->GetDriverDetails(1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->drname.str(), "Chloe Murphy");
    EXPECT_EQ(d->drAddress, "4 Station Rd");
    EXPECT_EQ(d->drclass.str(), "SV");
    EXPECT_EQ(d->drMinPay, Money(150));
    EXPECT_EQ(d->drPPay, Money(150));
    EXPECT_EQ(d->drDailyRate, Money(280));
    EXPECT_EQ(d->drHourlyRate, Money(42));
    EXPECT_EQ(d->drPHours, Money::FromRaw(311167)); // 1867 minutes
    EXPECT_EQ(d->drDaysWorked, 4);
    EXPECT_EQ(d->drpayLastWeek, Money::FromRaw(9371100));
    EXPECT_EQ(d->drpayYesterday, Money::FromRaw(1591300));
    EXPECT_EQ(d->drMaxCarryWeight, 1000);
    ASSERT_EQ(d->equipmentList.size(), 4u);
    EXPECT_EQ(d->equipmentList[1]->equipment, "Trolley");
    EXPECT_TRUE(d->equipmentList[1]->equipped);
    EXPECT_FALSE(d->equipmentList[0]->equipped);
    EXPECT_EQ(d->palletSpaces, 3);
    EXPECT_TRUE(h->EquipmentLoaded());
    // the available-drivers file lists some drivers only
    EXPECT_TRUE(d->drAvailable);
    EXPECT_FALSE(h->GetDriverDetails(7)->drAvailable);
    EXPECT_EQ(h->GetDriverDetails(7)->despno.str(), "007");
    EXPECT_EQ(h->GetDriverNumber("7"), 7);
}

TEST_F(DriverLoadingTest, EmptySuccessPageEndsTheFile)
{
    ASSERT_TRUE(server->control(R"(<driverpage after="0" answer="empty"/>)"));
    ASSERT_TRUE(LoadDrivers());
    EXPECT_EQ(Pages(), 1);
    EXPECT_TRUE(DriverListHandler->driverList.empty());
    // the later steps still run
    EXPECT_EQ(server->requests("despatch").size(), 3);
}

TEST_F(DriverLoadingTest, UnansweredPageFailsTheLoad)
{
    ASSERT_TRUE(server->control(R"(<driverpage after="0" answer="none"/>)"));
    EXPECT_FALSE(LoadDrivers());
    EXPECT_TRUE(server->requests("despatch").isEmpty());
    EXPECT_TRUE(server->requests("qivpsmallfiles").isEmpty());
}

TEST_F(DriverLoadingTest, UnansweredVehicleRequestEndsTheLoadWithTrue)
{
    ASSERT_TRUE(server->control(R"(<close when="before" module="despatch"/>)"));
    ASSERT_TRUE(LoadDrivers());
    EXPECT_EQ(DriverListHandler->driverList.size(), 60u);
    // the record keeps the driver file's class; nothing after is loaded
    EXPECT_EQ(DriverListHandler->GetDriverDetails(1)->drclass.str(), "SV");
    EXPECT_EQ(DriverListHandler->GetDriverDetails(1)->drMinPay, Money(0));
    EXPECT_TRUE(DriverListHandler->GetDriverDetails(1)->equipmentList.empty());
    EXPECT_EQ(server->requests("despatch").size(), 1);
    EXPECT_TRUE(server->requests("qivpsmallfiles").isEmpty());
    // a failed load leaves nothing to save over
    EXPECT_FALSE(DriverListHandler->SaveEquipment());
}

TEST_F(DriverLoadingTest, EquipmentRoundTrip)
{
    pugi::xml_document original;
    ASSERT_TRUE(link->LoadFile("despatchDriverEquipment.xml", original.append_child("keep"), QString()));
    ASSERT_TRUE(LoadDrivers());
    TDriverListHandler *h = DriverListHandler;
    TdriverDetails *d = h->GetDriverDetails(12);
    d->equipmentList.clear();
    for (const char *name : {"Ramp", "Blankets"}) {
        auto item = std::make_unique<TDriverEquipment>();
        item->equipment = name;
        item->equipped = QLatin1String(name) == QLatin1String("Ramp");
        d->equipmentList.push_back(std::move(item));
    }
    d->palletSpaces = 4;
    server->clearRequests();
    ASSERT_TRUE(h->SaveEquipment());
    const auto saved = server->requests("qivpsmallfiles");
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(saved[0].text.contains(
        R"(<driver drno="0012"><equipment equipmentName="Ramp" equipped="True"/><equipment equipmentName="Blankets" equipped="False"/><palletspaces palletSpaces="4"/></driver>)"))
        << saved[0].text.toStdString();
    EXPECT_EQ(saved[0].text.count("<driver "), 60);

    d->equipmentList.clear();
    d->palletSpaces = 0;
    ASSERT_TRUE(h->LoadEquipment());
    ASSERT_EQ(d->equipmentList.size(), 2u);
    EXPECT_EQ(d->equipmentList[0]->equipment, "Ramp");
    EXPECT_TRUE(d->equipmentList[0]->equipped);
    EXPECT_FALSE(d->equipmentList[1]->equipped);
    EXPECT_EQ(d->palletSpaces, 4);

    // a refused save answers false
    ASSERT_TRUE(server->control(R"(<refuse element="xmlsave" reason="read only"/>)"));
    EXPECT_FALSE(h->SaveEquipment());
    // a load the server cannot answer blocks the next save
    ASSERT_TRUE(server->control(R"(<close when="before" module="qivpsmallfiles"/>)"));
    EXPECT_FALSE(h->LoadEquipment());
    EXPECT_EQ(d->equipmentList.size(), 2u);
    server->clearRequests();
    EXPECT_FALSE(h->SaveEquipment());
    EXPECT_TRUE(server->requests().isEmpty());

    // put the demo file back
    ASSERT_TRUE(server->control("<reset/>"));
    ASSERT_TRUE(link->SaveFile("despatchDriverEquipment.xml",
                               original.document_element().first_child().first_child()));
}

// The equipment file's elements other than drivers, and the drivers this
// console has no record of, are written back as they were, in their places,
// when the drivers' equipment is saved.
TEST_F(DriverLoadingTest, EquipmentFileElementsNotReadAreKept)
{
    pugi::xml_document original;
    ASSERT_TRUE(link->LoadFile("despatchDriverEquipment.xml", original.append_child("keep"), QString()));
    pugi::xml_document file;
    pugi::xml_node root = file.append_copy(original.document_element().first_child().first_child());
    ASSERT_STREQ(root.name(), "qiv");
    pugi::xml_node note = root.prepend_child("note");
    note.append_attribute("text") = "checked by the depot";
    pugi::xml_node gone = root.insert_child_after("driver", note.next_sibling());
    gone.append_attribute("drno") = "9998";
    pugi::xml_node item = gone.append_child("equipment");
    item.append_attribute("equipmentName") = "Ramp";
    item.append_attribute("equipped") = "True";
    ASSERT_TRUE(link->SaveFile("despatchDriverEquipment.xml", root));

    ASSERT_TRUE(LoadDrivers());
    ASSERT_EQ(DriverListHandler->GetDriverDetails(9998), nullptr);
    DriverListHandler->GetDriverDetails(1)->palletSpaces = 7;
    ASSERT_TRUE(DriverListHandler->SaveEquipment());

    pugi::xml_document saved;
    ASSERT_TRUE(link->LoadFile("despatchDriverEquipment.xml", saved.append_child("saved"), QString()));
    const pugi::xml_node back = saved.document_element().first_child().first_child();
    EXPECT_EQ(RawXml(back.first_child()), RawXml(note));
    const pugi::xml_node first = back.first_child().next_sibling();
    EXPECT_STREQ(first.attribute("drno").value(), "0001");
    EXPECT_STREQ(first.child("palletspaces").attribute("palletSpaces").value(), "7");
    EXPECT_EQ(RawXml(first.next_sibling()), RawXml(gone));
    int drivers = 0;
    for (pugi::xml_node d = back.child("driver"); d; d = d.next_sibling("driver"))
        ++drivers;
    EXPECT_EQ(drivers, 61);

    ASSERT_TRUE(link->SaveFile("despatchDriverEquipment.xml",
                               original.document_element().first_child().first_child()));
}

// What a newer console added to a driver's element or to one of its items
// (an attribute, an element, a comment) is written back into it, in its
// place, and what the load read and the save did not change as it was read
// (a flag "yes", a number "+2", a name with blanks around it): the driver's
// element comes back byte for byte but for the change.
TEST_F(DriverLoadingTest, PartsOfADriversEquipmentNotReadAreKept)
{
    const struct {
        const char *name;
        std::function<void(pugi::xml_node)> edit;   // the driver's element as stored
        bool palletsChanged;                         // set to 7 before the save
    } cases[] = {
        {"parts of a newer console",
         [](pugi::xml_node first) {
             first.append_attribute("depot") = "west";
             first.child("equipment").next_sibling().append_attribute("serial") = "T-100";
             first.insert_child_after(pugi::node_comment, first.child("equipment")).set_value(" checked ");
             first.append_child("licence").append_attribute("class") = "HR";
             first.child("palletspaces").append_attribute("measured") = "2026-02-01";
         },
         true},
        {"values in forms of their own",
         [](pugi::xml_node first) {
             first.remove_children();
             pugi::xml_node item = first.append_child("equipment");
             item.append_attribute("equipmentName") = " Tail lift";
             item.append_attribute("equipped") = "yes";
             first.append_child("palletspaces").append_attribute("palletSpaces") = "+2";
         },
         false},
    };
    pugi::xml_document original;
    ASSERT_TRUE(link->LoadFile("despatchDriverEquipment.xml", original.append_child("keep"), QString()));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pugi::xml_document file;
        pugi::xml_node root = file.append_copy(original.document_element().first_child().first_child());
        pugi::xml_node first = root.child("driver");
        ASSERT_STREQ(first.attribute("drno").value(), "0001");
        c.edit(first);
        ASSERT_TRUE(link->SaveFile("despatchDriverEquipment.xml", root));

        ASSERT_TRUE(LoadDrivers());
        if (c.palletsChanged)
            DriverListHandler->GetDriverDetails(1)->palletSpaces = 7;
        ASSERT_TRUE(DriverListHandler->SaveEquipment());

        const auto rows =
            server->query(QStringLiteral("SELECT content FROM files WHERE name='despatchDriverEquipment.xml'"));
        ASSERT_EQ(rows.size(), 1);
        pugi::xml_document saved;
        ASSERT_TRUE(saved.load_string(rows[0][0].toUtf8().constData(), pugi::parse_default | pugi::parse_comments));
        if (c.palletsChanged)
            first.child("palletspaces").attribute("palletSpaces") = "7";
        EXPECT_EQ(RawXml(saved.document_element().child("driver")), RawXml(first));
    }
    ASSERT_TRUE(link->SaveFile("despatchDriverEquipment.xml",
                               original.document_element().first_child().first_child()));
}

TEST_F(DriverLoadingTest, GridDownload)
{
    LoadDistanceGrid();
    EXPECT_EQ(DistanceGridSize % 1000, 0);
    EXPECT_GT(DistanceGridSize, 0);
    EXPECT_EQ(qint64(DistanceGrid.size()), qint64(DistanceGridSize) * (DistanceGridSize - 1) / 2);
    EXPECT_FALSE(QFile::exists(link->globalFilename));
    // Fitzroy (5) to Carlton (4) is known; to Bendigo (202), a country
    // suburb not placed yet, unknown (it read some 18,000 km, the way to
    // 0, 0, and a driver's run details summed it).
    EXPECT_GT(GetDistance(0, 5, 4), 0);
    EXPECT_LT(GetDistance(0, 5, 4), 20);
    EXPECT_EQ(GetDistance(0, 5, 202), 0);
    const auto sent = server->requests("rawdistance");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].text.contains(R"(<distance company="0"/>)"));
    EXPECT_EQ(sent[0].responseType, 4);

    // a grid of a given record count: N rounds up to a multiple of 1000 and
    // the entries past the received ones read 0
    ASSERT_TRUE(server->control(R"(<distancegrid records="12" values="7,8,9"/>)"));
    LoadDistanceGrid();
    EXPECT_EQ(DistanceGridSize, 1000);
    EXPECT_EQ(DistanceGrid.size(), 12u);
    EXPECT_EQ(GetDistance(0, 1, 2), 7);
    EXPECT_EQ(GetDistance(0, 4, 1), 9);
    EXPECT_EQ(GetDistance(0, 1, 13), 12);
    EXPECT_EQ(GetDistance(0, 1, 14), 0);

    // a failed download keeps the grid
    ASSERT_TRUE(server->control(R"(<close when="before" module="rawdistance"/>)"));
    {
        ScriptedMessageAnswerer answers;
        LoadDistanceGrid();
        ASSERT_EQ(answers.count(), 1);
        EXPECT_EQ(answers.last().text, "failed to load distance\r\nno reply from the server");
        EXPECT_EQ(answers.last().kind, MsgKind::Plain);
    }
    EXPECT_EQ(GetDistance(0, 1, 2), 7);
}

// A grid download that does not come whole says so with the reason, keeps
// the grid the console had, and leaves no file in the temporary folder; the
// despatcher's Cancel of a grid coming slowly is one, and so is the
// server's refusal sent in place of the grid. The next try loads it.
TEST_F(DriverLoadingTest, AGridNotComeWholeSaysWhyAndLeavesNoFile)
{
    TempFolderScope temp;
    ASSERT_TRUE(temp.isValid());
    ASSERT_TRUE(server->control(R"(<distancegrid records="12" values="7,8,9"/>)"));
    LoadDistanceGrid();
    ASSERT_EQ(GetDistance(0, 1, 2), 7);
    const struct {
        const char *name;
        const char *fault;
        const char *said;
    } cases[] = {
        {"cut off mid-file", R"(<close when="middle" module="rawdistance"/>)",
         "failed to load distance\r\nthe download was cut short"},
        {"cancelled as it comes", R"(<drip module="rawdistance" first="1000"/>)",
         "failed to load distance\r\nthe download was cancelled"},
        // An XML refusal of 82 bytes would be a grid of 41 entries.
        {"refused in its reply",
         R"(<reply module="rawdistance"><qiv><distance STATUS="ERROR" REASON="the grid is being rebuilt"/></qiv></reply>)",
         "failed to load distance\r\nthe grid is being rebuilt"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(server->control(k.fault));
        ScriptedDownloadAnswerer cancel(true);
        ScriptedMessageAnswerer answers;
        LoadDistanceGrid();
        EXPECT_EQ(answers.texts(), QStringList{QString::fromLatin1(k.said)});
        EXPECT_EQ(GetDistance(0, 1, 2), 7);
        EXPECT_EQ(temp.Names(), QStringList());
    }
    ASSERT_TRUE(server->control("<release/>"));
    LoadDistanceGrid();
    EXPECT_GT(GetDistance(0, 5, 4), 0);
    EXPECT_LT(GetDistance(0, 5, 4), 20);
    EXPECT_EQ(temp.Names(), QStringList());
}

// Tests that replace the server's driver file.
class GeneratedDriversTest : public DriverLoadingTest {
};

TEST_F(GeneratedDriversTest, ThreePagesAndTheEnd)
{
    ASSERT_TRUE(server->control(R"(<generatedrivers count="250"/>)"));
    ASSERT_TRUE(LoadDrivers());
    EXPECT_EQ(Pages(), 4);
    EXPECT_EQ(DriverListHandler->driverList.size(), 250u);
    EXPECT_EQ(DriverListHandler->driverList.back()->drNumber, 250);
    EXPECT_EQ(DriverListHandler->GetDriverDetails(250)->drMinPay, Money::FromRaw(1025000));
}

TEST_F(GeneratedDriversTest, NumbersOutsideTheTableAreDropped)
{
    ASSERT_TRUE(server->control(R"(<generatedrivers count="3"/>)"));
    for (const char *record : {R"(<record dr_number="0" dr_fname="Zero"/>)", R"(<record dr_number="10000"/>)",
                               R"(<record dr_fname="NoNumber"/>)", R"(<record dr_number="-4"/>)"})
        ASSERT_TRUE(server->control(QStringLiteral("<driverrecord>%1</driverrecord>").arg(record)));
    ASSERT_TRUE(LoadDrivers());
    ASSERT_EQ(DriverListHandler->driverList.size(), 3u);
    for (const auto &d : DriverListHandler->driverList)
        EXPECT_TRUE(d->drNumber >= 1 && d->drNumber <= 3);
}

} // namespace
