// "despatch" `genpermanent` (from, permanents, date): forces the generation
// of standing jobs for one day (`date`, a day number). Without `permanents`
// the permanents of "permanents.xml" scheduled for that weekday (attribute
// `weekdays`, ISO day numbers 1 Monday .. 7 Sunday) and not `disabled` are
// generated; with it, the listed permanent numbers (`permanent`, separated by
// commas) are generated whether disabled or scheduled or not. Each copy is
// stored under the next booking number on that day (the file's day 1 January
// 2000 moved to it) and published. A number the file does not hold, or text
// that is no list of numbers, is refused (STATUS "ERROR" with a message) and
// nothing is generated.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/JobStore.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace {

void GeneratePermanentsForDay(Command &c)
{
    const int dayNumber = c.attrInt("date");
    const QDate day(dayNumber / 10000 + 1900, dayNumber / 100 % 100, dayNumber % 100);
    if (!day.isValid())
        return c.fail(QStringLiteral("Invalid date"));
    QSet<int> wanted;
    const QString listed = c.attr("permanents");
    const bool byNumber = bool(c.in.attribute("permanents"));
    if (byNumber) {
        for (const QString &part : listed.split(QLatin1Char(','))) {
            bool ok = false;
            const int n = part.trimmed().toInt(&ok);
            if (!ok || n <= 0)
                return c.fail(QStringLiteral("\"%1\" is not a list of permanent numbers").arg(listed));
            wanted.insert(n);
        }
    }
    QFile f(c.server.dataFile(QStringLiteral("permanents.xml")));
    if (!f.open(QIODevice::ReadOnly))
        return c.fail(QStringLiteral("No permanent jobs"));
    QByteArray text = f.readAll();
    text.replace("20000101", day.toString(QStringLiteral("yyyyMMdd")).toLatin1());
    text.replace("01012000", day.toString(QStringLiteral("ddMMyyyy")).toLatin1());
    pugi::xml_document doc;
    if (!doc.load_buffer(text.constData(), size_t(text.size()), pugi::parse_default, pugi::encoding_utf8))
        return c.fail(QStringLiteral("Permanent jobs unreadable"));
    std::vector<pugi::xml_node> chosen;
    QSet<int> found;
    for (pugi::xml_node b = doc.document_element().first_child(); b; b = b.next_sibling()) {
        if (b.type() != pugi::node_element || !xml::Is(b, "booking"))
            continue;
        const int number = b.attribute("permanent").as_int();
        if (byNumber) {
            if (wanted.contains(number)) {
                chosen.push_back(b);
                found.insert(number);
            }
        } else if (!b.attribute("disabled").as_bool()
                   && QString::fromUtf8(b.attribute("weekdays").value()).contains(QString::number(day.dayOfWeek()))) {
            chosen.push_back(b);
        }
    }
    for (int n : wanted)
        if (!found.contains(n))
            return c.fail(QStringLiteral("Permanent %1 does not exist").arg(n));
    for (pugi::xml_node b : chosen) {
        const int book = JobStore::NextBookNumber(c.server);
        xml::SetAttr(b, "book", QString::number(book));
        for (const char *name : {"permanent", "weekdays", "disabled"})
            b.remove_attribute(name);
        JobStore::Store(c.server, book, dayNumber, b);
        emit c.server.changed(QStringLiteral("booking"), QStringLiteral("%1/%2").arg(book).arg(dayNumber));
    }
    xml::SetAttr(c.out, "count", QString::number(int(chosen.size())));
    c.success();
}

} // namespace

TESTSERVER_COMMAND("despatch", "genpermanent", "", GeneratePermanentsForDay)
