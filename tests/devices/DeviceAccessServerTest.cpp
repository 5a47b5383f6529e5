// "Device Access" against the test server's device service (web port) and
// its despatch users file, after a demo log-in with the demo layout (company
// 7, the three configuration lists): each page and the history window, the
// forms as the web port logged them, the failures the Part and the service
// can give, the users file round trip and the exported sheet read back.
#include "DemoSeeds.h"
#include "UnreadableCopies.h"
#include "LoggedRequests.h"
#include "MainWindowFixture.h"
#include "ModalDialogRun.h"
#include "Readability.h"
#include "platform/XlsxRead.h"

#include "commands/ScreenServices.h"
#include "core/Preferences.h"
#include "core/WebHosts.h"
#include "platform/MessageDialog.h"
#include "platform/Registry.h"
#include "platform/ShellOpen.h"
#include "screens/devices/DeviceScreens.h"
#include "screens/devices/TFDeviceAccess.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

#include <sstream>

namespace {

// The test server's device-service account (testserver/web/DeviceService.cpp).
const char *const ServiceUser = "dsv";
const char *const ServicePassword = "dsv20461";

class DeviceAccessServerTest : public MainWindowServerTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowServerTest::SetUp());
        MakeMainWindow();
        ShowMainWindow(DemoScreenSize.width(), DemoScreenSize.height());
        ASSERT_TRUE(WaitForPushedLists());
        ASSERT_EQ(DeviceCompanyId, 7);
        WebServiceHost = QStringLiteral("http://127.0.0.1:%1").arg(server->webPort());
        SetCredentials(QString::fromLatin1(ServiceUser), QString::fromLatin1(ServicePassword));
        ScreenServices.clear();
        RegisterDeviceScreens();
        previous = SetMessageAnswerer([this](const MessageRequest &m) {
            shown << m.text;
            return MsgResult::Ok;
        });
        server->clearRequests();
    }
    void TearDown() override
    {
        SetMessageAnswerer(previous);
        SetShellOpener({});
        ScreenServices.clear();
        prefAndroidOnlyFast = false;
        WebServiceHost.clear();
        MainWindowServerTest::TearDown();
    }
    static void SetCredentials(const QString &user, const QString &password)
    {
        // Where a workstation keeps them, beside WebServiceHost (scripts/demo.sh).
        TRegistry reg(RegistryRoot);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Zenk"), true));
        reg.WriteString(QStringLiteral("DeviceServiceUser"), user);
        reg.WriteString(QStringLiteral("DeviceServicePassword"), password);
    }
    // Opens the window through its entry and drives it.
    void Open(std::function<void(TFDeviceAccess &)> drive)
    {
        bool opened = false;
        {
            DialogRun<TFDeviceAccess> run([&](TFDeviceAccess &w) {
                opened = true;
                drive(w);
                if (w.isVisible())
                    w.accept();
            });
            ScreenServices.ShowDeviceAccess();
        }
        ASSERT_TRUE(opened);
    }
    QList<TestServer::Logged> Posts(const QString &path)
    {
        return WebRequestsTo(*server, path);
    }
    static QStringList Column(const QTableWidget *g, int col)
    {
        QStringList out;
        for (int r = 0; r < g->rowCount(); ++r)
            out << (g->item(r, col) ? g->item(r, col)->text() : QString());
        return out;
    }
    static void Select(TFDeviceAccess &w, QTableWidget *grid, const QString &unit)
    {
        const int r = int(Column(grid, 0).indexOf(unit));
        ASSERT_GE(r, 0) << unit.toStdString();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(r, 0)).center());
        ASSERT_EQ(grid->currentRow(), r);
        (void)w;
    }
    QString UsersFileText()
    {
        const auto rows = server->query(QStringLiteral("SELECT content FROM files WHERE name = 'despatchUsers.xml'"));
        return rows.isEmpty() ? QString() : rows[0].value(0);
    }

    QStringList shown;
    MessageAnswerer previous;
};

