#pragma once
// One live query: a short message kept by the server between despatch,
// bookings and the drivers, usually about one job. Built from the row element
// of the pushed list "query" (and from the query dialogs' replies).
//
// Party codes of `raised` and `destination`: 0 a driver, 1 bookings,
// 2 despatch, 3 nobody (only logged with the query).
#include "core/DateHelpers.h"
#include "core/ShortString.h"

#include <QString>
#include <pugixml.hpp>

class TQuery
{
public:
    TQuery() = default;
    // From a row element; a missing element or attribute gives empty texts
    // and zero numbers.
    explicit TQuery(const pugi::xml_node &row);
    void Assign(const TQuery &source) { *this = source; }

    int id = 0;
    int subid = 0;
    TShortString<10> fromoptr;
    TShortString<10> tooptr;
    int jobno = 0;
    int date = 0;          // job day as a day number
    QString data;          // the message, trimmed
    TDateTime time = 0;
    TShortString<10> drno; // the driver as shown (display number, else number)
    int dno = 0;           // the driver number; 0 when none
    TShortString<30> userno;
    TDateTime opened = 0;
    bool flgNotify = false;        // a reminder to tell a customer of extra charges
    bool flgDriverRequest = false; // a driver asking to log off
    TShortString<10> claimed;
    int blobid = 0;
    int raised = 0;
    int destination = 0;

    // The text after "Drv " when fromoptr begins with it (any case), trimmed;
    // empty otherwise.
    static QString DriverSender(const QString &fromoptr);
    QString DriverSender() const { return DriverSender(fromoptr); }
};
