#pragma once
// Workstation settings and run-time values shared by the whole console. They
// are plain process-wide variables read directly by every part of the program;
// GlobalsStartup() fills the workstation part at start-up.
#include "core/LayoutOptions.h" // ClientCode, CompanyImageName, UseNewMapIcons and the other layout options
#include "platform/Registry.h"

#include <QList>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <utility>

// Value object of OptionsList: the text of one named option.
class TString {
public:
    TString() = default;
    explicit TString(const QString &value) : str(value) {}
    QString str;
};

// One named option of the server-held screen layout: name and value.
using TOptionEntry = std::pair<QString, TString>;

// ---- Workstation settings and start-up objects ----
extern QString ServerAddress;          // despatch server host; registry or first argument
extern int ServerIPVersion;            // 4 or 6: IP version of the request link's last connect
extern QString FIPMPort;               // list-push port, "9010" by default
extern QString QivPPort;               // request/response port, "8990" by default
extern QString WebServiceHost;         // host or host:port of the web services (registry); empty: none
extern RegistryRootKey RegistryRoot;   // HKEY_LOCAL_MACHINE when writable, else HKEY_CURRENT_USER
extern QString RegistrySuffix;         // suffix of the chosen company, appended to every key
extern int CurrentTheme;               // index into ThemeList: 0 "Dark Mode", 1 "Classic"
extern QList<TOptionEntry> OptionsList;        // screen-layout options, in layout order
extern QRecursiveMutex GlobalsLock;            // the program's global (re-entrant) lock
extern std::atomic<double> ServerClockOffset;  // server time minus local time, in days
extern QStringList JobCountIgnoredServices;    // service codes the job counter skips

// ---- Channel set-up of the workstation (LoadChannelSettings) ----
constexpr int ChannelSlots = 201;   // entries 0..200
constexpr int AreaSlots = 101;      // entries 0..100
extern QString CannedMessages;
extern std::array<bool, ChannelSlots> MyChannels;
extern std::array<int, ChannelSlots> VehicleOrder;
extern std::array<int, ChannelSlots> VehicleOrderPos;
extern std::array<int, ChannelSlots> AreaOrder;
extern std::array<int, ChannelSlots> AreaOrderPos;
extern std::array<bool, AreaSlots> AreaColourSuburb;
extern std::array<bool, AreaSlots> AreaShowAddr;
extern std::array<bool, AreaSlots> AreaSortByZone;

// ---- Values of the logged-in run (set by the log-in and the shell) ----
constexpr int MaxCompanies = 16;    // company ids 0..15
extern QString OperatorName;        // "auto" before a log-in
// The program's title ("Trevalo", after a log-in the company and user): the
// about box names the program with it. Window captions never include it.
extern QString ApplicationTitle;
extern bool UsaSettings;            // month-first dates, miles and pounds
extern std::array<QString, MaxCompanies> CompanyCodes;
extern std::array<QString, MaxCompanies> CompanyNames;
extern int CompanyCount;            // one more than the highest company id loaded
extern bool DespatchBusy;           // a request is waiting for its reply
extern bool LoginFailed;            // the log-in failed; the program is ending
extern bool AdvancedSplit;
extern int FirstBookNo;             // at least 2000
// Companies the job counter counts: company indices read at log-in from the
// configuration value "booker"/"countcompany", at most MaxCountedCompanies;
// CountCompanyCount is 0 when the value is empty.
constexpr int MaxCountedCompanies = 21;
extern std::array<int, MaxCountedCompanies> CountCompanyIndexes;
extern int CountCompanyCount;
// Minutes the sort deadlines take off advanced and permanent jobs (0..100),
// set by the late-jobs window; 0 at start.
extern int AdvancedMinutesOff;

// The maintenance log-in name: the one log-in that sees the suburb
// coordinate tools and is asked before the distance-grid update starts.
extern const QString MaintenanceLoginName;
// OperatorName is the maintenance log-in (letter case ignored).
bool IsMaintenanceLogin();

// The workstation key: "\Software\Zenk" + RegistrySuffix.
QString WorkstationKey();

// Start-up: registry root, server address and ports (command-line override),
// theme choice. `arguments` are the program's arguments without the program
// name; with two or more the first one becomes the server address.
void GlobalsStartup(const QStringList &arguments);
// The same with the application's own command line.
void GlobalsStartup();

void ChooseRegistryRoot();
bool RegistryRootWritable(RegistryRootKey root);
void LoadChannelSettings();

bool GetOptionBool(const QString &name, bool defaultValue);
int GetOptionInt(const QString &name, int defaultValue);

int GetCompanyIndex(const QString &code);
bool IsUvqCompany();