TEST_F(DeviceAccessServerTest, EachPageListsItsDevicesAndTheHistoryWindowShowsEvents)
{
    Open([&](TFDeviceAccess &w) {
        EXPECT_EQ(w.companyNumber->text(), QStringLiteral("7"));
        // Drivers: no warehouse, deleted or other company's devices.
        EXPECT_EQ(Column(w.devs, 0), (QStringList{"AND-1B9F03", "AND-77C1E2", "IOS-3E5D15", "IOS-4F21A0", "IOS-8C2B77",
                                                  "IOS-9A0C44"}));
        EXPECT_EQ(Column(w.RepDevs, 0), (QStringList{"IOS-S10001", "AND-S20002"}));
        EXPECT_EQ(Column(w.DespDevs, 0), (QStringList{"IOS-D30001", "AND-D30002", "WEB-D30003"}));
        // Configuration names from each page's list (the other despatch type: list 1).
        EXPECT_EQ(Column(w.DespDevs, 4),
                  (QStringList{"Despatch Standard", "Despatch Supervisor", "Standard Driver"}));
        // Every text whole on each page (a configuration showed "Standard ...").
        for (const QTableWidget *g : {w.devs, w.RepDevs, w.DespDevs})
            EXPECT_EQ(CutCells(g).join(QStringLiteral(" | ")).toStdString(), "") << g->objectName().toStdString();
        // The first driver device is shown in the side boxes.
        EXPECT_EQ(w.Drivernumber->text(), QStringLiteral("8"));
        EXPECT_EQ(w.drConfig->currentText(), QStringLiteral("Standard Driver"));
        // Never used: no "Last Used"; sorted by it, first.
        QTest::mouseClick(w.devs->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(w.devs->horizontalHeader()->sectionViewportPosition(6) + 5, 5));
        EXPECT_EQ(w.sortBy, 6);
        EXPECT_EQ(Column(w.devs, 6).mid(0, 2), (QStringList{"", ""}));
        EXPECT_EQ(Column(w.devs, 0).last(), QStringLiteral("IOS-4F21A0"));
        SaveGrab(&w, QStringLiteral("device-access-drivers"));
        ExpectReadable(&w, "device-access-drivers");
        // The history of a device with its events inside `list`, then of one
        // with them straight under the root.
        for (const char *unit : {"IOS-4F21A0", "AND-77C1E2"}) {
            SCOPED_TRACE(unit);
            Select(w, w.devs, QString::fromLatin1(unit));
            int rows = -1;
            DialogRun<TFDeviceAccessHistory> history([&](TFDeviceAccessHistory &h) {
                rows = h.ListView1->topLevelItemCount();
                if (rows > 0) {
                    EXPECT_FALSE(h.ListView1->topLevelItem(0)->text(0).isEmpty());
                }
                if (QLatin1String(unit) == QLatin1String("IOS-4F21A0")) {
                    EXPECT_EQ(h.ListView1->topLevelItem(1)->text(4), QStringLiteral("driver_standard.cfg"));
                    SaveGrab(&h, QStringLiteral("device-history"));
                    ExpectReadable(&h, "device-history");
                }
                h.accept();
            });
            QTest::mouseClick(w.HistoryBtn, Qt::LeftButton);
            EXPECT_EQ(rows, QLatin1String(unit) == QLatin1String("IOS-4F21A0") ? 2 : 1);
        }
        for (int page : {1, 2, 3}) {
            w.Pages->setCurrentIndex(page);
            const QString name = QStringLiteral("device-access-page%1").arg(page);
            SaveGrab(&w, name);
            ExpectReadable(&w, name);
        }
        EXPECT_FALSE(w.SideBox->isVisible());
        w.Pages->setCurrentIndex(2);
        EXPECT_EQ(w.drConfig->itemText(0), QStringLiteral("Despatch Standard"));
    });
    EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
    const auto lists = Posts(QStringLiteral("/ios/maintain/list.php"));
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0].fields, (QList<QPair<QString, QString>>{{"company", "7"}}));
}

