// "FrequentAddressMaintenance": adds a frequent address of a customer. The
// request's root is "common" and carries the values as attributes
// (customer, command "ADD", number, name, address0..address3, suburb); the
// reply's root "common" carries status "SUCCESS", or "ERROR" with a reason.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"

// Adds customers' frequent addresses to the table `freqaddresses`, which init creates and handle
// then queries and extends. A request passes through a chain of checks, and the first one that
// fails writes the reply and ends the work, so the insert is reached only by a request that passed
// them all. The object holds no state of its own; what one request leaves for the next is in the
// table.
class FrequentAddressModule : public Module
{
public:
    void init(ServerContext &server) override
    {
        // An existing table keeps its rows; AUTOINCREMENT means the id of a deleted address is not
        // given out again.
        server.db.exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS freqaddresses(id INTEGER PRIMARY KEY AUTOINCREMENT, customer TEXT,"
            " name TEXT, address0 TEXT, address1 TEXT, address2 TEXT, address3 TEXT, suburb INTEGER);"));
    }

    void handle(ServerContext &server, Request &request, Reply &reply) override
    {
        pugi::xml_node out = reply.doc.append_child("common");
        auto refuse = [&out](const QString &reason) {
            xml::SetAttr(out, "status", QStringLiteral("ERROR"));
            xml::SetAttr(out, "reason", reason);
        };
        // Unparsed XML becomes a null node, so one test refuses both it and a wrong root.
        const pugi::xml_node in = request.xmlOk ? request.root() : pugi::xml_node();
        if (!in || !xml::Is(in, "common"))
            return refuse(QStringLiteral("expected a common root"));
        if (xml::Attr(in, "command").compare(QLatin1String("ADD"), Qt::CaseInsensitive) != 0)
            return refuse(QStringLiteral("unknown command \"%1\"").arg(xml::Attr(in, "command")));
        const QString customer = xml::Attr(in, "customer").trimmed();
        const QString name = xml::Attr(in, "name").trimmed();
        if (customer.isEmpty())
            return refuse(QStringLiteral("no customer"));
        if (name.isEmpty())
            return refuse(QStringLiteral("no address name"));
        // Asked only after the field checks, so a malformed request gets its own reason, and
        // before the insert, so a scripted refusal adds no row.
        if (auto refusal = server.control.takeRefusal(QStringLiteral("FrequentAddressMaintenance"),
                                                      QStringLiteral("common"), QStringLiteral("ADD")))
            return refuse(refusal->reason);
        // NOCASE covers the name only and folds ASCII letters: with "Depot" stored, "DEPOT" is
        // refused for the same customer but accepted for another.
        const QVariant known = server.db.scalar(
            QStringLiteral("SELECT count(*) FROM freqaddresses WHERE customer=? AND name=? COLLATE NOCASE"),
            {customer, name});
        if (known.toInt() > 0)
            return refuse(QStringLiteral("%1 already has a frequent address named %2").arg(customer, name));
        server.db.run(QStringLiteral("INSERT INTO freqaddresses(customer, name, address0, address1, address2,"
                                     " address3, suburb) VALUES(?,?,?,?,?,?,?)"),
                      {customer, name, xml::Attr(in, "address0"), xml::Attr(in, "address1"),
                       xml::Attr(in, "address2"), xml::Attr(in, "address3"), xml::AttrInt(in, "suburb")});
        xml::SetAttr(out, "status", QStringLiteral("SUCCESS"));
        // The new row's id, so it must be read before any other insert; the request's own `number`
        // is not used.
        xml::SetAttr(out, "number", server.db.lastInsertId());
    }
};

TESTSERVER_MODULE("FrequentAddressMaintenance", FrequentAddressModule)
