// "despatch" <mydrvs command="insert|delete" driver list details optr/>:
// puts a driver into a driver zone's list or takes him out. The zone table
// (driverlive.zones) changes and the change goes out on "mydrvs" (Insert
// with id = driver and sub id = zone, or Delete); the reply is a plain
// section. A driver of no record, a list outside 0..50 or another command is
// refused and changes nothing; so is a refusal scripted through testcontrol.
// The list port's "request" for "mydrvs" (<dr driver list/> children) puts
// each driver in as insert does.
#include "DriverStore.h"

#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "lists/ListService.h"
#include "lists/PushedLists.h"

#include <QStringList>

namespace {

// Puts driver into zone list `list` or takes him out; the refusal's text,
// empty when done.
QString ChangeMyDrivers(ServerContext &server, const QString &command, int driver, int list)
{
    if (command != QLatin1String("insert") && command != QLatin1String("delete"))
        return QStringLiteral("Unknown mydrvs command %1").arg(command);
    if (list < 0 || list > 50)
        return QStringLiteral("List %1 out of range").arg(list);
    bool known = false;
    for (const DriverStore::Driver &d : DriverStore::Drivers(server))
        if (d.number == driver) {
            known = true;
            break;
        }
    if (!known)
        return QStringLiteral("Driver %1 not found").arg(driver);
    const QList<QVariantList> rows =
        server.db.select(QStringLiteral("SELECT zones FROM driverlive WHERE number=?"), {driver});
    QStringList zones;
    if (!rows.isEmpty())
        for (const QString &z : rows.first().at(0).toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
            zones.append(QString::number(z.trimmed().toInt()));
    const QString zone = QString::number(list);
    if (command == QLatin1String("insert")) {
        if (!zones.contains(zone))
            zones.append(zone);
    } else {
        zones.removeAll(zone);
    }
    if (rows.isEmpty())
        server.db.run(QStringLiteral("INSERT INTO driverlive(number, zones, status, company, suburb, colour, message)"
                                     " VALUES(?,?,4,0,0,'','')"),
                      {driver, zones.join(QLatin1Char(','))});
    else
        server.db.run(QStringLiteral("UPDATE driverlive SET zones=? WHERE number=?"),
                      {zones.join(QLatin1Char(',')), driver});
    if (command == QLatin1String("insert")) {
        pugi::xml_document doc;
        pugi::xml_node my = doc.append_child("mydrvs");
        xml::SetAttr(my, "drno", driver);
        xml::SetAttr(my, "zone", list);
        PushedLists::instance().insert(QStringLiteral("mydrvs"), PushedLists::Key(driver, list), my);
    } else {
        PushedLists::instance().remove(QStringLiteral("mydrvs"), PushedLists::Key(driver, list));
    }
    return {};
}

void MyDrivers(Command &c)
{
    const QString error = ChangeMyDrivers(c.server, c.attr("command").toLower(), c.attrInt("driver"),
                                          c.attrInt("list", -1));
    if (!error.isEmpty())
        return c.fail(error);
    c.success();
}

// The list port's <client2zenk type="request" list="mydrvs"><dr driver list/>...:
// each driver joins that zone list as the insert command would put him.
void MyDriversRequest(ServerContext &server, const pugi::xml_node &req)
{
    if (PushedLists::Name(xml::Attr(req, "list")) != QLatin1String("mydrvs"))
        return;
    for (pugi::xml_node dr = req.first_child(); dr; dr = dr.next_sibling())
        if (xml::Is(dr, "dr"))
            ChangeMyDrivers(server, QStringLiteral("insert"), xml::AttrInt(dr, "driver"),
                            xml::HasAttr(dr, "list") ? xml::AttrInt(dr, "list") : -1);
}

[[maybe_unused]] const bool registered = ListService::RegisterRequestType(QStringLiteral("request"), &MyDriversRequest);

} // namespace

TESTSERVER_COMMAND("despatch", "mydrvs", "", MyDrivers)