// A site chosen at the log-in from the companies file gives every registry
// key its suffix; the device service's host and account stay the
// workstation's, read from the key without it, as the demo workstation has
// them. The window lists the site's devices all the same.
TEST_F(DeviceAccessServerTest, ASitesSuffixStillFindsTheServiceAccount)
{
    struct Restore {
        QString suffix = RegistrySuffix;
        ~Restore() { RegistrySuffix = suffix; }
    } restore;
    RegistrySuffix = QStringLiteral("Demo");
    Open([&](TFDeviceAccess &w) {
        EXPECT_EQ(Column(w.devs, 0).size(), 6);
        EXPECT_TRUE(Column(w.devs, 0).contains(QStringLiteral("IOS-4F21A0")));
        EXPECT_EQ(Column(w.RepDevs, 0), (QStringList{"IOS-S10001", "AND-S20002"}));
    });
    EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
    const auto lists = Posts(QStringLiteral("/ios/maintain/list.php"));
    ASSERT_EQ(lists.size(), 1);
    EXPECT_EQ(lists[0].fields, (QList<QPair<QString, QString>>{{"company", "7"}}));
}

TEST_F(DeviceAccessServerTest, DeletedDevicesOnlyWhenTickedAtTheRefresh)
{
    Open([&](TFDeviceAccess &w) {
        EXPECT_FALSE(Column(w.devs, 0).contains(QStringLiteral("AND-5D7A66")));
        w.showDeleted->setChecked(true);
        EXPECT_FALSE(Column(w.devs, 0).contains(QStringLiteral("AND-5D7A66")));
        QTest::mouseClick(w.RefreshBtn, Qt::LeftButton);
        EXPECT_TRUE(Column(w.devs, 0).contains(QStringLiteral("AND-5D7A66")));
    });
}

TEST_F(DeviceAccessServerTest, SaveSendsThePagesPairsAndKeepsTheNumberAsAnInteger)
{
    Open([&](TFDeviceAccess &w) {
        Select(w, w.devs, QStringLiteral("IOS-9A0C44"));
        w.Drivernumber->setText(QStringLiteral("abc"));
        w.driverName->setText(QStringLiteral("Dana Ellis-Ford"));
        w.drConfig->setCurrentText(QStringLiteral("Courier Plus"));
        w.drStatus->setCurrentText(QStringLiteral("confirmed"));
        QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
        int r = int(Column(w.devs, 0).indexOf(QStringLiteral("IOS-9A0C44")));
        ASSERT_GE(r, 0);
        EXPECT_EQ(w.devices[size_t(r)]->number, 0);
        EXPECT_EQ(w.devices[size_t(r)]->config, QStringLiteral("Courier Plus"));
        EXPECT_EQ(w.devices[size_t(r)]->LastModified, OperatorName);
        EXPECT_TRUE(w.driverName->text().isEmpty());
        // Sales Reps: no driver pair; an empty name and an unknown configuration are left out.
        w.Pages->setCurrentIndex(1);
        Select(w, w.RepDevs, QStringLiteral("IOS-S10001"));
        w.driverName->clear();
        w.drConfig->setCurrentIndex(-1);
        w.drStatus->setCurrentText(QStringLiteral("pending"));
        QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
    });
    EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
    const auto updates = Posts(QStringLiteral("/ios/maintain/update.php"));
    ASSERT_EQ(updates.size(), 2);
    EXPECT_EQ(updates[0].fields, (QList<QPair<QString, QString>>{{"company", "7"},
                                                                 {"id", "15304"},
                                                                 {"configfile", "driver_courierplus.cfg"},
                                                                 {"driver", "abc"},
                                                                 {"name", "Dana Ellis-Ford"},
                                                                 {"status", "confirmed"},
                                                                 {"optr", OperatorName}}));
    EXPECT_EQ(updates[1].fields, (QList<QPair<QString, QString>>{
                                     {"company", "7"}, {"id", "15320"}, {"status", "pending"}, {"optr", OperatorName}}));
}

