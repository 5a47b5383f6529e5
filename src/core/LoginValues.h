#pragma once
// Values of the logged-in run that the log-in and the start-of-day loading
// fill once and every later part only reads: the despatcher's profile and
// company, the service area names, the server's configuration switches, the
// coloured zones, the job counter's company and service lists and the date
// order of the whole program.
#include <QString>
#include <QStringList>

#include <array>
#include <bitset>

constexpr int ServiceAreaSlots = 101;   // service area ids 0..100
constexpr int ZoneFlagCount = 10000;    // zone numbers 0..9999

extern QString UserProfile;             // profile the security module returned
extern QString LoginUserName;           // user name of the last successful log-in; empty before one
extern QString LoginCompanyName;        // company chosen at log-in; empty when none
extern std::array<QString, ServiceAreaSlots> ServiceAreaNames;
extern int MaxServiceArea;              // highest service area id seen; never lowered

extern QString NotCountedServices;      // "booker"/"dontcountservices" as received
extern QString CountCompanies;          // "booker"/"countcompany" as received
extern QString DataTermLabel;           // "drivermaint"/"datatermlabel"
extern bool FollowOnsGenerated;         // "booking"/"followons_generated"
extern bool IncludeLevy;                // "booking"/"includelevy"
extern std::bitset<ZoneFlagCount> ColouredZones;     // "booking"/"colouredzones"
extern std::bitset<ZoneFlagCount> ColouredZonesRed;  // "booking"/"colouredzonesred"

// The fields of NotCountedServices; jobs whose rate code is listed are not counted.
extern QStringList NotCountedServiceList;
// (The company index of each field of CountCompanies, and how many fields
// there are, are CountCompanyIndexes and CountCompanyCount of core/Globals.h.)

// Date order of the run: "dd/mm/yy" and "dd mmmm yyyy", month first on a US site.
extern QString ShortDateFormat;
extern QString LongDateFormat;

// The fields between commas: blanks stay, an empty text is one empty field
// and a trailing comma gives a last empty field.
QStringList CommaFields(const QString &text);
// Splits a zone list at commas and blanks (a field in double quotes keeps its
// blanks) and sets the flag of each field that is a whole number 0..9999.
void SetZoneFlags(const QString &list, std::bitset<ZoneFlagCount> &flags);
// ShortDateFormat and LongDateFormat from UsaSettings.
void ApplyDateFormats();
// NotCountedServiceList from NotCountedServices.
void FillNotCountedServiceList();
// CountCompanyIndexes and CountCompanyCount from CountCompanies (fields past
// the table are skipped).
void FillCountedCompanies();
