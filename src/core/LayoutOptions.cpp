/*
 * Holds the site settings as globals and fills them from the layout's "options" element.
 * LayoutOptions.def is included four times here with different meanings of LAYOUT_OPTION, giving
 * the definitions, the table, the reading and the reset, so one entry there serves them all.
 * ReadLayoutOptions picks a Read overload by the variable's type and then passes the children to
 * LoadOptionEntries. Reading again does not start clean, as some kinds keep their old value and
 * OptionsList grows; ResetLayoutOptions restores the start values.
 */
#include "core/LayoutOptions.h"

#include "core/ConfigLists.h"
#include "core/Globals.h"
#include "core/ReferenceLists.h"
#include "core/XmlHelpers.h"

#define LAYOUT_OPTION(kind, var, attr, def) TLayoutOptionType<TLayoutOptionKind::kind>::type var = def;
#include "core/LayoutOptions.def"
#undef LAYOUT_OPTION

bool ClientIsState = false;
std::array<QString, LayoutQueryCount> LayoutQueries;
bool PtvAvailable = false;
QString PtvServer, PtvUser, PtvPassword, PtvDatabase, PtvState;

namespace {

const TLayoutOptionInfo Table[] = {
#define LAYOUT_OPTION(kind, var, attr, def) {TLayoutOptionKind::kind, #var, attr},
#include "core/LayoutOptions.def"
#undef LAYOUT_OPTION
};

using K = TLayoutOptionKind;

void Read(const pugi::xml_node &n, const char *attr, K kind, bool &value, bool def)
{
    (void)kind;
    value = HasAttr(n, attr) ? GetAttrBool(n, attr) : def;
}

void Read(const pugi::xml_node &n, const char *attr, K kind, int &value, int def)
{
    switch (kind) {
    case K::IntegerIfPresent:
        value = HasAttr(n, attr) ? GetAttrInt(n, attr) : def;
        break;
    // Differs from IntegerIfPresent for an attribute that is there but empty: this kind takes the
    // default, the other converts the empty text.
    case K::IntegerIfText:
        value = GetAttrText(n, attr).isEmpty() ? def : GetAttrInt(n, attr);
        break;
    case K::MarkerWidth:
    case K::MarkerHeight:
        // Both are read only when the width is above 0, else both keep their default.
        value = GetAttrInt(n, "showcustomerswidth") > 0 ? GetAttrInt(n, attr) : def;
        break;
    default:
        value = HasAttr(n, attr) ? GetAttrInt(n, attr) : def;
        break;
    }
}

void Read(const pugi::xml_node &n, const char *attr, K kind, QString &value, const QString &def)
{
    const QString text = GetAttrText(n, attr);
    switch (kind) {
    case K::TextNotEmpty:
        // Empty text leaves the variable alone instead of setting def, so a value from an earlier
        // read survives.
        if (!text.isEmpty())
            value = text;
        break;
    case K::TextOrDefault:
        value = text.isEmpty() ? def : text;
        break;
    case K::ClientText:
        value = HasAttr(n, attr) ? text : def;
        // Worked out again on each read, also when the default was taken, so the flag always
        // follows the value just stored.
        ClientIsState = value.compare(QLatin1String("state"), Qt::CaseInsensitive) == 0;
        break;
    default:
        value = HasAttr(n, attr) ? text : def;
        break;
    }
}

void Read(const pugi::xml_node &n, const char *attr, K kind, QStringList &value, const QStringList &)
{
    const QString text = GetAttrText(n, attr);
    if (kind == K::OptionalList) {
        // The whole text becomes a single entry, commas included; empty text keeps the present
        // list.
        if (!text.isEmpty())
            value = QStringList{text};
        return;
    }
    // The list is replaced even when the text is empty, and the default is not used. "a, b,,c"
    // gives a, b and c.
    value.clear();
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        value.append(part.trimmed());
}

bool Named(const pugi::xml_node &n, const char *name)
{
    return QString::fromUtf8(n.name()).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

} // namespace

const TLayoutOptionInfo *LayoutOptionTable(int *count)
{
    // count may be null when the caller wants only the table, which is static and must not be
    // freed.
    if (count)
        *count = int(std::size(Table));
    return Table;
}

void ReadLayoutOptions(const pugi::xml_node &options)
{
#define LAYOUT_OPTION(kind, var, attr, def) Read(options, attr, TLayoutOptionKind::kind, var, def);
#include "core/LayoutOptions.def"
#undef LAYOUT_OPTION
    // Attribute numbers start at 1 and the array at 0: "query1" fills index 0 and "query12" index
    // 11.
    for (int i = 0; i < LayoutQueryCount; ++i)
        LayoutQueries[size_t(i)] = GetAttrText(options, QStringLiteral("query%1").arg(i + 1).toUtf8().constData());
    if (pugi::xml_node first = FirstElement(options))
        LoadOptionEntries(first);
}

void LoadOptionEntries(pugi::xml_node first)
{
    // A null `first` simply ends the loop, and elements with other names are ignored.
    for (pugi::xml_node n = first; n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element)
            continue;
        if (Named(n, "ptv")) {
            // Stays true until ResetLayoutOptions, even if a later layout has no "ptv" element.
            PtvAvailable = true;
            PtvServer = GetAttrText(n, "server");
            PtvUser = GetAttrText(n, "user");
            PtvPassword = GetAttrRaw(n, "password");
            PtvDatabase = GetAttrText(n, "database");
            PtvState = GetAttrText(n, "state");
        } else if (Named(n, "ios")) {
            // This loader and the next two receive the first child, while LoadBikeRates receives
            // the element itself.
            LoadIosConfigs(n.first_child());
        } else if (Named(n, "iossales")) {
            LoadIosSalesConfigs(n.first_child());
        } else if (Named(n, "zenkdespatch")) {
            LoadZenkDespatchConfigs(n.first_child());
        } else if (Named(n, "borvelbikes")) {
            LoadBikeRates(n);
        } else if (Named(n, "default") && HasAttr(n, "key")) {
            // Entries are appended in document order without a check for duplicate keys.
            OptionsList.append(TOptionEntry(GetAttrText(n, "key"), TString(GetAttrRaw(n, "value"))));
        }
    }
}

void ResetLayoutOptions()
{
// Assigns the defaults directly instead of going through Read, so kinds that keep their value on
// empty text are reset as well.
#define LAYOUT_OPTION(kind, var, attr, def) var = def;
#include "core/LayoutOptions.def"
#undef LAYOUT_OPTION
    ClientIsState = false;
    LayoutQueries = {};
    PtvAvailable = false;
    PtvServer.clear(); PtvUser.clear(); PtvPassword.clear(); PtvDatabase.clear(); PtvState.clear();
    OptionsList.clear();
}