TEST_F(DeviceAccessServerTest, RefusalsAndFailuresOfSave)
{
    Open([&](TFDeviceAccess &w) {
        // The slow-release Android device unless it is being deleted.
        prefAndroidOnlyFast = true;
        Select(w, w.devs, QStringLiteral("AND-1B9F03"));
        w.drStatus->setCurrentText(QStringLiteral("confirmed"));
        QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0], QStringLiteral("Device is using the Android slow release app, can not authenticate.\rPlease "
                                           "advise driver to download the \"fast updates\" version of the app.\rPlease "
                                           "change the status of this device to \"Deleted\"."));
        EXPECT_TRUE(Posts(QStringLiteral("/ios/maintain/update.php")).isEmpty());
        prefAndroidOnlyFast = false;
        // An answer without "success": said, the boxes kept.
        shown.clear();
        ASSERT_TRUE(server->control(QStringLiteral("<webreply path=\"/ios/maintain/update.php\">refused</webreply>")));
        w.driverName->setText(QStringLiteral("Colin D"));
        QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
        EXPECT_EQ(shown, QStringList{QStringLiteral("The device service did not accept the change.")});
        EXPECT_EQ(w.driverName->text(), QStringLiteral("Colin D"));
        // One failure is retried silently; two are reported.
        shown.clear();
        ASSERT_TRUE(server->control(QStringLiteral("<webfail path=\"/ios/maintain/update.php\" how=\"503\"/>")));
        QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
        EXPECT_TRUE(shown.isEmpty());
        Select(w, w.devs, QStringLiteral("AND-1B9F03"));
        ASSERT_TRUE(server->control(QStringLiteral("<webfail path=\"/ios/maintain/update.php\" how=\"503\"/>"
                                                   "<webfail path=\"/ios/maintain/update.php\" how=\"503\"/>")));
        QTest::mouseClick(w.SaveBtn, Qt::LeftButton);
        EXPECT_EQ(shown, QStringList{QStringLiteral("Could not resolve host for ") + WebServiceHost +
                                     QStringLiteral(", request failed")});
    });
}

TEST_F(DeviceAccessServerTest, HistoryFailuresAndAListTheServiceRefuses)
{
    Open([&](TFDeviceAccess &w) {
        Select(w, w.devs, QStringLiteral("IOS-4F21A0"));
        ASSERT_TRUE(server->control(
            QStringLiteral("<webreply path=\"/ios/maintain/listOperatorLog.php\">no such device</webreply>")));
        QTest::mouseClick(w.HistoryBtn, Qt::LeftButton);
        EXPECT_EQ(shown, QStringList{QStringLiteral("Failed to get History Information")});
        EXPECT_TRUE(w.isVisible());
        // "success" but no XML: the window closes.
        shown.clear();
        ASSERT_TRUE(server->control(
            QStringLiteral("<webreply path=\"/ios/maintain/listOperatorLog.php\">success &lt;&lt;</webreply>")));
        QTest::mouseClick(w.HistoryBtn, Qt::LeftButton);
        EXPECT_EQ(shown, QStringList{QStringLiteral("Failed to get History Information")});
        EXPECT_FALSE(w.isVisible());
    });
    // Wrong credentials: the service answers 401 twice; no window.
    shown.clear();
    SetCredentials(QStringLiteral("dsv"), QStringLiteral("wrong123"));
    ScreenServices.ShowDeviceAccess();
    EXPECT_EQ(shown, QStringList{QStringLiteral("Failed to get devices list")});
    EXPECT_EQ(Posts(QStringLiteral("/ios/maintain/list.php")).size(), 3);
}

