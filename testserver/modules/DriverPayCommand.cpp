// "despatch" <driverpay driver=><job book= bday=/></driverpay>: the driver
// pay of a job as the rate table prices it: for every service line of the
// job's stops, the pay share of its rate over its units, summed. The reply
// section holds one `job` (book, bday, pay in hundredths); a job that does
// not exist gives STATUS "FAILED" with REASON and no `job`. The driver
// (9999 for the site's default rates) is logged but does not change the
// price.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/JobStore.h"
#include "jobs/RateTable.h"

namespace {

void DriverPay(Command &c)
{
    const pugi::xml_node j = c.in.child("job");
    const int book = xml::AttrInt(j, "book"), day = xml::AttrInt(j, "bday");
    pugi::xml_document booking;
    if (!j || !JobStore::LoadDocument(c.server, book, day, booking)) {
        xml::SetAttr(c.out, "STATUS", QStringLiteral("FAILED"));
        xml::SetAttr(c.out, "REASON", QStringLiteral("Job %1 not found").arg(book));
        return;
    }
    qint64 pay = 0;
    for (pugi::xml_node s = booking.document_element().first_child(); s; s = s.next_sibling())
        for (pugi::xml_node l = s.first_child(); l; l = l.next_sibling())
            if (xml::Is(l, "service"))
                if (const Rate *rate = RateTable::Find(xml::Attr(l, "code").trimmed()))
                    pay += RateTable::Price(*rate, xml::Attr(l, "units").toDouble()).pay;
    pugi::xml_node out = c.out.append_child("job");
    xml::SetAttr(out, "book", book);
    xml::SetAttr(out, "bday", day);
    xml::SetAttr(out, "pay", QString::number(pay));
    c.success();
}

} // namespace

TESTSERVER_COMMAND("despatch", "driverpay", "", DriverPay)
