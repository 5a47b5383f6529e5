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
#include "screens/zones/TFZoneDef.h"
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
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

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
