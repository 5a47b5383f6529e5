// "qivpsmallfiles": the XML files the server keeps for the site, by name
// (case-insensitive). Seeded from the data folder's "files/" sub-folder.
//   xmlload filename [rootname] -> section xmlload, STATUS "SUCCESS" and the
//                                   file's root element as its child (its
//                                   comments and processing instructions kept)
//   xmlsave filename + element  -> stores the element as the file; STATUS
//   xml filename                -> as xmlload, in a section named xml
//   xmlcopy filename newname    -> stores the file's content as it is (whether
//                                  it reads as XML or not) under newname;
//                                  STATUS "SUCCESS" with copied "true", or
//                                  copied "false" when there is no such file;
//                                  refused with exists "true" when a file is
//                                  already stored under newname (a copy never
//                                  replaces one)
// Other helpers add the module's reference-table commands from their own files.
#include "SectionModule.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/PtvDemoTransfer.h"

#include <QDir>
#include <QFile>


namespace {

bool SafeName(const QString &name)
{
    return !name.trimmed().isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && name != QLatin1String("..") && name != QLatin1String(".");
}

std::string Utf8Text(const pugi::xml_node &node)
{
    return xml::Text(node, true);
}

} // namespace

class SmallFilesModule : public SectionModule
{
public:
    SmallFilesModule()
        : SectionModule(QStringLiteral("qivpsmallfiles"))
    {
        command(QStringLiteral("xmlload"), QString(), &Load);
        command(QStringLiteral("xml"), QString(), &Load);
        command(QStringLiteral("xmlsave"), QString(), &Save);
        command(QStringLiteral("xmlcopy"), QString(), &Copy);
    }

    void init(ServerContext &server) override
    {
        server.db.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS files(name TEXT PRIMARY KEY COLLATE NOCASE, content TEXT, saved TEXT);"));
        if (!server.seeding)
            return;
        const QDir dir(server.dataFile(QStringLiteral("files")));
        for (const QString &name : dir.entryList({QStringLiteral("*.xml")}, QDir::Files)) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                server.db.run(QStringLiteral("INSERT OR REPLACE INTO files(name, content) VALUES(?,?)"),
                              {name, QString::fromUtf8(f.readAll())});
        }
    }

private:
    static void Load(Command &c)
    {
        const QString name = c.attr("filename");
        xml::SetAttr(c.out, "filename", name);
        const QVariant content =
            c.server.db.scalar(QStringLiteral("SELECT content FROM files WHERE name = ?"), {name.trimmed()});
        if (!content.isValid()) {
            c.fail(QStringLiteral("file \"%1\" not found").arg(name));
            return;
        }
        pugi::xml_document file;
        const QByteArray utf8 = content.toString().toUtf8();
        if (!file.load_buffer(utf8.constData(), size_t(utf8.size()),
                              pugi::parse_default | pugi::parse_comments | pugi::parse_pi, pugi::encoding_utf8)
            || !file.document_element()) {
            c.fail(QStringLiteral("file \"%1\" is not XML").arg(name));
            return;
        }
        // The demo layout's route planner reads the demo transfer file.
        FillPtvTransferServer(c.server, c.out.append_copy(file.document_element()));
        c.success();
    }

    static void Save(Command &c)
    {
        const QString name = c.attr("filename").trimmed();
        xml::SetAttr(c.out, "filename", name);
        pugi::xml_node data = c.in.first_child();
        while (data && data.type() != pugi::node_element)
            data = data.next_sibling();
        if (!SafeName(name)) {
            c.fail(QStringLiteral("invalid file name \"%1\"").arg(name));
            return;
        }
        if (!data) {
            c.fail(QStringLiteral("nothing to save in \"%1\"").arg(name));
            return;
        }
        const std::string text = Utf8Text(data);
        c.server.db.run(QStringLiteral("INSERT OR REPLACE INTO files(name, content, saved) VALUES(?,?,datetime('now'))"),
                        {name, QString::fromUtf8(text.data(), qsizetype(text.size()))});
        c.success();
        emit c.server.changed(QStringLiteral("files"), name);
    }

    static void Copy(Command &c)
    {
        const QString name = c.attr("filename").trimmed();
        const QString to = c.attr("newname").trimmed();
        xml::SetAttr(c.out, "filename", name);
        xml::SetAttr(c.out, "newname", to);
        if (!SafeName(to) || to.compare(name, Qt::CaseInsensitive) == 0) {
            c.fail(QStringLiteral("invalid file name \"%1\"").arg(to));
            return;
        }
        const QVariant content = c.server.db.scalar(QStringLiteral("SELECT content FROM files WHERE name = ?"), {name});
        if (!content.isValid()) {
            xml::SetAttr(c.out, "copied", QStringLiteral("false"));
            c.success();
            return;
        }
        if (c.server.db.scalar(QStringLiteral("SELECT 1 FROM files WHERE name = ?"), {to}).isValid()) {
            xml::SetAttr(c.out, "exists", QStringLiteral("true"));
            c.fail(QStringLiteral("file \"%1\" exists").arg(to));
            return;
        }
        c.server.db.run(QStringLiteral("INSERT INTO files(name, content, saved) VALUES(?,?,datetime('now'))"),
                        {to, content.isNull() ? QVariant(QString()) : content});
        xml::SetAttr(c.out, "copied", QStringLiteral("true"));
        c.success();
        emit c.server.changed(QStringLiteral("files"), to);
    }
};

TESTSERVER_MODULE("qivpsmallfiles", SmallFilesModule)
