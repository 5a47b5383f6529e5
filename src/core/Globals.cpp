/*
 * Holds the console's process-wide settings, fills the workstation part from the registry and
 * answers lookups on the loaded values. Start-up chooses the registry root by a trial write, then
 * reads the server address and ports from it, applies the command-line address and sets the theme.
 * Channel and area order are loaded separately by LoadChannelSettings, which reads from the root
 * chosen earlier, so start-up has to come first. The option, company and log-in lookups scan the
 * shared variables at each call, so they reflect whatever is loaded at that moment.
 */
#include "core/Globals.h"

#include "core/Themes.h"

#include <QCoreApplication>

QString ServerAddress;
int ServerIPVersion = 4;
QString FIPMPort;
QString QivPPort;
QString WebServiceHost;
RegistryRootKey RegistryRoot = HKEY_CURRENT_USER;
QString RegistrySuffix;
// A const at namespace scope is normally private to its source file; the extern declaration in
// Globals.h is what lets other files link to it.
const QString MaintenanceLoginName = QStringLiteral("qdm");
int CurrentTheme = 1;
QList<TOptionEntry> OptionsList;
QRecursiveMutex GlobalsLock;
std::atomic<double> ServerClockOffset{0.0};
QStringList JobCountIgnoredServices;

QString CannedMessages;
std::array<bool, ChannelSlots> MyChannels{};
std::array<int, ChannelSlots> VehicleOrder{};
// Inverse of VehicleOrder: with vehicle 7 at position 2, VehicleOrder[2] is 7 and
// VehicleOrderPos[7] is 2. AreaOrderPos mirrors AreaOrder the same way.
std::array<int, ChannelSlots> VehicleOrderPos{};
std::array<int, ChannelSlots> AreaOrder{};
std::array<int, ChannelSlots> AreaOrderPos{};
std::array<bool, AreaSlots> AreaColourSuburb{};
std::array<bool, AreaSlots> AreaShowAddr{};
std::array<bool, AreaSlots> AreaSortByZone{};

QString OperatorName = QStringLiteral("auto");
QString ApplicationTitle = QStringLiteral("Trevalo");
bool UsaSettings = false;
std::array<QString, MaxCompanies> CompanyCodes;
std::array<QString, MaxCompanies> CompanyNames;
int CompanyCount = 0;
bool DespatchBusy = false;
bool LoginFailed = false;
bool AdvancedSplit = false;
int FirstBookNo = 2000;
std::array<int, MaxCountedCompanies> CountCompanyIndexes{};
int CountCompanyCount = 0;
int AdvancedMinutesOff = 0;

namespace {

void resetOrders()
{
    for (int i = 0; i < AreaSlots; ++i) {
        VehicleOrder[i] = i;
        AreaOrder[i] = i;
    }
}

} // namespace

QString WorkstationKey()
{
    // The suffix is joined without a separator: "2" gives "\Software\Zenk2", a sibling key and not
    // a subkey.
    return QStringLiteral("\\Software\\Zenk") + RegistrySuffix;
}

void GlobalsStartup()
{
    QStringList args = QCoreApplication::arguments();
    if (!args.isEmpty())
        args.removeFirst();
    GlobalsStartup(args);
}

void GlobalsStartup(const QStringList &arguments)
{
    OptionsList.clear();
    // The global lock is one long-lived object: a second start-up keeps it, since
    // another part may hold it at that moment.
    // (Browser-emulation registry entries of the Windows build have no meaning
    // here and are not written.)
    resetOrders();
    // Must come before the reads below, which open RegistryRoot. The probe uses WorkstationKey(),
    // so RegistrySuffix has to be set before start-up runs.
    ChooseRegistryRoot();

    ServerAddress.clear();
    FIPMPort.clear();
    QivPPort.clear();
    WebServiceHost.clear();
    ServerClockOffset = 0.0;

    {
        TRegistry reg(RegistryRoot);
        if (reg.OpenKey(WorkstationKey(), false)) {
            ServerAddress = reg.ReadString(QStringLiteral("ServerAddress"));
            FIPMPort = reg.ReadString(QStringLiteral("FIPMPort"));
            QivPPort = reg.ReadString(QStringLiteral("QivPPort"));
            WebServiceHost = reg.ReadString(QStringLiteral("WebServiceHost")).trimmed();
            reg.CloseKey();
        }
    }
    if (FIPMPort.isEmpty())
        FIPMPort = QStringLiteral("9010");
    if (QivPPort.isEmpty())
        QivPPort = QStringLiteral("8990");

    // A single argument leaves the registry's address in place; only two or more replace it.
    if (arguments.size() >= 2)
        ServerAddress = arguments.first();

    JobCountIgnoredServices.clear();
    // The list is built before the choice is read, because CurrentTheme is an index into it.
    BuildThemeList();
    CurrentTheme = ReadThemeChoice();
}