// A list reply that is XML without a root element (an empty document) says
// "Failed to load devices" and keeps the window with empty lists, its
// Despatch Users page and its Refresh; only a reply that is no XML at all
// closes it.
TEST_F(DeviceAccessServerTest, AListWithoutRootKeepsTheWindowAndOnlyNoXmlClosesIt)
{
    struct Case {
        const char *name;
        const char *body;  // the list reply (webreply text)
        bool keeps;        // the window stays open
    };
    const Case cases[] = {
        {"empty body", "", true},
        {"declaration only", "&lt;?xml version=\"1.0\" encoding=\"UTF-8\"?&gt;", true},
        {"declaration and a comment", "&lt;?xml version=\"1.0\"?&gt;\n&lt;!-- no devices --&gt;\n", true},
        {"plain text", "no devices for company 7", false},
        {"text after the declaration", "&lt;?xml version=\"1.0\"?&gt;denied", false},
        {"declaration cut short", "&lt;?xml version=\"1.0\"", false},
        {"broken markup", "&lt;devices&gt;&lt;device", false},
    };
    const QString script = QStringLiteral("<webreply path=\"/ios/maintain/list.php\">%1</webreply>");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        ASSERT_TRUE(server->control(script.arg(QString::fromLatin1(c.body))));
        if (!c.keeps) {
            ScreenServices.ShowDeviceAccess();
            EXPECT_EQ(shown, QStringList{QStringLiteral("Failed to get devices list")});
            continue;
        }
        Open([&](TFDeviceAccess &w) {
            EXPECT_EQ(shown, QStringList{QStringLiteral("Failed to load devices")});
            EXPECT_TRUE(w.devices.empty());
            EXPECT_EQ(Column(w.devs, 0), QStringList{QString()});
            // The users file is still there to work on.
            w.Pages->setCurrentIndex(3);
            EXPECT_EQ(w.ListBox1->count(), 2);
            // Refresh lists the devices once the service answers them...
            w.Pages->setCurrentIndex(0);
            shown.clear();
            QTest::mouseClick(w.RefreshBtn, Qt::LeftButton);
            EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
            EXPECT_EQ(w.devs->rowCount(), 6);
            // ...and an empty answer to Refresh keeps the window too.
            ASSERT_TRUE(server->control(script.arg(QString::fromLatin1(c.body))));
            QTest::mouseClick(w.RefreshBtn, Qt::LeftButton);
            EXPECT_EQ(shown, QStringList{QStringLiteral("Failed to load devices")});
            EXPECT_TRUE(w.isVisible());
            // The lists are empty (the grid's cells are left as they were).
            EXPECT_TRUE(w.devices.empty() && w.repdevices.empty() && w.despdevices.empty());
        });
    }
}

TEST_F(DeviceAccessServerTest, DespatchUsersRoundTrip)
{
    Open([&](TFDeviceAccess &w) {
        w.Pages->setCurrentIndex(3);
        ASSERT_EQ(w.ListBox1->count(), 2);
        QTest::mouseClick(w.ListBox1->viewport(), Qt::LeftButton, {},
                          w.ListBox1->visualItemRect(w.ListBox1->item(1)).center());
        EXPECT_EQ(w.driverNumbers->text(), QStringLiteral("12,21"));
        w.password->setText(QStringLiteral("owl2027"));
        QTest::mouseClick(w.ModifyBtn, Qt::LeftButton);
        EXPECT_TRUE(UsersFileText().contains(QStringLiteral("owl2027")));
        w.username->setText(QStringLiteral("weekend"));
        w.password->setText(QStringLiteral("sun1"));
        w.customers->setText(QStringLiteral("ACME"));
        w.driverNumbers->setText(QStringLiteral("5"));
        QTest::mouseClick(w.AddBtn, Qt::LeftButton);
        w.ListBox1->setCurrentRow(0);
        QTest::mouseClick(w.DeleteBtn, Qt::LeftButton);
        EXPECT_EQ(w.ListBox1->count(), 2);
    });
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(UsersFileText().toUtf8().constData()));
    QStringList names;
    for (pugi::xml_node u : doc.document_element().children("user"))
        names << QString::fromUtf8(u.attribute("user").value());
    EXPECT_EQ(names, (QStringList{"nightdesk", "weekend"}));
    EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();

    // A file the server does not hold: an empty list, the first Add creates it.
    server->query(QStringLiteral("DELETE FROM files WHERE name = 'despatchUsers.xml'"));
    ASSERT_TRUE(UsersFileText().isEmpty());
    Open([&](TFDeviceAccess &w) {
        w.Pages->setCurrentIndex(3);
        EXPECT_EQ(w.ListBox1->count(), 0);
        EXPECT_TRUE(w.AddBtn->isEnabled());
        w.username->setText(QStringLiteral("first"));
        QTest::mouseClick(w.AddBtn, Qt::LeftButton);
    });
    EXPECT_TRUE(UsersFileText().contains(QStringLiteral("user=\"first\"")));

    // No answer: nothing can be changed.
    Open([&](TFDeviceAccess &w) {
        ASSERT_TRUE(server->control(QStringLiteral("<close when=\"before\" module=\"qivpsmallfiles\"/>")));
        w.Pages->setCurrentIndex(3);
        EXPECT_EQ(w.ListBox1->count(), 0);
        EXPECT_FALSE(w.AddBtn->isEnabled());
        EXPECT_FALSE(w.ModifyBtn->isEnabled());
        EXPECT_FALSE(w.DeleteBtn->isEnabled());
        EXPECT_FALSE(w.UsersNote->text().isEmpty());
    });
}

