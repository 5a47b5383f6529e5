#pragma once
// The driver file of the test server and what the console loads with it at
// log-in: the driver records (paged through the keyed record module as a
// "driver" section), today's vehicle classes ("despatch" loadvehicles) and the
// pay top-up figures ("despatch" drivertopup). Seeded from "drivers.xml" of
// the data folder (see the comment at its top).
#include <QList>
#include <QString>

#include <pugixml.hpp>

class ServerContext;
struct Reply;
struct Session;

namespace DriverStore {

// Creates the tables; on a fresh state seeds them from drivers.xml.
void Init(ServerContext &server);

// One page of the driver file for a "driver" section of the keyed record
// module (command "read", `resultcount`, `seek` "next", `key` "dr_number"):
// the section gets `status` "Success" and up to resultcount "record"
// children, continuing after the last record this session was given; "EOF"
// (and the cursor starts over) once every record has been given.
void ReadPage(ServerContext &server, Session *session, const pugi::xml_node &in, pugi::xml_node out,
              Reply &reply);

// Replaces the driver file (and vehicles and top-ups) by count generated
// drivers numbered 1..count.
void Generate(ServerContext &server, int count);
// Adds one record element as it stands (any dr_number, even none).
void AddRecord(ServerContext &server, const pugi::xml_node &record);

// Test control of the pages: after `after` more pages answered as usual, the
// next page request is answered with an empty "Success" page (empty) or not
// at all: the connection is closed (unanswered).
enum class PageScript { Empty, Unanswered };
void ScriptPage(int after, PageScript what);

struct Driver
{
    int number = 0;
    QString despno; // display number (dr_despno, or dr_number when empty)
    QString name;   // first name and surname
    QString vehicle;
    QString rego;
    QString trego;
    int company = 0;
    bool mobile = false; // has a mobile device identity
};
// Every driver of the file with a number 1..9999, in number order.
QList<Driver> Drivers(ServerContext &server);
// The display number despatchers see for a driver (for rows that carry it);
// the number itself when the file has no such driver.
QString DisplayNumber(ServerContext &server, int number);

} // namespace DriverStore
