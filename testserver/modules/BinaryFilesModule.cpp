// "qivpbinaryfiles": binary files the server hands out as file replies, by
// name (case-insensitive), seeded from the data folder's "binary/" sub-folder.
//   loadimage filename -> the file's bytes (a file reply)
// A name the server does not hold gets an empty reply (the console's request
// then fails).
#include "SectionModule.h"
#include "ServerContext.h"
#include "Xml.h"

#include <QDir>
#include <QFile>

class BinaryFilesModule : public SectionModule
{
public:
    BinaryFilesModule()
        : SectionModule(QStringLiteral("qivpbinaryfiles"))
    {
        command(QStringLiteral("loadimage"), QString(), &LoadImage);
    }

    void init(ServerContext &server) override
    {
        server.db.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS binaryfiles(name TEXT PRIMARY KEY COLLATE NOCASE, bytes BLOB);"));
        if (!server.seeding)
            return;
        const QDir dir(server.dataFile(QStringLiteral("binary")));
        for (const QString &name : dir.entryList(QDir::Files)) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                server.db.run(QStringLiteral("INSERT OR REPLACE INTO binaryfiles(name, bytes) VALUES(?,?)"),
                              {name, f.readAll()});
        }
    }

private:
    static void LoadImage(Command &c)
    {
        const QVariant bytes = c.server.db.scalar(QStringLiteral("SELECT bytes FROM binaryfiles WHERE name = ?"),
                                                  {c.attr("filename").trimmed()});
        if (!bytes.isValid()) {
            c.fail(QStringLiteral("file \"%1\" not found").arg(c.attr("filename")));
            return;
        }
        c.reply.setFile(bytes.toByteArray());
        c.success();
    }
};

TESTSERVER_MODULE("qivpbinaryfiles", BinaryFilesModule)
