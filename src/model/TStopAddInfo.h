#pragma once
// One additional information entry of a stop: a keyed value. Entries of the
// first drop keyed "hourlyPay" / "hourlyCharge" are rate overrides of its
// service lines (seq is then the line number, value the rate in cents).
#include <QString>
#include <pugixml.hpp>

class TStopAddInfo
{
public:
    TStopAddInfo() = default;
    // Reads a "stopaddinfo" element of a job reply.
    explicit TStopAddInfo(const pugi::xml_node &xml);

    QString key;
    int seq = 0;
    QString value;
    QString kind;
};
