/*
 * Checks how startup fills the program's global settings from the registry and command line, then
 * the lookups and callbacks that rest on such globals. Most tests write values under a temporary
 * registry, run a load and compare the globals. Since these outlive a single test, the tests set
 * stale values first where they want to see them overwritten. Making the machine root read-only
 * moves the program to the user root, so it must be done before the startup or root choice that
 * should notice it.
 */
#include "core/Globals.h"
#include "core/WebHosts.h"
#include "core/ShellServices.h"
#include "core/Themes.h"
#include "TempRegistry.h"

#include "platform/Registry.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// The suffix joins the key name directly, so "B" would give ZenkB. A failed ASSERT in here leaves
// only this helper, and the calling test goes on with its values unwritten.
void writeWorkstation(RegistryRootKey root, const QString &suffix,
                      std::initializer_list<std::pair<QString, QString>> strings)
{
    TRegistry reg(root);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Zenk" + suffix, true));
    for (const auto &[name, value] : strings)
        ASSERT_TRUE(reg.WriteString(name, value));
}

// GoogleTest builds a new fixture for each test, so each one gets its own TempRegistry. The suffix
// and theme are plain globals and need setting back by hand, as a suffix left over would send the
// next test to another key.
class GlobalsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegistrySuffix.clear();
        CurrentTheme = 1;
    }
    void TearDown() override { RegistrySuffix.clear(); }
    TempRegistry temp;
};

} // namespace

TEST_F(GlobalsTest, StartupWithoutAKeyGivesDefaults)
{
    temp.machineReadOnly();
    // Values a startup has to overwrite, so that the defaults expected below cannot simply be what
    // was there before.
    ServerAddress = "stale";
    ServerClockOffset = 0.5;
    OptionsList.append({"x", TString("1")});
    JobCountIgnoredServices << "X";
    CurrentTheme = 0;
    GlobalsStartup(QStringList());
    EXPECT_EQ(RegistryRoot, HKEY_CURRENT_USER);
    EXPECT_EQ(ServerAddress, "");
    EXPECT_EQ(FIPMPort, "9010");
    EXPECT_EQ(QivPPort, "8990");
    EXPECT_EQ(CurrentTheme, 1);
    EXPECT_EQ(ServerClockOffset.load(), 0.0);
    EXPECT_TRUE(OptionsList.isEmpty());
    EXPECT_TRUE(JobCountIgnoredServices.isEmpty());
    ASSERT_EQ(ThemeList.size(), 2);
    EXPECT_EQ(ThemeList[0]->Name, "Dark Mode");
    EXPECT_EQ(ThemeList[1]->Name, "Classic");
}

TEST_F(GlobalsTest, StartupReadsTheWebServiceHostAsTheDemoScriptWritesIt)
{
    GlobalsStartup(QStringList());
    EXPECT_EQ(WebServiceHost, "");
    // The lines scripts/demo.sh appends to the machine file.
    {
        // The inner scope closes the file, which writes out the buffered text before the next
        // startup reads it.
        QFile f(RegistryFilePath(HKEY_LOCAL_MACHINE));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("\n[Software]\nZenk\\WebServiceHost=http://127.0.0.1:8088\n");
    }
    GlobalsStartup(QStringList());
    EXPECT_EQ(WebServiceHost, "http://127.0.0.1:8088");
    EXPECT_EQ(WebBaseUrl(WebServiceHost), "http://127.0.0.1:8088");
    // The spaces round the value are trimmed on reading, while the brackets and port stay.
    writeWorkstation(HKEY_LOCAL_MACHINE, "", {{"WebServiceHost", " [::1]:9000 "}});
    GlobalsStartup(QStringList());
    EXPECT_EQ(WebServiceHost, "[::1]:9000");
}

