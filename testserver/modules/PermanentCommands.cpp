// "despatch" `permanent` (from): generates the next business day's standing
// jobs. Each booking of the data folder's "permanents.xml" is stored under
// the next booking number on the first Monday-to-Friday day after today (the
// day 1 January 2000 in the file is moved to it) and published on "joblist";
// the reply is STATUS "SUCCESS". Disabled permanents are left out.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/JobStore.h"

#include <QDate>
#include <QFile>

namespace {

QDate NextBusinessDay()
{
    QDate d = QDate::currentDate().addDays(1);
    while (d.dayOfWeek() > 5)
        d = d.addDays(1);
    return d;
}

void GeneratePermanents(Command &c)
{
    QFile f(c.server.dataFile(QStringLiteral("permanents.xml")));
    if (!f.open(QIODevice::ReadOnly)) {
        c.fail(QStringLiteral("No permanent jobs"));
        return;
    }
    QByteArray text = f.readAll();
    const QDate day = NextBusinessDay();
    text.replace("20000101", day.toString(QStringLiteral("yyyyMMdd")).toLatin1());
    text.replace("01012000", day.toString(QStringLiteral("ddMMyyyy")).toLatin1());
    pugi::xml_document doc;
    if (!doc.load_buffer(text.constData(), size_t(text.size()), pugi::parse_default, pugi::encoding_utf8)) {
        c.fail(QStringLiteral("Permanent jobs unreadable"));
        return;
    }
    const int dayNumber = JobStore::DayNumberFromDDMMYYYY(day.toString(QStringLiteral("ddMMyyyy")));
    for (pugi::xml_node b = doc.document_element().first_child(); b; b = b.next_sibling()) {
        if (b.type() != pugi::node_element || !xml::Is(b, "booking") || b.attribute("disabled").as_bool())
            continue;
        const int book = JobStore::NextBookNumber(c.server);
        xml::SetAttr(b, "book", QString::number(book));
        JobStore::Store(c.server, book, dayNumber, b);
        emit c.server.changed(QStringLiteral("booking"), QStringLiteral("%1/%2").arg(book).arg(dayNumber));
    }
    c.success();
}

} // namespace

TESTSERVER_COMMAND("despatch", "permanent", "", GeneratePermanents)
