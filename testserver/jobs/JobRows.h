#pragma once
// The live job lists: every stored job as the compact row the console's job
// lists hold, pushed on "joblist" (active jobs) or "complete" (jobs with a
// completion time) under the key PushedLists::Key(book, day number).
//
// A row is built from the stored booking; what a booking does not carry
// (agreed delay, mobile status, row colour, compliance codes, note list,
// routing times of the stops ...) is kept beside it in the table `jobextras`
// as one element whose attributes are row attributes and whose "stop"
// children (attribute "index", 0 = the pick-up) carry stop attributes. An
// extra attribute replaces the value built from the booking.
//
// A booking's manifest (manid, manseq, mandws, mandwf) is read from its own
// attributes.
//
// Rows follow the store: every changed("booking", "book/day") publishes that
// job again (or deletes it from both lists when it no longer exists); a
// changed("booking") with an empty key publishes every job.
#include <QDateTime>
#include <QString>

#include <pugixml.hpp>

class ServerContext;

namespace JobRows {

// Creates the side table.
void CreateTable(ServerContext &server);
// Creates the side table, connects to the server's changes and publishes
// every stored job.
void Init(ServerContext &server);

// A cancelled booking (cancelled="true") is kept in the store (its notes
// stay readable) and is on neither list.
bool Cancelled(const pugi::xml_node &booking);
// The list a booking belongs on: "complete" when it has a completion time,
// else "joblist".
QString ListOf(const pugi::xml_node &booking);

// Builds the row of a booking (with its extras, which may be empty) into row.
void Build(const pugi::xml_node &booking, const pugi::xml_node &extras, int dayNumber, pugi::xml_node row);

// Extras of a job; false when there are none.
bool LoadExtras(ServerContext &server, int book, int dayNumber, pugi::xml_document &doc);
// Stores the extras of a job (no change is announced: store the booking
// after its extras so that one publication carries both).
void StoreExtras(ServerContext &server, int book, int dayNumber, const pugi::xml_node &extras);

// Publishes the stored job on its list, moving it from the other one; a job
// that is not stored is deleted from both lists.
void Publish(ServerContext &server, int book, int dayNumber);
void PublishAll(ServerContext &server);
// Stores a job with its extras and publishes the row built from them (as
// the change would, without reading them back).
void StoreAndPublish(ServerContext &server, int book, int dayNumber, const pugi::xml_node &booking,
                     const pugi::xml_node &extras);
// Stores and publishes a booking of a demo file (`bday` ddmmyyyy): its
// "extras" child, when there is one, becomes the row values kept beside the
// job (its "stop" children the stop values) and leaves the booking.
void StoreDemoBooking(ServerContext &server, pugi::xml_node booking);

// Removes a job, its job times and its extras from the store; false when
// there was no such job. Announces the change (which deletes the row).
bool DeleteJob(ServerContext &server, int book, int dayNumber);
// Completes a job at time t: allocation, arrival, pick-up and completion
// times not yet set are set to t, as are the drops' delivery times; a proof
// of delivery name is added. False when there is no such job.
bool CompleteJob(ServerContext &server, int book, int dayNumber, const QDateTime &t);

// A booking allocated to `driver` at `at` (stored form) by `optr`: the
// driver, allocation time and operator set; a job waiting in a box ("B") is
// out of it, sent to the driver.
void Allocate(pugi::xml_node booking, int driver, const QString &at, const QString &optr);

// Stored date-time (yyyymmddhhnn[ss]) from a QDateTime, and back.
QString StoredTime(const QDateTime &t);
QDateTime FromStoredTime(const QString &text);

// Reading the days and times requests carry, for the command modules.
// True for a text of digits only, not empty.
bool AllDigits(const QString &t);
// A request's "ddmmyyyyhhnn[ss]" as the stored form; empty when unreadable.
QString StoredFromAttr(const QString &t);

} // namespace JobRows
