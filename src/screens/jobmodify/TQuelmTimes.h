#pragma once
// The job times a "quelm" site keeps beside a job, in a record of their own
// on the server (`quelmnote`): the driver's and the customer's arrive time
// (a time of day) and loading, travel, unloading, return and total minutes.
// The requests that load and add the record, and the rule that fills the
// customer's times and both totals from what was typed.
#include "core/DateHelpers.h"

#include <QString>
#include <pugixml.hpp>

#include <array>

class TQivJob;

struct TQuelmTimes {
    // The twelve values, in the order of Names: driver arrive, loading,
    // travel, unloading, return, total, then the customer's in that order.
    enum Index { DrArrive = 0, DrTotal = 5, CArrive = 6, CTotal = 11 };
    static const std::array<const char *, 12> Names;
    std::array<QString, 12> values;

    // The day the record is kept under: the job's booked day, else its job day.
    static TDateTime RecordDay(const TQivJob &job);
    // "version" and the `quelmnote` load under the root.
    static void BuildLoadRequest(pugi::xml_node root, int book, TDateTime day);
    // The values of a load reply's first element (trimmed; absent: empty).
    void ReadLoadReply(const pugi::xml_node &root);
    // The `quelmnote` add under the root; an arrive time of 0 or less is left
    // out, else sent as "hh:nn".
    void BuildAddRequest(pugi::xml_node root, int book, TDateTime day, int driver, const QString &operatorName,
                         TDateTime drArrive, TDateTime cArrive) const;

    // Fills an empty customer box from a driver value above 0 (loading,
    // travel, unloading and return) and writes both totals; a box that does
    // not hold a whole number counts as 0. True when a total changed.
    struct Totals {
        bool changed = false;
        int driver = 0, customer = 0;
    };
    Totals FillTimes();
};
