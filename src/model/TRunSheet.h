#pragma once
// A run sheet as the server lists it, and the two requests of the server
// module "runsheet": the list of run sheets and the load of one with its
// stops and points. Both go over request link 1 and read no STATUS.
#include "core/SharedRecords.h"
#include "model/RunSheetRecords.h"

#include <QString>

#include <memory>
#include <pugixml.hpp>
#include <vector>

class TFQivP;

class TRunSheet {
public:
    QString driver;
    TDateTime lastUpdate = 0;
    TDateTime date = 0;
    bool active = false;
    int ID = 0;
};

// The run sheets of a list reply (the document element's children up to the
// first "runsheet", then that element's children; every "rs" met is one).
std::vector<TRunSheet> ReadRunSheetList(const pugi::xml_node &root);
// The stops of a load reply (the first "runsheet" child of the root, its
// first child, its "rss" elements with their "rsa" points), collapsed.
std::vector<std::unique_ptr<TrsStop>> ReadRunSheetStops(const pugi::xml_node &root);
// Epoch seconds as a date-time of the same clock reading (no time-zone
// conversion).
TDateTime EpochSecondsToDateTime(qint64 seconds);

// Asks for the run sheets; false (after "Failed to load runsheets") when
// the request failed.
bool RequestRunSheetList(TFQivP &link, std::vector<TRunSheet> &out);
// Loads one run sheet's stops; false (after "Failed to load runsheet") when
// the request failed.
bool RequestRunSheetStops(TFQivP &link, int rsid, std::vector<std::unique_ptr<TrsStop>> &out);
