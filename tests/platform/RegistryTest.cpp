/*
 * Exercises the registry store from key and value handling to the ways a root turns read-only.
 * Each test sets up a TempRegistry before it touches a root, and the two roots are checked as
 * separate stores. Where data must survive its writer, an inner scope destroys that TRegistry
 * before another object or a plain file read looks at the result.
 */
#include "platform/Registry.h"
#include "TempRegistry.h"

#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

TEST(Registry, TypedValuesRoundTripAcrossObjects)
{
    TempRegistry temp;
    {
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Zenk\\orders", true));
        EXPECT_EQ(reg.CurrentPath(), "\\Software\\Zenk\\orders");
        EXPECT_TRUE(reg.WriteString("Name", "a, b; \"c\" = d"));
        // Text that looks like a tagged number must stay text: it reads back as the same seven
        // characters, and TryReadInteger yields nothing for it.
        EXPECT_TRUE(reg.WriteString("Tricky", "dword:7"));
        EXPECT_TRUE(reg.WriteInteger("v0", -42));
        EXPECT_TRUE(reg.WriteBool("colour0", true));
        EXPECT_TRUE(reg.WriteBool("sort0", false));
        EXPECT_TRUE(reg.WriteString("Empty", ""));
    }
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\zenk\\ORDERS", false));   // names ignore case
    EXPECT_EQ(reg.ReadString("name"), "a, b; \"c\" = d");
    EXPECT_EQ(reg.ReadString("Tricky"), "dword:7");
    EXPECT_FALSE(reg.TryReadInteger("Tricky"));      // a string is not an integer
    EXPECT_EQ(reg.ReadInteger("V0"), -42);
    EXPECT_FALSE(reg.TryReadString("v0"));           // an integer is not a string
    EXPECT_EQ(reg.TryReadBool("colour0"), std::optional<bool>(true));
    EXPECT_EQ(reg.TryReadBool("sort0"), std::optional<bool>(false));
    EXPECT_TRUE(reg.ValueExists("EMPTY"));
    // An empty value counts as present, unlike a missing one. QString() equals "" in Qt, so this
    // does not tell a null string from an empty one.
    EXPECT_EQ(reg.TryReadString("Empty"), std::optional<QString>(QString()));
    EXPECT_FALSE(reg.ValueExists("missing"));
    EXPECT_EQ(reg.ReadInteger("missing", 9), 9);
    EXPECT_FALSE(reg.TryReadBool("Name"));
    // Writing a name in other letter case replaces the stored value.
    EXPECT_TRUE(reg.WriteInteger("V0", 5));
    // The filter ignores case, so a second entry spelt "V0" would show up here. One "v0" proves
    // that the first spelling is kept while its number goes from -42 to 5.
    EXPECT_EQ(reg.GetValueNames().filter("v0", Qt::CaseInsensitive), QStringList({"v0"}));
    EXPECT_EQ(reg.ReadInteger("v0"), 5);
    // The other root is a separate store.
    TRegistry machine(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(machine.OpenKey("\\Software\\Zenk", false));
}

TEST(Registry, OpenWithoutCreateRelativeKeysAndDelete)
{
    TempRegistry temp;
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey("\\Software\\Zenk", false));
    // The failed open above leaves no current key, so the write has nowhere to go and returns
    // false.
    EXPECT_FALSE(reg.WriteString("x", "y"));   // nothing open
    ASSERT_TRUE(reg.OpenKey("\\Software\\Zenk", true));
    EXPECT_TRUE(reg.KeyExists("\\Software\\Zenk"));   // exists without values
    ASSERT_TRUE(reg.OpenKey("themes", true));          // relative to the open key
    EXPECT_EQ(reg.CurrentPath(), "\\Software\\Zenk\\themes");
    EXPECT_TRUE(reg.WriteInteger("GlobalTheme", 0));
    // One call creates both missing levels, orders and then deep. The leading backslash makes the
    // path absolute, although themes is still the open key.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Zenk\\orders\\deep\\", true));   // trailing "\" allowed
    EXPECT_TRUE(reg.WriteInteger("x", 1));
    reg.CloseKey();

    ASSERT_TRUE(reg.OpenKey("\\software\\ZENK", false));
    // Only direct children count: themes and orders make 2, and deep, one level further down, is
    // left out.
    EXPECT_EQ(reg.GetKeyNames().size(), 2);
    // Deletion takes the whole subtree, even though this key is the open one. A second delete
    // finds nothing and returns false.
    EXPECT_TRUE(reg.DeleteKey("\\Software\\Zenk"));
    EXPECT_FALSE(reg.KeyExists("\\Software\\Zenk"));
    EXPECT_FALSE(reg.KeyExists("\\Software\\Zenk\\orders\\deep"));
    EXPECT_FALSE(reg.DeleteKey("\\Software\\Zenk"));

    // A value deleted leaves its key in place.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Other", true));
    EXPECT_TRUE(reg.WriteString("a", "1"));
    EXPECT_TRUE(reg.DeleteValue("A"));
    EXPECT_FALSE(reg.ValueExists("a"));
    EXPECT_TRUE(reg.KeyExists("\\Software\\Other"));
}

