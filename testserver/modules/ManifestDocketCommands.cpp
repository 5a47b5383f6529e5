// The manifest billing's docket:
//
//   manifest manifestCreateDocket  numbers a docket (from 88100 on) for the
//                         manifest `manifestid` and keeps the request as sent
//                         (its stops and lines) with the "multidriver"
//                         section beside it; the manifest takes the docket
//                         (bill_doc, bill_docday = the docket's `date`,
//                         bill_created now, bill_optr `optr`). Answers `doc`
//                         and `docday` (a day number; tests change its form
//                         with testcontrol "annotate"). Refused ("FAILED"
//                         with REASON) for an unknown manifest, one that has
//                         a docket already, or a docket without lines.
//
// Dockets live in `manifestdockets` (doc, docday, manid, cust, drno, optr,
// starttime, finishtime, request, drivers).
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"

#include "platform/Cp1252.h"

#include <QDateTime>

namespace {

void InitDockets(ServerContext &server)
{
    server.db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS manifestdockets(doc INTEGER PRIMARY KEY, docday INTEGER,"
                                  " manid INTEGER, cust TEXT, drno INTEGER, optr TEXT, starttime TEXT,"
                                  " finishtime TEXT, request TEXT, drivers TEXT)"));
}

void RefuseDocket(Command &c, const QString &reason)
{
    xml::SetAttr(c.out, "STATUS", QStringLiteral("FAILED"));
    xml::SetAttr(c.out, "REASON", reason);
}

bool HasLines(const pugi::xml_node &docket)
{
    for (pugi::xml_node s = docket.child("stopaddress"); s; s = s.next_sibling("stopaddress"))
        if (s.child("service"))
            return true;
    return false;
}

void CreateDocket(Command &c)
{
    const int id = c.attrInt("manifestid");
    const auto rows = c.server.db.select(QStringLiteral("SELECT coalesce(bill_doc,0) FROM manifests WHERE id=?"), {id});
    if (rows.isEmpty())
        return RefuseDocket(c, QStringLiteral("Manifest %1 not found").arg(id));
    if (rows.first().value(0).toInt() > 0)
        return RefuseDocket(c, QStringLiteral("Manifest %1 already has docket %2").arg(id).arg(rows.first().value(0).toInt()));
    if (!HasLines(c.in))
        return RefuseDocket(c, QStringLiteral("The docket has no lines"));
    const int doc = std::max(88100, c.server.db.scalar(QStringLiteral("SELECT max(doc) FROM manifestdockets")).toInt() + 1);
    const int docday = c.attrInt("date");
    const pugi::xml_node drivers = c.in.parent().child("multidriver");
    c.server.db.run(QStringLiteral("INSERT INTO manifestdockets(doc, docday, manid, cust, drno, optr, starttime,"
                                   " finishtime, request, drivers) VALUES(?,?,?,?,?,?,?,?,?,?)"),
                    {doc, docday, id, c.attr("cust"), c.attrInt("drno"), c.attr("optr"), c.attr("starttime"),
                     c.attr("finishtime"), FromCp1252(xml::Render(c.in)),
                     drivers ? FromCp1252(xml::Render(drivers)) : QString()});
    c.server.db.run(QStringLiteral("UPDATE manifests SET bill_doc=?, bill_docday=?, bill_created=?, bill_optr=?"
                                   " WHERE id=?"),
                    {doc, docday, QDateTime::currentDateTime().toString(QStringLiteral("ddMMyyyyhhmm")),
                     c.attr("optr"), id});
    xml::SetAttr(c.out, "doc", doc);
    xml::SetAttr(c.out, "docday", docday);
    c.success();
}

} // namespace

TESTSERVER_INIT("zzzz-manifestdockets", InitDockets)
TESTSERVER_COMMAND("despatch", "manifest", "manifestCreateDocket", CreateDocket)
