// User permissions: reading the permission file, HasPermission, the save.
#include "SettingsTestSupport.h"

#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/UserPermissions.h"

#include <gtest/gtest.h>

namespace {

// The permission code works on globals, so the fixture puts a known operator, client and
// administrator list in place before each test. TearDown puts the operator and client back and
// empties both set lists, or one test's grants would answer for the next.
class Permissions : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedOperator = OperatorName;
        savedClient = ClientCode;
        OperatorName = QStringLiteral("tom");
        ClientCode.clear();
        // Held as "Admin" while a test signs on as "admin", so the administrator check is seen to
        // ignore case.
        PrefAdminUsers = {QStringLiteral("Admin")};
    }
    void TearDown() override
    {
        OperatorName = savedOperator;
        ClientCode = savedClient;
        PrefAdminUsers.clear();
        UserPermissionSets.clear();
        MyPermissionSets.clear();
    }
    void read(const char *xml)
    {
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(xml));
        ReadUserPermissionsElement(doc.document_element());
    }
    QString savedOperator, savedClient;
};

QStringList names(const QList<std::shared_ptr<TAvailableUserPermissions>> &list)
{
    QStringList out;
    for (const auto &p : list)
        out << p->permissionName;
    return out;
}

} // namespace

TEST_F(Permissions, GrantablePermissionsInOrder)
{
    QList<std::shared_ptr<TAvailableUserPermissions>> list;
    // The list starts with one nameless entry. Six names are expected below, not seven, so filling
    // has to replace what the list holds.
    list.append(std::make_shared<TAvailableUserPermissions>());
    EXPECT_TRUE(FillAvailablePermissions(list));
    EXPECT_EQ(names(list), (QStringList{"advanceTimeScreen", "disableOverrideAllocateBtn",
                                        "manifestAllocatedWork", "manifestJobFilterTemplates",
                                        "lateJobsFilterTemplates", "ManifestAddAllButton"}));
    EXPECT_EQ(list[0]->caption, QStringLiteral("Enable ''Set advance time screen''"));
    EXPECT_EQ(list[5]->caption, QStringLiteral("Disable \"Add all\" button in the manifest builder"));
    for (const auto &p : list)
        EXPECT_FALSE(p->allowed);
    // The same list is filled again for this client: 7 entries, not 6 + 7 = 13, with the client's
    // own permission last.
    ClientCode = QStringLiteral("PARDO");
    FillAvailablePermissions(list);
    ASSERT_EQ(list.size(), 7);
    EXPECT_EQ(list[6]->permissionName, QStringLiteral("pricingSummaryScreenPardo"));
    EXPECT_EQ(list[6]->caption, QStringLiteral("Pardo Pricing Summary Screen"));
}