TEST(Registry, ReadOnlyOpenAndReadOnlyRoot)
{
    TempRegistry temp;
    {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Zenk", true));
        ASSERT_TRUE(reg.WriteString("ServerAddress", "qiv.example"));
    }
    {
        // On disk once the object is gone.
        QFile file(RegistryFilePath(HKEY_LOCAL_MACHINE));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().contains("ServerAddress=qiv.example"));
    }
    TRegistry reader(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reader.OpenKeyReadOnly("\\Software\\Zenk"));
    EXPECT_EQ(reader.ReadString("ServerAddress"), "qiv.example");
    // The root is still writable at this point, so the refusal comes from OpenKeyReadOnly alone.
    EXPECT_FALSE(reader.WriteString("ServerAddress", "other"));

    // This has to follow the writes above, since a read-only root refuses to create keys.
    temp.machineReadOnly();
    EXPECT_FALSE(RegistryRootFileWritable(HKEY_LOCAL_MACHINE));
    EXPECT_TRUE(RegistryRootFileWritable(HKEY_CURRENT_USER));
    TRegistry reg(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(reg.OpenKey("\\Software\\New", true));
    // The create flag does no harm on a read-only root if the key exists, so a successful open
    // does not promise that writes will work.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Zenk", true));   // existing keys still open
    EXPECT_EQ(reg.ReadString("ServerAddress"), "qiv.example");
    EXPECT_FALSE(reg.WriteString("ServerAddress", "other"));
    EXPECT_FALSE(reg.DeleteKey("\\Software\\Zenk"));
    EXPECT_EQ(reg.ReadString("ServerAddress"), "qiv.example");
}

TEST(Registry, FilePermissionsDecideWritability)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind the super-user";
    TempRegistry temp;
    {
        // Creating a key puts the root's file on disk, which setPermissions needs in order to
        // succeed.
        TRegistry reg(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Zenk", true));
    }
    const QString file = RegistryFilePath(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner));
    EXPECT_FALSE(RegistryRootFileWritable(HKEY_LOCAL_MACHINE));
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Zenk", false));
    EXPECT_FALSE(reg.WriteString("a", "b"));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
}

TEST(Registry, EnvironmentCanMarkARootReadOnly)
{
    TempRegistry temp;
    // The variable belongs to the whole process, so it must be unset before other tests run.
    // EXPECT checks, unlike ASSERT, carry on after a failure and still reach the unset. The last
    // check shows that the setting is not remembered from the earlier call.
    qputenv("DESPATCH_REGISTRY_READONLY", "machine");
    EXPECT_FALSE(RegistryRootFileWritable(HKEY_LOCAL_MACHINE));
    EXPECT_TRUE(RegistryRootFileWritable(HKEY_CURRENT_USER));
    qunsetenv("DESPATCH_REGISTRY_READONLY");
    EXPECT_TRUE(RegistryRootFileWritable(HKEY_LOCAL_MACHINE));
}