// What a newer console added to the users file (an attribute or a child of
// a user, a comment, an element of its own that is no user) comes back from
// a save in its place, byte for byte; a user renamed keeps its own, and its
// text outside the code page. The element that is no user is not listed.
TEST_F(DeviceAccessServerTest, AUsersForeignPartsSurviveASave)
{
    const QString before = UsersFileText();
    const QString file = QString::fromUtf8(
        R"(<qiv><!-- the depots --><user user="depot1" password="north22" customers="ACME,BOLT" drivers="3,5,8" )"
        R"(role="lead"><phone>0400 000 000</phone></user><group name="night"><member>depot1</member></group>)"
        R"(<user user="夜 desk" password="owl2026" customers="" drivers="12"/></qiv>)");
    server->query(QStringLiteral("INSERT OR REPLACE INTO files(name, content) VALUES('despatchUsers.xml', '%1')").arg(file));
    Open([&](TFDeviceAccess &w) {
        w.Pages->setCurrentIndex(3);
        ASSERT_EQ(w.ListBox1->count(), 2);
        EXPECT_EQ(w.ListBox1->item(1)->text().toStdString(), "夜 desk");
        QTest::mouseClick(w.ListBox1->viewport(), Qt::LeftButton, {},
                          w.ListBox1->visualItemRect(w.ListBox1->item(0)).center());
        w.username->setText(QStringLiteral("depot one"));
        QTest::mouseClick(w.ModifyBtn, Qt::LeftButton);
    });
    EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
    pugi::xml_document saved;
    ASSERT_TRUE(saved.load_string(UsersFileText().toUtf8().constData(), pugi::parse_default | pugi::parse_comments));
    std::ostringstream out;
    saved.document_element().print(out, "", pugi::format_raw);
    EXPECT_EQ(out.str(), QString(file).replace(QStringLiteral("\"depot1\""), QStringLiteral("\"depot one\"")).toStdString());
    server->query(QStringLiteral("INSERT OR REPLACE INTO files(name, content) VALUES('despatchUsers.xml', '%1')")
                      .arg(QString(before).replace(QLatin1Char('\''), QStringLiteral("''"))));
}

