#pragma once
// The site settings store: every setting of the server file
// "despatchPreferences.xml" as a process-wide variable named after its key,
// the list settings, the values derived from them at each load, and the
// channel view of this workstation.
//
// Windows read these variables directly and never write them. Only the load
// writes them, and the preferences dialog just before it asks for a save.
//
// The scalar settings and numbered families are declared by the vocabulary
// table PrefsVocabulary.def; PrefVocabulary() gives the same table at run time
// (one entry per attribute of the file) for the load, the save and the
// generated pages of the preferences dialog.
#include "core/SharedRecords.h"
#include "core/StringObjectList.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace pugi {
class xml_node;
class xml_document;
}

// ---------------------------------------------------------------------------
// Vocabulary

// How a setting is held and how its attribute text reads and writes.
enum class TPrefKind {
    Flag,          // bool; "True"/"False"
    Integer,       // int; decimal
    Colour,        // TColor; decimal, 536870911 (PrefNoColour) is no colour
    ClockTime,     // int hour * 100 + minute; decimal
    TimeOfDay,     // TDateTime time of day; "hhnnss"
    Single,        // float; floating-point text
    Double,        // double; floating-point text
    Text,          // QString; read trimmed, written trimmed unless PrefAsHeld
    DelimitedList, // QStringList; one attribute holding comma-delimited text
};

template <TPrefKind K> struct TPrefKindType;
template <> struct TPrefKindType<TPrefKind::Flag> { using type = bool; };
template <> struct TPrefKindType<TPrefKind::Integer> { using type = int; };
template <> struct TPrefKindType<TPrefKind::Colour> { using type = TColor; };
template <> struct TPrefKindType<TPrefKind::ClockTime> { using type = int; };
template <> struct TPrefKindType<TPrefKind::TimeOfDay> { using type = TDateTime; };
template <> struct TPrefKindType<TPrefKind::Single> { using type = float; };
template <> struct TPrefKindType<TPrefKind::Double> { using type = double; };
template <> struct TPrefKindType<TPrefKind::Text> { using type = QString; };
template <> struct TPrefKindType<TPrefKind::DelimitedList> { using type = QStringList; };

// The category of the preferences dialog that shows a setting (its index in
// the dialog's category list); NotOnDialog for the settings it does not show.
enum class TPrefPage {
    NotOnDialog = -1,
    GeneralBehaviour = 0,
    VehicleIdentification = 1,
    JobTimes = 2,
    Queries = 3,
    JobListDisplays = 4,
    GeneralPreferences = 5,
    ManifestGeneration = 8,
    CannedMessages = 15,
    SMSJobFormat = 19,
    DriverOptions = 21,
    DelayJobSettings = 25,
};

enum TPrefOption : unsigned {
    PrefAsHeld = 1,               // text written exactly as held (not trimmed)
    PrefElement = 2,              // saved as element content (read untrimmed);
                                  // an attribute of the same name is still read
    PrefWrittenWhenSet = 4,       // flag written only when set, as "True"
    PrefNoColourGivesDefault = 8, // a stored "no colour" also gives the default
};

constexpr TColor PrefNoColour = 0x1FFFFFFF;

using TPrefValue = std::variant<bool, int, float, double, QString, QStringList>;
using TPrefValueRef = std::variant<bool *, int *, float *, double *, QString *, QStringList *>;

// One attribute of the settings file.
struct TPrefEntry {
    QString key;        // attribute name, e.g. "PrefGSTValue" or "PrefQR3"
    TPrefKind kind;
    TPrefPage page;
    TPrefValueRef value; // the variable holding the setting
    TPrefValue defaultValue; // taken when the attribute is absent
    unsigned options;
    QString family;     // for a member of a numbered family: its name, e.g. "PrefQR"
    int index;          // and its number n; -1 otherwise
};

// Every attribute of the settings element, in the order the save writes them.
const std::vector<TPrefEntry> &PrefVocabulary();
// The entry of an attribute name (exact spelling), or null.
const TPrefEntry *FindPrefEntry(const QString &key);

// Text defaults of the vocabulary.
QString DefaultSMSFormat();
QString DefaultSMSOnto();
QString DefaultQueryResponse(int n); // PrefQR1..PrefQR12

// The scalar settings and numbered families.
#define PREF(page, kind, key, def, opts) extern TPrefKindType<TPrefKind::kind>::type key;
#define PREF_START(page, kind, key, def, opts, start) PREF(page, kind, key, def, opts)
#define PREF_FAMILY(page, kind, key, first, last, defs, opts) \
    extern TPrefKindType<TPrefKind::kind>::type key[(last) + 1];
#include "core/PrefsVocabulary.def"
#undef PREF
#undef PREF_START
#undef PREF_FAMILY

// ---------------------------------------------------------------------------
// List settings (child elements of the file)

// One job field highlight rule of PrefJFHighlights.
class TJFHighlight {
public:
    int JFHField = 0;     // which field of the job row is tested
    QString JFHTextMatch; // the text looked for
    TColor JFHColour = 0; // colour given when the field contains the text
};

// Highlight entries are shared: a job row that holds an entry keeps it alive
// after a reload replaced the list, until the row is re-serviced.
using THighlightList = QList<std::shared_ptr<THighlightService>>;

