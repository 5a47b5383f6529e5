// "despatch" <job command="addsublatlong" subno= lat= long= [company=]/>: stores
// a suburb's coordinates in the suburb table (so "GetSuburbList" returns
// them). `company` is a company code; without it company 0. Empty or
// unreadable coordinates store 0. The reply section carries STATUS.
#include "ModuleTable.h"
#include "ServerContext.h"

namespace {

void AddSuburbLatLong(Command &c)
{
    int company = 0;
    const QString code = c.attr("company").trimmed();
    if (!code.isEmpty()) {
        const QVariant id = c.server.db.scalar(QStringLiteral("SELECT id FROM companies WHERE code = ? COLLATE NOCASE"), {code});
        if (!id.isValid()) {
            c.fail(QStringLiteral("unknown company \"%1\"").arg(code));
            return;
        }
        company = id.toInt();
    }
    const int subno = c.attrInt("subno");
    if (!c.server.db.scalar(QStringLiteral("SELECT 1 FROM suburbs WHERE company = ? AND code = ?"), {company, subno}).isValid()) {
        c.fail(QStringLiteral("unknown suburb %1").arg(subno));
        return;
    }
    const double lat = c.attr("lat").trimmed().toDouble();
    const double lon = c.attr("long").trimmed().toDouble();
    c.server.db.run(QStringLiteral("UPDATE suburbs SET lat = ?, long = ? WHERE company = ? AND code = ?"),
                    {lat, lon, company, subno});
    c.server.changed(QStringLiteral("suburbs"), QString::number(subno));
    c.success();
}

} // namespace

TESTSERVER_COMMAND("despatch", "job", "addsublatlong", AddSuburbLatLong)
