#pragma once
// The driver modifications window's requests, its reading of the replies and
// the job page it shows for the selected modification. Pure functions of
// their inputs and the site settings: no widget, no link.
#include "core/DateHelpers.h"
#include "core/SharedRecords.h"

#include <QString>
#include <QStringList>
#include <pugixml.hpp>

#include <vector>

// The most records one search or read asks for.
constexpr int DriverModsPageSize = 500;

// Appends the "drivmods" search to `root`: one day (key "date" from the day
// with id 0 to the day with id 9999999, seek "gteq") or, with `allDates`,
// every record by id (empty key ranges, seek "first"). The next page is a
// "read" with seek "next" (`next` true).
void BuildDriverModsSearch(pugi::xml_node root, bool allDates, TDateTime day, bool next = false);
// One record of a reply, its texts cut to the record's widths.
TDrivMods DrivModFromRecord(const pugi::xml_node &record);
// The "drivmods" section of a reply whose status is "Success" (any case):
// its records in reply order. False (nothing added) otherwise.
bool ReadDriverModsReply(const pugi::xml_node &root, std::vector<TDrivMods> *out);
// The list row texts: Drno, Date, Job No, Change Type, Qty, From Sub, To Sub.
QStringList DriverModRowTexts(const TDrivMods &m);
// Whether a delete was done: true when the reply's "drivmods" section says
// "Success" and no "drivmods" section of the reply refuses (the one
// judgement: a command "ERROR", any STATUS of another word in either
// spelling). Otherwise `description` gets why: the refusing section's
// `description` (or another reason it gives), else what was wrong with the
// reply (no reply, no section, the status word).
bool DriverModsDeleted(const pugi::xml_node &root, QString *description);

// Line feeds become "<BR>", every other character HTML-escaped; a text
// holding "Signature ID: " followed later by a line feed or "<" is cut just
// before the marker.
QString TextToHtmlLines(const QString &text);
// The local file of a signature image in `folder`.
QString DriverModSignatureFile(const QString &folder, int id);
// The signature block above the job: who authorised it and the image.
QString DriverModSignatureBlock(const QString &name, const QString &imageFile);
// The job page lines of a "booking" element, the signature block first.
QStringList BuildDriverModJobPage(const pugi::xml_node &booking, const QString &sigLine);
// The minutes between two times, whatever their order, truncated:
// "(%d mins)" from 2, "(%d min)" for 1, empty for 0.
QString StayMinutesText(TDateTime a, TDateTime b);
