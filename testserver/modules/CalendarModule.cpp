// Module "calendar": diary entries. Each `add` section (subid, date as a day
// number, name, detail, createdby, anyonechange, group, allday, start and
// finish as ddmmyyyyhhnn) is stored as one row of the `calendar` table and
// answered with an `add` section of STATUS "SUCCESS". Tests script a refusal
// with the test-control module's `refuse` (element "add").
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"

namespace {

void CreateCalendar(ServerContext &server)
{
    server.db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS calendar(id INTEGER PRIMARY KEY, subid TEXT, date INTEGER, name TEXT, "
        "detail TEXT, createdby TEXT, anyonechange TEXT, grp TEXT, allday TEXT, start TEXT, finish TEXT)"));
}

void AddEntry(Command &c)
{
    c.server.db.run(QStringLiteral("INSERT INTO calendar(subid, date, name, detail, createdby, anyonechange, grp, "
                                   "allday, start, finish) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"),
                    {c.attr("subid"), c.attrInt("date"), c.attr("name"), c.attr("detail"), c.attr("createdby"),
                     c.attr("anyonechange"), c.attr("group"), c.attr("allday"), c.attr("start"), c.attr("finish")});
    xml::SetAttr(c.out, "id", QString::number(c.server.db.lastInsertId()));
    c.success();
}

} // namespace

TESTSERVER_INIT("calendar", CreateCalendar)
TESTSERVER_COMMAND("calendar", "add", "", AddEntry)
