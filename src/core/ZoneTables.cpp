/*
 * Fills global lookup tables that are read by suburb, service area, service or compliance number.
 * A loader gets a root element from LoadTableFile, walks its children in file order, passes over
 * those that do not count as entries and stores the rest. Where an entry covers many suburbs, its
 * text goes through RangeTextSuburbs and each number becomes a slot to write. The rank, zone and
 * area loaders reset their tables before the fetch, so a reader running during a load would see
 * them half filled.
 */
#include "core/ZoneTables.h"

#include "core/TextHelpers.h"
#include "core/Globals.h"
#include "core/TFQivP.h"
#include "core/XmlHelpers.h"

#include <vector>

QStringList RankNames;
// Filled with -1 because 0 is a real rank: a zero-filled array would put every suburb in the first
// rank until LoadRanks has run.
std::array<int, SuburbRankCount> SuburbRanks = [] {
    std::array<int, SuburbRankCount> a;
    a.fill(-1);
    return a;
}();
std::array<TZoneColour, ZoneTableLast + 1> ZoneColourTable;
TStringObjectList<TAreaZone> ZoneNameList;
// -1 for the same reason: 0 is the index of the first entry of ZoneNameList.
std::array<int, ZoneTableLast + 1> ZoneOfSuburb = [] {
    std::array<int, ZoneTableLast + 1> a;
    a.fill(-1);
    return a;
}();
TStringObjectList<TServAreaName> AreaNameList;
// Starts as the identity, so an area without a redirect maps to itself; the extra slot lets area
// 100 be its own index.
std::array<int, ServiceAreaCount + 1> ServiceAreaRedirect = [] {
    std::array<int, ServiceAreaCount + 1> a;
    for (int i = 0; i <= ServiceAreaCount; ++i)
        a[i] = i;
    return a;
}();
TStringObjectList<TLatePU> LatePickupServices(
    [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive); });
std::array<QString, ComplianceLast + 1> ComplianceCodes;