extern THighlightList PrefHighlightService;
extern THighlightList PrefHighlightCustomers;
extern THighlightList PrefHighlightVehicle;
extern THighlightList PrefHighlightNotes;
// Channel names, each with its channel, in file order.
extern TStringObjectList<TRadioChannel> PrefDespatchChannel;
extern QStringList PrefAdminUsers;
extern QStringList PrefAllocWarningNoteCodes;
extern QStringList PrefPreAllocWarningNoteCodes;
extern QStringList PrefAllocWarningServiceCodes;
extern QStringList PrefPreAllocWarningServiceCodes;
extern QStringList PrefBlockAllocVehicle;
extern QStringList PrefSetTimeNoteCodes;
extern QStringList PrefNoteColCodes;
extern QStringList PrefServiceColIgnore;
extern QStringList PrefAvailableDriverEquipment;
extern QStringList PrefDJSReasons;
// Kept sorted (letter case ignored); a duplicate is dropped.
extern QStringList PrefIgnoreDrivers;
extern QStringList PrefIgnoreServices;
extern QList<std::shared_ptr<TJFHighlight>> PrefJFHighlights;
// Canned e-mail messages 1..8 (index 0 unused); element content, untrimmed.
extern QString PrefEmailMsg[9];
// Default SMS wording of the delay dialog; element content, untrimmed.
extern QString PrefDJSSMSDefault;

// Adds a name to PrefIgnoreDrivers or PrefIgnoreServices keeping the order
// and dropping a duplicate (letter case ignored).
void AddSortedName(QStringList &list, const QString &name);

// ---------------------------------------------------------------------------
// Values derived at each load (and rebuilt before each save)
extern QStringList MapIgnoreServices;     // from PrefMapIgnoreServices
extern QStringList MixedFreightCustomers; // from PrefMixedFreightCustomers
extern QStringList HiddenNoteCodes;       // from PrefHideNoteCodes
extern QStringList SpecialNoteCodes;      // from PrefSpecialNoteCode

// Channel view of this workstation: what the channels selected in MyChannels
// cover. Only channels at positions 0..200, service areas 0..200 and boxes
// 0..100 take part.
constexpr int ChannelViewCompanies = 16;
constexpr int ChannelViewMaxChannel = 200;
constexpr int ChannelViewMaxArea = 200;
constexpr int ChannelViewMaxBox = 100;
extern bool MyChannelServAreas[ChannelViewCompanies][ChannelViewMaxArea + 1];
extern bool MyChannelHubs[ChannelViewMaxBox + 1];

// ---------------------------------------------------------------------------
// Load and save

// Reads the settings file and replaces every setting and list, then loads the
// user permissions, re-services the job rows, rebuilds the channel view and,
// while the preferences dialog is open, loads its auto-query lists. When the
// file cannot be read nothing is changed and the answer is false.
bool LoadPreferences();
// Writes every setting and list to the server file (and, while the dialog is
// open, its auto-query lists). Refuses (false, nothing written) unless the
// last load succeeded, so that settings that failed to load are never written
// over the server's file; false as well when the server refused the file,
// with the reason in `why` (when given).
bool SavePreferences(QString *why = nullptr);
// Whether the last LoadPreferences read the file.
bool PreferencesLoaded();

// The preferences dialog registers its auto-query load and save while it
// exists; unset hooks mean that the dialog does not exist.
struct TPreferencesDialogHooks {
    std::function<bool()> LoadAutoQuery;
    std::function<bool(QString *why)> SaveAutoQuery;
};
extern TPreferencesDialogHooks PreferencesDialogHooks;

// The parts of the load and save that work on the settings element alone
// (used by LoadPreferences and SavePreferences, and by tests).
// Replaces every setting and list from a settings element; the channel flag
// arrays are sized by the given counts of service areas, zones and boxes.
void ReadPreferencesElement(const pugi::xml_node &settings, int areaCount, int zoneCount,
                            int boxCount);
// Writes every setting and list into an empty settings element.
void WritePreferencesElement(pugi::xml_node &settings, int areaCount, int zoneCount,
                             int boxCount);
// Rebuilds MapIgnoreServices, MixedFreightCustomers, HiddenNoteCodes and
// SpecialNoteCodes from their texts.
void RebuildDerivedLists();
// Rebuilds MyChannelServAreas and MyChannelHubs from the channels selected in
// MyChannels, for the given counts of service areas, boxes and companies.
void RebuildChannelView(int areaCount, int boxCount, int companyCount);

// Server-held settings files, read and written whole through request link 1.
enum class TSettingsFileRead {
    NoAnswer, // the transfer failed: nothing is known about the file
    NotRead,  // the server answered that it could not read the file
    Read,     // the server read the file; root is its stored element (or null)
};
// Reads a server-held file; the stored element is kept in holder. When it
// is not read, `reason` (when given) gets the server's reason, if any. What
// an earlier read kept of the file's unread elements is forgotten
// (core/KeptElements.h).
// `rootName`, when given, goes with the request.
TSettingsFileRead LoadSettingsFile(const QString &fileName, pugi::xml_document &holder,
                                   pugi::xml_node &root, QString *reason = nullptr,
                                   const QString &rootName = QString());
// False when the file could not be handed over or the server refused it,
// with the reason in `why` (when given).
bool SaveSettingsFile(const QString &fileName, const pugi::xml_node &element, QString *why = nullptr);

// Comma-delimited text as the settings file holds it: items separated by ","
// (an unquoted blank also separates), double quotes enclose an item holding
// a comma, a blank or a quote (a quote inside is doubled).
QStringList SplitDelimitedText(const QString &text);
QString JoinDelimitedText(const QStringList &items);