TEST_F(GlobalsTest, StartupReadsKeyAndCommandLineOverride)
{
    writeWorkstation(HKEY_LOCAL_MACHINE, "",
                     {{"ServerAddress", "qiv.local"}, {"FIPMPort", "7010"}, {"QivPPort", "7990"}});
    {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Zenk\\themes", true));
        ASSERT_TRUE(reg.WriteInteger("GlobalTheme", 0));
    }
    struct Case { QStringList args; QString address; };
    const Case cases[] = {
        {{}, "qiv.local"},
        {{"10.0.0.9"}, "qiv.local"},                      // one argument: registry stays
        {{"10.0.0.9", "extra"}, "10.0.0.9"},              // two or more: first replaces it
        {{"host.b", "x", "y"}, "host.b"},
    };
    // Each pass reads the registry afresh: an address taken from the arguments lasts for that
    // startup only and is not stored, and the ports and theme stay as the registry has them.
    for (const Case &c : cases) {
        GlobalsStartup(c.args);
        EXPECT_EQ(RegistryRoot, HKEY_LOCAL_MACHINE);
        EXPECT_EQ(ServerAddress, c.address) << c.args.join(' ').toStdString();
        EXPECT_EQ(FIPMPort, "7010");
        EXPECT_EQ(QivPPort, "7990");
        EXPECT_EQ(CurrentTheme, 0);
    }
    // The writability test leaves its value behind.
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Zenk", false));
    EXPECT_EQ(reg.ReadString("test"), "test");
}

TEST_F(GlobalsTest, ReadOnlyMachineFallsBackToUserRoot)
{
    // Both roots hold a different address, so the one read shows which root was chosen. The
    // machine value has to be written before that root becomes read-only.
    writeWorkstation(HKEY_LOCAL_MACHINE, "", {{"ServerAddress", "machine.host"}});
    writeWorkstation(HKEY_CURRENT_USER, "", {{"ServerAddress", "user.host"}, {"QivPPort", ""}});
    temp.machineReadOnly();
    GlobalsStartup(QStringList());
    EXPECT_EQ(RegistryRoot, HKEY_CURRENT_USER);
    EXPECT_EQ(ServerAddress, "user.host");
    EXPECT_EQ(QivPPort, "8990");   // an empty value takes the default
    EXPECT_FALSE(RegistryRootWritable(HKEY_LOCAL_MACHINE));
    EXPECT_TRUE(RegistryRootWritable(HKEY_CURRENT_USER));
}

TEST_F(GlobalsTest, ThemeChoiceWrittenIsTheOneReadAtStartup)
{
    GlobalsStartup(QStringList());
    EXPECT_EQ(CurrentTheme, 1);
    ASSERT_TRUE(WriteThemeChoice(0));
    GlobalsStartup(QStringList());
    EXPECT_EQ(CurrentTheme, 0);

    temp.machineReadOnly();   // a normal user: both go to HKEY_CURRENT_USER
    GlobalsStartup(QStringList());
    // The 0 written above lies under the machine root, which is no longer the one read, so the
    // theme is back at its default until a choice is written for the user.
    EXPECT_EQ(CurrentTheme, 1);
    ASSERT_TRUE(WriteThemeChoice(0));
    GlobalsStartup(QStringList());
    EXPECT_EQ(CurrentTheme, 0);
}

