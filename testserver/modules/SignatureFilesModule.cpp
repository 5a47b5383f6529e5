// "signature" and "photo": proof-of-delivery images and attached files by id,
// from the stored binary files (seeded from the data folder's "binary/"):
//   signature: <signature id>              -> "sig<id>.gif"
//              <photo id [maxwidth]>       -> "photo<id>.*" (a thumbnail is a
//                                             PNG, an attachment any file)
//   photo:     <photo id maxwidth>         -> "photo<id>.jpg"
// The bytes are answered as they are stored (no scaling). An id the server
// does not hold gets a reply without body (the console's request fails).
#include "SectionModule.h"
#include "ServerContext.h"
#include "Xml.h"

namespace {

QVariant Bytes(ServerContext &server, const QString &name)
{
    return server.db.scalar(QStringLiteral("SELECT bytes FROM binaryfiles WHERE name = ?"), {name});
}

QVariant AnyPhoto(ServerContext &server, int id)
{
    const QVariant v = server.db.scalar(
        QStringLiteral("SELECT bytes FROM binaryfiles WHERE name LIKE ? ORDER BY name LIMIT 1"),
        {QStringLiteral("photo%1.%").arg(id)});
    return v;
}

void Answer(Command &c, const QVariant &bytes, const QString &what)
{
    if (!bytes.isValid() || c.attrInt("id") <= 0) {
        c.fail(QStringLiteral("%1 %2 not found").arg(what, c.attr("id")));
        return;
    }
    c.reply.setFile(bytes.toByteArray());
    c.success();
}

} // namespace

class SignatureFilesModule : public SectionModule
{
public:
    SignatureFilesModule()
        : SectionModule(QStringLiteral("signature"))
    {
        command(QStringLiteral("signature"), QString(), [](Command &c) {
            Answer(c, Bytes(c.server, QStringLiteral("sig%1.gif").arg(c.attrInt("id"))), QStringLiteral("signature"));
        });
        command(QStringLiteral("photo"), QString(), [](Command &c) {
            Answer(c, AnyPhoto(c.server, c.attrInt("id")), QStringLiteral("photo"));
        });
    }
};

class PhotoFilesModule : public SectionModule
{
public:
    PhotoFilesModule()
        : SectionModule(QStringLiteral("photo"))
    {
        command(QStringLiteral("photo"), QString(), [](Command &c) {
            Answer(c, Bytes(c.server, QStringLiteral("photo%1.jpg").arg(c.attrInt("id"))), QStringLiteral("photo"));
        });
    }
};

TESTSERVER_MODULE("signature", SignatureFilesModule)
TESTSERVER_MODULE("photo", PhotoFilesModule)
