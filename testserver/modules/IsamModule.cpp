// The module "qivpisam": the server's keyed record files. Each file is a set
// of flat records (named text fields) kept in SQLite, with numbered keys
// (key 0 is the record's identity). Requests are one "kp7" element:
//   read (readtype isfirst, isnext, isgteq, isequal; readkey; reccount),
//   write, rewrite, delete, append.
// The read position is kept per session and file: "isnext" continues after
// the last record the previous read of that file on that session returned.
// The reply is a "qiv" root with one "kp7" section carrying `status`
// ("SUCCESS" or "FAILURE" with a `description`) and the records as children.
// A "driver" section instead of "kp7" pages the driver file (drivers/DriverStore);
// a "docket" section searches and pages the dockets of the last days; a
// "drhours" section pages a driver's hours records of a day; "drivmods"
// sections search and delete driver modifications.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "drivers/DriverStore.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

// The docket pages (modules/JobDetailsCommands.cpp).
void DocketPage(ServerContext &server, Session *session, const pugi::xml_node &in, pugi::xml_node out);
// The driver hours pages (modules/DriverHistoryCommands.cpp).
void DriverHoursPage(ServerContext &server, Session *session, const pugi::xml_node &in, pugi::xml_node out);
// The driver modifications' search and deletes (modules/DriverModsCommands.cpp).
void DriverModsSection(ServerContext &server, Session *session, const pugi::xml_node &root, pugi::xml_node out);

namespace {

// One stored record, or the fields of a request on their way to the table. The recno stays 0 for a
// record built from a request; AUTOINCREMENT numbers rows from 1, so 0 can stand for "no row".
struct Record
{
    qint64 recno = 0;
    QList<QPair<QString, QString>> fields;

