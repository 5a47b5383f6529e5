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

// How a docket search ended (core/KeyedSearch.h judges each page).
enum class TDocketSearchEnd {
    Ended,   // the server ended the range (another status, an empty page)
    Lost,    // an exchange got no reply (or the link was busy)
    Refused, // the server refused a page (a failing status, no section, command "ERROR")
    Gone,    // the caller went away while a request waited
};

// Runs a docket search on `link`: `fill` adds the search's own attributes and
// key children to the "docket" element (command "search", seek "gteq" and the
// page size are set here); each "record" child of a "Success" page goes to
// `onRecord`; then the next page is read with key "d_alloc". `alive` is asked
// after every exchange (the link pumps events while it waits). A search that
// is Lost or Refused tells why through `why` (when given); the records of the
// pages before stay with the caller.
TDocketSearchEnd SearchDockets(TFQivP &link, const char *key, int pageSize,
                               const std::function<void(pugi::xml_node docket)> &fill,
                               const std::function<void(const pugi::xml_node &record)> &onRecord,
                               const std::function<bool()> &alive, QString *why = nullptr);

// The dockets of one driver on one day (key "d_driv", pages of 300): `day` is
// the attribute text of the date, `driver` the driver number as the records
// hold it.
TDocketSearchEnd SearchDriverDayDockets(TFQivP &link, const QString &driver, const QString &day,
                                        const std::function<void(const pugi::xml_node &record)> &onRecord,
                                        const std::function<bool()> &alive, QString *why = nullptr);

// The sentence a driver window says when the dockets of a driver's day could
// not be read (the reason on a line of its own).
QString DriverDocketsUnreadText(const QString &why);
