// The settings store against the despatch test server: the load, save and
// reload of "despatchPreferences.xml" and "despatchUserPermissions.xml", and
// what happens when a transfer fails or the server refuses a file.
#include "SettingsTestSupport.h"

#include "RawXml.h"
#include "ServerFixture.h"

#include "core/DateHelpers.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/ReferenceLists.h"
#include "core/ShellServices.h"
#include "core/TFQivP.h"
#include "core/UnreadFileGuard.h"
#include "core/UserPermissions.h"
#include "core/ZoneTables.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class Store : public LinkedServerTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(LinkedServerTest::SetUp());
        OperatorName = QStringLiteral("tom");
        // The start-of-day loads that size the channels come first.
        LoadAreaNames();
        LoadZoneNames();
        LoadPrinterLists();
        ASSERT_EQ(AreaNameList.count(), 4);
        ASSERT_EQ(ZoneNameList.count(), 6);
        ASSERT_EQ(BoxNames.size(), 3);
        reservices = 0;
        ShellServices.onReserviceJobs = [this] { ++reservices; };
    }
    void TearDown() override
    {
        ShellServices.onReserviceJobs = nullptr;
        PreferencesDialogHooks = {};
        LinkedServerTest::TearDown();
    }
    int saves() const
    {
        int n = 0;
        for (const auto &r : server->requests(QStringLiteral("qivpsmallfiles")))
            if (r.text.contains(QLatin1String("xmlsave")))
                ++n;
        return n;
    }

    // A file as the server holds it, and one stored as given.
    static QString StoredFile(const char *name)
    {
        const auto rows =
            server->query(QStringLiteral("SELECT content FROM files WHERE name = '%1'").arg(QLatin1String(name)));
        return rows.isEmpty() ? QString() : rows.first().value(0);
    }
    static void StoreFile(const char *name, const QString &content)
    {
        QString quoted = content;
        quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
        server->query(QStringLiteral("INSERT OR REPLACE INTO files(name, content) VALUES('%1', '%2')")
                          .arg(QLatin1String(name), quoted));
    }

    // The two files as the server holds them, parsed for a test to change,
    // and stored again as they were when the scope ends.
    struct TBothFiles {
        TBothFiles()
        {
            EXPECT_TRUE(ParseXml(prefs, prefsBefore));
            EXPECT_TRUE(ParseXml(perms, permsBefore));
        }
        ~TBothFiles()
        {
            StoreFile("despatchPreferences.xml", prefsBefore);
            StoreFile("despatchUserPermissions.xml", permsBefore);
        }
        const QString prefsBefore = StoredFile("despatchPreferences.xml");
        const QString permsBefore = StoredFile("despatchUserPermissions.xml");
        pugi::xml_document prefs, perms;
    };

    int reservices = 0;
};

} // namespace

