#pragma once
// The drivers' message log the driver details window lists ("mobmess").
#include <QDateTime>
#include <QString>

#include <pugixml.hpp>

class ServerContext;

// Adds one entry to a driver's log of the stamp's day; fromdrno 1 marks a
// message from the driver, book and bday the job it names (0 for none).
void AppendDriverMessage(ServerContext &server, int drno, const QDateTime &stamp, int book, int bday, int fromdrno,
                         const QString &optr, const QString &text);

// The steps of a job his log holds, however the job moved on (the demo day,
// the live demo, an allocation from a console): the job sent to his device
// by an operator, and his device's reports of the pick-up and the delivery.
enum class DriverJobStep { Sent, PickedUp, Delivered };

// Logs a step of job `book` of day `bday` (a day number) for driver drno,
// the job going from suburb `from` to suburb `to`; nothing for no driver.
void LogDriverJob(ServerContext &server, DriverJobStep step, int drno, const QDateTime &at, int book, int bday,
                  const QString &from, const QString &to, const QString &optr = QString());
// The same for a stored booking: its number, its first pick-up suburb and
// its last drop suburb.
void LogDriverJob(ServerContext &server, DriverJobStep step, int drno, const QDateTime &at,
                  const pugi::xml_node &booking, int bday, const QString &optr = QString());
