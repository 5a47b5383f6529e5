// An entry of a server-held file that a window reads although its element
// has another name than the one the window writes (it carries the entry's
// attribute: a file written elsewhere) is written back at the window's save
// as it was read: its own element name, every attribute and child the window
// did not change, in its place. Each file is read and saved through its
// window against the test server, and the server's stored file compared.
#include "commands/ScreenServices.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "platform/InputPrompt.h"
#include "platform/MessageDialog.h"
#include "screens/devices/TFDeviceAccess.h"
#include "screens/jobfilter/TFManifestJobFilter.h"
#include "screens/preferences/TFPreferences.h"
#include "screens/zones/TFServAreaMapping.h"
#include "screens/zones/TFServiceAreas.h"
#include "screens/zones/TFZoneColourDef.h"
#include "screens/zones/TFZoneDef.h"
#include "screens/zones/TFZoneMap.h"
#include "screens/zones/ZoneEditors.h"

#include "DemoLogin.h"
#include "ModalDialogRun.h"
#include "RawXml.h"
#include "ServerFileScope.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

class ForeignNamedEntriesTest : public LoggedInServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LoggedInServerTest::SetUp());
        ScreenServices.clear();
        RegisterZoneEditors();
    }
    void TearDown() override
    {
        ScreenServices.clear();
        LoggedInServerTest::TearDown();
    }
};

// The auto-query page, read as the preferences dialog opens and saved.
void SaveAutoQuery()
{
    TFPreferences d;
    d.FormShow();
    QStringList pickups;
    for (int i = 0; i < d.PickupServices->count(); ++i)
        pickups << d.PickupServices->item(i)->text();
    EXPECT_EQ(pickups, (QStringList{"EXP", "STD"}));
    QString why;
    EXPECT_TRUE(d.SaveAutoQuery(&why)) << why.toStdString();
}

// The filter templates, read as the editor opens; a new template saved.
void SaveFilterTemplate()
{
    TJobFilterList filter;
    TFManifestJobFilter d(filter, false);
    d.show();
    ASSERT_EQ(d.templates.size(), 1);
    EXPECT_EQ(d.templates[0].filters.size(), 2);
    d.selectionType->setCurrentIndex(10); // "Min Weight"
    QTest::keyClicks(d.value, QStringLiteral("5"));
    QTest::mouseClick(d.btnAdd, Qt::LeftButton);
    ScriptedInputAnswerer names({QStringLiteral("Heavy")});
    QTest::mouseClick(d.btnSaveTemplate, Qt::LeftButton);
}

// The despatch users, read as their page is chosen; one user's password
// changed, which stores the file.
void SaveUsers()
{
    TFDeviceAccess w;
    w.show();
    w.Pages->setCurrentIndex(3);
    ASSERT_EQ(w.ListBox1->count(), 2);
    EXPECT_EQ(w.ListBox1->item(0)->text(), QStringLiteral("tablet1"));
    QTest::mouseClick(w.ListBox1->viewport(), Qt::LeftButton, {},
                      w.ListBox1->visualItemRect(w.ListBox1->item(1)).center());
    EXPECT_EQ(w.username->text(), QStringLiteral("desk"));
    w.password->setText(QStringLiteral("d2"));
    QTest::mouseClick(w.ModifyBtn, Qt::LeftButton);
}

// The zone definitions, read as the editor opens and saved unchanged.
void SaveZones()
{
    DialogRun<TFZoneDef> run([](TFZoneDef &d) {
        ASSERT_EQ(d.ZoneList->count(), 2);
        EXPECT_EQ(d.ZoneList->item(1)->text(), QStringLiteral("FZ"));
        d.SaveButton->click();
    });
    EXPECT_TRUE(ScreenServices.ShowZoneDef());
}