TEST_F(Store, LoadSaveAndReloadKeepEverySettingAndPermission)
{
    ASSERT_TRUE(LoadPreferences());
    EXPECT_TRUE(PreferencesLoaded());
    EXPECT_EQ(reservices, 1);
    EXPECT_TRUE(PrefAdminUsers.contains(QStringLiteral("admin")));
    ASSERT_EQ(PrefDespatchChannel.count(), 3);
    EXPECT_EQ(PrefDespatchChannel.object(2)->hubs, (QList<bool>{true, true, true, false}));
    EXPECT_EQ(PrefDespatchChannel.object(1)->drzones,
              (QList<bool>{false, false, false, true, false, false, false}));
    EXPECT_EQ(PrefGSTValue, 10.0f);
    ASSERT_EQ(UserPermissionSets.size(), 3);
    ASSERT_EQ(MyPermissionSets.size(), 1);
    EXPECT_TRUE(HasPermission(QStringLiteral("advanceTimeScreen")));
    EXPECT_FALSE(HasPermission(QStringLiteral("disableOverrideAllocateBtn")));

    const std::vector<TPrefValue> scalars = ScalarSnapshot();
    const QStringList lists = ListSnapshot();

    // Change a setting and a grant, save both files, then load again.
    PrefLatePUDefault = 42;
    PrefQR[1] = QStringLiteral("  Where are you?  ");
    UserPermissionSets[2]->permissions[0]->allowed = true; // helpdesk
    ASSERT_TRUE(SavePreferences());
    ASSERT_TRUE(SaveUserPermissions());
    EXPECT_EQ(saves(), 2);

    PrefLatePUDefault = 0;
    PrefAdminUsers.clear();
    UserPermissionSets.clear();
    ASSERT_TRUE(LoadPreferences());
    EXPECT_EQ(PrefLatePUDefault, 42);
    // Canned messages are written as held but read trimmed like every attribute.
    EXPECT_EQ(PrefQR[1], QStringLiteral("Where are you?"));
    PrefLatePUDefault = 30;
    PrefQR[1] = QStringLiteral("Phone or a Contact Name on Parcel?");
    const std::vector<TPrefValue> again = ScalarSnapshot();
    const auto &table = PrefVocabulary();
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(scalars[i], again[i]) << table[i].key.toStdString();
    EXPECT_EQ(lists, ListSnapshot());
    ASSERT_EQ(UserPermissionSets.size(), 3);
    EXPECT_TRUE(UserPermissionSets[2]->permissions[0]->allowed);
    EXPECT_EQ(reservices, 2);
}

TEST_F(Store, LineBreaksInElementTextSurviveASaveAndReload)
{
    ASSERT_TRUE(LoadPreferences());
    const QString format = DefaultSMSFormat(); // lines joined by a lone CR
    const QString onto = QStringLiteral("Onto:\r\n{DELSUBURB}\n{DELADDRESS1}\r");
    PrefSMSFormat = format;
    PrefSMSOnto = onto;
    ASSERT_TRUE(SavePreferences());
    PrefSMSFormat.clear();
    PrefSMSOnto.clear();
    ASSERT_TRUE(LoadPreferences());
    EXPECT_EQ(PrefSMSFormat, format);
    EXPECT_EQ(PrefSMSOnto, onto);
}

TEST_F(Store, FailedLoadKeepsTheSettingsAndBlocksTheSave)
{
    ASSERT_TRUE(LoadPreferences());
    const std::vector<TPrefValue> scalars = ScalarSnapshot();
    const QStringList lists = ListSnapshot();
    const int sets = int(UserPermissionSets.size());
    MyChannels.fill(true);
    RebuildChannelView(AreaNameList.count(), int(BoxNames.size()), CompanyCount);
    ASSERT_TRUE(MyChannelServAreas[0][3]);
    const int reservicesBefore = reservices;

    // No answer, then an answer without the file.
    for (const char *fault : {"<close module=\"qivpsmallfiles\" when=\"before\"/>",
                              "<refuse element=\"xmlload\" reason=\"disk error\"/>"}) {
        SCOPED_TRACE(fault);
        ASSERT_TRUE(server->control(QString::fromLatin1(fault)));
        EXPECT_FALSE(LoadPreferences());
        EXPECT_FALSE(PreferencesLoaded());
        EXPECT_EQ(ListSnapshot(), lists); // administrators, channels, highlights kept
        EXPECT_TRUE(ScalarSnapshot() == scalars);
        EXPECT_EQ(int(UserPermissionSets.size()), sets);
        EXPECT_TRUE(MyChannelServAreas[0][3]);
        EXPECT_EQ(reservices, reservicesBefore);
        // Nothing that failed to load is written over the server's file.
        server->clearRequests();
        EXPECT_FALSE(SavePreferences());
        EXPECT_EQ(saves(), 0);
    }

    // A good load allows the save again.
    ASSERT_TRUE(LoadPreferences());
    EXPECT_TRUE(SavePreferences());
    MyChannels.fill(false);
}

