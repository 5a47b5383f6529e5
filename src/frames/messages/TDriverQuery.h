#pragma once
// One message from a driver's device as the pushed list "drmsg" carries it:
// the item's `id` and `subid` keys and its first child element (whatever its
// name) with the report.
#include "core/DateHelpers.h"

#include <QString>
#include <pugixml.hpp>

class TDriverQuery
{
public:
    TDriverQuery() = default;
    // From a list item; an item without a child gives only id and subid.
    explicit TDriverQuery(const pugi::xml_node &item);
    TDriverQuery(const TDriverQuery &) = default;
    TDriverQuery &operator=(const TDriverQuery &) = default;
    void assign(const TDriverQuery &other) { *this = other; }

    int id = 0;
    int subid = 0;
    int drno = 0;
    QString despno;  // display number at arrival, at most 10 characters
    QString cust;    // at most 10 characters
    int jobno = 0;
    int bday = 0;
    QString data;    // trimmed
    TDateTime time = 0;
    QString suburb;
    QString mtype;

    // "MESSAGE:" at characters 1..8 and "!REQLOGOFF!" at 10..20, any case.
    bool IsLogOffRequest() const { return IsLogOffRequest(mtype); }
    static bool IsLogOffRequest(const QString &mtype);
    // The data is a device's status answer ("Unit Status:", any case).
    bool IsUnitStatus() const;
};