namespace {

// Fetches a server-held file and returns its root element, or an empty node
// when the file could not be read.
pugi::xml_node LoadTableFile(const QString &filename, const QString &rootname)
{
    // The null check stands first, so no load is tried before FQivP exists. Callers need not test
    // for the empty node: its first_child is empty too, so their loops do not run.
    if (!FQivP || !FQivP->LoadFile(filename, pugi::xml_node(), rootname))
        return pugi::xml_node();
    // Nodes are handles into FQivP's document and do not own it, so a caller must be done with the
    // root before that document is loaded again.
    const pugi::xml_node section = FQivP->GetFirstNode("xmlload", FQivP->xml.document_element());
    if (!section || GetAttrText(section, "STATUS").compare("SUCCESS", Qt::CaseInsensitive) != 0)
        return pugi::xml_node();
    // The first element: a comment may come before it.
    return FirstElement(section);
}

bool NameIs(const pugi::xml_node &node, const char *name)
{
    return QString::fromUtf8(node.name()).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

QString NodeText(const pugi::xml_node &node) { return QString::fromUtf8(node.child_value()); }

} // namespace

QList<int> RangeTextSuburbs(const QString &text, int maxValue)
{
    // Room for every suburb of the table and the terminator.
    const int size = maxValue + 2;
    // Pre-filled with the terminator, so the loop below ends even if decoding writes nothing. With
    // maxValue 25000 there are 25002 slots: 25001 for suburbs 0 to 25000 and one for the -1.
    std::vector<int> list(size, -1);
    RangeTextToList(list.data(), size, -1, text);
    QList<int> out;
    for (int v : list) {
        if (v < 0)
            break;
        // A value above the limit is dropped without ending the list, so callers can index their
        // tables with the result directly.
        if (v <= maxValue)
            out << v;
    }
    return out;
}

bool IsRankElement(const pugi::xml_node &element)
{
    return element.type() == pugi::node_element && (NameIs(element, "area") || element.attribute("name"));
}

bool IsZoneElement(const pugi::xml_node &element)
{
    return element.type() == pugi::node_element;
}

bool IsZonePairElement(const pugi::xml_node &element)
{
    return element.type() == pugi::node_element &&
           (NameIs(element, "zm") || (element.attribute("frm") && element.attribute("to")));
}

bool IsRedirectElement(const pugi::xml_node &element)
{
    return element.type() == pugi::node_element &&
           (NameIs(element, "map") || (element.attribute("from") && element.attribute("to")));
}

void LoadRanks()
{
    RankNames.clear();
    SuburbRanks.fill(-1);
    const pugi::xml_node root = LoadTableFile("ranks.xml", QString());
    // Each rank's place among the ranks is its index.
    for (pugi::xml_node e = root.first_child(); e; e = e.next_sibling()) {
        if (!IsRankElement(e))
            continue;
        // Taken before the name is appended, so it equals the position the name is about to get;
        // passed-over elements use up no number.
        const int index = int(RankNames.size());
        RankNames << GetAttrText(e, "name");
        // A suburb listed under two ranks keeps the later one.
        for (int s : RangeTextSuburbs(NodeText(e), SuburbRankCount - 1))
            SuburbRanks[s] = index;
    }
}

void LoadZoneColours()
{
    ZoneColourTable.fill(TZoneColour());
    const pugi::xml_node root = LoadTableFile("zonecolours.xml", QString());
    int zone = 0;
    for (pugi::xml_node e = root.first_child(); e; e = e.next_sibling()) {
        if (!IsZoneElement(e))
            continue;
        // The number advances for a zone without suburbs too: the third zone element is zone 2
        // even if the second covers nothing.
        const TZoneColour entry{zone++, GetAttrInt(e, "color"), GetAttrInt(e, "bcolor")};
        for (int s : RangeTextSuburbs(NodeText(e), ZoneTableLast))
            ZoneColourTable[s] = entry;
    }
}

void LoadZoneNames()
{
    ZoneNameList.clear();
    ZoneOfSuburb.fill(-1);
    const pugi::xml_node root = LoadTableFile("zonenames.xml", QString());
    for (pugi::xml_node e = root.first_child(); e; e = e.next_sibling()) {
        if (!IsZoneElement(e))
            continue;
        auto zone = std::make_shared<TAreaZone>();
        zone->advNotice = GetAttrInt(e, "adv");
        ZoneNameList.add(GetAttrText(e, "name"), zone);
        // Right only while add puts the new entry last; sorting this list would leave ZoneOfSuburb
        // pointing at other zones.
        const int index = ZoneNameList.count() - 1;
        for (int s : RangeTextSuburbs(NodeText(e), ZoneTableLast))
            ZoneOfSuburb[s] = index;
    }
}

void LoadAreaNames()
{
    AreaNameList.clear();
    const pugi::xml_node root = LoadTableFile("areanames.xml", QString());
    for (pugi::xml_node e = root.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element)
            continue;
        auto area = std::make_shared<TServAreaName>();
        area->name = GetAttrText(e, "name");
        area->sorted = GetAttrBool(e, "coloursort");
        AreaNameList.add(area->name, area);
    }
}

void LoadServiceAreaRedirects()
{
    for (int a = 0; a <= ServiceAreaCount; ++a)
        ServiceAreaRedirect[a] = a;
    const pugi::xml_node root = LoadTableFile("servarearedirect.xml", QString());
    for (pugi::xml_node e = root.first_child(); e; e = e.next_sibling()) {
        if (!IsRedirectElement(e))
            continue;
        const int from = GetAttrInt(e, "from");
        // A source outside 1 to 100 is skipped, so slot 0 keeps its identity value.
        if (from >= 1 && from <= ServiceAreaCount)
            ServiceAreaRedirect[from] = GetAttrInt(e, "to");
    }
}

void LoadLatePickupServices()
{
    LatePickupServices.clear();
    const pugi::xml_node root = LoadTableFile("spy.xml", QString());
    for (pugi::xml_node e = root.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element || !NameIs(e, "service"))
            continue;
        auto late = std::make_shared<TLatePU>();
        late->serv = GetAttrText(e, "code").toUpper();
        late->min = GetAttrInt(e, "mins");
        LatePickupServices.add(late->serv, late);
    }
}

void LoadCompliances()
{
    const pugi::xml_node root = LoadTableFile("compliances.xml", "compliance");
    for (pugi::xml_node e = root.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element || !NameIs(e, "item"))
            continue;
        const int id = GetAttrInt(e, "id");
        if (id >= 0 && id <= ComplianceLast)
            ComplianceCodes[id] = GetAttrText(e, "code");
    }
}

void LoadJobCountSettings()
{
    const pugi::xml_node root = LoadTableFile("despatchjobcount.xml", "qiv");
    for (pugi::xml_node e = root.first_child(); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element || !NameIs(e, "ignoreservice"))
            continue;
        JobCountIgnoredServices << NodeText(e);
    }
}