// Each kind of setting treats a missing, unreadable or uncounted entry in its own way, so the
// arrays are filled beforehand with the value that would give a wrong handling away.
TEST_F(GlobalsTest, ChannelSettingsFromTheRegistry)
{
    RegistrySuffix = "B";
    temp.machineReadOnly();
    ChooseRegistryRoot();
    {
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey("\\Software\\ZenkB", true));
        reg.WriteString("Channels", "1011");
        reg.WriteString("CannedMessages", "Call base");
        reg.WriteInteger("areaCount", 3);
        reg.WriteInteger("vehicleCount", 2);
        // Without a leading backslash the name is taken below the key already open, so the order
        // entries lie in ZenkB\orders and the counts in ZenkB itself.
        ASSERT_TRUE(reg.OpenKey("orders", true));
        reg.WriteInteger("sa0", 2);
        reg.WriteInteger("sa1", 0);
        reg.WriteInteger("sa2", 1);
        reg.WriteBool("colour0", true);
        reg.WriteString("colour1", "not a number");
        reg.WriteBool("sort2", true);
        reg.WriteBool("addr0", true);
        reg.WriteString("addr1", "bad");
        reg.WriteInteger("v0", 1);
        reg.WriteInteger("v1", 0);
    }
    // The text "1011" covers channels 0 to 3. Channel 1 starts true to show that a 0 clears it,
    // and channel 4 to show that the load stops at the end of the text.
    MyChannels.fill(false);
    MyChannels[4] = true;
    MyChannels[1] = true;
    AreaShowAddr.fill(true);
    AreaColourSuburb.fill(true);
    LoadChannelSettings();
    EXPECT_EQ(CannedMessages, "Call base");
    EXPECT_TRUE(MyChannels[0]);
    EXPECT_FALSE(MyChannels[1]);
    EXPECT_TRUE(MyChannels[2]);
    EXPECT_TRUE(MyChannels[3]);
    EXPECT_TRUE(MyChannels[4]);   // beyond the text: unchanged
    // The first three places come from sa0 to sa2 as 2, 0, 1. Place 3 is beyond areaCount and
    // holds its own index.
    EXPECT_EQ((std::array<int, 4>{AreaOrder[0], AreaOrder[1], AreaOrder[2], AreaOrder[3]}),
              (std::array<int, 4>{2, 0, 1, 3}));
    // AreaOrderPos is the inverse of AreaOrder: area 2 stands at place 0, so position 2 holds 0.
    // The two must be kept in step.
    EXPECT_EQ(AreaOrderPos[2], 0);
    EXPECT_EQ(AreaOrderPos[0], 1);
    EXPECT_EQ(AreaOrderPos[1], 2);
    EXPECT_TRUE(AreaColourSuburb[0]);
    EXPECT_FALSE(AreaColourSuburb[1]);   // unreadable: false
    EXPECT_FALSE(AreaColourSuburb[2]);   // missing: false
    EXPECT_TRUE(AreaColourSuburb[3]);    // beyond the count: untouched
    EXPECT_TRUE(AreaShowAddr[0]);
    EXPECT_FALSE(AreaShowAddr[1]);       // exists but unreadable: false
    EXPECT_TRUE(AreaShowAddr[2]);        // missing: keeps its value
    EXPECT_FALSE(AreaSortByZone[0]);
    EXPECT_TRUE(AreaSortByZone[2]);
    EXPECT_EQ(VehicleOrder[0], 1);
    EXPECT_EQ(VehicleOrder[1], 0);
    EXPECT_EQ(VehicleOrderPos[1], 0);
    EXPECT_EQ(VehicleOrderPos[0], 1);
    // Beyond vehicleCount, so this place holds its own index too.
    EXPECT_EQ(VehicleOrder[2], 2);
}

// Counts and indexes come from the registry, where anything can be written, so the load has to
// bound them itself before using them on fixed arrays.
TEST_F(GlobalsTest, ChannelSettingsOutOfRangeAreSkipped)
{
    temp.machineReadOnly();
    ChooseRegistryRoot();
    {
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Zenk", true));
        reg.WriteString("Channels", QString(500, '1'));
        reg.WriteInteger("areaCount", 5000);
        reg.WriteInteger("vehicleCount", -7);
        ASSERT_TRUE(reg.OpenKey("orders", true));
        reg.WriteInteger("sa0", 999);     // beyond the arrays: skipped
        reg.WriteInteger("sa1", -1);      // negative: skipped
        reg.WriteInteger("sa2", 150);     // inside the array
        for (int i = 3; i < 200; ++i)
            reg.WriteBool(QString("colour%1").arg(i), true);
    }
    LoadChannelSettings();   // must not index outside any array
    EXPECT_TRUE(MyChannels[200]);
    // A skipped entry leaves the place with its own index. The test before this one puts 2 here
    // when both run in one process, so the load must set the order back before applying entries.
    EXPECT_EQ(AreaOrder[0], 0);
    EXPECT_EQ(AreaOrder[1], 1);
    EXPECT_EQ(AreaOrder[2], 150);
    EXPECT_EQ(AreaOrderPos[150], 2);
    // An areaCount of 5000 is cut down rather than refused, as entries well inside the array are
    // still read.
    EXPECT_TRUE(AreaColourSuburb[100]);
    EXPECT_EQ(VehicleOrder[0], 0);
}

// Names match without regard to case. For a boolean the default serves only a missing name: "yes"
// is found, is not "true", and gives false although the default is true. For an integer the
// default also replaces text that is no number, such as "twelve".
TEST_F(GlobalsTest, OptionLookups)
{
    OptionsList.clear();
    OptionsList.append({"ShowMap", TString("TRUE")});
    OptionsList.append({"showmap", TString("false")});   // first match wins
    OptionsList.append({"Answer", TString("yes")});
    OptionsList.append({"Rows", TString("12")});
    OptionsList.append({"Cols", TString("twelve")});
    EXPECT_TRUE(GetOptionBool("SHOWMAP", false));
    EXPECT_FALSE(GetOptionBool("answer", true));
    EXPECT_TRUE(GetOptionBool("missing", true));
    EXPECT_EQ(GetOptionInt("rows", 5), 12);
    EXPECT_EQ(GetOptionInt("cols", 5), 5);
    EXPECT_EQ(GetOptionInt("missing", 5), 5);
    OptionsList.clear();
}

