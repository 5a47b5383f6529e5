// "despatch" commands of the time and status dialogs:
//
//   job setreqtime     the job (book, bday ddmmyyyy) becomes ready at
//                      `newtime` (ddmmyyyyhhnn); the reason and operator go
//                      to `reqtimechanges`; the row is pushed again. One
//                      answer per element, in order; unknown job: ERROR
//   job futileno       `failno`, the next futile number of a counter
//   job mask           mode "authtoleave" (called from the mask command):
//                      sets ("set") or clears the stop's `reqatl`; a stop
//                      id not in the job is refused
//   stoptime           (kinds "arrivestop" and "leavestop", called from the
//                      stop-time command) writes the stop's arrive or leave
//                      time into the booking; "0" and "" clear it
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/JobRows.h"
#include "jobs/JobStore.h"

namespace {

void CreateTimeTables(ServerContext &server)
{
    server.db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS reqtimechanges(id INTEGER PRIMARY KEY AUTOINCREMENT, book INTEGER,"
        " bday INTEGER, newtime TEXT, now TEXT, reason TEXT, optr TEXT, area INTEGER);"
        "CREATE TABLE IF NOT EXISTS futilenumbers(id INTEGER PRIMARY KEY AUTOINCREMENT, issued TEXT);"));
}

// The stop element of a booking with that id; none when the job has none.
pugi::xml_node StopOf(pugi::xml_node booking, int stopid, bool *pickup)
{
    for (pugi::xml_node s = booking.first_child(); s; s = s.next_sibling()) {
        if (s.type() != pugi::node_element || !(xml::Is(s, "puaddress") || xml::Is(s, "stopaddress")))
            continue;
        if (xml::AttrInt(s, "stopid") == stopid) {
            if (pickup)
                *pickup = xml::Is(s, "puaddress");
            return s;
        }
    }
    return {};
}

// Loads a job and its extras, ready to be stored again.
bool LoadJob(Command &c, int book, int day, pugi::xml_document &booking, pugi::xml_document &extras)
{
    if (day <= 0 || !JobStore::LoadDocument(c.server, book, day, booking)) {
        c.fail(QStringLiteral("Job %1 not found").arg(book));
        return false;
    }
    JobRows::LoadExtras(c.server, book, day, extras);
    if (!extras.document_element())
        extras.append_child("extras");
    return true;
}

void SetReqTime(Command &c)
{
    const int book = c.attrInt("book");
    const int day = JobStore::DayNumberFromDDMMYYYY(c.attr("bday"));
    const QString stored = JobRows::StoredFromAttr(c.attr("newtime"));
    pugi::xml_document booking, extras;
    if (!LoadJob(c, book, day, booking, extras))
        return;
    if (stored.isEmpty())
        return c.fail(QStringLiteral("Bad time %1").arg(c.attr("newtime")));
    xml::SetAttr(booking.document_element(), "reqtime", stored);
    c.server.db.run(QStringLiteral("INSERT INTO reqtimechanges(book, bday, newtime, now, reason, optr, area)"
                                   " VALUES(?,?,?,?,?,?,?)"),
                    {book, day, stored, c.attr("now"), c.attr("reason"), c.attr("optr"), c.attrInt("area")});
    JobRows::StoreAndPublish(c.server, book, day, booking.document_element(), extras.document_element());
    xml::SetAttr(c.out, "book", book);
    c.success();
}

void FutileNumber(Command &c)
{
    c.server.db.run(QStringLiteral("INSERT INTO futilenumbers(issued) VALUES(datetime('now'))"));
    const int number = int(c.server.db.lastInsertId());
    xml::SetAttr(c.out, "failno", 7000 + number);
    c.success();
}

} // namespace

// Called by the mask command for mode "authtoleave".
void AuthToLeaveMask(Command &c)
{
    const bool set = c.attr("mask").compare(QLatin1String("set"), Qt::CaseInsensitive) == 0;
    const bool clear = c.attr("mask").compare(QLatin1String("clear"), Qt::CaseInsensitive) == 0;
    if (!set && !clear)
        return c.fail(QStringLiteral("Unknown mask"));
    const int book = c.attrInt("book");
    const int day = JobStore::DayNumberFromDDMMYYYY(c.attr("bday"));
    pugi::xml_document booking, extras;
    if (!LoadJob(c, book, day, booking, extras))
        return;
    pugi::xml_node stop = StopOf(booking.document_element(), c.attrInt("stopid"), nullptr);
    if (!stop)
        return c.fail(QStringLiteral("Stop %1 is not in job %2").arg(c.attrInt("stopid")).arg(book));
    if (set)
        xml::SetAttr(stop, "reqatl", QStringLiteral("true"));
    else
        stop.remove_attribute("reqatl");
    JobRows::StoreAndPublish(c.server, book, day, booking.document_element(), extras.document_element());
    c.success();
}

// Called by the stop-time command before it keeps the time: false (the
// command refused) when the job or the stop is not there.
bool WriteStopTime(Command &c)
{
    const int book = c.attrInt("book");
    // A day number, or the job day as "ddmmyyyy" (the client job-modify dialogs).
    const QString bday = c.attr("bday").trimmed();
    const int day = bday.length() == 8 ? JobStore::DayNumberFromDDMMYYYY(bday) : c.attrInt("bday");
    pugi::xml_document booking, extras;
    if (!LoadJob(c, book, day, booking, extras))
        return false;
    bool pickup = false;
    pugi::xml_node stop = StopOf(booking.document_element(), c.attrInt("stopid"), &pickup);
    if (!stop) {
        c.fail(QStringLiteral("Stop %1 is not in job %2").arg(c.attrInt("stopid")).arg(book));
        return false;
    }
    const QString kind = c.attr("kind");
    const bool arrive = kind.compare(QLatin1String("arrivestop"), Qt::CaseInsensitive) == 0;
    const bool leave = kind.compare(QLatin1String("leavestop"), Qt::CaseInsensitive) == 0;
    if (!arrive && !leave)
        return true;
    const QString time = c.attr("time");
    const QString stored = time == QLatin1String("0") || time.isEmpty() ? QString() : JobRows::StoredFromAttr(time);
    if (!time.isEmpty() && time != QLatin1String("0") && stored.isEmpty()) {
        c.fail(QStringLiteral("Bad time %1").arg(time));
        return false;
    }
    // The stop's own attribute holds the time; the overriding forms go.
    const char *own = arrive ? "arrive" : "leave";
    pugi::xml_node b = booking.document_element();
    if (pickup)
        b.remove_attribute(arrive ? "arrivepu" : "leavepu");
    else
        stop.remove_attribute(arrive ? "arrivedrp" : "leavedrp");
    for (pugi::xml_node t = stop.first_child(); t;) {
        pugi::xml_node next = t.next_sibling();
        if (t.type() == pugi::node_element && xml::Is(t, "stoptime") &&
            xml::Attr(t, "type").compare(kind, Qt::CaseInsensitive) == 0)
            stop.remove_child(t);
        t = next;
    }
    if (stored.isEmpty())
        stop.remove_attribute(own);
    else
        xml::SetAttr(stop, own, stored);
    JobRows::StoreAndPublish(c.server, book, day, b, extras.document_element());
    return true;
}

TESTSERVER_INIT("jobtimes-dialogs", CreateTimeTables)
TESTSERVER_COMMAND("despatch", "job", "setreqtime", SetReqTime)
TESTSERVER_COMMAND("despatch", "job", "futileno", FutileNumber)
