// "customer": the details of a customer (section "customer", type "details")
// with its contacts, balances, reference settings, first reference list and
// rates, from the demo customers ("customers.xml" of the data folder); and
// (type "common") the frequent addresses of a customer ("clno") or the global
// list ("global" "true"), each a "COMMON" element inside one "COMMON"
// wrapper. Frequent addresses are those "FrequentAddressMaintenance" stored
// and the demo's ("frequentaddresses.xml"; an empty customer is the global
// list).
#include "ModuleTable.h"
#include "SectionModule.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/CustomerStore.h"

namespace {

// Answers the two kinds of customer request and keeps the table of frequent addresses behind one
// of them. Start-up creates the table and, on a newly seeded state, fills it from the demo file;
// requests then only read it. Details is the single entry point: it picks the kind by the type
// attribute and hands frequent-address requests to Common. Each path ends the reply once, with
// success or a failure text.
const char *const FrequentTable =
    "CREATE TABLE IF NOT EXISTS freqaddresses(id INTEGER PRIMARY KEY AUTOINCREMENT, customer TEXT,"
    " name TEXT, address0 TEXT, address1 TEXT, address2 TEXT, address3 TEXT, suburb INTEGER);";

void Common(Command &c)
{
    const bool global = c.attr("global").trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    const QString clno = global ? QString() : c.attr("clno").trimmed();
    // A global request names no customer, so only a request for one customer is checked against
    // the customers table. An unknown number fails before the wrapper is added; a known customer
    // without addresses gets an empty wrapper and success.
    if (!global && c.server.db.scalar(QStringLiteral("SELECT count(*) FROM customers WHERE clno=?"), {clno}).toInt() == 0) {
        c.fail(QStringLiteral("Customer %1 not found").arg(clno));
        return;
    }
    pugi::xml_node wrapper = c.out.append_child("COMMON");
    // The left join keeps an address whose suburb code has no company 0 row: it goes out with an
    // empty subname, postcode 0 and its stored code as subno. Ordering by id gives the order of
    // insertion.
    const auto rows = c.server.db.select(
        QStringLiteral("SELECT f.name, f.address0, f.address1, f.address2, f.address3, f.suburb,"
                       " COALESCE(s.name, ''), COALESCE(s.postcode, 0) FROM freqaddresses f"
                       " LEFT JOIN suburbs s ON s.code = f.suburb AND s.company = 0"
                       " WHERE f.customer = ? COLLATE NOCASE ORDER BY f.id"),
        {clno});
    for (const auto &row : rows) {
        pugi::xml_node a = wrapper.append_child("COMMON");
        xml::SetAttr(a, "name", row.value(0).toString());
        // The columns count from 0 and the reply's attributes from 1, so address0 becomes addr1
        // and address3 becomes addr4.
        xml::SetAttr(a, "addr1", row.value(1).toString());
        xml::SetAttr(a, "addr2", row.value(2).toString());
        xml::SetAttr(a, "addr3", row.value(3).toString());
        xml::SetAttr(a, "addr4", row.value(4).toString());
        xml::SetAttr(a, "subname", row.value(6).toString());
        xml::SetAttr(a, "postcode", row.value(7).toLongLong());
        xml::SetAttr(a, "subno", row.value(5).toLongLong());
    }
    c.success();
}

void Details(Command &c)
{
    // Common sets the outcome itself, so nothing may follow it here.
    if (c.attr("type").compare(QLatin1String("common"), Qt::CaseInsensitive) == 0) {
        Common(c);
        return;
    }
    if (c.attr("type").compare(QLatin1String("details"), Qt::CaseInsensitive) != 0) {
        c.fail(QStringLiteral("unknown customer request type \"%1\"").arg(c.attr("type")));
        return;
    }
    if (!CustomerStore::LoadDetails(c.server, c.attr("clno"), c.out)) {
        c.fail(QStringLiteral("Customer %1 not found").arg(c.attr("clno")));
        return;
    }
    c.success();
}

} // namespace

class CustomerModule : public SectionModule
{
public:
    CustomerModule() : SectionModule(QStringLiteral("customer"))
    {
        // The empty action leaves the choice between the kinds to Details.
        command(QStringLiteral("customer"), QString(), Details);
    }

    void init(ServerContext &server) override
    {
        CustomerStore::Init(server);
        server.db.exec(QString::fromLatin1(FrequentTable));
        // The inserts below have no duplicate check, so running them on every start would add the
        // demo addresses again.
        if (!server.seeding)
            return;
        pugi::xml_document doc;
        if (!xml::LoadFile(server.dataFile(QStringLiteral("frequentaddresses.xml")), doc))
            return;
        for (pugi::xml_node a = doc.document_element().first_child(); a; a = a.next_sibling()) {
            // Comments, text and elements other than address are passed over.
            if (a.type() != pugi::node_element || !xml::Is(a, "address"))
                continue;
            server.db.run(QStringLiteral("INSERT INTO freqaddresses(customer, name, address0, address1, address2,"
                                         " address3, suburb) VALUES(?,?,?,?,?,?,?)"),
                          {xml::Attr(a, "customer"), xml::Attr(a, "name"), xml::Attr(a, "address0"),
                           xml::Attr(a, "address1"), xml::Attr(a, "address2"), xml::Attr(a, "address3"),
                           xml::AttrInt(a, "suburb")});
        }
    }
};

TESTSERVER_MODULE("customer", CustomerModule)
