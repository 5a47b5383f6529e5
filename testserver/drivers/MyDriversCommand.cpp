// "despatch" <mydrvs command="insert|delete" driver list details optr/>:
// puts a driver into a driver zone's list or takes him out. The zone table
// (driverlive.zones) changes and the change goes out on "mydrvs" (Insert
// with id = driver and sub id = zone, or Delete); the reply is a plain
// section. A driver of no record, a list outside 0..50 or another command is
// refused and changes nothing; so is a refusal scripted through testcontrol.
#include "DriverStore.h"

#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "lists/PushedLists.h"

#include <QStringList>

namespace {

void MyDrivers(Command &c)
{
    const QString command = c.attr("command").toLower();
    const int driver = c.attrInt("driver");
    const int list = c.attrInt("list", -1);
    if (command != QLatin1String("insert") && command != QLatin1String("delete")) {
        c.fail(QStringLiteral("Unknown mydrvs command %1").arg(command));
        return;
    }
    if (list < 0 || list > 50) {
        c.fail(QStringLiteral("List %1 out of range").arg(list));
        return;
    }
    bool known = false;
    for (const DriverStore::Driver &d : DriverStore::Drivers(c.server))
        if (d.number == driver) {
            known = true;
            break;
        }
    if (!known) {
        c.fail(QStringLiteral("Driver %1 not found").arg(driver));
        return;
    }
    const QList<QVariantList> rows =
        c.server.db.select(QStringLiteral("SELECT zones FROM driverlive WHERE number=?"), {driver});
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
        c.server.db.run(QStringLiteral("INSERT INTO driverlive(number, zones, status, company, suburb, colour, message)"
                                       " VALUES(?,?,4,0,0,'','')"),
                        {driver, zones.join(QLatin1Char(','))});
    else
        c.server.db.run(QStringLiteral("UPDATE driverlive SET zones=? WHERE number=?"),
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
    c.success();
}

} // namespace

TESTSERVER_COMMAND("despatch", "mydrvs", "", MyDrivers)
