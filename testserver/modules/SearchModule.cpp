// "search": the customer search. The request's "SEARCH" section (type
// "customer") asks for a partial match of one field: "code" and "name" match
// the customer's code or name by its start, without regard to case; "phone"
// matches when the digits given are found among the digits of the business
// or delivery phone. At most "limit" customers (10 when not given) come back
// in the reply's "search" section, with "items" their number; each a
// "customer" element with clno, cname, suburb and phone. Another field is
// refused with command "ERROR" and an "error" text.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "jobs/StoredXml.h"
#include "Xml.h"

namespace {

QString Digits(const QString &text)
{
    QString d;
    for (const QChar ch : text)
        if (ch.isDigit())
            d += ch;
    return d;
}

} // namespace

class SearchModule : public Module
{
public:
    void handle(ServerContext &server, Request &request, Reply &reply) override
    {
        pugi::xml_node root = reply.doc.append_child("qiv");
        pugi::xml_node out = root.append_child("search");
        const pugi::xml_node in = request.xmlOk ? xml::Child(request.root(), "SEARCH") : pugi::xml_node();
        auto refuse = [&out](const QString &error) {
            xml::SetAttr(out, "command", QStringLiteral("ERROR"));
            xml::SetAttr(out, "error", error);
        };
        if (!in)
            return refuse(QStringLiteral("No search in the request"));
        if (xml::Attr(in, "type").compare(QLatin1String("customer"), Qt::CaseInsensitive) != 0)
            return refuse(QStringLiteral("Cannot search for \"%1\"").arg(xml::Attr(in, "type")));
        const QString field = xml::Attr(in, "field").trimmed().toLower();
        if (field != QLatin1String("code") && field != QLatin1String("name") && field != QLatin1String("phone"))
            return refuse(QStringLiteral("Cannot search customers by \"%1\"").arg(xml::Attr(in, "field")));
        if (auto refusal = server.control.takeRefusal(QStringLiteral("search"), QStringLiteral("SEARCH"), QString()))
            return refuse(refusal->reason);
        const QString value = xml::Attr(in, "value").trimmed();
        const int limit = xml::AttrInt(in, "limit", 10);
        int items = 0;
        const auto rows = server.db.select(QStringLiteral("SELECT xml FROM customers ORDER BY clno COLLATE NOCASE"));
        for (const auto &row : rows) {
            if (items >= limit)
                break;
            pugi::xml_document doc;
            if (!StoredXml::Parse(row.value(0).toString(), doc))
                continue;
            const pugi::xml_node c = doc.document_element();
            bool match = false;
            if (field == QLatin1String("code"))
                match = xml::Attr(c, "clno").startsWith(value, Qt::CaseInsensitive);
            else if (field == QLatin1String("name"))
                match = xml::Attr(c, "cname").startsWith(value, Qt::CaseInsensitive);
            else
                match = Digits(xml::Attr(c, "bphone")).contains(Digits(value))
                        || Digits(xml::Attr(c, "dphone")).contains(Digits(value));
            if (!match)
                continue;
            pugi::xml_node e = out.append_child("customer");
            xml::SetAttr(e, "clno", xml::Attr(c, "clno"));
            xml::SetAttr(e, "cname", xml::Attr(c, "cname"));
            xml::SetAttr(e, "suburb", xml::Attr(c, "dsub"));
            xml::SetAttr(e, "phone", xml::Attr(c, "bphone"));
            ++items;
        }
        xml::SetAttr(out, "items", qint64(items));
    }
};

TESTSERVER_MODULE("search", SearchModule)