TEST_F(Store, PermissionFileFailures)
{
    ASSERT_TRUE(LoadPreferences());
    ASSERT_EQ(UserPermissionSets.size(), 3);

    // No answer: the sets stay and cannot be saved.
    ASSERT_TRUE(server->control(QStringLiteral("<close module=\"qivpsmallfiles\" when=\"before\"/>")));
    LoadUserPermissions();
    EXPECT_FALSE(UserPermissionsLoaded());
    EXPECT_EQ(UserPermissionSets.size(), 3);
    EXPECT_TRUE(HasPermission(QStringLiteral("advanceTimeScreen")));
    server->clearRequests();
    EXPECT_FALSE(SaveUserPermissions());
    EXPECT_EQ(saves(), 0);

    // The server could not read the file: the same, the sets stay and the
    // save is blocked until a load reads the file again.
    ASSERT_TRUE(server->control(QStringLiteral("<refuse element=\"xmlload\" reason=\"not found\"/>")));
    LoadUserPermissions();
    EXPECT_FALSE(UserPermissionsLoaded());
    EXPECT_EQ(UserPermissionSets.size(), 3);
    server->clearRequests();
    EXPECT_FALSE(SaveUserPermissions());
    EXPECT_EQ(saves(), 0);

    LoadUserPermissions();
    EXPECT_TRUE(UserPermissionsLoaded());
    EXPECT_TRUE(SaveUserPermissions());
}

TEST_F(Store, RefusedSavesAnswerFalse)
{
    ASSERT_TRUE(LoadPreferences());
    ASSERT_TRUE(server->control(QStringLiteral("<refuse element=\"xmlsave\" reason=\"read only\"/>")));
    EXPECT_FALSE(SavePreferences());
    ASSERT_TRUE(server->control(QStringLiteral("<refuse element=\"xmlsave\" reason=\"read only\"/>")));
    EXPECT_FALSE(SaveUserPermissions());
    ASSERT_TRUE(server->control(QStringLiteral("<close module=\"qivpsmallfiles\" when=\"before\"/>")));
    EXPECT_FALSE(SavePreferences());
    EXPECT_TRUE(SavePreferences());
}

TEST_F(Store, DialogHooksTakePartWhileTheDialogExists)
{
    int loads = 0;
    int saved = 0;
    bool answer = false;
    PreferencesDialogHooks.LoadAutoQuery = [&] { ++loads; return answer; };
    PreferencesDialogHooks.SaveAutoQuery = [&](QString *why) {
        ++saved;
        if (!answer)
            *why = QStringLiteral("auto query refused");
        return answer;
    };
    EXPECT_FALSE(LoadPreferences()); // the dialog's answer
    EXPECT_TRUE(PreferencesLoaded());
    QString why;
    EXPECT_FALSE(SavePreferences(&why));
    EXPECT_EQ(why, QStringLiteral("auto query refused"));
    answer = true;
    EXPECT_TRUE(LoadPreferences());
    EXPECT_TRUE(SavePreferences());
    ASSERT_TRUE(server->control(QStringLiteral("<refuse element=\"xmlsave\" reason=\"read only\"/>")));
    EXPECT_FALSE(SavePreferences(&why)); // a refused file is not hidden by the dialog's answer
    EXPECT_EQ(why, QStringLiteral("read only"));
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(saved, 3);
}


