#pragma once
// The manifest list reply: every list request of the manifest windows
// ("listactive", "listManifest", the history, the billing and the active
// manifests panel) is answered with the same layout. The root "qiv" holds one
// section per request element (STATUS "SUCCESS", or "FAILED" with REASON);
// the children of a section are manifest elements and their children are job
// elements. Readers take every child in document order without checking
// names. Each request reads its own subset of the attributes below.
#include "core/SharedRecords.h"

#include <QString>
#include <pugixml.hpp>

// The requests whose subsets the tables know.
enum class TManifestListRequest {
    ListActive,   // "listactive": manifests only
    ListManifest, // "listManifest" by id, with its jobs
    History,      // the manifest history
    Billing,      // the manifest billing
    ActivePanel,  // the active manifests panel
};

// Fills the manifest fields of one manifest element that the request reads;
// other fields are left as they are. onMap is cleared.
void ReadManifestElement(const pugi::xml_node &element, TManifestListRequest request, tman &man);
// Fills the fields of one job element that the request reads (texts cut to
// their field's width).
void ReadManifestJobElement(const pugi::xml_node &element, TManifestListRequest request, tmanjob &job);

// Why a list section was not read: empty when its STATUS is "SUCCESS" (and
// its command not "ERROR"); else the server's reason, or what was wrong (no
// section, no STATUS, another word). A refused read is not an empty list.
QString ManifestSectionRefusal(const pugi::xml_node &section);
// True when ManifestSectionRefusal gives a reason.
bool ManifestSectionFailed(const pugi::xml_node &section);

// A manifest or job day as the manifest windows receive it: a value above
// 19,000,000 is a "yyyymmdd" date and becomes its day number
// ((year - 1900) * 10000 + month * 100 + day); a day number stays as it is.
int ManifestDayNumber(int value);
// The date of such a day value; 0 for 0 or less.
TDateTime ManifestDayDate(int value);

// The text naming a manifest everywhere in the builder: "%d %s %s" (number,
// description, short date) or, for date 0, "%d" of its id; " (#%s)" with the
// driver's display number when a driver is set.
QString GetManifestDescription(const tman &man);
