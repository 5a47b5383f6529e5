#pragma once
// The docket file: the records of closed jobs that the server keeps in its
// keyed record module "qivpisam", read a page at a time. A search request
// gives the first page of a key range and "read"/"next" requests the
// following ones until the server ends the range with another status.
// The job search, the driver details window and the other driver windows
// read dockets through these routines.
#include <functional>
#include <memory>

#include <pugixml.hpp>

#include <QString>

class TFQivP;
class TListJob;

// One docket record as a completed list row (the caller owns it); null for a
// record linked to another docket (d_blink above 0). Money comes in cents.
std::unique_ptr<TListJob> ListJobFromDocket(const pugi::xml_node &record);

// How a docket search ended.
enum class TDocketSearchEnd {
    Ended, // the server ended the range (another status, no section, an empty page)
    Lost,  // an exchange got no reply
    Gone,  // the caller went away while a request waited
};

// Runs a docket search on `link`: `fill` adds the search's own attributes and
// key children to the "docket" element (command "search", seek "gteq" and the
// page size are set here); each "record" child of a "Success" page goes to
// `onRecord`; then the next page is read with key "d_alloc". `alive` is asked
// after every exchange (the link pumps events while it waits).
TDocketSearchEnd SearchDockets(TFQivP &link, const char *key, int pageSize,
                               const std::function<void(pugi::xml_node docket)> &fill,
                               const std::function<void(const pugi::xml_node &record)> &onRecord,
                               const std::function<bool()> &alive);

// The dockets of one driver on one day (key "d_driv", pages of 300): `day` is
// the attribute text of the date, `driver` the driver number as the records
// hold it.
TDocketSearchEnd SearchDriverDayDockets(TFQivP &link, const QString &driver, const QString &day,
                                        const std::function<void(const pugi::xml_node &record)> &onRecord,
                                        const std::function<bool()> &alive);