// What the two files hold beside the settings and the users' grants (a list
// of a newer console, another file's content stored under the name, a set
// that names no user) is written back as it was, in its place, when the
// settings and the grants are saved; the changes are saved with it.
TEST_F(Store, ElementsTheConsoleDoesNotReadAreKeptAtTheSave)
{
    TBothFiles files;
    pugi::xml_document &prefs = files.prefs, &perms = files.perms;
    pugi::xml_node future = prefs.document_element().prepend_child("PrefFutureList");
    future.append_attribute("mode") = "2";
    future.append_child("entry").append_attribute("code") = "X1";
    pugi::xml_node stray = prefs.document_element().append_child("template");
    stray.append_attribute("title") = "Alpha";
    stray.append_attribute("text") = "an SMS template stored here by mistake";
    pugi::xml_node note = perms.document_element().prepend_child("note");
    note.append_attribute("text") = "kept for the audit";
    pugi::xml_node noUser =
        perms.document_element().insert_child_after("userpermissions", note.next_sibling());
    noUser.append_child("permission").append_attribute("permissionName") = "advanceTimeScreen";
    StoreFile("despatchPreferences.xml", QString::fromStdString(RawXml(prefs.document_element())));
    StoreFile("despatchUserPermissions.xml", QString::fromStdString(RawXml(perms.document_element())));

    ASSERT_TRUE(LoadPreferences());
    ASSERT_TRUE(UserPermissionsLoaded());
    ASSERT_EQ(MyPermissionSets.size(), 1);
    PrefLatePUDefault = 42;
    MyPermissionSets.first()->permissions[1]->allowed = true;
    ASSERT_TRUE(SavePreferences());
    ASSERT_TRUE(SaveUserPermissions());

    pugi::xml_document savedPrefs, savedPerms;
    ASSERT_TRUE(ParseXml(savedPrefs, StoredFile("despatchPreferences.xml")));
    ASSERT_TRUE(ParseXml(savedPerms, StoredFile("despatchUserPermissions.xml")));
    const pugi::xml_node settings = savedPrefs.document_element();
    EXPECT_STREQ(settings.attribute("PrefLatePUDefault").value(), "42");
    EXPECT_EQ(RawXml(settings.first_child()), RawXml(future));
    EXPECT_EQ(RawXml(settings.last_child()), RawXml(stray));
    const pugi::xml_node users = savedPerms.document_element();
    EXPECT_EQ(RawXml(users.first_child()), RawXml(note));
    // The set of no user after the first user's, as it was.
    ASSERT_TRUE(users.first_child().next_sibling());
    EXPECT_EQ(RawXml(users.first_child().next_sibling().next_sibling()), RawXml(noUser));
    int sets = 0;
    for (pugi::xml_node u = users.child("userpermissions"); u; u = u.next_sibling("userpermissions"))
        if (*u.attribute("username").value())
            ++sets;
    EXPECT_EQ(sets, 3);
    bool granted = false;
    for (pugi::xml_node u = users.child("userpermissions"); u; u = u.next_sibling("userpermissions"))
        if (QString::fromUtf8(u.attribute("username").value()).compare(OperatorName, Qt::CaseInsensitive) == 0)
            for (pugi::xml_node p = u.child("permission"); p; p = p.next_sibling("permission"))
                if (std::string(p.attribute("permissionName").value()) == "disableOverrideAllocateBtn")
                    granted = std::string(p.attribute("enabled").value()) == "True";
    EXPECT_TRUE(granted);
}

// The copy of a file the console could not read never replaces a file: the
// server refuses a name it holds already, and the console takes the next
// name of the same second, as two saves within one second need.
TEST_F(Store, AnUnreadableCopyNeverReplacesAFile)
{
    const double at = EncodeDateTime(2026, 2, 1, 10, 15, 30);
    const QString first = QStringLiteral("ranks.unreadable.01022026101530.xml");
    ASSERT_EQ(UnreadableCopyName(QStringLiteral("ranks.xml"), at), first);
    StoreFile("ranks.xml", QStringLiteral("not XML, first"));

    QString keptAs, why;
    ASSERT_EQ(KeepUnreadableCopy(QStringLiteral("ranks.xml"), at, &keptAs, &why), TServerFileKeep::Kept)
        << why.toStdString();
    EXPECT_EQ(keptAs.toStdString(), first.toStdString());
    StoreFile("ranks.xml", QStringLiteral("not XML, second"));
    ASSERT_EQ(KeepUnreadableCopy(QStringLiteral("ranks.xml"), at, &keptAs, &why), TServerFileKeep::Kept)
        << why.toStdString();
    EXPECT_EQ(keptAs.toStdString(), "ranks.unreadable.01022026101530.2.xml");
    EXPECT_EQ(StoredFile("ranks.unreadable.01022026101530.xml").toStdString(), "not XML, first");
    EXPECT_EQ(StoredFile("ranks.unreadable.01022026101530.2.xml").toStdString(), "not XML, second");

    // Asked for a taken name, the server says so and keeps what it holds.
    why.clear();
    EXPECT_EQ(KeepServerFile(QStringLiteral("ranks.xml"), first.toUpper(), &why), TServerFileKeep::Taken);
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(StoredFile("ranks.unreadable.01022026101530.xml").toStdString(), "not XML, first");
}

