/*
 * Holds the console's settings in global variables and moves them between those and one XML
 * element of a file on the server. A vocabulary file is included twice under different macros:
 * first to declare a variable for each setting it names, then to build a table of keys, kinds,
 * defaults and addresses over which load and save loop. Lists held in child elements have code of
 * their own. A load fetches the file, notes what it does not read and then replaces the settings;
 * a save needs a good load before it, writes a fresh element and puts the noted rest back.
 */
#include "core/Preferences.h"

#include "core/Globals.h"
#include "core/KeptElements.h"
#include "core/ReferenceLists.h"
#include "core/ReplyJudgement.h"
#include "core/ShellServices.h"
#include "core/TFQivP.h"
#include "core/TextHelpers.h"
#include "core/Trace.h"
#include "core/UserPermissions.h"
#include "core/XmlHelpers.h"
#include "core/ZoneTables.h"

#include <pugixml.hpp>

#include <algorithm>
#include <QHash>
#include <QMutexLocker>
#include <QSet>
#include <cstring>
#include <iterator>
#include <optional>

// ---------------------------------------------------------------------------
// Text defaults

QString DefaultSMSFormat()
{
    // Lines joined by a lone carriage return, as the SMS text builder expects.
    return QStringLiteral("Job {JOBNO}/{SERVICE}, Ref:{REFERENCE1}, From:\r{PUSUBURB}\r"
                          "{PUADDRESS1}\r{PUADDRESS2}\r{PUADDRESS3}\rTo:{DELSUBURB}\r"
                          "{DELADDRESS1}\r{DELADDRESS2}\r{DELADDRESS3}");
}

QString DefaultSMSOnto()
{
    return QStringLiteral("Onto: {DELSUBURB}\r{DELADDRESS1}\r{DELADDRESS2}\r{DELADDRESS3}");
}

// n counts from 1: 1 gives the first text, 12 the last, and a number outside that range an empty
// text.
QString DefaultQueryResponse(int n)
{
    static const char *const texts[12] = {
        "Phone or a Contact Name on Parcel?",
        "Did you speak to a contact Person?",
        "Ring the Phone Number, Please!",
        "Can you leave it safe?",
        "Leave it there, Put note under door!",
        "Keep going, take it with you!",
        "How long before it's ready?",
        "It's a futile, keep going!",
        "What did you pickup?",
        "Any extra charges?",
        "Stand by, I'll get back to you",
        "Roger, thank you.",
    };
    return n >= 1 && n <= 12 ? QString::fromLatin1(texts[n - 1]) : QString();
}

// ---------------------------------------------------------------------------
// The variables

#define PREF(page, kind, key, def, opts) TPrefKindType<TPrefKind::kind>::type key{};
// `start` is the variable's value before the first load, while `def` is what a load gives it when
// the file lacks the attribute. A plain PREF starts at the zero or empty value of its type.
#define PREF_START(page, kind, key, def, opts, start) \
    TPrefKindType<TPrefKind::kind>::type key{start};
// The setting's number is the array index, so the array needs last + 1 places. With first 1 and
// last 8 it has nine, and index 0 gets no row in the table.
#define PREF_FAMILY(page, kind, key, first, last, defs, opts) \
    TPrefKindType<TPrefKind::kind>::type key[(last) + 1]{};
#include "core/PrefsVocabulary.def"
#undef PREF
#undef PREF_START
#undef PREF_FAMILY

// The lists and texts from here to PrefDJSSMSDefault come from child elements.
// ReadPreferencesElement assigns them from a TPrefLists once the whole element has been read.
THighlightList PrefHighlightService;
THighlightList PrefHighlightCustomers;
THighlightList PrefHighlightVehicle;
THighlightList PrefHighlightNotes;
TStringObjectList<TRadioChannel> PrefDespatchChannel;
QStringList PrefAdminUsers;
QStringList PrefAllocWarningNoteCodes;
QStringList PrefPreAllocWarningNoteCodes;
QStringList PrefAllocWarningServiceCodes;
QStringList PrefPreAllocWarningServiceCodes;
QStringList PrefBlockAllocVehicle;
QStringList PrefSetTimeNoteCodes;
QStringList PrefNoteColCodes;
QStringList PrefServiceColIgnore;
QStringList PrefAvailableDriverEquipment;
QStringList PrefDJSReasons;
QStringList PrefIgnoreDrivers;
QStringList PrefIgnoreServices;
QList<std::shared_ptr<TJFHighlight>> PrefJFHighlights;
// Indexed 1 to 8 like the element names "PrefEmailMsg1" to "PrefEmailMsg8"; the load and the save
// leave index 0 alone.
QString PrefEmailMsg[9];
QString PrefDJSSMSDefault;

// These four are split from text settings by RebuildDerivedLists. Change the text setting, not the
// list: a load or a save builds the list again and drops what was put into it directly.
QStringList MapIgnoreServices;
QStringList MixedFreightCustomers;
QStringList HiddenNoteCodes;
QStringList SpecialNoteCodes;

// Filled by RebuildChannelView under GlobalsLock, and to be read under the same lock. The first
// index is the company, the second the service area; with a single company just row 0 is filled.
bool MyChannelServAreas[ChannelViewCompanies][ChannelViewMaxArea + 1];
bool MyChannelHubs[ChannelViewMaxBox + 1];

TPreferencesDialogHooks PreferencesDialogHooks;

