// Module "runsheet": the run sheets the server holds, read from the data
// folder's "runsheets.xml" at each request (they are never changed here).
//
//   <runsheet command="list"/>                      every run sheet as an `rs`
//       (driver, lastupdate in epoch seconds, date, active, rsid); a `note`
//       element stands between the first two, as a server may add others
//   <runsheet command="list" driver="12"/>          that driver's run sheets
//   <runsheet command="list" rsid="3" dumpall="True"/>
//       the run sheet with its stops: runsheet > rs > rss (seq, address,
//       address2, address3, suburb, state) > rsa (seq, id, address, suburb,
//       postcode); an unknown rsid gives an empty runsheet section
//
// In the file a run sheet's day is `dayoffset` days from today, written in
// the form `dateform` ("yymmdd", "daynumber" or "yyyymmdd"), and its last
// change `updatedago` minutes before now. A stop's `etdtime` ("hh:mm") is
// sent as `etd` "yyyy-mm-dd hh:mm:ss" on the run sheet's day; an action's
// `bdaytoday` as `bday`, the day number of the demo day (the route map
// reads stops with latitude, longitude, stopid, etd and a `route` of
// [lon,lat] pairs, and actions with book, bday, bstopid, kind, arrive and
// command).
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/JobStore.h"

#include <QDate>
#include <QDateTime>

namespace {

QString DateText(const pugi::xml_node &sheet)
{
    const QDate d = QDate::currentDate().addDays(xml::AttrInt(sheet, "dayoffset"));
    const QString form = xml::Attr(sheet, "dateform");
    if (form == QLatin1String("yymmdd"))
        return d.toString(QStringLiteral("yyMMdd"));
    if (form == QLatin1String("daynumber"))
        return QString::number((d.year() - 1900) * 10000 + d.month() * 100 + d.day());
    return d.toString(QStringLiteral("yyyyMMdd"));
}

void WriteRs(const pugi::xml_node &sheet, pugi::xml_node rs)
{
    xml::SetAttr(rs, "rsid", xml::Attr(sheet, "rsid"));
    xml::SetAttr(rs, "driver", xml::Attr(sheet, "driver"));
    // The clock reading of the last change, written as if it were UTC.
    const QDateTime local = QDateTime::currentDateTime().addSecs(-60LL * xml::AttrInt(sheet, "updatedago"));
    QDateTime asUtc(local.date(), QTime(local.time().hour(), local.time().minute()), Qt::UTC);
    xml::SetAttr(rs, "lastupdate", asUtc.toSecsSinceEpoch());
    xml::SetAttr(rs, "date", DateText(sheet));
    xml::SetAttr(rs, "active", xml::Attr(sheet, "active"));
}

void List(Command &c)
{
    pugi::xml_document doc;
    if (!xml::LoadFile(c.server.dataFile(QStringLiteral("runsheets.xml")), doc)) {
        c.fail(QStringLiteral("no run sheets"));
        return;
    }
    const QString rsid = c.attr("rsid").trimmed();
    const QString driver = c.attr("driver").trimmed();
    const bool dump = c.attr("dumpall").compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    int listed = 0;
    for (pugi::xml_node sheet = doc.document_element().first_child(); sheet; sheet = sheet.next_sibling()) {
        if (!xml::Is(sheet, "runsheet"))
            continue;
        if (!rsid.isEmpty() && xml::Attr(sheet, "rsid") != rsid)
            continue;
        if (!driver.isEmpty() && xml::Attr(sheet, "driver") != driver)
            continue;
        if (listed == 1 && rsid.isEmpty())
            xml::SetAttr(c.out.append_child("note"), "text", QStringLiteral("run sheets of the site"));
        pugi::xml_node rs = c.out.append_child("rs");
        WriteRs(sheet, rs);
        ++listed;
        if (!dump)
            continue;
        const QDate day = QDate::currentDate().addDays(xml::AttrInt(sheet, "dayoffset"));
        for (pugi::xml_node s = sheet.first_child(); s; s = s.next_sibling()) {
            if (!xml::Is(s, "rss"))
                continue;
            pugi::xml_node stop = rs.append_copy(s);
            if (stop.attribute("etdtime")) {
                xml::SetAttr(stop, "etd", day.toString(QStringLiteral("yyyy-MM-dd ")) + xml::Attr(stop, "etdtime") +
                                              QStringLiteral(":00"));
                stop.remove_attribute("etdtime");
            }
            for (pugi::xml_node a = stop.child("rsa"); a; a = a.next_sibling("rsa"))
                if (a.attribute("bdaytoday")) {
                    a.remove_attribute("bdaytoday");
                    xml::SetAttr(a, "bday", JobStore::DayNumberFromDDMMYYYY(
                                                QDate::currentDate().toString(QStringLiteral("ddMMyyyy"))));
                }
        }
    }
    c.success();
}

} // namespace

TESTSERVER_COMMAND("runsheet", "runsheet", "list", List)