// A grant this console does not offer (a newer console's), and what a set
// or a grant holds beside what is read, outlive a save of the grants: the
// set comes back byte for byte but for the grant changed.
TEST_F(Store, GrantsAndPartsOfANewerConsoleAreKeptAtTheSave)
{
    const QString before = StoredFile("despatchUserPermissions.xml");
    pugi::xml_document perms;
    ASSERT_TRUE(ParseXml(perms, before));
    pugi::xml_node tom = perms.document_element().child("userpermissions");
    ASSERT_STREQ(tom.attribute("username").value(), "tom");
    tom.append_attribute("team") = "west";
    pugi::xml_node second = tom.first_child().next_sibling();
    ASSERT_STREQ(second.attribute("permissionName").value(), "disableOverrideAllocateBtn");
    second.append_attribute("grantedBy") = "admin";
    pugi::xml_node future = tom.insert_child_after("permission", tom.first_child());
    future.append_attribute("permissionName") = "futureScreen";
    future.append_attribute("enabled") = "True";
    future.append_attribute("caption") = "Enable the future screen";
    tom.append_child(pugi::node_comment).set_value(" reviewed ");
    tom.append_child("audit").append_attribute("by") = "helpdesk";
    StoreFile("despatchUserPermissions.xml", QString::fromStdString(RawXml(perms.document_element())));

    ASSERT_TRUE(LoadPreferences());
    ASSERT_EQ(MyPermissionSets.size(), 1);
    EXPECT_FALSE(HasPermission(QStringLiteral("futureScreen")));
    MyPermissionSets.first()->permissions[1]->allowed = true;
    ASSERT_TRUE(SaveUserPermissions());

    second.attribute("enabled") = "True";
    pugi::xml_document saved;
    ASSERT_TRUE(saved.load_string(StoredFile("despatchUserPermissions.xml").toUtf8().constData(),
                                  pugi::parse_default | pugi::parse_comments));
    EXPECT_EQ(RawXml(saved.document_element().child("userpermissions")), RawXml(tom));
    StoreFile("despatchUserPermissions.xml", before);
}

// An edit of an entry that keeps its own (TKeptEntry), and whether the entry
// named after the save holds what a newer console gave the one read.
struct TOwnEntryCase {
    const char *name;
    std::function<void()> edit;
    const char *entry;
    bool keeps;
};