// A users file the server could not read (not XML, XML of another kind)
// lists no users, and the first save keeps it beside, as it was, before the
// window's list replaces it, and says where.
TEST_F(DeviceAccessServerTest, AnUnreadableUsersFileIsKeptBesideBeforeTheFirstSave)
{
    const struct {
        const char *name;
        QString content;
    } cases[] = {
        {"not XML", QStringLiteral("nightdesk;owl2026;;12,21")},
        {"another root", QStringLiteral("<users><user user=\"nightdesk\" password=\"owl2026\"/></users>")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server->query(QStringLiteral("INSERT OR REPLACE INTO files(name, content) VALUES('despatchUsers.xml', '%1')")
                          .arg(QString(c.content).replace(QLatin1Char('\''), QStringLiteral("''"))));
        shown.clear();
        Open([&](TFDeviceAccess &w) {
            w.Pages->setCurrentIndex(3);
            EXPECT_EQ(w.ListBox1->count(), 0);
            ASSERT_TRUE(w.AddBtn->isEnabled());
            w.username->setText(QStringLiteral("first"));
            QTest::mouseClick(w.AddBtn, Qt::LeftButton);
            w.username->setText(QStringLiteral("second"));
            QTest::mouseClick(w.AddBtn, Qt::LeftButton);
        });
        EXPECT_TRUE(UsersFileText().contains(QStringLiteral("user=\"second\"")));
        ASSERT_EQ(shown.size(), 1) << shown.join('|').toStdString();
        const QString keptAs = KeptCopyName(shown[0], QStringLiteral("The despatch users were saved. The users file the "
                                                                     "server could not read is kept on the server as \""));
        EXPECT_TRUE(IsUnreadableCopyOf(keptAs, QStringLiteral("despatchUsers.xml"))) << shown[0].toStdString();
        EXPECT_EQ(ServerFileContent(*server, keptAs), c.content);
    }
}

// A users file the server refuses to store is said with its reason.
TEST_F(DeviceAccessServerTest, ARefusedUsersSaveIsSaidWithTheServersReason)
{
    Open([&](TFDeviceAccess &w) {
        w.Pages->setCurrentIndex(3);
        ASSERT_TRUE(w.AddBtn->isEnabled());
        ASSERT_TRUE(server->control(QStringLiteral(
            "<refuse module=\"qivpsmallfiles\" element=\"xmlsave\" reason=\"Users file is locked\"/>")));
        w.username->setText(QStringLiteral("late"));
        QTest::mouseClick(w.AddBtn, Qt::LeftButton);
    });
    EXPECT_EQ(shown, QStringList{QStringLiteral("The despatch users could not be saved on the server.\r\nUsers file is "
                                                "locked")});
    EXPECT_FALSE(UsersFileText().contains(QStringLiteral("user=\"late\"")));
}

TEST_F(DeviceAccessServerTest, ExportWritesTheDriversSheet)
{
    QString opened;
    SetShellOpener([&](const QUrl &url) {
        opened = url.toLocalFile();
        return true;
    });
    Open([&](TFDeviceAccess &w) {
        QTest::mouseClick(w.ExportBtn, Qt::LeftButton);
        EXPECT_TRUE(w.ExportBtn->isEnabled());
    });
    ASSERT_FALSE(opened.isEmpty());
    EXPECT_TRUE(opened.endsWith(QLatin1String(".xlsx")));
    const TXlsxContent sheet = ReadXlsx(opened);
    ASSERT_TRUE(sheet.ok) << sheet.error.toStdString();
    const char *const headings[] = {"Device ID", "Driver", "Name", "Device Name", "Config", "Status",
                                    "Last Used Date", "Last Used Time", "Version", "Release", "Last Modified By"};
    for (int c = 0; c < 11; ++c) {
        const QString ref = QChar('A' + c) + QStringLiteral("1");
        EXPECT_EQ(sheet.Cell(ref), QString::fromLatin1(headings[c])) << ref.toStdString();
        EXPECT_TRUE(sheet.Bold(ref)) << ref.toStdString();
    }
    // Sorted by unit: the first row is the slow-release Android device.
    EXPECT_EQ(sheet.Cell("A2"), QStringLiteral("AND-1B9F03"));
    EXPECT_EQ(sheet.Cell("B2"), QStringLiteral("8"));
    EXPECT_EQ(sheet.Cell("G2"), QStringLiteral("2026-12-10"));
    EXPECT_EQ(sheet.Cell("H2"), QStringLiteral("06:30"));
    EXPECT_EQ(sheet.Cell("J2"), QStringLiteral("Slow Release"));
    // Never used: no date or time.
    EXPECT_EQ(sheet.Cell("A4"), QStringLiteral("IOS-3E5D15"));
    EXPECT_TRUE(sheet.Cell("G4").isEmpty());
    QFile::remove(opened);
}

} // namespace