TEST_F(ForeignNamedEntriesTest, AnEntryOfAnotherNameIsWrittenBackAsItWasRead)
{
    const struct {
        const char *name;
        const char *file;
        const char *content;   // as the server holds it before the save
        std::function<void()> save;
        const char *saved;     // as the server must hold it after
    } cases[] = {
        {"auto-query service", "autoquery.xml",
         R"(<qiv><pickup msg="Picked up?"><service code="EXP" priority="2"><sub/></service><serv code="STD"/>)"
         R"(</pickup><drop msg="Delivered?"/></qiv>)",
         SaveAutoQuery,
         R"(<qiv><pickup msg="Picked up?"><service code="EXP" priority="2"><sub/></service><serv code="STD"/>)"
         R"(</pickup><drop msg="Delivered?"/></qiv>)"},
        {"filter template criterion", "despatchJobFilterTemplates.xml",
         R"(<qiv><JFtemplate name="Bolt"><Future type="2" value="BOLT" note="from the depot"><sub/></Future>)"
         R"(<filter type="1" value="ACME"/></JFtemplate></qiv>)",
         SaveFilterTemplate,
         R"(<qiv><JFtemplate name="Bolt"><Future type="2" value="BOLT" note="from the depot"><sub/></Future>)"
         R"(<filter type="1" value="ACME"/></JFtemplate><JFtemplate name="Heavy"><filter type="11" value="5"/>)"
         R"(</JFtemplate></qiv>)"},
        {"filter template", "despatchJobFilterTemplates.xml",
         R"(<qiv><jftemplate name="Bolt" owner="tom"><filter type="2" value="BOLT"/><Future type="1" value="ACME"/>)"
         R"(</jftemplate></qiv>)",
         SaveFilterTemplate,
         R"(<qiv><jftemplate name="Bolt" owner="tom"><filter type="2" value="BOLT"/><Future type="1" value="ACME"/>)"
         R"(</jftemplate><JFtemplate name="Heavy"><filter type="11" value="5"/></JFtemplate></qiv>)"},
        {"despatch user", "despatchUsers.xml",
         R"(<qiv><device user="tablet1" password="t1" customers="" drivers="4" model="T-9"><sim>0400</sim></device>)"
         R"(<user user="desk" password="d1" customers="ACME" drivers=""/></qiv>)",
         SaveUsers,
         R"(<qiv><device user="tablet1" password="t1" customers="" drivers="4" model="T-9"><sim>0400</sim></device>)"
         R"(<user user="desk" password="d2" customers="ACME" drivers=""/></qiv>)"},
        {"zone", "zonenames.xml",
         R"(<qiv><area code="0" name="North" adv="0" email=""/>)"
         R"(<Future code="1" name="FZ" adv="5" email="fz@x" extra="kept"><sub/></Future></qiv>)",
         SaveZones,
         R"(<qiv><area code="0" name="North" adv="0" email=""/>)"
         R"(<Future code="1" name="FZ" adv="5" email="fz@x" extra="kept"><sub/></Future></qiv>)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TServerFileScope file(*server, QString::fromLatin1(c.file));
        file.Store(QString::fromUtf8(c.content));
        server->clearRequests();
        {
            ScriptedMessageAnswerer answers;
            ASSERT_NO_FATAL_FAILURE(c.save());
            EXPECT_EQ(answers.count(), 0) << answers.texts().join(QLatin1Char('\n')).toStdString();
        }
        pugi::xml_document saved;
        ASSERT_TRUE(saved.load_string(file.Content().toUtf8().constData())) << file.Content().toStdString();
        EXPECT_EQ(RawXml(saved.document_element()), c.saved);
    }
}

} // namespace