void ChooseRegistryRoot()
{
    RegistryRoot = RegistryRootWritable(HKEY_LOCAL_MACHINE) ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

bool RegistryRootWritable(RegistryRootKey root)
{
    {
        TRegistry reg(root);
        if (!reg.OpenKey(WorkstationKey(), true))
            return false;
        if (!reg.WriteString(QStringLiteral("test"), QStringLiteral("test")))
            return false;
        reg.CloseKey();
    }
    // The value is read back through a second registry object after the first is closed, so the
    // root counts as writable only if the write can be found again.
    TRegistry check(root);
    if (!check.OpenKey(WorkstationKey(), true))
        return false;
    const std::optional<QString> back = check.TryReadString(QStringLiteral("test"));
    return back && back->compare(QStringLiteral("test"), Qt::CaseInsensitive) == 0;
}

void LoadChannelSettings()
{
    resetOrders();
    int vehicleCount = 0;
    int areaCount = 0;

    TRegistry reg(RegistryRoot);
    if (reg.OpenKey(WorkstationKey(), false)) {
        CannedMessages = reg.ReadString(QStringLiteral("CannedMessages"));
        const QString channels = reg.ReadString(QStringLiteral("Channels"));
        if (const auto v = reg.TryReadInteger(QStringLiteral("vehicleCount")))
            vehicleCount = *v;
        if (const auto a = reg.TryReadInteger(QStringLiteral("areaCount")))
            areaCount = *a;
        // Characters beyond the channel array are ignored.
        const int n = std::min<int>(channels.size(), ChannelSlots);
        // One character per channel: "101" switches channels 0 and 2 on and channel 1 off.
        for (int i = 0; i < n; ++i)
            MyChannels[i] = channels.at(i) == QLatin1Char('1');
        reg.CloseKey();
    }

    for (int i = 0; i < AreaSlots; ++i) {
        AreaOrder[i] = i;
        AreaOrderPos[i] = i;
        VehicleOrder[i] = i;
        VehicleOrderPos[i] = i;
    }

    // The counts and order values come from the registry: positions and values
    // outside the arrays are skipped, and a missing order value leaves the
    // identity entry in place.
    areaCount = std::clamp(areaCount, 0, AreaSlots);
    vehicleCount = std::clamp(vehicleCount, 0, ChannelSlots);

    if (reg.OpenKey(WorkstationKey() + QStringLiteral("\\orders"), false)) {
        for (int i = 0; i < areaCount; ++i) {
            const auto area = reg.TryReadInteger(QStringLiteral("sa%1").arg(i));
            // The limit is ChannelSlots, not AreaSlots, because the value becomes an index into
            // AreaOrderPos below.
            if (area && *area >= 0 && *area < ChannelSlots)
                AreaOrder[i] = *area;
            AreaColourSuburb[i] = reg.ReadBool(QStringLiteral("colour%1").arg(i), false);
            // Without a stored value AreaShowAddr keeps its current setting, whereas the colour
            // and sort flags fall back to false.
            if (reg.ValueExists(QStringLiteral("addr%1").arg(i)))
                AreaShowAddr[i] = reg.ReadBool(QStringLiteral("addr%1").arg(i), false);
            AreaSortByZone[i] = reg.ReadBool(QStringLiteral("sort%1").arg(i), false);
            // If two positions name the same area, the later one wins: with sa0 and sa1 both 5,
            // AreaOrderPos[5] ends as 1.
            AreaOrderPos[AreaOrder[i]] = i;
        }
        for (int i = 0; i < vehicleCount; ++i) {
            const auto vehicle = reg.TryReadInteger(QStringLiteral("v%1").arg(i));
            if (vehicle && *vehicle >= 0 && *vehicle < ChannelSlots)
                VehicleOrder[i] = *vehicle;
            VehicleOrderPos[VehicleOrder[i]] = i;
        }
        reg.CloseKey();
    }
}

// The first entry with the name decides. Any text but "true" gives false, even "1" and even when
// the default is true.
bool GetOptionBool(const QString &name, bool defaultValue)
{
    for (const TOptionEntry &e : OptionsList)
        if (e.first.compare(name, Qt::CaseInsensitive) == 0)
            return e.second.str.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
    return defaultValue;
}

int GetOptionInt(const QString &name, int defaultValue)
{
    for (const TOptionEntry &e : OptionsList) {
        if (e.first.compare(name, Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const int v = e.second.str.trimmed().toInt(&ok);
            // Unreadable text such as "12a" gives the default, and later entries of the same name
            // are not tried; " 12 " gives 12.
            return ok ? v : defaultValue;
        }
    }
    return defaultValue;
}

int GetCompanyIndex(const QString &code)
{
    const int n = std::clamp(CompanyCount, 0, MaxCompanies);
    for (int i = 0; i < n; ++i)
        if (CompanyCodes[i].compare(code, Qt::CaseInsensitive) == 0)
            return i;
    // An unknown code gives 0, which callers cannot tell from a match on company 0.
    return 0;
}

bool IsUvqCompany()
{
    static const char *const codes[] = {"UVQS", "UVQB", "UVQM", "UVQA", "UVQP"};
    for (const char *c : codes)
        if (ClientCode.compare(QLatin1String(c), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool IsMaintenanceLogin()
{
    return OperatorName.compare(MaintenanceLoginName, Qt::CaseInsensitive) == 0;
}