TEST_F(GlobalsTest, CompanyIndexAndClientCodes)
{
    CompanyCodes = {};
    CompanyCodes[0] = "SYD";
    CompanyCodes[1] = "MEL";
    CompanyCodes[2] = "mel";
    CompanyCodes[3] = "BNE";
    CompanyCount = 3;
    // MEL at 1 comes before mel at 2 and case is ignored, so the first match wins.
    EXPECT_EQ(GetCompanyIndex("mel"), 1);
    EXPECT_EQ(GetCompanyIndex("SYD"), 0);
    // Not found gives 0, the same answer as for the first company, so a caller cannot tell the two
    // apart by the index.
    EXPECT_EQ(GetCompanyIndex("BNE"), 0);   // beyond CompanyCount
    EXPECT_EQ(GetCompanyIndex("PER"), 0);
    CompanyCount = 99;                       // never reads past the table
    EXPECT_EQ(GetCompanyIndex("BNE"), 3);
    CompanyCount = 0;

    // A code counts when it is UVQ and one of the letters S, B, M, A or P, in either case. UVQ
    // alone or with another letter does not.
    for (const char *code : {"UVQS", "uvqb", "UvQm", "UVQA", "UVQP"}) {
        ClientCode = code;
        EXPECT_TRUE(IsUvqCompany()) << code;
    }
    for (const char *code : {"", "UVQ", "UVQX", "BORVEL"}) {
        ClientCode = code;
        EXPECT_FALSE(IsUvqCompany()) << code;
    }
    ClientCode.clear();
}

TEST(ShellServices, UnsetCallbacksDoNothingAndRegisteredOnesRun)
{
    ShellServices.clear();
    EXPECT_FALSE(ShellServices.listReconnect());
    ShellServices.RefreshFrames();
    ShellServices.RefreshDriverStatus();
    ShellServices.RefreshAvailableDrivers(3);
    ShellServices.AfterDriversHaveLoaded();
    ShellServices.ReserviceJobs();
    // The call with 3 above had no callback to run, and the count still reads -1.
    EXPECT_EQ(ShellServices.lastDriverCount(), -1);
    EXPECT_TRUE(ShellServices.currentCompliance().isEmpty());

    int seen = 0;
    ShellServices.onRefreshAvailableDrivers = [&](int n) { seen = n; };
    ShellServices.onListReconnect = [] { return true; };
    ShellServices.RefreshAvailableDrivers(7);
    EXPECT_EQ(seen, 7);
    EXPECT_TRUE(ShellServices.listReconnect());
    // ShellServices is shared and the lambda holds a reference to the local seen, so the callbacks
    // must be dropped before this test returns.
    ShellServices.clear();
    EXPECT_FALSE(ShellServices.listReconnect());
}

// One rule turns a configured host into a base URL: "http://" is plain HTTP
// (a test server), no scheme is HTTPS; a bare IPv6 address is bracketed.
TEST(WebHostsTest, BaseUrlSchemeRule)
{
    // The scheme is matched in any case and written in lower case, and a closing slash is dropped.
    // A blank host gives an empty URL instead of a bare scheme. In ::1 the colons belong to the
    // address and are not taken for a port; a port after an IPv6 address needs the brackets, as in
    // [::1]:9000.
    const std::pair<const char *, const char *> cases[] = {
        {"", ""},
        {"  ", ""},
        {"http://127.0.0.1:8088", "http://127.0.0.1:8088"},
        {"HTTP://127.0.0.1:8088/", "http://127.0.0.1:8088"},
        {"maps.example.com", "https://maps.example.com"},
        {"maps.example.com:8443", "https://maps.example.com:8443"},
        {"https://maps.example.com", "https://maps.example.com"},
        {"::1", "https://[::1]"},
        {"http://::1", "http://[::1]"},
        {"[::1]:9000", "https://[::1]:9000"},
    };
    for (const auto &[host, url] : cases)
        EXPECT_EQ(WebBaseUrl(QString::fromLatin1(host)), QString::fromLatin1(url)) << host;
}
