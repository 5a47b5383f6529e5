#pragma once
// Zone, rank and service tables read from server-held files: driver ranks by
// suburb, colour zones, zone names, service-area names and redirects, late
// pick-up allowances, compliance codes and the services the job counter
// ignores. Each loader fetches its file whole; a file that cannot be read
// leaves its tables in their reset state.
//
// Every table indexed by a number from a file is bounds-checked: an entry
// outside the table is skipped.
#include "core/SharedRecords.h"
#include "core/StringObjectList.h"

#include <QString>
#include <QStringList>
#include <pugixml.hpp>

#include <array>

constexpr int SuburbRankCount = 25010;
constexpr int ZoneTableLast = 25000;       // suburb codes 0..25000
constexpr int ServiceAreaCount = 100;      // service areas 1..100
constexpr int ComplianceLast = 20;         // compliance numbers 0..20

// Colour of one suburb: its colour zone (position in the file, -1 for none)
// and the zone's colours (clNone when in no colour zone).
struct TZoneColour {
    int zone = -1;
    TColor colour = 0x1FFFFFFF;
    TColor bcolour = 0x1FFFFFFF;
};

extern QStringList RankNames;                                     // index = rank number
extern std::array<int, SuburbRankCount> SuburbRanks;              // by suburb; -1 none
extern std::array<TZoneColour, ZoneTableLast + 1> ZoneColourTable; // by suburb
extern TStringObjectList<TAreaZone> ZoneNameList;                 // by zone name
extern std::array<int, ZoneTableLast + 1> ZoneOfSuburb;           // index in ZoneNameList; -1 none
extern TStringObjectList<TServAreaName> AreaNameList;             // by area name
extern std::array<int, ServiceAreaCount + 1> ServiceAreaRedirect; // 1..100: area shown as
extern TStringObjectList<TLatePU> LatePickupServices;             // sorted, by service in capitals
extern std::array<QString, ComplianceLast + 1> ComplianceCodes;   // by compliance number

void LoadRanks();
// Whether an element of "ranks.xml" is a rank: an "area" (what the rank
// window writes) or another element that names one (a file written
// elsewhere); one without a name is no rank (what a newer console keeps
// there), and is left as it is.
bool IsRankElement(const pugi::xml_node &element);
// Whether a child of the root of "zonecolours.xml" or "zonenames.xml" is a
// zone: every element is, whatever its name and attributes (one that names
// no zone is a zone of no name), and its place among the root's elements,
// from 0, is the zone's number. Every console reading the file numbers the
// zones so (the start of day, the zone editors, the zone map, and the zone
// pairs of "areazonemap.xml" by those numbers); passing one over would give
// the zones after it the numbers of others.
bool IsZoneElement(const pugi::xml_node &element);
// Whether a child of the root of "areazonemap.xml" is a zone pair: a "zm"
// (what the zone map writes, letter case ignored) or another element that
// names both zones of a pair ("frm" and "to": a file written elsewhere).
// Another element (what a newer console keeps there) is no pair: read as
// one it would be the pair of zones 0 and 0 with no area.
bool IsZonePairElement(const pugi::xml_node &element);
// Whether a child of the root of "servarearedirect.xml" is a redirect: a
// "map" (letter case ignored) or another element that names both areas
// ("from" and "to"). Another is none: read as one it would redirect the
// area it names, or none, to area 0.
bool IsRedirectElement(const pugi::xml_node &element);
void LoadZoneColours();
void LoadZoneNames();
void LoadAreaNames();
void LoadServiceAreaRedirects();
void LoadLatePickupServices();
void LoadCompliances();
void LoadJobCountSettings();

// The suburb numbers of a range text, in text order. Values above maxValue
// are left out and the decoding stops after that many values in all.
QList<int> RangeTextSuburbs(const QString &text, int maxValue);
