// The driver modifications of the keyed file "drivmods" (module "qivpisam"):
//   <drivmods command="search" key="date|id" seek="gteq|first" resultcount>
//     <fromkey><date value/><id value/></fromkey><tokey>...</tokey>
//   </drivmods>
// answers the first page in (date, id) order within the key range, or every
// record in id order; <drivmods command="read" seek="next"> the next page of
// the session's last search (an empty "Success" page at the end). One
// request may hold several <drivmods command="delete" id/>: all are deleted
// ("Success"), or, when one id is unknown, none ("Failure" with a
// `description`). Demo: a week of modifications of every kind.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>

// Each record comes as its record number and its name and value pairs. That number, not the `id`
// field, is what IsamDeleteRecord takes.
QList<QPair<qint64, QList<QPair<QString, QString>>>> IsamFileRecords(ServerContext &server, const QString &file);
void IsamAddRecord(ServerContext &server, const QString &file, const QList<QPair<QString, QString>> &fields);
void IsamDeleteRecord(ServerContext &server, qint64 recno);

namespace {

const QString File = QStringLiteral("drivmods");

struct Mod
{
    qint64 recno = 0;
    QList<QPair<QString, QString>> fields;
    // The name matches in any case and the first match wins. A missing field gives an empty
    // string, which number() turns into 0.
    QString value(const char *name) const
    {
        for (const auto &f : fields)
            if (f.first.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return f.second;
        return QString();
    }
    qint64 number(const char *name) const { return value(name).trimmed().toLongLong(); }
};

// Reads the whole file on each call and keeps nothing, so every page and every delete works on the
// records as they are then.
QList<Mod> Load(ServerContext &server)
{
    QList<Mod> out;
    for (const auto &r : IsamFileRecords(server, File))
        out.append(Mod{r.first, r.second});
    return out;
}

// A blank or non-numeric bound becomes 0. For `tokey` that is a real upper limit of date 0, not an
// open end.
qint64 KeyPart(const pugi::xml_node &key, const char *name)
{
    return xml::Attr(xml::Child(key, name), "value").trimmed().toLongLong();
}

// Writes the next `count` records of the session's search. The list is filtered and sorted anew on
// each call and `drivmods.pos` is an index into the result, so the order must come out the same
// each time for the pages to join up.
void Page(ServerContext &server, Session &session, pugi::xml_node out, int count)
{
    const QString key = session.values.value(QStringLiteral("drivmods.key")).toString();
    const int pos = session.values.value(QStringLiteral("drivmods.pos")).toInt();
    QList<Mod> mods = Load(server);
    if (key == QLatin1String("date")) {
        const qint64 fromDate = session.values.value(QStringLiteral("drivmods.fromdate")).toLongLong();
        const qint64 fromId = session.values.value(QStringLiteral("drivmods.fromid")).toLongLong();
        const qint64 toDate = session.values.value(QStringLiteral("drivmods.todate")).toLongLong();
        const qint64 toId = session.values.value(QStringLiteral("drivmods.toid")).toLongLong();
        mods.erase(std::remove_if(mods.begin(), mods.end(),
                                  [&](const Mod &m) {
                                      // Pairs compare by date first and by id only on equal dates,
                                      // with both ends included. From (1250301, 13605) to
                                      // (1250303, 13602), the record (1250302, 1) is in and
                                      // (1250301, 13604) is out.
                                      const auto k = std::make_pair(m.number("date"), m.number("id"));
                                      return k < std::make_pair(fromDate, fromId) || k > std::make_pair(toDate, toId);
                                  }),
                   mods.end());
        std::stable_sort(mods.begin(), mods.end(), [](const Mod &a, const Mod &b) {
            return std::make_pair(a.number("date"), a.number("id")) < std::make_pair(b.number("date"), b.number("id"));
        });
    } else {
        // Any key other than "date" comes here, and the stored range is not applied. Records with
        // equal ids keep the file's order.
        std::stable_sort(mods.begin(), mods.end(), [](const Mod &a, const Mod &b) { return a.number("id") < b.number("id"); });
    }
    xml::SetAttr(out, "status", QStringLiteral("Success"));
    int taken = 0;
    // With 20 records and a count of 8 the pages hold 8, 8 and 4, leaving the position at 20. A
    // further read then takes nothing and leaves the position where it is.
    for (int i = pos; i < mods.size() && taken < count; ++i, ++taken) {
        pugi::xml_node r = out.append_child("record");
        for (const auto &f : mods.at(i).fields)
            xml::SetAttr(r, xml::Utf8(f.first).constData(), f.second);
    }
    session.values[QStringLiteral("drivmods.pos")] = pos + taken;
}

// Works in two passes: the first turns every id into a record number, the second deletes. Deleting
// inside the first loop would break the all-or-none rule when a later id is unknown.
void Delete(ServerContext &server, const pugi::xml_node &root, pugi::xml_node out)
{
    const QList<Mod> mods = Load(server);
    QList<qint64> recnos;
    for (pugi::xml_node d = root.first_child(); d; d = d.next_sibling()) {
        if (!xml::Is(d, "drivmods") || xml::Attr(d, "command").compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)
            continue;
        const qint64 id = xml::Attr(d, "id").trimmed().toLongLong();
        // Where several records share an id, the first in file order is the one chosen.
        auto it = std::find_if(mods.begin(), mods.end(), [id](const Mod &m) { return m.number("id") == id; });
        if (it == mods.end()) {
            xml::SetAttr(out, "status", QStringLiteral("Failure"));
            xml::SetAttr(out, "description", QStringLiteral("Modification %1 not found").arg(id));
            // Nothing has been deleted at this point, so leaving here keeps the file whole.
            return;
        }
        recnos.append(it->recno);
    }
    for (qint64 recno : recnos)
        IsamDeleteRecord(server, recno);
    xml::SetAttr(out, "status", QStringLiteral("Success"));
}

// 5 March 2025 gives 125 * 10000 + 305 = 1250305. The numbers rise with the calendar, so the key
// range can compare them as plain integers.
int DayNumber(const QDate &d)
{
    return (d.year() - 1900) * 10000 + d.month() * 100 + d.day();
}

// A week of modifications up to today, every kind (and one unknown kind),
// some signed, against the fixed bookings of today.
void SeedDriverMods(ServerContext &server)
{
    if (!server.seeding)
        return;
    struct Kind { int kind; const char *abbrev; const char *value; const char *desc; };
    const Kind kinds[] = {
        {0, "WGT", "25", "Extra 25 kg on the second pallet"},
        {1, "PCS", "3", "Three extra cartons"},
        {2, "PH", "1", "Phoned the receiver twice"},
        {3, "TOLL", "8.45", "City link toll"},
        {4, "CAN", "1", "Cancelled on arrival"},
        {5, "FEE", "15.00", "Extra fee agreed with the caller"},
        {6, "WAIT", "20", "Waited at the dock"},
        {7, "WAIT", "35", "Waited for the forklift"},
        {8, "TIME", "45", "Job took longer than booked"},
        {9, "HAND", "1", "Hand unload, no forklift"},
        {10, "SERV", "HR", "Changed to hourly"},
        {11, "MAN", "1", "Second man needed"},
        {15, "ODD", "2", "Recorded by an older device"},
    };
    const char *const names[] = {"J. Smith", "Anne Lee", "", "Receiving dock"};
    const char *const suburbs[] = {"Mascot", "Botany", "Alexandria", "Rosebery", "Parramatta", "Ryde", "Ultimo"};
    const int drivers[] = {12, 15, 21, 7};
    const QDate today = QDate::currentDate();
    for (int i = 0; i < 20; ++i) {
        // 13 is the number of rows in `kinds` and must change with it. Records 13 to 19 use the
        // first seven kinds again.
        const Kind &k = kinds[i % 13];
        // Ids rise while days step back: 13600 is today, 13606 six days ago and 13607 today again.
        // Date order and id order therefore differ in the demo data.
        const QDate day = today.addDays(-(i % 7));
        // Steps of 17 minutes put the last record (i = 19) 323 minutes after 8:00, at 13:23, so no
        // time wraps past midnight.
        const QDateTime stamp(day, QTime(8, 0).addSecs(17 * 60 * i));
        // Every third record is signed, with numbers 7001 to 7004 in turn. The name follows i % 4
        // instead, so records 6 and 18 are signed but have an empty name.
        const int sig = i % 3 == 0 ? 7001 + (i / 3) % 4 : 0;
        IsamAddRecord(server, File,
                      {{QStringLiteral("id"), QString::number(13600 + i)},
                       {QStringLiteral("date"), QString::number(DayNumber(day))},
                       {QStringLiteral("stamp"), stamp.toString(QStringLiteral("ddMMyyyyHHmmss"))},
                       {QStringLiteral("drno"), QString::number(drivers[i % 4])},
                       {QStringLiteral("doc"), QString::number(1012 + i % 7)},
                       {QStringLiteral("docday"), QString::number(DayNumber(today))},
                       {QStringLiteral("sig"), QString::number(sig)},
                       {QStringLiteral("kind"), QString::number(k.kind)},
                       {QStringLiteral("amt"), QString::number(100 + i)},
                       {QStringLiteral("abbrev"), QLatin1String(k.abbrev)},
                       {QStringLiteral("value"), QLatin1String(k.value)},
                       {QStringLiteral("desc"), QLatin1String(k.desc)},
                       {QStringLiteral("signame"), sig ? QLatin1String(names[i % 4]) : QString()},
                       {QStringLiteral("froms"), QLatin1String(suburbs[i % 7])},
                       {QStringLiteral("tos"), QLatin1String(suburbs[(i + 3) % 7])},
                       {QStringLiteral("clno"), QStringLiteral("BLUE")},
                       {QStringLiteral("serv"), QStringLiteral("HR")},
                       {QStringLiteral("fee"), QStringLiteral("0")}});
    }
}

} // namespace

// Takes the request's root rather than one element because Delete must walk all the `drivmods`
// siblings. Paging state lives in the session, hence the refusal without one.
void DriverModsSection(ServerContext &server, Session *session, const pugi::xml_node &root, pugi::xml_node out)
{
    if (!session) {
        xml::SetAttr(out, "status", QStringLiteral("Failure"));
        xml::SetAttr(out, "description", QStringLiteral("Not logged in"));
        return;
    }
    const pugi::xml_node in = xml::Child(root, "drivmods");
    const QString command = xml::Attr(in, "command").toLower();
    // At least one record per page, since a count of 0 would give an empty page, which means the
    // end to the client.
    const int count = qMax(1, xml::AttrInt(in, "resultcount", 500));
    if (command == QLatin1String("delete")) {
        Delete(server, root, out);
    } else if (command == QLatin1String("search")) {
        const QString key = xml::Attr(in, "key").toLower();
        // The key alone decides order and filtering; `seek` is not read. Key, range and position
        // must all be stored before Page runs, and they replace those of the session's earlier
        // search.
        session->values[QStringLiteral("drivmods.key")] = key;
        session->values[QStringLiteral("drivmods.pos")] = 0;
        const pugi::xml_node from = xml::Child(in, "fromkey");
        const pugi::xml_node to = xml::Child(in, "tokey");
        session->values[QStringLiteral("drivmods.fromdate")] = KeyPart(from, "date");
        session->values[QStringLiteral("drivmods.fromid")] = KeyPart(from, "id");
        session->values[QStringLiteral("drivmods.todate")] = KeyPart(to, "date");
        session->values[QStringLiteral("drivmods.toid")] = KeyPart(to, "id");
        Page(server, *session, out, count);
    } else if (command == QLatin1String("read") && session->values.contains(QStringLiteral("drivmods.key"))) {
        Page(server, *session, out, count);
    } else {
        // A "read" before the session's first search also ends here, as there is no stored key to
        // page by.
        xml::SetAttr(out, "status", QStringLiteral("Failure"));
        xml::SetAttr(out, "description", QStringLiteral("Unknown command %1").arg(command));
    }
}

TESTSERVER_INIT("drivermods", SeedDriverMods)