namespace {

// Set by each LoadPreferences: true when the file was read and had a root element. SavePreferences
// refuses to write while it is false.
bool g_lastLoadOk = false;

// ---------------------------------------------------------------------------
// The run-time table

template <class T> TPrefValueRef refOf(T *p) { return TPrefValueRef(p); }

// A family whose defs is nullptr picks this overload and gets an empty default for each member.
// One that names a function picks the overload below, which is called with the member's number.
template <class T> T familyDefault(std::nullptr_t, int) { return T{}; }
template <class T> T familyDefault(QString (*f)(int), int n) { return f(n); }

// Includes the vocabulary a second time, now turning each setting into a row that holds the
// address of its variable. Load and save can then treat the settings alike by their kind.
std::vector<TPrefEntry> buildVocabulary()
{
    std::vector<TPrefEntry> v;
    v.reserve(520);
// #key makes the attribute's name in the file the same as the variable's name, so renaming a
// setting in the vocabulary also changes what is looked for in existing files. The last two
// fields, an empty name and -1, mark a setting that belongs to no family.
#define PREF(page, kind, key, def, opts)                                                        \
    v.push_back(TPrefEntry{QStringLiteral(#key), TPrefKind::kind, TPrefPage::page, refOf(&key), \
                           TPrefValue(TPrefKindType<TPrefKind::kind>::type(def)), unsigned(opts), \
                           QString(), -1});
#define PREF_START(page, kind, key, def, opts, start) PREF(page, kind, key, def, opts)
// Each member of a family becomes a row of its own. A family key X with n = 3 gives the attribute
// "X3", bound to X[3], and the row keeps both "X" and 3.
#define PREF_FAMILY(page, kind, key, first, last, defs, opts)                                    \
    for (int n = (first); n <= (last); ++n) {                                                    \
        using T_ = TPrefKindType<TPrefKind::kind>::type;                                         \
        const T_ d_ = familyDefault<T_>(defs, n);                                                \
        v.push_back(TPrefEntry{QStringLiteral(#key) + QString::number(n), TPrefKind::kind,       \
                               TPrefPage::page, refOf(&key[n]), TPrefValue(d_), unsigned(opts),  \
                               QStringLiteral(#key), n});                                        \
    }
#include "core/PrefsVocabulary.def"
#undef PREF
#undef PREF_START
#undef PREF_FAMILY
    return v;
}

} // namespace

// Built at the first call and not changed afterwards. That matters because FindPrefEntry hands out
// pointers to its rows and writtenAgain holds such pointers for good.
const std::vector<TPrefEntry> &PrefVocabulary()
{
    static const std::vector<TPrefEntry> table = buildVocabulary();
    return table;
}

// The key is compared with its case, and a member of a family is found by its full name with the
// number. An unknown key gives nullptr.
const TPrefEntry *FindPrefEntry(const QString &key)
{
    for (const TPrefEntry &e : PrefVocabulary())
        if (e.key == key)
            return &e;
    return nullptr;
}

// Speaks of the latest attempt: a failed load after a good one makes this false, although the
// settings of the good one are still in place.
bool PreferencesLoaded()
{
    return g_lastLoadOk;
}

// ---------------------------------------------------------------------------
// Reading and writing the settings element. Element content (the SMS formats,
// the delay wording and reasons, the canned e-mails) is read and written
// exactly as held, never trimmed.

namespace {

// The array is returned by value, so a pointer taken from it with constData() holds just to the
// end of the expression it is used in.
QByteArray nameOf(const QString &key)
{
    return key.toLatin1();
}

// ---------------------------------------------------------------------------
// Scalars

void assignDefault(const TPrefEntry &e)
{
    // std::get throws when the default has another type than the variable. They agree because the
    // macros form both from TPrefKindType of the same kind.
    std::visit(
        [&](auto *target) {
            using T = std::remove_pointer_t<decltype(target)>;
            *target = std::get<T>(e.defaultValue);
        },
        e.value);
}

// What the load makes of a setting's attribute.
TPrefValue readValue(const TPrefEntry &e, const pugi::xml_attribute &a)
{
    // Each case has to return exactly the type that the kind's variable has, as readScalar takes
    // it out with std::get<T>. Hence the explicit int, double and float: a double returned for a
    // Single would throw there.
    switch (e.kind) {
    case TPrefKind::Flag:
        return GetAttrBool(a);
    case TPrefKind::Integer:
    case TPrefKind::ClockTime:
        return GetAttrInt(a);
    case TPrefKind::Colour: {
        TColor c = GetAttrInt(a);
        // With this option a stored PrefNoColour is read as the setting's default colour. The
        // variable then holds the default, and a save writes the default's number instead.
        if ((e.options & PrefNoColourGivesDefault) && c == PrefNoColour)
            c = std::get<int>(e.defaultValue);
        return int(c);
    }
    case TPrefKind::TimeOfDay:
        return double(GetAttrTime(a));
    case TPrefKind::Single:
        return float(GetAttrFloat(a));
    case TPrefKind::Double:
        return GetAttrFloat(a);
    case TPrefKind::Text:
        return GetAttrText(a);
    case TPrefKind::DelimitedList:
        return SplitDelimitedText(GetAttrText(a));
    }
    return {};
}

// The attribute text the save writes for a setting's value; none for a
// flag written only when set that is not.
std::optional<QString> writtenText(const TPrefEntry &e, const TPrefValue &v)
{
    switch (e.kind) {
    case TPrefKind::Flag: {
        const bool b = std::get<bool>(v);
        // The attribute is left out altogether, so at the next load readScalar takes the setting's
        // default.
        if ((e.options & PrefWrittenWhenSet) && !b)
            return std::nullopt;
        return BoolToAttr(b);
    }
    case TPrefKind::Integer:
    case TPrefKind::ClockTime:
    case TPrefKind::Colour:
        return IntToAttr(std::get<int>(v));
    case TPrefKind::TimeOfDay:
        return TimeToAttr(std::get<double>(v));
    case TPrefKind::Single:
        return FloatToAttr(double(std::get<float>(v)));
    case TPrefKind::Double:
        return FloatToAttr(std::get<double>(v));
    case TPrefKind::Text: {
        const QString &held = std::get<QString>(v);
        // PrefAsHeld passes the text on without TextToAttr.
        return (e.options & PrefAsHeld) ? held : TextToAttr(held);
    }
    case TPrefKind::DelimitedList:
        return TextToAttr(JoinDelimitedText(std::get<QStringList>(v)));
    }
    return std::nullopt;
}

// Sets one variable from its attribute. When the attribute is missing the variable goes back to
// its default rather than keeping its value, so that nothing of an earlier load remains after a
// later one.
void readScalar(const TPrefEntry &e, const pugi::xml_node &s)
{
    const pugi::xml_attribute a = s.attribute(nameOf(e.key).constData());
    if (!a) {
        assignDefault(e);
        return;
    }
    std::visit(
        [&](auto *target) {
            using T = std::remove_pointer_t<decltype(target)>;
            *target = std::get<T>(readValue(e, a));
        },
        e.value);
}

void writeScalar(const TPrefEntry &e, pugi::xml_node &s)
{
    // The value is copied out of the variable into a TPrefValue, so that writtenText can serve
    // both this and writtenAgain, which has a value but no variable to take it from.
    const TPrefValue held = std::visit([](auto *source) { return TPrefValue(*source); }, e.value);
    if (const std::optional<QString> text = writtenText(e, held))
        SetAttr(s, nameOf(e.key).constData(), *text);
}

// The text the save writes again for a setting's attribute read and not
// changed; the attribute's own for one not written from the vocabulary.
std::string writtenAgain(const pugi::xml_attribute &a)
{
    // Built once, at the first call. The pointers stay good because the vocabulary's table does
    // not change after it is built.
    static const QHash<QByteArray, const TPrefEntry *> entries = [] {
        QHash<QByteArray, const TPrefEntry *> byName;
        for (const TPrefEntry &e : PrefVocabulary())
            byName.insert(e.key.toLatin1(), &e);
        return byName;
    }();
    // fromRawData borrows the attribute's name without copying it. That is enough for a lookup,
    // which does not keep the key.
    const TPrefEntry *e = entries.value(QByteArray::fromRawData(a.name(), qsizetype(std::strlen(a.name()))));
    if (!e || (e->options & PrefElement))
        return a.value();
    // Reading and then writing through the same two functions as the load and the save gives the
    // form the save would use. For a flag the save would leave out, writtenText gives nothing and
    // the attribute's own text is returned.
    const std::optional<QString> text = writtenText(*e, readValue(*e, a));
    return text ? text->toStdString() : std::string(a.value());
}

// Texts that take a value of their own when they are empty after the load.
void applyEmptyTextDefaults()
{
    // Runs after the scalars are read, because an attribute that is present but empty does not get
    // its default from readScalar. Map colours are replaced when wholly empty; the marks further
    // down also when they hold nothing but white space.
    for (QString *mapColour : {&PrefVehicleMapColour1, &PrefVehicleMapColour2,
                               &PrefVehicleMapColour3, &PrefVehicleMapColour4})
        if (mapColour->isEmpty())
            *mapColour = QStringLiteral("Green");
    const struct {
        QString *mark;
        const char *empty;
    } marks[] = {{&PrefMobileAck, "-"},
                 {&PrefMobilePup, "="},
                 {&PrefMobileRcv, "~"},
                 {&PrefMobileDrp, "!"},
                 {&PrefMobileEnroute, "#"}};
    for (const auto &m : marks)
        if (m.mark->trimmed().isEmpty())
            *m.mark = QString::fromLatin1(m.empty);
}

// ---------------------------------------------------------------------------
// List settings

// Everything the child elements fill, built aside and swapped in whole.
struct TPrefLists {
    QString smsFormat, smsOnto;
    // These tell an element that is present but empty from one that is missing. An empty element
    // still replaces the text read from the attribute; a missing one leaves it.
    bool haveSmsFormat = false, haveSmsOnto = false;
    QString djsSmsDefault;
    QStringList djsReasons;
    QString emailMsg[9];
    THighlightList highlightService, highlightCustomers, highlightVehicle, highlightNotes;
    QStringList ignoreDrivers, ignoreServices, adminUsers, setTimeNoteCodes,
        allocWarningNoteCodes, blockAllocVehicle, allocWarningServiceCodes,
        preAllocWarningNoteCodes, preAllocWarningServiceCodes, noteColCodes, serviceColIgnore,
        availableDriverEquipment;
    TStringObjectList<TRadioChannel> channels;
    QList<std::shared_ptr<TJFHighlight>> jfHighlights;
};

using THighlightForm = THighlightService::TForm;

// Writes one highlight list, with its list element even when there are no items. `form` decides
// which attributes an entry gets, and it has to be the form the same list is read with in
// readLists.
void writeHighlights(pugi::xml_node &settings, const char *listName, const THighlightList &items,
                     THighlightForm form)
{
    pugi::xml_node list = settings.append_child(listName);
    for (const auto &h : items) {
        pugi::xml_node e = list.append_child("serv");
        SetAttr(e, "code", TextToAttr(h->code));
        SetAttr(e, "color", IntToAttr(h->color));
        if (form == THighlightService::ServiceForm) {
            SetAttr(e, "linecolour", IntToAttr(h->lineColour));
            SetAttr(e, "puminutes", IntToAttr(h->puminutes));
        } else if (form == THighlightService::CustomerForm) {
            // The spelling differs on purpose of the file's format: "linecolor" for customers,
            // "linecolour" for services. PreferencesReadings lists the same two spellings, so a
            // change here needs one there.
            SetAttr(e, "linecolor", IntToAttr(h->lineColour));
        }
        if (form != THighlightService::NoteForm) {
            SetAttr(e, "bold", BoolToAttr(h->Bold));
            SetAttr(e, "italic", BoolToAttr(h->Italic));
        }
        if (form == THighlightService::ServiceForm || form == THighlightService::CustomerForm)
            SetAttr(e, "grouping", IntToAttr(h->grouping));
    }
}

// At most this many numbers are written into one range list.
constexpr int RangeWriteLimit = 1000;

// Collects the indexes of the set flags in rising order and ends them with -1, which cannot be an
// index and so serves as the end mark for ListToRangeText. Flags no, yes, yes, no, yes give 1, 2,
// 4, -1. Flags at or beyond `limit` are not written, even when the list is longer.
QString rangeText(const QList<bool> &flags, int limit)
{
    std::vector<int> nums;
    nums.reserve(RangeWriteLimit + 1);
    for (int j = 0; j < limit && j < flags.size(); ++j) {
        if (!flags.at(j))
            continue;
        if (int(nums.size()) == RangeWriteLimit)
            break;
        nums.push_back(j);
    }
    nums.push_back(-1);
    return ListToRangeText(nums.data(), int(nums.size()), -1);
}

std::shared_ptr<TRadioChannel> readChannel(const pugi::xml_node &e, int areaCount, int zoneCount,
                                           int boxCount)
{
    auto ch = std::make_shared<TRadioChannel>();
    ch->ReadXml(e, areaCount, zoneCount, boxCount);
    return ch;
}

void writeChannel(pugi::xml_node &list, const QString &name, const TRadioChannel &ch,
                  int areaCount, int zoneCount, int boxCount)
{
    pugi::xml_node e = list.append_child("area");
    SetAttr(e, "name", TextToAttr(name));
    SetAttr(e, "servareas", rangeText(ch.servarea, areaCount));
    // Companies are cut at a fixed 15 flags, indexes 0 to 14, whereas the other three ranges
    // follow the counts passed in.
    SetAttr(e, "companies", rangeText(ch.companies, 15));
    SetAttr(e, "passwd", ch.passwd); // as held
    SetAttr(e, "drzones", rangeText(ch.drzones, zoneCount));
    SetAttr(e, "hubs", rangeText(ch.hubs, boxCount));
    for (const QString &code : ch.IncVehicle) {
        pugi::xml_node v = e.append_child("incvehicle");
        SetAttr(v, "code", code); // as held
    }
    for (const QString &code : ch.ExVehicle) {
        pugi::xml_node v = e.append_child("exvehicle");
        SetAttr(v, "code", code); // as held
    }
    // Puts back what readLists kept of this entry with KeepEntry, after the channel's own
    // attributes and children have been written.
    WriteBackEntry(ch.kept, e);
}

// Entries of a plain list element: children named entryName, one attribute.
void readNames(const pugi::xml_node &list, const char *entryName, const char *attr,
               QStringList &into, bool sorted)
{
    // Children of another name are passed over here; the readings for the plain lists know an
    // entry by the same name.
    for (pugi::xml_node c = list.child(entryName); c; c = c.next_sibling(entryName)) {
        const QString v = GetAttrText(c, attr);
        // A sorted list drops a name that differs from one already there in case alone. An
        // unsorted one keeps the file's order and its repeats.
        if (sorted)
            AddSortedName(into, v);
        else
            into.append(v);
    }
}

void writeNames(pugi::xml_node &settings, const char *listName, const char *entryName,
                const char *attr, const QStringList &names)
{
    // The list element is written even when there are no names to put in it.
    pugi::xml_node list = settings.append_child(listName);
    for (const QString &n : names) {
        pugi::xml_node c = list.append_child(entryName);
        SetAttr(c, attr, TextToAttr(n));
    }
}

// Calls f for the child elements and passes over text and comments, which pugixml holds as
// siblings of the elements. f must leave c in its place, as the next sibling is asked of c after f
// returns.
template <class F> void forEachElement(const pugi::xml_node &parent, F f)
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            f(c);
}

// Highlight lists take every child element, whatever its name.
void readHighlights(const pugi::xml_node &list, THighlightList &into, THighlightForm form)
{
    // Entries are appended in the order of the file, and repeated codes are kept.
    forEachElement(list, [&](const pugi::xml_node &c) {
        auto h = std::make_shared<THighlightService>();
        h->ReadXml(c, form);
        into.append(h);
    });
}


// ---------------------------------------------------------------------------
// What the load reads of the file, for what it keeps of the rest: a setting
// of a newer console (a root attribute the vocabulary does not hold), a list
// readLists does not take, and what the lists and their entries hold beside
// what is read (an attribute, a child, a comment). An entry is told at the
// save by what the console tells it by: a code, a name, its text.

using TReading = TKeptElements::TReading;

QString ByName(const pugi::xml_node &)
{
    return QString();
}

QString ByCode(const pugi::xml_node &e)
{
    return TKeptElements::AttributeKey(e, "code");
}

using TValue = TKeptElements::TValue;

// A reading of the named attributes, each read as its value, told by `key`.
TReading EntryReading(std::vector<std::pair<std::string, TValue>> attributes, QString (*key)(const pugi::xml_node &),
                      bool text = false)
{
    // `text` is set for the elements whose own text the load takes with GetNodeText: the SMS
    // texts, the reasons and the canned e-mails.
    TReading r = TKeptElements::TypedAttributes(std::move(attributes), text);
    r.key = key;
    return r;
}

// Follows the tree that readLists walks: `file` for the root, then a reading for each kind of list
// and one for the entries inside it. What is read or written for a list has to agree with its
// reading here.
struct TPreferencesReadings {
    TReading file;
    TReading text;         // "PrefSMSFormat", "PrefSMSOnto", "PrefDJSSMSDefault"
    TReading reason;       // "PrefDJSReasons", told by its text
    TReading email, emailMessage;
    TReading highlights[4], highlight[4];   // by THighlightService::TForm
    TReading channels, channel, vehicleCode;
    TReading jfHighlights, jfHighlight;
    struct TNames {
        const char *list, *entry, *attribute;
        TReading listReading, entryReading;
    };
    std::vector<TNames> names;
};

const TPreferencesReadings &PreferencesReadings()
{
    // The functions stored below reach other readings by calling PreferencesReadings() when they
    // are run, not while R is being built. Calling one of them in here would enter the
    // initialisation of the same static again, and a pointer to the local r would not outlive this
    // function.
    static const TPreferencesReadings R = [] {
        TPreferencesReadings r;
        r.text = EntryReading({}, ByName, true);
        r.reason = EntryReading({}, [](const pugi::xml_node &e) { return GetNodeText(e); }, true);
        r.emailMessage = EntryReading({}, ByName, true);
        r.email = EntryReading({}, ByName);
        r.email.element = [](const pugi::xml_node &c) -> const TReading * {
            // The first of each name "PrefEmailMsg1" to "PrefEmailMsg8".
            const char *n = c.name();
            // "PrefEmailMsg" has 12 characters, so n[12] is the number and n[13] must end the
            // name. "PrefEmailMsg3" passes; "PrefEmailMsg10" and "PrefEmailMsg9" do not.
            const bool message = std::strncmp(n, "PrefEmailMsg", 12) == 0 && n[12] >= '1' && n[12] <= '8' && !n[13];
            // readLists takes a message with list.child(), which finds the first of that name. A
            // second "PrefEmailMsg3" is therefore not read, and the comparison with c tells it
            // apart.
            return message && c.parent().child(n) == c ? &PreferencesReadings().emailMessage : nullptr;
        };
        const std::pair<std::string, TValue> code{"code", TValue::Text}, color{"color", TValue::Number},
            grouping{"grouping", TValue::Number}, puminutes{"puminutes", TValue::Number},
            bold{"bold", TValue::Flag}, italic{"italic", TValue::Flag};
        const std::vector<std::pair<std::string, TValue>> forms[4] = {
            {code, color, {"linecolour", TValue::Number}, grouping, puminutes, bold, italic},   // ServiceForm
            {code, color, {"linecolor", TValue::Number}, grouping, bold, italic},               // CustomerForm
            {code, color, puminutes, bold, italic},                                             // VehicleForm
            {code, color}};                                                                     // NoteForm
        // The arrays are indexed by the form's value, so the order of the rows above has to match
        // the enumeration. This stops the build if the enumeration is rearranged.
        static_assert(THighlightService::ServiceForm == 0 && THighlightService::CustomerForm == 1
                      && THighlightService::VehicleForm == 2 && THighlightService::NoteForm == 3);
        for (int f = 0; f < 4; ++f) {
            r.highlight[f] = EntryReading(forms[f], ByCode);
            // readHighlights accepts an entry of whatever name, but writeHighlights writes each
            // one as "serv"; the reading is given the name that is written.
            r.highlight[f].name = "serv";
            r.highlights[f] = EntryReading({}, ByName);
            r.highlights[f].element = [f](const pugi::xml_node &) { return &PreferencesReadings().highlight[f]; };
        }
        r.vehicleCode = EntryReading({code}, ByCode);
        // A channel keeps its own (TRadioChannel::kept): it may be renamed.
        // Its range texts are written again from the lists cut to their
        // sizes.
        r.channel = TKeptElements::TypedAttributes({{"name", TValue::Text},
                                                    {"servareas", TValue::Raw},
                                                    {"companies", TValue::Raw},
                                                    {"passwd", TValue::Text},
                                                    {"drzones", TValue::Raw},
                                                    {"hubs", TValue::Raw}});
        // The same holds for channels: read from elements of whatever name, written as "area".
        r.channel.name = "area";
        r.channel.element = [](const pugi::xml_node &c) -> const TReading * {
            return std::strcmp(c.name(), "incvehicle") == 0 || std::strcmp(c.name(), "exvehicle") == 0
                       ? &PreferencesReadings().vehicleCode
                       : nullptr;
        };
        r.channels = EntryReading({}, ByName);
        r.channels.element = [](const pugi::xml_node &) { return &PreferencesReadings().channel; };
        r.jfHighlight = EntryReading({{"field", TValue::Number}, {"textMatch", TValue::Text}, {"colour", TValue::Number}},
                                     [](const pugi::xml_node &e) {
            // Field and text together tell a highlight. The separator keeps pairs apart: without
            // it, field 1 with "2X" and field 12 with "X" would give the same key.
            return QString::number(GetAttrInt(e, "field")) + QChar(0x1F) + TKeptElements::AttributeKey(e, "textMatch");
        });
        r.jfHighlights = EntryReading({}, ByName);
        r.jfHighlights.element = [](const pugi::xml_node &c) {
            return std::strcmp(c.name(), "JFHighlight") == 0 ? &PreferencesReadings().jfHighlight : nullptr;
        };
        // The plain lists of readLists: entries of one name, one attribute.
        const char *const plain[][3] = {
            {"PrefIgnoreDrivers", "driv", "name"},
            {"PrefIgnoreServices", "serv", "name"},
            {"PrefAdminUsers", "user", "name"},
            {"PrefSetTimeNoteCodes", "noteCode", "code"},
            {"PrefAllocWarningNoteCodes", "noteCode", "code"},
            {"PrefBlockAllocVehicle", "vehicle", "vehicle"},
            {"PrefAllocWarningServiceCodes", "serviceCode", "code"},
            {"PrefPreAllocWarningNoteCodes", "noteCode", "code"},
            {"PrefPreAllocWarningServiceCodes", "serviceCode", "code"},
            {"PrefNoteColCodes", "noteCode", "code"},
            {"PrefServiceColIgnore", "serviceCode", "code"},
            {"PrefAvailableDriverEquipment", "equipment", "equipmentName"}};
        r.names.reserve(std::size(plain));
        for (const auto &p : plain) {
            TPreferencesReadings::TNames n{p[0], p[1], p[2], EntryReading({}, ByName), TReading()};
            // The lambda below captures this pointer by value. It points to a string literal,
            // which lasts as long as the program, while p refers to an array that ends with this
            // function.
            const char *attribute = p[2];
            n.entryReading = TKeptElements::TypedAttributes({{attribute, TValue::Text}});
            n.entryReading.key = [attribute](const pugi::xml_node &e) {
                return TKeptElements::AttributeKey(e, attribute);
            };
            r.names.push_back(std::move(n));
        }
        // Captures the index and looks the entry up in the finished table, since r.names is still
        // a part of the local object here.
        for (size_t i = 0; i < r.names.size(); ++i)
            r.names[i].listReading.element = [i](const pugi::xml_node &c) -> const TReading * {
                const auto &n = PreferencesReadings().names[i];
                return std::strcmp(c.name(), n.entry) == 0 ? &n.entryReading : nullptr;
            };

        r.file.written = writtenAgain;
        r.file.attribute = [](const char *name) {
            // Holds the keys marked PrefElement as well. The save does not write those as
            // attributes, but readScalar does read them, so they must not be taken for settings
            // the console does not know.
            static const QSet<QByteArray> settings = [] {
                QSet<QByteArray> keys;
                for (const TPrefEntry &e : PrefVocabulary())
                    keys.insert(e.key.toLatin1());
                return keys;
            }();
            return settings.contains(QByteArray::fromRawData(name, qsizetype(std::strlen(name))));
        };
        r.file.element = [](const pugi::xml_node &c) -> const TReading * {
            const TPreferencesReadings &all = PreferencesReadings();
            const char *n = c.name();
            const auto is = [n](const char *s) { return std::strcmp(n, s) == 0; };
            // The lists readLists takes (a list added there is added here,
            // or its element would be kept as one not read and written twice).
            if (is("PrefDJSReasons"))
                return &all.reason;
            if (is("PrefEmailMsg"))
                return &all.email;
            if (is("PrefHighlightService"))
                return &all.highlights[THighlightService::ServiceForm];
            if (is("PrefHighlightCustomers"))
                return &all.highlights[THighlightService::CustomerForm];
            if (is("PrefHighlightVehicle"))
                return &all.highlights[THighlightService::VehicleForm];
            if (is("PrefHighlightNotes"))
                return &all.highlights[THighlightService::NoteForm];
            if (is("PrefDespatchChannel"))
                return &all.channels;
            if (is("PrefJFHighlights"))
                return &all.jfHighlights;
            for (const auto &list : all.names)
                if (is(list.list))
                    return &list.listReading;
            if (is("PrefSMSFormat") || is("PrefSMSOnto") || is("PrefDJSSMSDefault"))
                return &all.text;
            return nullptr;
        };
        return r;
    }();
    return R;
}

// Fills L from the child elements in the order of the file and leaves the global settings alone.
// When an element that holds a single text occurs twice, the later one wins; repeated list
// elements add their entries to the same list. An element no branch names is ignored here, and
// `file` in PreferencesReadings has to leave it out as well.
void readLists(const pugi::xml_node &settings, TPrefLists &L, int areaCount, int zoneCount,
               int boxCount)
{
    forEachElement(settings, [&](const pugi::xml_node &list) {
        const char *n = list.name();
        auto is = [n](const char *s) { return std::strcmp(n, s) == 0; };
        if (is("PrefSMSFormat")) {
            L.smsFormat = GetNodeText(list);
            L.haveSmsFormat = true;
        } else if (is("PrefSMSOnto")) {
            L.smsOnto = GetNodeText(list);
            L.haveSmsOnto = true;
        } else if (is("PrefDJSSMSDefault")) {
            L.djsSmsDefault = GetNodeText(list);
        } else if (is("PrefDJSReasons")) {
            // Each reason has an element of its own directly under the root, so this branch runs
            // once per reason.
            L.djsReasons.append(GetNodeText(list));
        } else if (is("PrefEmailMsg")) {
            // A message whose element is missing stays empty in L, and so becomes empty in
            // PrefEmailMsg.
            for (int i = 1; i <= 8; ++i) {
                const QByteArray child = "PrefEmailMsg" + QByteArray::number(i);
                pugi::xml_node m = list.child(child.constData());
                if (m)
                    L.emailMsg[i] = GetNodeText(m);
            }
        } else if (is("PrefHighlightService")) {
            readHighlights(list, L.highlightService, THighlightService::ServiceForm);
        } else if (is("PrefHighlightCustomers")) {
            readHighlights(list, L.highlightCustomers, THighlightService::CustomerForm);
        } else if (is("PrefHighlightVehicle")) {
            readHighlights(list, L.highlightVehicle, THighlightService::VehicleForm);
        } else if (is("PrefHighlightNotes")) {
            readHighlights(list, L.highlightNotes, THighlightService::NoteForm);
        } else if (is("PrefIgnoreDrivers")) {
            // The drivers and the services to ignore are held sorted and without repeats; the
            // other plain lists keep the order of the file.
            readNames(list, "driv", "name", L.ignoreDrivers, true);
        } else if (is("PrefIgnoreServices")) {
            readNames(list, "serv", "name", L.ignoreServices, true);
        } else if (is("PrefAdminUsers")) {
            readNames(list, "user", "name", L.adminUsers, false);
        } else if (is("PrefSetTimeNoteCodes")) {
            readNames(list, "noteCode", "code", L.setTimeNoteCodes, false);
        } else if (is("PrefAllocWarningNoteCodes")) {
            readNames(list, "noteCode", "code", L.allocWarningNoteCodes, false);
        } else if (is("PrefBlockAllocVehicle")) {
            readNames(list, "vehicle", "vehicle", L.blockAllocVehicle, false);
        } else if (is("PrefAllocWarningServiceCodes")) {
            readNames(list, "serviceCode", "code", L.allocWarningServiceCodes, false);
        } else if (is("PrefPreAllocWarningNoteCodes")) {
            readNames(list, "noteCode", "code", L.preAllocWarningNoteCodes, false);
        } else if (is("PrefPreAllocWarningServiceCodes")) {
            readNames(list, "serviceCode", "code", L.preAllocWarningServiceCodes, false);
        } else if (is("PrefNoteColCodes")) {
            readNames(list, "noteCode", "code", L.noteColCodes, false);
        } else if (is("PrefServiceColIgnore")) {
            readNames(list, "serviceCode", "code", L.serviceColIgnore, false);
        } else if (is("PrefDespatchChannel")) {
            forEachElement(list, [&](const pugi::xml_node &c) {
                auto channel = readChannel(c, areaCount, zoneCount, boxCount);
                // What was not read is held by the channel object itself, and writeChannel finds
                // it there under whatever name the channel then has.
                channel->kept = KeepEntry(c, PreferencesReadings().channel);
                L.channels.add(GetAttrText(c, "name"), channel);
            });
        } else if (is("PrefAvailableDriverEquipment")) {
            readNames(list, "equipment", "equipmentName", L.availableDriverEquipment, false);
        } else if (is("PrefJFHighlights")) {
            for (pugi::xml_node c = list.child("JFHighlight"); c;
                 c = c.next_sibling("JFHighlight")) {
                auto r = std::make_shared<TJFHighlight>();
                r->JFHField = GetAttrInt(c, "field");
                r->JFHTextMatch = GetAttrText(c, "textMatch");
                r->JFHColour = GetAttrInt(c, "colour");
                L.jfHighlights.append(r);
            }
        }
    });
}

} // namespace

// ---------------------------------------------------------------------------

void AddSortedName(QStringList &list, const QString &name)
{
    // lower_bound needs a list already sorted by this same comparison, so a list given to
    // AddSortedName should be filled through it from the start. Adding "bob" to a list with "Bob"
    // changes nothing: the first spelling stays.
    auto less = [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    };
    auto it = std::lower_bound(list.begin(), list.end(), name, less);
    if (it != list.end() && it->compare(name, Qt::CaseInsensitive) == 0)
        return;
    list.insert(it, name);
}

// Splits a text at commas and at blanks, except within double quotes: A B,"C, D" gives the three
// items A, B and C, D. An empty text or one of blanks alone gives no items. JoinDelimitedText
// writes the form this reads.
QStringList SplitDelimitedText(const QString &text)
{
    QStringList out;
    const int n = int(text.size());
    auto blank = [&](int i) { return i < n && text.at(i).unicode() >= 1 && text.at(i).unicode() <= ' '; };
    int p = 0;
    while (blank(p))
        ++p;
    while (p < n) {
        QString item;
        if (text.at(p) == u'"') {
            ++p;
            // Runs to the closing quote, or to the end of the text when there is none.
            while (p < n) {
                if (text.at(p) == u'"') {
                    // Two quotes in a row inside a quoted item stand for one: "a""b" is read as
                    // a"b. They have to be tried before the single quote that ends the item.
                    if (p + 1 < n && text.at(p + 1) == u'"') {
                        item += u'"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text.at(p++);
            }
        } else {
            // An item without quotes ends before a blank or a comma. At a comma it is empty, which
            // is how A,,B comes to three items with an empty one in the middle.
            const int start = p;
            while (p < n && text.at(p).unicode() > ' ' && text.at(p) != u',')
                ++p;
            item = text.mid(start, p - start);
        }
        out.append(item);
        // Blanks are passed before the look for a comma, so that A , B gives two items and not an
        // empty one between them.
        while (blank(p))
            ++p;
        if (p < n && text.at(p) == u',') {
            // A comma as the very last character has an empty item after it. The loop ends there
            // and would miss it, so it is added here: A, gives A and an empty text.
            if (p + 1 == n)
                out.append(QString());
            do
                ++p;
            while (blank(p));
        }
    }
    return out;
}

// The counterpart of SplitDelimitedText. An item that holds a blank, a quote or a comma is put in
// quotes with its own quotes doubled, so C, D goes out as "C, D" and comes back as one item.
QString JoinDelimitedText(const QStringList &items)
{
    // A single empty item would join to an empty text, which splits into no items at all. The pair
    // of quotes keeps it as one.
    if (items.size() == 1 && items.first().isEmpty())
        return QStringLiteral("\"\"");
    QStringList parts;
    for (const QString &s : items) {
        bool quote = false;
        for (QChar c : s)
            if (c.unicode() <= ' ' || c == u'"' || c == u',')
                quote = true;
        if (quote) {
            QString q = s;
            q.replace(u'"', QStringLiteral("\"\""));
            parts.append(u'"' + q + u'"');
        } else {
            parts.append(s);
        }
    }
    return parts.join(u',');
}

// Has to run after a change to one of the four text settings; the load and the save both call it.
// The two lists of note codes go through SplitDelimitedText, so blanks part their codes as well as
// commas.
void RebuildDerivedLists()
{
    MapIgnoreServices = SplitCommaList(PrefMapIgnoreServices);
    MixedFreightCustomers = SplitCommaList(PrefMixedFreightCustomers);
    HiddenNoteCodes = SplitDelimitedText(PrefHideNoteCodes);
    SpecialNoteCodes = SplitDelimitedText(PrefSpecialNoteCode);
}

// Replaces the settings by what the element holds. The order matters: lists are read aside, then
// scalars go into their variables, then come the corrections and derived lists that depend on
// them, and last the child elements are assigned over them. The three counts are handed on to the
// channels' ReadXml.
void ReadPreferencesElement(const pugi::xml_node &settings, int areaCount, int zoneCount,
                            int boxCount)
{
    areaCount = std::max(areaCount, 0);
    zoneCount = std::max(zoneCount, 0);
    boxCount = std::max(boxCount, 0);

    // Lists are built aside first and swapped in whole below.
    TPrefLists L;
    readLists(settings, L, areaCount, zoneCount, boxCount);

    for (const TPrefEntry &e : PrefVocabulary())
        readScalar(e, settings);
    // Later tax sums divide by PrefGSTDivisor: it is kept positive, falling
    // back to its default when the file holds 0, a negative value or no number.
    if (!(PrefGSTDivisor > 0))
        PrefGSTDivisor = 11;
    // Not before the loop above, because the lists are split from text settings it has just read.
    RebuildDerivedLists();
    applyEmptyTextDefaults();

    // Older files hold the SMS formats as attributes; an element wins.
    if (L.haveSmsFormat)
        PrefSMSFormat = L.smsFormat;
    // By now readScalar has given the variable its attribute's text or its default, so an element
    // assigned any earlier would be overwritten.
    if (L.haveSmsOnto)
        PrefSMSOnto = L.smsOnto;
    // From here on a missing element empties its setting: neither a default nor the value of an
    // earlier load stays behind.
    PrefDJSSMSDefault = L.djsSmsDefault;
    PrefDJSReasons = L.djsReasons;
    for (int i = 1; i <= 8; ++i)
        PrefEmailMsg[i] = L.emailMsg[i];
    PrefHighlightService = L.highlightService;
    PrefHighlightCustomers = L.highlightCustomers;
    PrefHighlightVehicle = L.highlightVehicle;
    PrefHighlightNotes = L.highlightNotes;
    PrefIgnoreDrivers = L.ignoreDrivers;
    PrefIgnoreServices = L.ignoreServices;
    PrefAdminUsers = L.adminUsers;
    PrefSetTimeNoteCodes = L.setTimeNoteCodes;
    PrefAllocWarningNoteCodes = L.allocWarningNoteCodes;
    PrefBlockAllocVehicle = L.blockAllocVehicle;
    PrefAllocWarningServiceCodes = L.allocWarningServiceCodes;
    PrefPreAllocWarningNoteCodes = L.preAllocWarningNoteCodes;
    PrefPreAllocWarningServiceCodes = L.preAllocWarningServiceCodes;
    PrefNoteColCodes = L.noteColCodes;
    PrefServiceColIgnore = L.serviceColIgnore;
    // RebuildChannelView matches these channels with MyChannels by index, so its tables are out of
    // date until it has run again.
    PrefDespatchChannel = L.channels;
    PrefAvailableDriverEquipment = L.availableDriverEquipment;
    PrefJFHighlights = L.jfHighlights;
}

// Writes the scalars as attributes of `settings` and the rest as child elements. It appends and
// does not look for elements already there, so it needs an empty element, as SavePreferences gives
// it.
void WritePreferencesElement(pugi::xml_node &settings, int areaCount, int zoneCount,
                             int boxCount)
{
    // Brings the derived lists in line with text settings changed since the load. The lists
    // themselves are not written, just the texts they come from.
    RebuildDerivedLists();
    for (const TPrefEntry &e : PrefVocabulary())
        if (!(e.options & PrefElement))
            writeScalar(e, settings);

    pugi::xml_node n = settings.append_child("PrefSMSFormat");
    SetNodeText(n, PrefSMSFormat);
    n = settings.append_child("PrefSMSOnto");
    SetNodeText(n, PrefSMSOnto);
    n = settings.append_child("PrefDJSSMSDefault");
    SetNodeText(n, PrefDJSSMSDefault);
    // One element for each reason, in the order of the list, which is how readLists gathers them
    // again.
    for (const QString &reason : PrefDJSReasons) {
        n = settings.append_child("PrefDJSReasons");
        SetNodeText(n, reason);
    }
    pugi::xml_node email = settings.append_child("PrefEmailMsg");
    // All eight are written, the empty ones too.
    for (int i = 1; i <= 8; ++i) {
        const QByteArray child = "PrefEmailMsg" + QByteArray::number(i);
        n = email.append_child(child.constData());
        SetNodeText(n, PrefEmailMsg[i]);
    }

    writeHighlights(settings, "PrefHighlightService", PrefHighlightService,
                    THighlightService::ServiceForm);
    writeHighlights(settings, "PrefHighlightCustomers", PrefHighlightCustomers,
                    THighlightService::CustomerForm);
    writeNames(settings, "PrefIgnoreDrivers", "driv", "name", PrefIgnoreDrivers);
    writeNames(settings, "PrefIgnoreServices", "serv", "name", PrefIgnoreServices);
    writeNames(settings, "PrefAdminUsers", "user", "name", PrefAdminUsers);
    writeNames(settings, "PrefSetTimeNoteCodes", "noteCode", "code", PrefSetTimeNoteCodes);
    writeNames(settings, "PrefAllocWarningNoteCodes", "noteCode", "code",
               PrefAllocWarningNoteCodes);
    writeNames(settings, "PrefBlockAllocVehicle", "vehicle", "vehicle", PrefBlockAllocVehicle);
    writeNames(settings, "PrefAllocWarningServiceCodes", "serviceCode", "code",
               PrefAllocWarningServiceCodes);
    writeNames(settings, "PrefPreAllocWarningNoteCodes", "noteCode", "code",
               PrefPreAllocWarningNoteCodes);
    writeNames(settings, "PrefPreAllocWarningServiceCodes", "serviceCode", "code",
               PrefPreAllocWarningServiceCodes);
    writeNames(settings, "PrefNoteColCodes", "noteCode", "code", PrefNoteColCodes);
    writeNames(settings, "PrefServiceColIgnore", "serviceCode", "code", PrefServiceColIgnore);
    writeHighlights(settings, "PrefHighlightVehicle", PrefHighlightVehicle,
                    THighlightService::VehicleForm);
    writeHighlights(settings, "PrefHighlightNotes", PrefHighlightNotes,
                    THighlightService::NoteForm);
    pugi::xml_node list = settings.append_child("PrefDespatchChannel");
    // An item without a channel object has no ranges or vehicles to write and is passed over.
    for (const auto &item : PrefDespatchChannel)
        if (item.object)
            writeChannel(list, item.text, *item.object, areaCount, zoneCount, boxCount);
    writeNames(settings, "PrefAvailableDriverEquipment", "equipment", "equipmentName",
               PrefAvailableDriverEquipment);
    list = settings.append_child("PrefJFHighlights");
    for (const auto &r : PrefJFHighlights) {
        pugi::xml_node c = list.append_child("JFHighlight");
        SetAttr(c, "field", IntToAttr(r->JFHField));
        SetAttr(c, "textMatch", TextToAttr(r->JFHTextMatch));
        SetAttr(c, "colour", IntToAttr(r->JFHColour));
    }
}

// Works out what the channels marked in MyChannels cover together: a box or an area is set when at
// least one of them has it. With channels 0 and 2 marked, holding the boxes 1 and 1, 4, the result
// is boxes 1 and 4.
void RebuildChannelView(int areaCount, int boxCount, int companyCount)
{
    // Built aside and copied in under GlobalsLock, so that a thread reading
    // the tables under the lock never sees them half filled.
    bool areasMine[ChannelViewCompanies][ChannelViewMaxArea + 1] = {};
    bool hubsMine[ChannelViewMaxBox + 1] = {};
    // The tables have a fixed size, so each count is cut to it, and areas, boxes or companies
    // beyond it are left out. Without this the loops would write past the ends of the arrays.
    const int areas = std::min(areaCount, ChannelViewMaxArea + 1);
    const int boxes = std::min(boxCount, ChannelViewMaxBox + 1);
    const int companies = std::min(companyCount, ChannelViewCompanies);
    // Taken before the channels are read and held until both tables are copied, so the result
    // belongs to one state of MyChannels.
    QMutexLocker lock(&GlobalsLock);
    const int channels = std::min(PrefDespatchChannel.count(), ChannelViewMaxChannel + 1);
    for (int i = 0; i < channels; ++i) {
        // MyChannels may be shorter than the list of channels; a channel without a place in it
        // counts as not marked.
        if (i >= int(MyChannels.size()) || !MyChannels[i])
            continue;
        const auto &ch = PrefDespatchChannel.object(i);
        if (!ch)
            continue;
        // A channel's flag list may be shorter than the counts used here, and a place it lacks
        // counts as not set.
        auto flag = [](const QList<bool> &f, int j) { return j < f.size() && f.at(j); };
        for (int j = 0; j < boxes; ++j)
            if (flag(ch->hubs, j))
                hubsMine[j] = true;
        for (int j = 0; j < areas; ++j) {
            if (!flag(ch->servarea, j))
                continue;
            // With several companies an area counts just for those the channel has set: area 5
            // with companies 0 and 2 sets [0][5] and [2][5]. With one company the channel's
            // company flags are not looked at, and row 0 is used.
            if (companyCount > 1) {
                for (int c = 0; c < companies; ++c)
                    if (flag(ch->companies, c))
                        areasMine[c][j] = true;
            } else {
                areasMine[0][j] = true;
            }
        }
    }
    // The local arrays have the same dimensions as the global ones, so their sizes fit both.
    // Copying them whole also clears what is no longer covered.
    std::memcpy(MyChannelServAreas, areasMine, sizeof areasMine);
    std::memcpy(MyChannelHubs, hubsMine, sizeof hubsMine);
}

// ---------------------------------------------------------------------------
// Load and save through the server's small-files transfer

namespace {

const char *const PreferencesFile = "despatchPreferences.xml";

// The three counts are taken afresh at each load and save. A save cuts the channels' ranges to
// them, so the name lists have to be filled by then.
int areaCountNow()
{
    return AreaNameList.count();
}
int zoneCountNow()
{
    return ZoneNameList.count();
}
int boxCountNow()
{
    return int(BoxNames.size());
}

} // namespace

// Fetches one settings file. NoAnswer means there is no link or the transfer failed, NotRead that
// the server answered with another status than success. Read may still come with an empty `root`,
// when the section holds no element, so the caller has to check it. `root` points into `holder`,
// which must live as long as it is used.
TSettingsFileRead LoadSettingsFile(const QString &fileName, pugi::xml_document &holder,
                                   pugi::xml_node &root, QString *reason, const QString &rootName)
{
    // Emptied before the first return, so that a failure does not leave the caller with a root
    // pointing at nodes that reset() has freed.
    root = pugi::xml_node();
    holder.reset();
    // What an earlier read kept of the file is not written back after this
    // one, whatever it finds.
    ForgetUnreadElements(fileName);
    if (!FQivP)
        return TSettingsFileRead::NoAnswer;
    // The reply section is copied into holder, so that it stays valid while
    // the link goes on to other requests.
    pugi::xml_node copies = holder.append_child("reply");
    if (!FQivP->LoadFile(fileName, copies, rootName))
        return TSettingsFileRead::NoAnswer;
    const pugi::xml_node section = copies.child("xmlload");
    if (GetAttrText(section, "STATUS").compare(QLatin1String("SUCCESS"), Qt::CaseInsensitive) != 0) {
        // The reason may stand under one of four names, tried in this order, and the first that is
        // not blank is taken. When none is found *reason keeps what it had.
        if (reason)
            for (const char *name : {"REASON", "reason", "message", "description"})
                if (const QString text = GetAttrText(section, name).trimmed(); !text.isEmpty()) {
                    *reason = text;
                    break;
                }
        return TSettingsFileRead::NotRead;
    }
    // Takes the first element as the root, passing over comments or text before it.
    for (pugi::xml_node c = section.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) {
            root = c;
            break;
        }
    return TSettingsFileRead::Read;
}

// Without a link nothing is sent, and the answer is false with NoReplyReason() as the reason.
// `why` may be null.
bool SaveSettingsFile(const QString &fileName, const pugi::xml_node &element, QString *why)
{
    if (!FQivP) {
        if (why)
            *why = NoReplyReason();
        return false;
    }
    return FQivP->SaveFile(fileName, element, why);
}

bool LoadPreferences()
{
    Trace(__FILE__, __LINE__, "LoadPreferences", 1);
    // The file is fetched first; only when it was read are the settings
    // replaced, so that a failed transfer leaves every setting and list (and
    // the permissions, the job rows' highlights and the channel view) as they
    // were, and the failure blocks a later save over the server's file.
    pugi::xml_document reply;
    pugi::xml_node settings;
    // A file read without a root element counts as failed as well. Otherwise each scalar would
    // fall to its default, and the next save would write those over the server's file.
    g_lastLoadOk = LoadSettingsFile(QString::fromLatin1(PreferencesFile), reply, settings)
                       == TSettingsFileRead::Read
                   && settings;
    if (!g_lastLoadOk)
        return false;
    // The settings are the root's attributes; what it holds beside those and
    // the lists (a newer console's settings and lists, another file's
    // content, what a newer console added to a list or an entry) is kept.
    KeepUnreadElements(QString::fromLatin1(PreferencesFile), settings, PreferencesReadings().file);
    ReadPreferencesElement(settings, areaCountNow(), zoneCountNow(), boxCountNow());
    LoadUserPermissions();
    ShellServices.ReserviceJobs();
    // Comes after ReadPreferencesElement, as it works from the new PrefDespatchChannel.
    RebuildChannelView(areaCountNow(), boxCountNow(), CompanyCount);
    // With the hook set, its answer is the result: false may then mean that the automatic queries
    // failed while the settings are loaded and PreferencesLoaded() is true.
    if (PreferencesDialogHooks.LoadAutoQuery)
        return PreferencesDialogHooks.LoadAutoQuery();
    return true;
}

bool SavePreferences(QString *why)
{
    Trace(__FILE__, __LINE__, "SavePreferences", 1);
    // Also the case before the first load, when the variables hold just their starting values.
    if (!g_lastLoadOk) {
        if (why)
            *why = QStringLiteral("they were not read from the server");
        return false;
    }
    // The save starts from an empty document, not from the one that was loaded, which is why what
    // the load kept has to be added again below.
    pugi::xml_document doc;
    pugi::xml_node settings = doc.append_child("qiv");
    WritePreferencesElement(settings, areaCountNow(), zoneCountNow(), boxCountNow());
    // Follows WritePreferencesElement, so that the kept parts join an element that already has the
    // console's own settings and lists.
    WriteBackUnreadElements(QString::fromLatin1(PreferencesFile), settings);
    const bool saved = SaveSettingsFile(QString::fromLatin1(PreferencesFile), settings, why);
    bool result = saved;
    if (PreferencesDialogHooks.SaveAutoQuery) {
        // The first reason stands when both were refused.
        QString queryWhy;
        // The hook stands on the left of && so that it runs even when the settings were refused:
        // the queries are saved on their own, and the result is true when both went through.
        result = PreferencesDialogHooks.SaveAutoQuery(&queryWhy) && saved;
        if (saved && !result && why)
            *why = queryWhy;
    }
    return result;
}