TEST_F(Permissions, ReadingTheFileAndAnswering)
{
    // "TOM" and "ADVANCETIMESCREEN" differ from the operator and the permission only in case and
    // must still match. The entries with an empty or unknown name must do no harm, and the second
    // manifestAllocatedWork must not take away the first one's grant.
    read(R"(<qiv>
      <userpermissions username="TOM">
        <permission permissionName="ADVANCETIMESCREEN" enabled="True"/>
        <permission permissionName="manifestAllocatedWork" enabled="True"/>
        <permission permissionName="manifestAllocatedWork" enabled="yes"/>
        <permission permissionName="lateJobsFilterTemplates"/>
        <permission permissionName="" enabled="True"/>
        <permission permissionName="noSuchThing" enabled="True"/>
        <permission permissionName="pricingSummaryScreenPardo" enabled="True"/>
        <note/>
        <permission permissionName="ManifestAddAllButton" enabled="True"/>
      </userpermissions>
      <other username="tom">
        <permission permissionName="disableOverrideAllocateBtn" enabled="True"/>
      </other>
      <userpermissions username="sarah">
        <permission permissionName="disableOverrideAllocateBtn" enabled="True"/>
      </userpermissions>
    </qiv>)");
    // The element named "other" counts as a set too, as sets are taken whatever their element is
    // called.
    ASSERT_EQ(UserPermissionSets.size(), 3);
    // TOM's set and the "other" one belong to the operator tom; Sarah's does not.
    ASSERT_EQ(MyPermissionSets.size(), 2);
    EXPECT_EQ(MyPermissionSets[0], UserPermissionSets[0]); // the same objects
    // The file's pricingSummaryScreenPardo is dropped because ClientCode is empty, which leaves
    // the six general permissions.
    EXPECT_EQ(UserPermissionSets[0]->permissions.size(), 6); // not the Pardo site

    EXPECT_TRUE(HasPermission(QStringLiteral("advancetimescreen")));
    EXPECT_TRUE(HasPermission(QStringLiteral("manifestAllocatedWork")));
    EXPECT_FALSE(HasPermission(QStringLiteral("lateJobsFilterTemplates"))); // no "enabled"
    // The element "note" ends the reading of its set, so the grant that follows it is lost.
    EXPECT_FALSE(HasPermission(QStringLiteral("ManifestAddAllButton")));     // after "note"
    // Only the operator's first set answers; the grant in the second is not added to it.
    EXPECT_FALSE(HasPermission(QStringLiteral("disableOverrideAllocateBtn"))); // second set
    EXPECT_FALSE(HasPermission(QStringLiteral("noSuchThing")));

    // A grant edited in UserPermissionSets counts at once.
    UserPermissionSets[0]->permissions[4]->allowed = true;
    // Index 4 is lateJobsFilterTemplates in the order FillAvailablePermissions gives. The edit is
    // seen without another read because MyPermissionSets shares the object.
    EXPECT_TRUE(HasPermission(QStringLiteral("lateJobsFilterTemplates")));

    // An administrator holds everything, even names that are no permission.
    OperatorName = QStringLiteral("admin");
    EXPECT_TRUE(HasPermission(QStringLiteral("noSuchThing")));
    // A despatcher without a set holds nothing.
    OperatorName = QStringLiteral("sarah");
    // Sarah's set with this grant was read, but MyPermissionSets was picked while tom was the
    // operator. A new OperatorName does not pick again; the next read does.
    EXPECT_FALSE(HasPermission(QStringLiteral("disableOverrideAllocateBtn")));
    read(R"(<qiv><userpermissions username="Sarah"><permission permissionName="disableOverrideAllocateBtn" enabled="T"/></userpermissions></qiv>)");
    // "T" grants just as "True" does.
    EXPECT_TRUE(HasPermission(QStringLiteral("disableOverrideAllocateBtn")));
    OperatorName = QStringLiteral("nobody");
    // MyPermissionSets still holds Sarah's set with this very grant, so the false answer shows
    // that HasPermission also checks the set's user against the current operator.
    EXPECT_FALSE(HasPermission(QStringLiteral("disableOverrideAllocateBtn")));

    // On the Pardo site the client's permission is read.
    ClientCode = QStringLiteral("pardo");
    // Client and operator must both be set before the read, which decides by them which
    // permissions a set gets and whose sets are the operator's. The lower case "pardo" serves as
    // well as "PARDO".
    OperatorName = QStringLiteral("tom");
    read(R"(<qiv><userpermissions username="tom"><permission permissionName="pricingSummaryScreenPardo" enabled="True"/></userpermissions></qiv>)");
    EXPECT_TRUE(HasPermission(QStringLiteral("pricingSummaryScreenPardo")));
}

TEST_F(Permissions, SaveWritesEveryPermissionOfEveryNamedUser)
{
    // Three cases for the save: a name with blanks around it, an empty name, and a user without a
    // single permission element.
    read(R"(<qiv>
      <userpermissions username=" tom "><permission permissionName="manifestAllocatedWork" enabled="True"/></userpermissions>
      <userpermissions username=""><permission permissionName="manifestAllocatedWork" enabled="True"/></userpermissions>
      <userpermissions username="zoë"/>
    </qiv>)");
    // The set without a name is kept in memory; it is left out only when written.
    ASSERT_EQ(UserPermissionSets.size(), 3);
    pugi::xml_document doc;
    pugi::xml_node file = doc.append_child("qiv");
    WriteUserPermissionsElement(file);
    QStringList users;
    for (pugi::xml_node u = file.first_child(); u; u = u.next_sibling()) {
        EXPECT_STREQ(u.name(), "userpermissions");
        // The "ë" takes two bytes in UTF-8, so a wrong conversion on the way in or out would show
        // in the name.
        users << QString::fromUtf8(u.attribute("username").value());
        int count = 0;
        for (pugi::xml_node p = u.first_child(); p; p = p.next_sibling(), ++count) {
            EXPECT_STREQ(p.name(), "permission");
            EXPECT_FALSE(p.attribute("caption").empty());
        }
        // Each user gets all six permissions, though the text read gave tom one and zoë none.
        EXPECT_EQ(count, 6);
    }
    // A name read and not changed is written as read, blanks and all.
    EXPECT_EQ(users, (QStringList{" tom ", "zoë"}));
    // The third element is index 2 in the fill order, manifestAllocatedWork, the one permission
    // granted to tom.
    pugi::xml_node p = file.first_child().first_child().next_sibling().next_sibling();
    EXPECT_STREQ(p.attribute("permissionName").value(), "manifestAllocatedWork");
    EXPECT_STREQ(p.attribute("enabled").value(), "True");
    // The first permission was not in the text read; it is written out as "False" and not left
    // off.
    EXPECT_STREQ(file.first_child().first_child().attribute("enabled").value(), "False");

    // Reading back gives the same grants.
    ReadUserPermissionsElement(file);
    // Two sets, not 3 + 2 = 5: a read replaces the sets held before, and the nameless one was
    // never written.
    ASSERT_EQ(UserPermissionSets.size(), 2);
    EXPECT_TRUE(UserPermissionSets[0]->permissions[2]->allowed);
}
