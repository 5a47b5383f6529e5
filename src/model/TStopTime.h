#pragma once
// One time recorded at a stop, with the position where it was recorded.
#include <QString>
#include <pugixml.hpp>

class TStopTime
{
public:
    TStopTime() = default;
    // Reads a "stoptime" element of a job reply.
    explicit TStopTime(const pugi::xml_node &xml);

    QString sttype;        // "arrivestop", "leavestop", ...
    double timestamp = 0;  // when it happened
    double lat = 0;
    double lon = 0;
};