    // Takes the first field of that name in any case. A missing field reads as empty text, so keys
    // and matches treat missing and blank alike; has() tells them apart.
    QString value(const QString &name) const
    {
        for (const auto &f : fields)
            if (f.first.compare(name, Qt::CaseInsensitive) == 0)
                return f.second;
        return QString();
    }
    bool has(const QString &name) const
    {
        for (const auto &f : fields)
            if (f.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
};

// Writes an array of pairs, such as [["DRNO","12"],["NAME","Lee"]]. A JSON object would sort its
// names and lose the field order that replies give back.
QByteArray EncodeFields(const QList<QPair<QString, QString>> &fields)
{
    QJsonArray a;
    for (const auto &f : fields)
        a.append(QJsonArray{f.first, f.second});
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

// Text that does not parse as a JSON array yields an empty field list rather than an error, and a
// value that is not a string becomes empty text.
QList<QPair<QString, QString>> DecodeFields(const QByteArray &json)
{
    QList<QPair<QString, QString>> out;
    for (const QJsonValue &v : QJsonDocument::fromJson(json).array()) {
        const QJsonArray pair = v.toArray();
        out.append({pair.at(0).toString(), pair.at(1).toString()});
    }
    return out;
}

// Orders two key values: as numbers when both are whole numbers, otherwise
// as text without regard to case.
int CompareKeyValue(const QString &a, const QString &b)
{
    // Both sides must parse for the numeric path: "007" equals "7" and "9" comes before "10".
    // Blank text does not parse, so it takes the text path.
    bool okA = false, okB = false;
    const qlonglong na = a.trimmed().toLongLong(&okA);
    const qlonglong nb = b.trimmed().toLongLong(&okB);
    if (okA && okB)
        return na < nb ? -1 : (na > nb ? 1 : 0);
    return a.compare(b, Qt::CaseInsensitive);
}

// Compares field by field and stops at the first difference. Only the common length counts, so
// {"5"} against {"5","B"} gives 0.
int CompareTuple(const QStringList &a, const QStringList &b)
{
    for (int i = 0; i < a.size() && i < b.size(); ++i)
        if (int c = CompareKeyValue(a.at(i), b.at(i)))
            return c;
    return 0;
}

// Serves one request at a time from the two tables. handle() picks the section, loads the file's
// key layout into m_keys and calls the command's method; those methods find and order records
// through keyFields(), tupleOf() and load(). Only the read position outlives a request, in the
// session's values.
class IsamModule : public Module
{
public:
    // COLLATE NOCASE on both name columns lets a request spell a file name in any case.
    // AUTOINCREMENT never hands out a deleted record's number again, so a saved read position
    // cannot come to mean a newer record.
    void init(ServerContext &server) override
    {
        server.db.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS isam_files(name TEXT PRIMARY KEY COLLATE NOCASE,"
            " fields TEXT, keys TEXT);"
            "CREATE TABLE IF NOT EXISTS isam_records(recno INTEGER PRIMARY KEY AUTOINCREMENT,"
            " file TEXT COLLATE NOCASE, data TEXT);"));
        // Without seeding, the stored layouts and records of earlier runs are left as they are.
        if (server.seeding)
            seed(server);
    }

    void handle(ServerContext &server, Request &request, Reply &reply) override
    {
        // A "kp7" element takes precedence over the page sections. Among those the order of the
        // tests decides, and only the first kind found is answered.
        if (request.xmlOk && !xml::Child(request.root(), "kp7")) {
            if (const pugi::xml_node driver = xml::Child(request.root(), "driver")) {
                pugi::xml_node out = reply.qiv().append_child("driver");
                if (xml::HasAttr(driver, "command"))
                    xml::SetAttr(out, "command", xml::Attr(driver, "command"));
                DriverStore::ReadPage(server, request.session, driver, out, reply);
                return;
            }
            if (const pugi::xml_node docket = xml::Child(request.root(), "docket")) {
                pugi::xml_node out = reply.qiv().append_child("docket");
                if (xml::HasAttr(docket, "command"))
                    xml::SetAttr(out, "command", xml::Attr(docket, "command"));
                // Asked before DocketPage runs, so a refused page leaves the session's search
                // position where it was. After a refusal `out` may no longer exist, hence the
                // immediate return.
                if (refusePage(server, "docket", docket, out))
                    return;
                // DocketPage keeps the day range and position in the values of the object passed
                // here, so a search and its later reads must arrive under the same session or
                // connection.
                DocketPage(server, request.session ? request.session : request.connection, docket, out);
                return;
            }
            if (const pugi::xml_node mods = xml::Child(request.root(), "drivmods")) {
                pugi::xml_node out = reply.qiv().append_child("drivmods");
                if (xml::HasAttr(mods, "command"))
                    xml::SetAttr(out, "command", xml::Attr(mods, "command"));
                // <refuse module="qivpisam" element="drivmods" command="delete" reason=".."/>
                if (refusePage(server, "drivmods", mods, out))
                    return;
                // Gets the whole root, not just the element found above, because a request can
                // hold several such sections.
                DriverModsSection(server, request.session, request.root(), out);
                return;
            }
            if (const pugi::xml_node hours = xml::Child(request.root(), "drhours")) {
                pugi::xml_node out = reply.qiv().append_child("drhours");
                if (xml::HasAttr(hours, "command"))
                    xml::SetAttr(out, "command", xml::Attr(hours, "command"));
                if (refusePage(server, "drhours", hours, out))
                    return;
                DriverHoursPage(server, request.session, hours, out);
                return;
            }
        }
        // The section is created before any check so that each failure below has a place for its
        // status.
        pugi::xml_node out = reply.qiv().append_child("kp7");
        const pugi::xml_node in = xml::Child(request.root(), "kp7");
        if (!request.xmlOk || !in) {
            fail(out, QStringLiteral("No kp7 request"));
            return;
        }
        // Echoed in the caller's own spelling; the lower-case copy made further down serves only
        // to choose the command.
        out.append_attribute("command") = xml::Utf8(xml::Attr(in, "command")).constData();
        if (!request.session) {
            fail(out, QStringLiteral("Not logged in"));
            return;
        }
        const QString file = xml::Attr(in, "filename");
        // An invalid result means there is no such file. A file whose key list is empty still
        // passes this test.
        const QVariant layout = server.db.scalar(
            QStringLiteral("SELECT keys FROM isam_files WHERE name=?"), {file});
        if (!layout.isValid()) {
            fail(out, QStringLiteral("Unknown file %1").arg(file));
            return;
        }
        // "DRNO;NAME,DRNO" becomes key 0 {DRNO} and key 1 {NAME, DRNO}. Empty parts between
        // semicolons are kept, so in "A;;B" the field B is still key 2; empty names within a key
        // are dropped.
        m_keys.clear();
        for (const QString &k : layout.toString().split(';'))
            m_keys << k.split(',', Qt::SkipEmptyParts);
        // The scripted refusal is looked up only after the session and file checks, so a request
        // failing those gets its ordinary error instead.
        const QString command = xml::Attr(in, "command").toLower();
        // A scripted refusal: <refuse module="qivpisam" element="kp7" command="append" reason=".."/>.
        if (auto refusal = server.control.takeRefusal(QStringLiteral("qivpisam"), QStringLiteral("kp7"), command)) {
            // Form "ownword": `status` "SUCCESS" (the word given) and the
            // refusal's STATUS beside it, with the reason as description.
            if (refusal->form.compare(QLatin1String("ownword"), Qt::CaseInsensitive) == 0) {
                ApplyRefusal(*refusal, out);
                out.append_attribute("description") = xml::Utf8(refusal->reason).constData();
            } else {
                fail(out, refusal->reason);
            }
            return;
        }
        if (command == QLatin1String("read"))
            read(server, *request.session, file, in, out);
        else if (command == QLatin1String("write"))
            write(server, file, in, out);
        else if (command == QLatin1String("rewrite"))
            rewrite(server, file, in, out);
        else if (command == QLatin1String("delete"))
            remove(server, file, in, out);
        else if (command == QLatin1String("append"))
            append(server, file, out);
        else
            fail(out, QStringLiteral("Unknown command %1").arg(command));
    }

private:
    // The index is the key number. handle() rebuilds the list for each file request before calling
    // a command method; keyFields() and all that depends on it would otherwise work with the
    // previous file's keys.
    QList<QStringList> m_keys; // field names of each key of the current file

    // Only writes the attributes; the caller has to return itself. append_attribute does not
    // replace an existing attribute, so a path must call either fail() or succeed(), and once.
    static void fail(pugi::xml_node out, const QString &description)
    {
        out.append_attribute("status") = "FAILURE";
        out.append_attribute("description") = xml::Utf8(description).constData();
    }
    static void succeed(pugi::xml_node out) { out.append_attribute("status") = "SUCCESS"; }

    // A scripted refusal of a page of a search (<refuse module="qivpisam"
    // element="docket" command="read" .../>, elements "drhours" and
    // "drivmods" likewise, the latter's deletes too):
    // `status` the scripted word ("ERROR" unless given) with the reason as
    // `description`; form "nostatus" gives the description alone,
    // "commanderror" command "ERROR" with it, "nosection" leaves the section
    // out. True when the page was refused (and not read).
    static bool refusePage(ServerContext &server, const char *file, const pugi::xml_node &in, pugi::xml_node out)
    {
        const auto refusal = server.control.takeRefusal(QStringLiteral("qivpisam"), QLatin1String(file),
                                                        xml::Attr(in, "command"));
        if (!refusal)
            return false;
        const QString form = refusal->form.toLower();
        if (form == QLatin1String("nosection")) {
            // This destroys the node behind the caller's `out`, which must not be touched once
            // true is returned.
            out.parent().remove_child(out);
            return true;
        }
        if (!refusal->reason.isEmpty())
            xml::SetAttr(out, "description", refusal->reason);
        // Overwrites the command echoed by handle() and sets no status at all.
        if (form == QLatin1String("commanderror"))
            xml::SetAttr(out, "command", QStringLiteral("ERROR"));
        else if (form != QLatin1String("nostatus"))
            xml::SetAttr(out, "status", refusal->status);
        return true;
    }

    // A key number out of range falls back to the identity: with two keys, readkey 5 orders by key
    // 0. A file without keys yields an empty list.
    QStringList keyFields(int keyno) const
    {
        if (keyno >= 0 && keyno < m_keys.size())
            return m_keys.at(keyno);
        return m_keys.value(0);
    }

    // The tuple has one entry for each key field, blank where the record lacks it, so tuples of
    // the same key line up position by position.
    static QStringList tupleOf(const Record &r, const QStringList &fields)
    {
        QStringList t;
        for (const QString &f : fields)
            t << r.value(f);
        return t;
    }

    // Every record of the file in the order of the key (record number breaks ties).
    QList<Record> load(ServerContext &server, const QString &file, int keyno) const
    {
        // The key values sit inside the JSON text, out of reach of SQL ordering, so the whole file
        // is read and sorted here on each call.
        QList<Record> records;
        for (const QVariantList &row : server.db.select(
                 QStringLiteral("SELECT recno, data FROM isam_records WHERE file=? ORDER BY recno"), {file}))
            records.append(Record{row.at(0).toLongLong(), DecodeFields(row.at(1).toByteArray())});
        const QStringList fields = keyFields(keyno);
        // The rows arrive by record number and a stable sort keeps that order among equal keys.
        // The "isnext" search relies on it.
        std::stable_sort(records.begin(), records.end(), [&fields](const Record &a, const Record &b) {
            return CompareTuple(tupleOf(a, fields), tupleOf(b, fields)) < 0;
        });
        return records;
    }

    // The records of a request's own fields, in request order (the request
    // attributes other than the command's own).
    static QList<QPair<QString, QString>> requestFields(const pugi::xml_node &in)
    {
        // Any other attribute of the request is stored as a field, without a check against the
        // file's layout.
        static const QStringList own = {"command", "filename"};
        QList<QPair<QString, QString>> fields;
        for (pugi::xml_attribute a : in.attributes()) {
            const QString name = QString::fromUtf8(a.name());
            if (!own.contains(name, Qt::CaseInsensitive))
                fields.append({name, QString::fromUtf8(a.value())});
        }
        return fields;
    }

    // Adds fields of a second file to a record already written to the reply. The request's "link"
    // child names that file (linkfile), the field here (linkfield) and the field there
    // (linktofield). Without a match the record goes out unextended.
    void addJoin(ServerContext &server, const pugi::xml_node &in, pugi::xml_node record, const Record &r)
    {
        const pugi::xml_node link = xml::Child(in, "link");
        if (!link)
            return;
        const QString linkfile = xml::Attr(link, "linkfile");
        const QString from = r.value(xml::Attr(link, "linkfield"));
        const QString to = xml::Attr(link, "linktofield");
        for (const QVariantList &row : server.db.select(
                 QStringLiteral("SELECT data FROM isam_records WHERE file=? ORDER BY recno"), {linkfile})) {
            const Record other{0, DecodeFields(row.at(0).toByteArray())};
            // Plain text comparison without case, not the numeric one used for keys: "007" does
            // not join to "7".
            if (other.value(to).compare(from, Qt::CaseInsensitive) != 0)
                continue;
            // The wanted fields are numbered from linkfield0 and the first gap ends the list: with
            // linkfield0 and linkfield2 only the first is added.
            for (int i = 0;; ++i) {
                const QByteArray name = QStringLiteral("linkfield%1").arg(i).toUtf8();
                if (!xml::HasAttr(link, name.constData()))
                    break;
                const QString field = xml::Attr(link, name.constData());
                // The record's own value wins over a joined one of the same name, and no attribute
                // appears twice.
                if (!record.attribute(xml::Utf8(field).constData()))
                    record.append_attribute(xml::Utf8(field).constData()) =
                        xml::Utf8(other.value(field)).constData();
            }
            // Only the first match by record number is joined, even if others would fit.
            return;
        }
    }

    // The record's own fields must be written before addJoin(), which checks them to see which
    // names are taken.
    void emitRecord(ServerContext &server, const pugi::xml_node &in, pugi::xml_node out, const Record &r)
    {
        pugi::xml_node rec = out.append_child("record");
        for (const auto &f : r.fields)
            rec.append_attribute(xml::Utf8(f.first).constData()) = xml::Utf8(f.second).constData();
        addJoin(server, in, rec, r);
    }

    // Works in two steps: the read type chooses a start index and, for "isequal", a filter; one
    // loop then sends up to reccount records and saves the position.
    void read(ServerContext &server, Session &session, const QString &file, const pugi::xml_node &in,
              pugi::xml_node out)
    {
        const QString readtype = xml::Attr(in, "readtype").toLower();
        const int keyno = xml::AttrInt(in, "readkey");
        // Ten records when not given; zero or a negative count still gives one.
        const int reccount = std::max(1, xml::AttrInt(in, "reccount", 10));
        const QStringList fields = keyFields(keyno);
        const QList<Record> records = load(server, file, keyno);
        // One position per file and session, whatever the key: a read by another key replaces it.
        const QString cursorKey = QStringLiteral("isam:") + file.toLower();

        int start = 0;
        std::function<bool(const Record &)> keep = [](const Record &) { return true; };
        if (readtype == QLatin1String("isfirst")) {
            start = 0;
        } else if (readtype == QLatin1String("isnext")) {
            // The position is {key number, key values, record number}. The saved values are
            // compared with those of this request's key, so "isnext" has to name the same readkey
            // as the read it continues.
            const QVariantList cursor = session.values.value(cursorKey).toList();
            if (cursor.isEmpty()) {
                start = int(records.size()); // nothing read yet: nothing follows
            } else {
                const QStringList last = cursor.at(1).toStringList();
                const qint64 lastRec = cursor.at(2).toLongLong();
                // Stays past the end when nothing follows, which gives a success without records.
                start = int(records.size());
                for (int i = 0; i < records.size(); ++i) {
                    // The place is found by value rather than by index, so records added or
                    // deleted between two reads do not shift it. If the last one sent was SMITH
                    // with record number 12, then among SMITH 9, 12 and 15 the read resumes at 15.
                    const int c = CompareTuple(tupleOf(records.at(i), fields), last);
                    if (c > 0 || (c == 0 && records.at(i).recno > lastRec)) {
                        start = i;
                        break;
                    }
                }
            }
        } else if (readtype == QLatin1String("isgteq")) {
            // Builds the wanted key from attributes named after the key's fields. With wanted 5
            // and records 3, 7 and 9 the read starts at 7; if all are smaller it sends nothing.
            QStringList wanted;
            for (const QString &f : fields)
                wanted << xml::Attr(in, xml::Utf8(f).constData());
            start = int(records.size());
            for (int i = 0; i < records.size(); ++i)
                if (CompareTuple(tupleOf(records.at(i), fields), wanted) >= 0) {
                    start = i;
                    break;
                }
        } else if (readtype == QLatin1String("isequal")) {
            // Each attribute not listed here is a condition, whether or not its field belongs to
            // the key; the key only sets the order. With no condition every record matches.
            static const QStringList own = {"command", "filename", "readtype", "readkey", "reccount"};
            QList<QPair<QString, QString>> match;
            for (pugi::xml_attribute a : in.attributes()) {
                const QString name = QString::fromUtf8(a.name());
                if (!own.contains(name, Qt::CaseInsensitive))
                    match.append({name, QString::fromUtf8(a.value())});
            }
            // The filter lasts for this request only. An "isnext" afterwards goes on in key order
            // from the last match and does not apply it again.
            keep = [match](const Record &r) {
                for (const auto &m : match)
                    if (CompareKeyValue(r.value(m.first), m.second) != 0)
                        return false;
                return true;
            };
        } else {
            fail(out, QStringLiteral("Unknown read type %1").arg(readtype));
            return;
        }

        // Finding no record is still a success; the caller recognises the end by the missing
        // records.
        succeed(out);
        int sent = 0;
        for (int i = start; i < records.size() && sent < reccount; ++i) {
            const Record &r = records.at(i);
            if (!keep(r))
                continue;
            emitRecord(server, in, out, r);
            ++sent;
            // Saved after each record sent, so the last one sent stands. Records the filter skips
            // do not move the position, and a read that sends nothing leaves the old one in place.
            session.values.insert(cursorKey, QVariantList{keyno, tupleOf(r, fields), r.recno});
        }
    }

    // The stored record with the same identity (key 0) as the given fields.
    qint64 findByIdentity(ServerContext &server, const QString &file, const Record &r)
    {
        // Identities compare like keys, so "1" finds a record stored as "001". The result is its
        // record number, or 0 when there is none.
        const QStringList identity = keyFields(0);
        for (const Record &s : load(server, file, 0))
            if (CompareTuple(tupleOf(s, identity), tupleOf(r, identity)) == 0)
                return s.recno;
        return 0;
    }

    // Stores exactly the fields sent, in their order, once no record with the same identity is
    // found.
    void write(ServerContext &server, const QString &file, const pugi::xml_node &in, pugi::xml_node out)
    {
        const Record r{0, requestFields(in)};
        if (findByIdentity(server, file, r)) {
            fail(out, QStringLiteral("Record already exists"));
            return;
        }
        server.db.run(QStringLiteral("INSERT INTO isam_records(file, data) VALUES(?,?)"),
                      {file, EncodeFields(r.fields)});
        succeed(out);
        // Signalled only after the table has been altered; a failed request returns earlier and
        // signals nothing.
        server.changed(QStringLiteral("isam:") + file, QString());
    }

    // Replaces the whole record: a field left out of the request is lost, so callers must send
    // them all. The record number stays, and with it the place among equal keys.
    void rewrite(ServerContext &server, const QString &file, const pugi::xml_node &in, pugi::xml_node out)
    {
        const Record r{0, requestFields(in)};
        const qint64 recno = findByIdentity(server, file, r);
        if (!recno) {
            fail(out, QStringLiteral("Record not found"));
            return;
        }
        server.db.run(QStringLiteral("UPDATE isam_records SET data=? WHERE recno=?"),
                      {EncodeFields(r.fields), recno});
        succeed(out);
        server.changed(QStringLiteral("isam:") + file, QString());
    }

    // Only the identity fields select the record; other attributes are ignored. Deleting the
    // record a session read last does not upset its "isnext", which compares values and needs no
    // such row.
    void remove(ServerContext &server, const QString &file, const pugi::xml_node &in, pugi::xml_node out)
    {
        const Record r{0, requestFields(in)};
        const qint64 recno = findByIdentity(server, file, r);
        if (!recno) {
            fail(out, QStringLiteral("Record not found"));
            return;
        }
        server.db.run(QStringLiteral("DELETE FROM isam_records WHERE recno=?"), {recno});
        succeed(out);
        server.changed(QStringLiteral("isam:") + file, QString());
    }

    // A blank record of the file's layout; a single whole-number identity
    // field gets the next free number.
    void append(ServerContext &server, const QString &file, pugi::xml_node out)
    {
        // Nothing is stored here: the reply is a template and the record exists only after a
        // "write". The number is not reserved either, so two appends without a write between them
        // offer the same one.
        const QStringList fields = server.db.scalar(
            QStringLiteral("SELECT fields FROM isam_files WHERE name=?"), {file}).toString().split(',', Qt::SkipEmptyParts);
        const QStringList identity = keyFields(0);
        Record blank;
        for (const QString &f : fields)
            blank.fields.append({f, QString()});
        // An identity of several fields is left blank for the caller to fill in.
        if (identity.size() == 1) {
            // Text that is no number counts as 0 and gaps are not filled: identities 3, 7 and X
            // give 8, an empty file gives 1.
            qlonglong highest = 0;
            for (const Record &s : load(server, file, 0))
                highest = std::max(highest, s.value(identity.first()).toLongLong());
            for (auto &f : blank.fields)
                if (f.first.compare(identity.first(), Qt::CaseInsensitive) == 0)
                    f.second = QString::number(highest + 1);
        }
        succeed(out);
        pugi::xml_node rec = out.append_child("record");
        for (const auto &f : blank.fields)
            rec.append_attribute(xml::Utf8(f.first).constData()) = xml::Utf8(f.second).constData();
    }

    // Seeds the files from data/isam/*.xml: a root "isamfile" with `name`,
    // `keys` (keys separated by ";", the fields of a key by ",") and
    // `fields` (the layout), holding "record" elements.
    static void seed(ServerContext &server)
    {
        const QDir dir(server.dataFile(QStringLiteral("isam")));
        // Files are taken in name order; if two define the same `name`, the later one replaces the
        // layout and records of the earlier.
        for (const QString &name : dir.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            pugi::xml_document doc;
            // A file that cannot be opened or parsed is skipped without stopping the rest.
            if (!f.open(QIODevice::ReadOnly) || !xml::Parse(f.readAll(), doc))
                continue;
            const pugi::xml_node root = doc.document_element();
            const QString file = xml::Attr(root, "name");
            server.db.run(QStringLiteral("INSERT OR REPLACE INTO isam_files(name, fields, keys) VALUES(?,?,?)"),
                          {file, xml::Attr(root, "fields"), xml::Attr(root, "keys")});
            // Old records go first, since the inserts below would otherwise add a second set at
            // each seeding.
            server.db.run(QStringLiteral("DELETE FROM isam_records WHERE file=?"), {file});
            // Document order becomes record number order, which later decides ties between equal
            // keys and which record a join picks.
            for (pugi::xml_node r = root.first_child(); r; r = r.next_sibling()) {
                if (!xml::Is(r, "record"))
                    continue;
                QList<QPair<QString, QString>> fields;
                for (pugi::xml_attribute a : r.attributes())
                    fields.append({QString::fromUtf8(a.name()), QString::fromUtf8(a.value())});
                server.db.run(QStringLiteral("INSERT INTO isam_records(file, data) VALUES(?,?)"),
                              {file, EncodeFields(fields)});
            }
        }
    }
};

} // namespace

TESTSERVER_MODULE("qivpisam", IsamModule)

// The records of a keyed file, in record order, for the modules that serve
// a file's own search form.
QList<QPair<qint64, QList<QPair<QString, QString>>>> IsamFileRecords(ServerContext &server, const QString &file)
{
    // Needs no key layout and so works outside a file request. An unknown file simply gives an
    // empty list.
    QList<QPair<qint64, QList<QPair<QString, QString>>>> out;
    for (const QVariantList &row : server.db.select(
             QStringLiteral("SELECT recno, data FROM isam_records WHERE file=? ORDER BY recno"), {file}))
        out.append({row.at(0).toLongLong(), DecodeFields(row.at(1).toByteArray())});
    return out;
}

// Unlike the "write" command this neither looks for an existing identity nor calls
// server.changed(); both are left to the caller.
void IsamAddRecord(ServerContext &server, const QString &file, const QList<QPair<QString, QString>> &fields)
{
    server.db.run(QStringLiteral("INSERT INTO isam_records(file, data) VALUES(?,?)"), {file, EncodeFields(fields)});
}

// Record numbers are unique across all files, so no file name is needed; a number that does not
// exist deletes nothing. No change is signalled here either.
void IsamDeleteRecord(ServerContext &server, qint64 recno)
{
    server.db.run(QStringLiteral("DELETE FROM isam_records WHERE recno=?"), {recno});
}
