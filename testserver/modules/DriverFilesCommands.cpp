// A driver's documents:
//
//   despatch job driverfilelist    the documents of `driver`: one "file" per
//                      document (filename, description, added, id) inside
//                      the reply section, in id order
//   despatch job driverfiledelete  removes the document `id` of `driver`;
//                      an unknown one is refused
//   adddriverdocument  (root "sig", content types 7-9) stores the file after
//                      the XML for `drno` under `filename`: "SUCCESS" with
//                      the new id; an unknown driver, no file or a file over
//                      5,000,000 bytes is refused
//
// The bytes go to the binary files as "photo<id>.<ext>", so the "signature"
// module's `photo` request serves them by id.
//
// Demo: documents of drivers 1 and 2 (a PDF, a GIF, a JPEG and the hidden
// driver photo); driver 3's main photo (twice) and secondary photo.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "drivers/DriverStore.h"

#include <QDateTime>
#include <QFile>

namespace {

constexpr qint64 kMaxFile = 5000000;

QString Extension(const QString &filename)
{
    const int dot = filename.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : filename.mid(dot + 1).toLower();
}

bool KnownDriver(ServerContext &server, int drno)
{
    for (const DriverStore::Driver &d : DriverStore::Drivers(server))
        if (d.number == drno)
            return true;
    return false;
}

int Store(ServerContext &server, int id, int drno, const QString &filename, const QString &description,
          const QByteArray &bytes)
{
    if (id <= 0)
        id = qMax(14150, server.db.scalar(QStringLiteral("SELECT coalesce(max(id), 0) FROM driverdocs")).toInt() + 1);
    QString ext = Extension(filename);
    if (ext.isEmpty())
        ext = QStringLiteral("bin");
    server.db.run(QStringLiteral("INSERT OR REPLACE INTO driverdocs(id, drno, filename, description, added)"
                                 " VALUES(?,?,?,?,?)"),
                  {id, drno, filename, description,
                   QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"))});
    server.db.run(QStringLiteral("INSERT OR REPLACE INTO binaryfiles(name, bytes) VALUES(?,?)"),
                  {QStringLiteral("photo%1.%2").arg(id).arg(ext), bytes});
    return id;
}

// A file of the data folder's "binary/" (the demo pictures).
QByteArray DataBytes(ServerContext &server, const QString &name)
{
    QFile f(server.dataFile(QStringLiteral("binary/") + name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void CreateDriverFilesTables(ServerContext &server)
{
    server.db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS driverdocs(id INTEGER PRIMARY KEY, drno INTEGER,"
                                  " filename TEXT, description TEXT, added TEXT);"
                                  "CREATE TABLE IF NOT EXISTS binaryfiles(name TEXT PRIMARY KEY COLLATE NOCASE, bytes BLOB);"));
    if (!server.seeding)
        return;
    const QByteArray pdf("%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                         "2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n");
    Store(server, 14100, 1, QStringLiteral("licence.pdf"), QStringLiteral("Driver licence"), pdf);
    Store(server, 14101, 1, QStringLiteral("insurance.gif"), QStringLiteral("Insurance certificate"),
          DataBytes(server, QStringLiteral("sig7001.gif")));
    Store(server, 14102, 1, QStringLiteral("vehicle.jpg"), QStringLiteral("Vehicle photo"),
          DataBytes(server, QStringLiteral("photo8001.jpg")));
    Store(server, 14103, 1, QStringLiteral("1_driverphoto.jpg"), QStringLiteral("Driver photo"),
          DataBytes(server, QStringLiteral("photo8002.jpg")));
    Store(server, 14104, 2, QStringLiteral("induction.pdf"), QStringLiteral("Site induction"), pdf);
    // Driver 3's photos: an older and a newer main photo (the later entry is
    // the one shown) and a secondary photo stored turned, with orientation 6.
    for (int id : {16400, 16401, 16402})
        Store(server, id, 3, id == 16401 ? QStringLiteral("3_driversecondaryphoto.jpg") : QStringLiteral("3_driverphoto.jpg"),
              id == 16401 ? QStringLiteral("Driver with vehicle") : QStringLiteral("Driver photo"),
              DataBytes(server, QStringLiteral("driverphoto%1.jpg").arg(id)));
}

void List(Command &c)
{
    const int drno = c.attrInt("driver");
    const auto rows = c.server.db.select(
        QStringLiteral("SELECT id, filename, description, added FROM driverdocs WHERE drno = ? ORDER BY id"), {drno});
    for (const QVariantList &r : rows) {
        pugi::xml_node f = c.out.append_child("file");
        xml::SetAttr(f, "id", r.value(0).toInt());
        xml::SetAttr(f, "filename", r.value(1).toString());
        xml::SetAttr(f, "description", r.value(2).toString());
        const QDateTime added = QDateTime::fromString(r.value(3).toString(), QStringLiteral("yyyyMMddHHmmss"));
        xml::SetAttr(f, "added", added.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
    }
    c.success();
}

void Delete(Command &c)
{
    const int id = c.attrInt("id");
    const QString ext = Extension(
        c.server.db.scalar(QStringLiteral("SELECT filename FROM driverdocs WHERE id = ? AND drno = ?"),
                           {id, c.attrInt("driver")})
            .toString());
    if (!c.server.db.scalar(QStringLiteral("SELECT count(*) FROM driverdocs WHERE id = ? AND drno = ?"),
                            {id, c.attrInt("driver")})
             .toInt())
        return c.fail(QStringLiteral("File %1 not found").arg(id));
    c.server.db.run(QStringLiteral("DELETE FROM driverdocs WHERE id = ?"), {id});
    c.server.db.run(QStringLiteral("DELETE FROM binaryfiles WHERE name LIKE ?"), {QStringLiteral("photo%1.%").arg(id)});
    c.success();
}

class AddDriverDocumentModule : public Module
{
public:
    void handle(ServerContext &server, Request &request, Reply &reply) override
    {
        pugi::xml_node out = reply.qiv().append_child("sig");
        const pugi::xml_node in = request.root();
        const int drno = xml::AttrInt(in, "drno");
        const QString filename = xml::Attr(in, "filename");
        QString reason;
        if (auto r = server.control.takeRefusal(QStringLiteral("adddriverdocument"), QStringLiteral("sig"), QString())) {
            ApplyRefusal(*r, out);
            return;
        }
        if (!request.xmlOk || request.contentType < 7 || request.fileBytes.isEmpty() || filename.isEmpty())
            reason = QStringLiteral("No file");
        else if (!KnownDriver(server, drno))
            reason = QStringLiteral("Driver %1 not found").arg(drno);
        else if (request.fileBytes.size() > kMaxFile)
            reason = QStringLiteral("File too large");
        if (!reason.isEmpty()) {
            xml::SetAttr(out, "STATUS", QStringLiteral("ERROR"));
            xml::SetAttr(out, "error", reason);
            return;
        }
        const int id = Store(server, 0, drno, filename, QString(), request.fileBytes);
        xml::SetAttr(out, "STATUS", QStringLiteral("SUCCESS"));
        xml::SetAttr(out, "id", id);
    }
};

} // namespace

TESTSERVER_INIT("driverfiles", CreateDriverFilesTables)
TESTSERVER_MODULE("adddriverdocument", AddDriverDocumentModule)
TESTSERVER_COMMAND("despatch", "job", "driverfilelist", List)
TESTSERVER_COMMAND("despatch", "job", "driverfiledelete", Delete)
