// The cubic calculator's requests of module "despatch":
//   <getcubic custcode= abbrev=/>  the customer's cubic conversion factor for
//       a rate (kilograms per cubic metre) in "cubic": the rate's own "cubic"
//       in the demo customers, else the customer's, else 250.
//   <job command="cubic" book= bday=> with "cubic" lines (items; length,
//       width and height in metres; weight in grams; cconv; description and
//       dangerous goods): replaces the job's dimension lines ("goodsdetail",
//       sizes in centimetres, kg the line's weight) and stores the job, so
//       its list row is published again.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "jobs/StoredXml.h"
#include "Xml.h"
#include "jobs/JobStore.h"

#include <cmath>

namespace {

constexpr double DefaultFactor = 250;

double Number(const pugi::xml_node &n, const char *name)
{
    bool ok = false;
    const double v = xml::Attr(n, name).trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

QString NumberText(double v)
{
    return QString::number(v, 'g', 12);
}

void GetCubic(Command &c)
{
    double factor = DefaultFactor;
    const QVariant stored = c.server.db.scalar(QStringLiteral("SELECT xml FROM customers WHERE clno=?"),
                                               {c.attr("custcode").trimmed()});
    pugi::xml_document doc;
    if (stored.isValid() && StoredXml::Parse(stored.toString(), doc)) {
        const pugi::xml_node customer = doc.document_element();
        if (xml::HasAttr(customer, "cubic"))
            factor = Number(customer, "cubic");
        const QString abbrev = c.attr("abbrev").trimmed();
        for (pugi::xml_node r = xml::Child(customer, "rates").first_child(); r; r = r.next_sibling())
            if (r.type() == pugi::node_element && xml::Attr(r, "code").compare(abbrev, Qt::CaseInsensitive) == 0
                && xml::HasAttr(r, "cubic"))
                factor = Number(r, "cubic");
    }
    xml::SetAttr(c.out, "cubic", NumberText(factor));
    c.success();
}

void JobCubic(Command &c)
{
    const int book = c.attrInt("book");
    const int day = JobStore::DayNumberFromDDMMYYYY(c.attr("bday"));
    pugi::xml_document doc;
    if (!JobStore::LoadDocument(c.server, book, day, doc)) {
        c.fail(QStringLiteral("Job %1 not found").arg(book));
        return;
    }
    pugi::xml_node stored = doc.document_element();
    for (pugi::xml_node g = stored.first_child(); g;) {
        pugi::xml_node next = g.next_sibling();
        if (g.type() == pugi::node_element && xml::Is(g, "goodsdetail"))
            stored.remove_child(g);
        g = next;
    }
    int line = 0;
    for (pugi::xml_node in = c.in.first_child(); in; in = in.next_sibling()) {
        if (in.type() != pugi::node_element || !xml::Is(in, "cubic"))
            continue;
        const double items = Number(in, "items");
        const double l = Number(in, "length"), w = Number(in, "width"), h = Number(in, "height");
        pugi::xml_node g = stored.append_child("goodsdetail");
        xml::SetAttr(g, "line", qint64(++line));
        xml::SetAttr(g, "count", qint64(std::llround(items)));
        xml::SetAttr(g, "x", NumberText(std::round(l * 10000) / 100));
        xml::SetAttr(g, "y", NumberText(std::round(w * 10000) / 100));
        xml::SetAttr(g, "z", NumberText(std::round(h * 10000) / 100));
        xml::SetAttr(g, "kg", NumberText(Number(in, "weight") / 1000));
        xml::SetAttr(g, "volume", NumberText(std::round(l * w * h * items * 1000) / 1000));
        xml::SetAttr(g, "conv", xml::Attr(in, "cconv"));
        xml::SetAttr(g, "description", xml::Attr(in, "description"));
        xml::SetAttr(g, "dgclass", xml::Attr(in, "dgclass"));
        xml::SetAttr(g, "dgunnumber", xml::Attr(in, "dgun"));
        xml::SetAttr(g, "dgqty", xml::Attr(in, "dgqty"));
    }
    JobStore::Store(c.server, book, day, stored);
    c.success();
}

} // namespace

TESTSERVER_COMMAND("despatch", "getcubic", "", GetCubic)
TESTSERVER_COMMAND("despatch", "job", "cubic", JobCubic)
