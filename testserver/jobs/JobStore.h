#pragma once
// The jobs of the test server in their full "booking" form, as the "booking"
// module's STATUS returns them, with the extra job times and the return times
// kept beside them. A job is keyed by its number and its day number.
#include <QByteArray>
#include <QString>

#include <pugixml.hpp>

class ServerContext;

class JobStore
{
public:
    // Creates the tables; on a fresh state seeds the demo jobs from
    // "bookings.xml" of the data folder (dates of the day 1 January 2000 in
    // that file are moved to the current day).
    static void Init(ServerContext &server);
    // Stores the jobs of "bookings.xml" dated today (as Init does when seeding).
    static void SeedBookings(ServerContext &server);

    // Day numbers: (year - 1900) * 10000 + month * 100 + day.
    static int DayNumberFromDDMMYYYY(const QString &text);
    static QString DDMMYYYYFromDayNumber(int dayNumber);

    // Copies the stored booking into out (attributes and children); false when
    // there is no such job.
    static bool Load(ServerContext &server, int book, int dayNumber, pugi::xml_node out);
    // Loads the stored booking into a document of its own.
    static bool LoadDocument(ServerContext &server, int book, int dayNumber, pugi::xml_document &doc);
    static void Store(ServerContext &server, int book, int dayNumber, const pugi::xml_node &booking);
    static int NextBookNumber(ServerContext &server);
    // The stored day of a job named by its job day or by the date of its
    // booking time (the "ddmmyyyy" the console sends for a booked job); 0
    // when there is no such job.
    static int BookedDay(ServerContext &server, int book, int dayNumber);

    // Applies a job as the console writes it (attributes, stops and service
    // lines) to a stored booking; what the writer does not carry is kept.
    // Stops without an id of this job get new ids (a new booking's stops
    // always do).
    static void ApplyWrittenJob(ServerContext &server, const pugi::xml_node &written, pugi::xml_node stored,
                                bool newJob);
};