namespace {

// Every kind of content a file may hold beside what a window reads (a
// comment, a processing instruction, CDATA, references, Windows-1252 and
// other characters, text after a comment in an entry's text) comes back
// from a save through the window unchanged.
TEST_F(ForeignNamedEntriesTest, EveryKindOfContentComesBackFromASave)
{
    const auto saveZones = [] {
        DialogRun<TFZoneDef> run([](TFZoneDef &d) { d.SaveButton->click(); });
        EXPECT_TRUE(ScreenServices.ShowZoneDef());
    };
    const struct {
        const char *name;
        const char *file;
        const char *content;
        std::function<void()> save;
        const char *saved;
    } cases[] = {
        {"auto-query", "autoquery.xml",
         "<qiv a=\"&amp;&#x1F600;\xC3\xA9\xE2\x82\xAC\xE2\x80\x99\"><!-- c \xC3\xA9 --><?pi x?>"
         "<pickup msg=\"P &amp; \xE2\x82\xAC\"><![CDATA[raw <x>]]><serv code=\"EXP\"/>tail<serv code=\"STD\"/></pickup>"
         "<drop msg=\"D\"/></qiv>",
         SaveAutoQuery,
         "<qiv a=\"&amp;\xF0\x9F\x98\x80\xC3\xA9\xE2\x82\xAC\xE2\x80\x99\"><!-- c \xC3\xA9 --><?pi x?>"
         "<pickup msg=\"P &amp; \xE2\x82\xAC\"><![CDATA[raw <x>]]><serv code=\"EXP\"/>tail<serv code=\"STD\"/></pickup>"
         "<drop msg=\"D\"/></qiv>"},
        {"zones", "zonenames.xml",
         "<qiv><area code=\"0\" name=\"North \xE2\x82\xAC\" adv=\"0\" email=\"\">1-3.<!-- x -->4.</area>"
         "<area code=\"1\" name=\"FZ\" adv=\"5\" email=\"fz@x\" extra=\"&#x1F600;\">7.</area></qiv>",
         saveZones,
         "<qiv><area code=\"0\" name=\"North \xE2\x82\xAC\" adv=\"0\" email=\"\">1-3.<!-- x -->4.</area>"
         "<area code=\"1\" name=\"FZ\" adv=\"5\" email=\"fz@x\" extra=\"\xF0\x9F\x98\x80\">7.</area></qiv>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TServerFileScope file(*server, QString::fromLatin1(c.file));
        file.Store(QString::fromUtf8(c.content));
        {
            ScriptedMessageAnswerer answers;
            ASSERT_NO_FATAL_FAILURE(c.save());
            EXPECT_EQ(answers.count(), 0) << answers.texts().join(QLatin1Char('\n')).toStdString();
        }
        pugi::xml_document saved;
        ASSERT_TRUE(saved.load_string(file.Content().toUtf8().constData(),
                                      pugi::parse_default | pugi::parse_comments | pugi::parse_pi))
            << file.Content().toStdString();
        EXPECT_EQ(RawXml(saved.document_element()), c.saved);
    }
}

} // namespace

namespace {

// The driver reminders, read as the preferences dialog opens and saved.
void SaveReminders()
{
    TFPreferences d;
    d.FormShow();
    QString why;
    EXPECT_TRUE(d.SaveReminders(&why)) << why.toStdString();
}

// The service areas, the zone colours, the zone pairs' areas and the
// redirects: each editor opened and saved unchanged.
void SaveServiceAreas()
{
    DialogRun<TFServiceAreas> run([](TFServiceAreas &d) {
        ASSERT_EQ(d.AreaList->count(), 2);
        d.SaveButton->click();
    });
    EXPECT_TRUE(ScreenServices.ShowServiceAreas());
}

void SaveZoneColours()
{
    DialogRun<TFZoneColourDef> run([](TFZoneColourDef &d) {
        ASSERT_EQ(d.ZoneList->count(), 2);
        d.SaveButton->click();
    });
    EXPECT_TRUE(ScreenServices.ShowZoneColourDef());
}

void SaveZonePairs()
{
    DialogRun<TFZoneMap> run([](TFZoneMap &d) {
        ASSERT_EQ(d.Grid->rowCount(), 4);
        d.OkButton->click();
    });
    ScreenServices.ShowZoneMap();
}

void SaveRedirects()
{
    DialogRun<TFServAreaMapping> run([](TFServAreaMapping &d) { d.OkButton->click(); });
    EXPECT_TRUE(ScreenServices.ShowServAreaMapping());
}

// What a window read and did not change is written back by its save as it
// was read: a number or a flag in a form of its own ("02", "+1", "Yes"), a
// text with blanks around it, every list of a name where the window shows
// the first, and no element the file did not have. Each file is read and
// saved through its window against the test server (with the file it takes
// its rows from, where it has one), and the server's stored file compared.
TEST_F(ForeignNamedEntriesTest, WhatAWindowDidNotChangeIsWrittenBackAsItWasRead)
{
    const char *const twoZones = R"(<qiv><area code="0" name="North" adv="0" email=""/>)"
                                 R"(<area code="1" name="FZ" adv="5" email=""/></qiv>)";
    const char *const twoAreas = R"(<qiv><area name="Metro" coloursort="True"/><area name="Country" coloursort="False"/></qiv>)";
    const struct {
        const char *name;
        const char *file;
        const char *content;   // as the server holds it before the save
        std::function<void()> save;
        const char *saved;     // as the server must hold it after; null: as before
        const char *rowsFile = nullptr;   // the file the window takes its rows from
        const char *rows = nullptr;
    } cases[] = {
        {"auto-query lists given twice", "autoquery.xml",
         R"(<qiv><pickup msg="Picked up?" by="tom"><serv code="EXP"/><serv code="STD"/></pickup>)"
         R"(<pickup msg="Collected?" by="ann"><serv code="OVN"/></pickup><drop msg="Delivered?"/>)"
         R"(<drop msg="Handed over?" at="door"/></qiv>)",
         SaveAutoQuery, nullptr},
        {"auto-query delivery list of another name space", "autoquery.xml",
         R"(<qiv><pickup msg="Picked up?"><serv code="EXP"/><serv code="STD"/></pickup>)"
         R"(<x:drop msg="Delivered?"><serv code="OVN"/></x:drop></qiv>)",
         SaveAutoQuery, nullptr},
        {"auto-query texts with blanks", "autoquery.xml",
         R"(<qiv><pickup msg=" Picked up? "><serv code=" EXP"/><serv code="STD  "/></pickup>)"
         R"(<drop msg="Delivered?"/></qiv>)",
         SaveAutoQuery, nullptr},
        {"filter template numbers", "despatchJobFilterTemplates.xml",
         R"(<qiv><JFtemplate name=" Bolt"><filter type="02" value="BOLT"/><filter type="+1" value=" ACME "/>)"
         R"(</JFtemplate></qiv>)",
         SaveFilterTemplate,
         R"(<qiv><JFtemplate name=" Bolt"><filter type="02" value="BOLT"/><filter type="+1" value=" ACME "/>)"
         R"(</JFtemplate><JFtemplate name="Heavy"><filter type="11" value="5"/></JFtemplate></qiv>)"},
        {"reminder numbers", "driverReminders.xml",
         R"(<qiv><reminder code=" OVN" table="02" perc1="+0" perc2="0" min1="030" min2="60"/></qiv>)",
         SaveReminders, nullptr},
        {"despatch user texts", "despatchUsers.xml",
         R"(<qiv><user user="tablet1 " password=" t1" customers="" drivers=" 4"/>)"
         R"(<user user="desk" password="d1" customers="ACME" drivers=""/></qiv>)",
         SaveUsers,
         R"(<qiv><user user="tablet1 " password=" t1" customers="" drivers=" 4"/>)"
         R"(<user user="desk" password="d2" customers="ACME" drivers=""/></qiv>)"},
        {"zone numbers and texts", "zonenames.xml",
         R"(<qiv><area code="00" name="North " adv="+0" email=""/><area code="01" name="FZ" adv="05" email=" fz@x"/></qiv>)",
         SaveZones, nullptr},
        {"zone suburb texts in a form of their own", "zonenames.xml",
         R"(<qiv><area code="0" name="North" adv="0" email="">5,1-3</area><area code="1" name="FZ" adv="5" email="">7-7.</area></qiv>)",
         SaveZones, nullptr},
        {"zone colour suburb texts in a form of their own", "zonecolours.xml",
         R"(<qiv><area code="0" name="Red" color="255" bcolor="0">3, 1-2.</area><area code="1" name="Blue" color="0" bcolor="0">4</area></qiv>)",
         SaveZoneColours, nullptr},
        {"zone colour numbers", "zonecolours.xml",
         R"(<qiv><area code="00" name="Red" color="+255" bcolor="0"/><area code="1" name="Blue" color="016711680" bcolor="-0"/></qiv>)",
         SaveZoneColours, nullptr},
        {"service area flags and names", "areanames.xml",
         R"(<qiv><area name=" Metro" coloursort="Yes"/><area name="Country" coloursort="0"/></qiv>)", SaveServiceAreas,
         nullptr},
        {"zone pair numbers", "areazonemap.xml",
         R"(<qiv><zm frm="00" to="0" sa="+1"/><zm frm="0" to="01" sa="2"/><zm frm="1" to="0" sa="0"/>)"
         R"(<zm frm="1" to="1" sa="00"/></qiv>)",
         SaveZonePairs, nullptr, "zonenames.xml", twoZones},
        {"redirect numbers", "servarearedirect.xml", R"(<qiv><map from="01" to="+1"/><map from="2" to="01"/></qiv>)",
         SaveRedirects, nullptr, "areanames.xml", twoAreas},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TServerFileScope file(*server, QString::fromLatin1(c.file));
        std::optional<TServerFileScope> rows;
        if (c.rowsFile) {
            rows.emplace(*server, QString::fromLatin1(c.rowsFile));
            rows->Store(QString::fromUtf8(c.rows));
        }
        file.Store(QString::fromUtf8(c.content));
        {
            ScriptedMessageAnswerer answers;
            ASSERT_NO_FATAL_FAILURE(c.save());
            EXPECT_EQ(answers.count(), 0) << answers.texts().join(QLatin1Char('\n')).toStdString();
        }
        pugi::xml_document saved;
        ASSERT_TRUE(saved.load_string(file.Content().toUtf8().constData())) << file.Content().toStdString();
        EXPECT_EQ(RawXml(saved.document_element()), c.saved ? c.saved : c.content);
    }
}

} // namespace
