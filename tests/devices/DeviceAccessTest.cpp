// The device administration's rules without a service: which page and
// configuration list a device type takes, the Drivers grid's sort keys, the
// proxy chosen for the requests, the reading of "last used" and the form
// bodies and replies of the device service client.
#include "core/DeviceService.h"
#include "screens/devices/TFDeviceAccess.h"

#include <gtest/gtest.h>

namespace {

// Matching ignores case, and the despatch name counts anywhere in the text: "MyZENKDESPATCH" still
// gets the despatch page. The sales name has to be the whole type, so "ZenkSales Android" falls
// through to the Drivers page with list 1, as does an empty type.
TEST(DeviceAccessRules, TypesGoToTheirPagesAndConfigurationLists)
{
    struct Case {
        const char *type;
        TDevicePage page;
        int list;
    };
    // List 3 needs both the despatch name and a mobile platform: "ZenkDespatch iOS" gives 3, while
    // "ZenkDespatch Web" keeps the despatch page but takes list 1. Warehouse devices have no page
    // at all, yet still get list 1.
    const Case cases[] = {
        {"ZenkDespatch iOS", DevDespatch, 3},      {"zenkdespatch android", DevDespatch, 3},
        {"ZenkDespatch Web", DevDespatch, 1},      {"MyZENKDESPATCH", DevDespatch, 1},
        {"ZenkSales", DevSalesReps, 2},            {"zenksales", DevSalesReps, 2},
        {"ZenkWarehouse iOS", DevNone, 1},         {"ZENKWAREHOUSE ANDROID", DevNone, 1},
        {"Zenk iOS", DevDrivers, 1},               {"", DevDrivers, 1},
        {"ZenkSales Android", DevDrivers, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(DevicePageOf(QString::fromLatin1(c.type)), c.page);
        EXPECT_EQ(DeviceConfigListOf(QString::fromLatin1(c.type)), c.list);
    }
}

TEST(DeviceAccessRules, LastUsedNeverForTheZeroDateAndUnreadableText)
{
    EXPECT_EQ(ReadLastUsed(QStringLiteral("12/12/2026 08:14")), EncodeDateTime(2026, 12, 12, 8, 14));
    // 0 is the value that stands for never. 31/02/2026 has the right shape but is no calendar day,
    // so checking the pattern alone would not be enough.
    for (const char *never : {"00/00/0000 00:00", "", "soon", "31/02/2026 10:00"})
        EXPECT_EQ(ReadLastUsed(QString::fromLatin1(never)), 0) << never;
}

// Builds one row for the sort test. Three fields are derived so that their columns have keys too:
// number 5 gives version "1.5", an odd number gives "sarah" and an even one "Admin" as the
// modifier, and the device name is the name behind "dev ".
std::unique_ptr<TDevice> Device(const char *unit, int number, const char *name, const char *config,
                                const char *status, TDateTime used, const char *release)
{
    auto d = std::make_unique<TDevice>();
    d->unitID = QString::fromLatin1(unit);
    d->number = number;
    d->name = QString::fromLatin1(name);
    d->deviceName = QStringLiteral("dev ") + QString::fromLatin1(name);
    d->config = QString::fromLatin1(config);
    d->status = QString::fromLatin1(status);
    d->lastUsed = used;
    d->ver = QStringLiteral("1.%1").arg(number);
    d->release = QString::fromLatin1(release);
    d->LastModified = number % 2 ? QStringLiteral("sarah") : QStringLiteral("Admin");
    return d;
}

TEST(DeviceAccessRules, DriversSortByEachColumnsKeys)
{
    // A TDateTime counts days, so day is midnight, day + 0.5 is noon and day - 3 is three days
    // earlier.
    const TDateTime day = EncodeDate(2026, 12, 12);
    TDeviceList list;
    // The rows mix upper and lower case and hold ties on purpose: two numbers of 5, "Alan" and
    // "alan", "Freight" and "freight". A case-sensitive comparison or an unstable sort would
    // change the expected orders.
    list.push_back(Device("IOS-B", 5, "bea", "Freight", "confirmed", day + 0.5, "Store"));
    list.push_back(Device("and-a", 5, "Alan", "freight", "Pending", 0, "Beta"));
    list.push_back(Device("IOS-C", 3, "alan", "Courier", "confirmed", day, "store"));
    list.push_back(Device("AND-D", 8, "Carl", "Courier", "confirmed", day - 3, "Beta"));
    struct Case {
        int column;
        const char *order;  // unit IDs in order
    };
    // Columns 4 and 5 do not leave ties in unit order. The two Courier rows come out as IOS-C,
    // AND-D, and the three confirmed ones as IOS-C, IOS-B, AND-D, which follows their numbers 3,
    // 5, 8 and equally their names. Column 9 puts the single "Admin" row first and keeps the
    // others in unit order.
    const Case cases[] = {
        {0, "and-a AND-D IOS-B IOS-C"},
        {1, "IOS-C and-a IOS-B AND-D"},
        {2, "and-a IOS-C IOS-B AND-D"},  // equal names keep their order (stable)
        {3, "and-a IOS-C IOS-B AND-D"},
        {4, "IOS-C AND-D and-a IOS-B"},
        {5, "IOS-C IOS-B AND-D and-a"},
        {6, "and-a AND-D IOS-C IOS-B"},  // never used first, then oldest
        {8, "and-a AND-D IOS-B IOS-C"},
        {9, "AND-D and-a IOS-B IOS-C"},
        {12, "and-a AND-D IOS-B IOS-C"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        // From the unit order each time, so stability shows.
        SortDriverDevices(list, 0);
        SortDriverDevices(list, c.column);
        QStringList units;
        for (const auto &d : list)
            units << d->unitID;
        EXPECT_EQ(units.join(QLatin1Char(' ')), QString::fromLatin1(c.order));
    }
}

TEST(DeviceAccessRules, ProxyFromTheWorkstationElseFromTheBoxes)
{
    struct Case {
        const char *name;
        const char *systemHost;
        int systemPort;
        const char *serverBox, *portBox;
        const char *host;  // empty: no proxy
        int port;
        const char *shownServer, *shownPort;  // the boxes afterwards
    };
    // The workstation's proxy fills the boxes only when they are empty; text already there stays,
    // even though it is not used. From the boxes, a server needs some port text: "eighty" falls
    // back to 8080 and stays visible, but an empty port means no proxy.
    const Case cases[] = {
        {"none anywhere", "", 0, "", "", "", 0, "", ""},
        {"the workstation's, shown in the empty boxes", "proxy.lan", 3128, "", "", "proxy.lan", 3128, "proxy.lan", "3128"},
        {"the workstation's wins over the boxes", "proxy.lan", 3128, "box.lan", "81", "proxy.lan", 3128, "box.lan", "81"},
        {"the boxes", "", 0, "box.lan", "81", "box.lan", 81, "box.lan", "81"},
        {"a port that is no number", "", 0, "box.lan", "eighty", "box.lan", 8080, "box.lan", "eighty"},
        {"a server without a port", "", 0, "box.lan", "", "", 0, "box.lan", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QNetworkProxy system = *c.systemHost ? QNetworkProxy(QNetworkProxy::HttpProxy, QString::fromLatin1(c.systemHost),
                                                                   quint16(c.systemPort))
                                                   : QNetworkProxy(QNetworkProxy::NoProxy);
        QString server = QString::fromLatin1(c.serverBox), port = QString::fromLatin1(c.portBox);
        // The same two strings go in as box contents and come back as the texts to show, so the
        // function must not depend on the old contents after it has written the new ones.
        const QNetworkProxy chosen = ChooseDeviceProxy(system, server, port, &server, &port);
        // Host and port are compared only when a proxy is expected; otherwise the type alone
        // decides.
        if (*c.host) {
            EXPECT_EQ(chosen.type(), QNetworkProxy::HttpProxy);
            EXPECT_EQ(chosen.hostName(), QString::fromLatin1(c.host));
            EXPECT_EQ(chosen.port(), c.port);
        } else {
            EXPECT_EQ(chosen.type(), QNetworkProxy::NoProxy);
        }
        EXPECT_EQ(server, QString::fromLatin1(c.shownServer));
        EXPECT_EQ(port, QString::fromLatin1(c.shownPort));
    }
}

TEST(DeviceServiceClient, FormBodiesAndReplies)
{
    // A field with an empty value is left out together with its name, so configfile vanishes from
    // the body. Values are percent-encoded: the space becomes %20, and the ampersand %26, as a
    // bare one would start a new field.
    EXPECT_EQ(TDeviceService::FormBody({{"company", "7"}, {"id", "15301"}, {"configfile", ""}, {"name", "Bea & Co"}}),
              QByteArray("company=7&id=15301&name=Bea%20%26%20Co"));
    EXPECT_EQ(TDeviceService::FormBody({{"a", ""}}), QByteArray());
    // The trim makes the check indifferent to whether the line break after the declaration is
    // removed with it.
    EXPECT_EQ(DropXmlDeclaration("<?xml version=\"1.0\"?>\n<devices/>").trimmed(), QByteArray("<devices/>"));
    // Without a declaration the root stays.
    EXPECT_EQ(DropXmlDeclaration("<devices><device/></devices>"), QByteArray("<devices><device/></devices>"));
}

} // namespace