// A set is its own: renamed, it keeps what a newer console gave it (a grant
// this console does not offer, an attribute); deleted and made again under
// its name in one opening, the new one starts with none of it (the deleted
// one's grants are not handed to it).
TEST_F(Store, ASetKeepsItsOwnWhenRenamedAndANewOneOfItsNameGetsNone)
{
    const QString before = StoredFile("despatchUserPermissions.xml");
    const QString file = QStringLiteral(
        R"(<qiv><userpermissions username="tom" team="west"><permission permissionName="futureScreen" enabled="True"/>)"
        R"(</userpermissions><userpermissions username="ann"/></qiv>)");
    const auto setOf = [](const char *name) -> std::shared_ptr<TUserPermissions> {
        for (const auto &s : UserPermissionSets)
            if (s->username == QLatin1String(name))
                return s;
        return nullptr;
    };
    const TOwnEntryCase cases[] = {
        {"renamed", [&] { setOf("tom")->username = QStringLiteral("thomas"); }, "thomas", true},
        {"deleted and made again",
         [&] {
             UserPermissionSets.removeAll(setOf("tom"));
             ASSERT_TRUE(SaveUserPermissions());
             auto set = std::make_shared<TUserPermissions>();
             set->username = QStringLiteral("tom");
             FillAvailablePermissions(set->permissions);
             UserPermissionSets.append(set);
         },
         "tom", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StoreFile("despatchUserPermissions.xml", file);
        ASSERT_TRUE(LoadPreferences());
        ASSERT_TRUE(setOf("tom"));
        c.edit();
        ASSERT_TRUE(SaveUserPermissions());
        pugi::xml_document saved;
        ASSERT_TRUE(saved.load_string(StoredFile("despatchUserPermissions.xml").toUtf8().constData()));
        const pugi::xml_node set = saved.document_element().find_child_by_attribute("username", c.entry);
        ASSERT_TRUE(set) << RawXml(saved.document_element());
        EXPECT_EQ(bool(set.find_child_by_attribute("permissionName", "futureScreen")), c.keeps) << RawXml(set);
        EXPECT_EQ(std::string(set.attribute("team").value()), c.keeps ? "west" : "") << RawXml(set);
        EXPECT_FALSE(saved.document_element().find_child_by_attribute("username", c.keeps ? "tom" : "thomas"));
    }
    StoreFile("despatchUserPermissions.xml", before);
}

// A despatch channel is its own, as a user's set is: renamed (the
// preferences' "Modify Channel Name"), it keeps what a newer console gave
// it; deleted and made again under its name before the save, the new one
// starts with none of it.
TEST_F(Store, AChannelKeepsItsOwnWhenRenamedAndANewOneOfItsNameGetsNone)
{
    const QString before = StoredFile("despatchPreferences.xml");
    pugi::xml_document prefs;
    ASSERT_TRUE(ParseXml(prefs, before));
    pugi::xml_node list = prefs.document_element().child("PrefDespatchChannel");
    ASSERT_TRUE(list);
    pugi::xml_node north = list.prepend_child("area");
    north.append_attribute("name") = "North";
    north.append_attribute("servareas") = "";
    north.append_attribute("radio") = "UHF 5";
    north.append_child("roster").append_attribute("shift") = "night";
    StoreFile("despatchPreferences.xml", QString::fromStdString(RawXml(prefs.document_element())));
    // The channels as the preferences dialog stores them: rebuilt in order.
    const auto store = [](const std::function<void(QList<std::pair<QString, std::shared_ptr<TRadioChannel>>> &)> &edit) {
        QList<std::pair<QString, std::shared_ptr<TRadioChannel>>> rows;
        for (int i = 0; i < PrefDespatchChannel.count(); ++i)
            rows.append({PrefDespatchChannel.text(i), std::make_shared<TRadioChannel>(*PrefDespatchChannel.object(i))});
        edit(rows);
        PrefDespatchChannel.clear();
        for (const auto &[name, channel] : rows)
            PrefDespatchChannel.add(name, channel);
    };
    const TOwnEntryCase cases[] = {
        {"renamed", [&] { store([](auto &rows) { rows[0].first = QStringLiteral("Northern"); }); }, "Northern", true},
        {"deleted and made again",
         [&] {
             store([](auto &rows) { rows.removeFirst(); });
             ASSERT_TRUE(SavePreferences());
             store([](auto &rows) { rows.append({QStringLiteral("North"), std::make_shared<TRadioChannel>()}); });
         },
         "North", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(LoadPreferences());
        ASSERT_EQ(PrefDespatchChannel.text(0), QStringLiteral("North"));
        c.edit();
        ASSERT_TRUE(SavePreferences());
        pugi::xml_document saved;
        ASSERT_TRUE(ParseXml(saved, StoredFile("despatchPreferences.xml")));
        const pugi::xml_node channel =
            saved.document_element().child("PrefDespatchChannel").find_child_by_attribute("name", c.entry);
        ASSERT_TRUE(channel) << RawXml(saved.document_element().child("PrefDespatchChannel"));
        EXPECT_EQ(std::string(channel.attribute("radio").value()), c.keeps ? "UHF 5" : "") << RawXml(channel);
        EXPECT_EQ(bool(channel.child("roster")), c.keeps) << RawXml(channel);
        StoreFile("despatchPreferences.xml", QString::fromStdString(RawXml(prefs.document_element())));
    }
    StoreFile("despatchPreferences.xml", before);
    ASSERT_TRUE(LoadPreferences());
}

namespace {

// What the store read and did not change is written back by its save as it
// was read: a setting, a list entry's attribute or a grant in a form of its
// own (a number "+15" or "015", a flag "yes", a text with blanks around
// it, a delimited list spaced), while a setting changed is written in the
// console's form.
TEST_F(Store, WhatTheStoreDidNotChangeIsWrittenBackAsItWasRead)
{
    TBothFiles files;
    pugi::xml_node settings = files.prefs.document_element();
    const struct {
        const char *name, *read;
    } asRead[] = {
        {"PrefShowClock", "yes"},          {"PrefLatePUDefault", "+015"},     {"PrefPriorityColour", "0255"},
        {"PrefDefaultNoteCode", " PU "},   {"PrefDJSDelayTimes", "5, 10,15"}, {"PrefGSTValue", "10.0"},
        {"PrefManSMSStart", "0800"},
    };
    for (const auto &a : asRead) {
        if (!settings.attribute(a.name))
            settings.append_attribute(a.name);
        settings.attribute(a.name) = a.read;
    }
    settings.attribute("PrefShowOwnNo") = "no";   // changed below: written in the console's form
    const auto replaceList = [&settings](const char *name, const char *entry) {
        pugi::xml_node list = settings.child(name);
        if (!list)
            list = settings.append_child(name);
        list.remove_children();
        pugi::xml_document e;
        EXPECT_TRUE(e.load_string(entry));
        list.append_copy(e.document_element());
        return list;
    };
    const pugi::xml_node highlights = replaceList(
        "PrefHighlightService",
        R"(<serv code=" EXP" color="+255" linecolour="0536870911" puminutes="+0" bold="yes" italic="0" grouping="00"/>)");
    const pugi::xml_node ignored = replaceList("PrefIgnoreServices", R"(<serv name=" OVN"/>)");
    const pugi::xml_node fields = replaceList("PrefJFHighlights", R"(<JFHighlight field="01" textMatch=" ACME" colour="+255"/>)");
    const pugi::xml_node channels = replaceList(
        "PrefDespatchChannel", R"(<area name=" City" servareas="0-1." companies="0." passwd=" pw " drzones="0-2." hubs="0-1.">)"
                               R"(<incvehicle code=" BIKE"/><exvehicle code="SEMI "/></area>)");
    pugi::xml_node grant = files.perms.document_element().child("userpermissions").first_child();
    ASSERT_STREQ(grant.attribute("permissionName").value(), "advanceTimeScreen");
    grant.attribute("enabled") = "yes";
    StoreFile("despatchPreferences.xml", QString::fromStdString(RawXml(settings)));
    StoreFile("despatchUserPermissions.xml", QString::fromStdString(RawXml(files.perms.document_element())));

    ASSERT_TRUE(LoadPreferences());
    ASSERT_TRUE(PrefShowClock);
    ASSERT_EQ(PrefLatePUDefault, 15);
    PrefShowOwnNo = true;
    ASSERT_TRUE(SavePreferences());
    ASSERT_TRUE(SaveUserPermissions());

    pugi::xml_document savedPrefs, savedPerms;
    ASSERT_TRUE(ParseXml(savedPrefs, StoredFile("despatchPreferences.xml")));
    ASSERT_TRUE(ParseXml(savedPerms, StoredFile("despatchUserPermissions.xml")));
    const pugi::xml_node saved = savedPrefs.document_element();
    for (const auto &a : asRead)
        EXPECT_STREQ(saved.attribute(a.name).value(), a.read) << a.name;
    EXPECT_STREQ(saved.attribute("PrefShowOwnNo").value(), "True");
    for (const pugi::xml_node &list : {highlights, ignored, fields, channels})
        EXPECT_EQ(RawXml(saved.child(list.name())), RawXml(list));
    EXPECT_EQ(RawXml(savedPerms.document_element().child("userpermissions").first_child()), RawXml(grant));
}

} // namespace
