// The demo's open work for the pricing summary: the bookings of the data
// folder's "pricingjobs.xml", finished on the drivers' devices (mobile status
// "F" among the row values kept beside each job) and not completed. The file
// writes its times as if the server started at 12:00 on 1 January 2000;
// seeding moves every time by the same amount to the moment of seeding (so
// the late ones are late and the others not, whatever the day and hour) and
// a booking's day to the date of its moved ready time. Copies of the file's
// job numbers (1900 to 1929) from an earlier seeding go first, with the notes
// added to them since.
//
// Demo only, once per demo day: a server in --test mode keeps the plain
// generated day, and seeds these jobs when a test asks:
//   testcontrol <pricingdemo/>   seeds them now; the reply carries `count`
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"
#include "jobs/JobRows.h"
#include "jobs/JobStore.h"

#include <QDate>
#include <QDateTime>
#include <QFile>

namespace {

const int kFirstBook = 1900, kLastBook = 1929;

// A time of the file moved by `seconds`: the booking's yyyymmddhhnnss or the
// row's ddmmyyyyhhnnss (the extras); any other text is left as it is.
QString Moved(const QString &text, qint64 seconds)
{
    if (text.length() != 14 || !JobRows::AllDigits(text))
        return text;
    const bool yearFirst = text.startsWith(QLatin1String("1999")) || text.startsWith(QLatin1String("2000"));
    const bool dayFirst = text.mid(4, 4) == QLatin1String("1999") || text.mid(4, 4) == QLatin1String("2000");
    if (!yearFirst && !dayFirst)
        return text;
    const QString format = yearFirst ? QStringLiteral("yyyyMMddHHmmss") : QStringLiteral("ddMMyyyyHHmmss");
    const QDateTime t = QDateTime::fromString(text, format);
    return t.isValid() ? t.addSecs(seconds).toString(format) : text;
}

void MoveTimes(pugi::xml_node node, qint64 seconds)
{
    for (pugi::xml_attribute a : node.attributes()) {
        const QString value = QString::fromUtf8(a.value());
        const QString moved = Moved(value, seconds);
        if (moved != value)
            a.set_value(moved.toUtf8().constData());
    }
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element)
            MoveTimes(c, seconds);
}

// Stores and publishes the file's jobs with their times moved to `now`;
// the number of jobs stored (-1 when the file cannot be read).
int SeedPricingJobs(ServerContext &server, const QDateTime &now)
{
    pugi::xml_document doc;
    if (!xml::LoadFile(server.dataFile(QStringLiteral("pricingjobs.xml")), doc))
        return -1;
    const QDateTime written(QDate(2000, 1, 1), QTime(12, 0));
    const QDateTime start(now.date(), QTime(now.time().hour(), now.time().minute()));
    const qint64 seconds = written.secsTo(start);
    for (const auto &r : server.db.select(QStringLiteral("SELECT book, bday FROM bookings WHERE book BETWEEN ? AND ?"),
                                          {kFirstBook, kLastBook}))
        JobRows::DeleteJob(server, r.value(0).toInt(), r.value(1).toInt());
    server.db.run(QStringLiteral("DELETE FROM notes WHERE book BETWEEN ? AND ?"), {kFirstBook, kLastBook});
    int count = 0;
    for (pugi::xml_node b = doc.document_element().first_child(); b; b = b.next_sibling()) {
        if (b.type() != pugi::node_element || !xml::Is(b, "booking"))
            continue;
        const int book = xml::AttrInt(b, "book");
        if (book < kFirstBook || book > kLastBook)
            continue;
        MoveTimes(b, seconds);
        const QDateTime ready = JobRows::FromStoredTime(xml::Attr(b, "reqtime"));
        xml::SetAttr(b, "bday", (ready.isValid() ? ready : start).date().toString(QStringLiteral("ddMMyyyy")));
        JobRows::StoreDemoBooking(server, b);
        ++count;
    }
    return count;
}

void SeedPricingDemo(ServerContext &server)
{
    if (server.testMode)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const int today = JobStore::DayNumberFromDDMMYYYY(now.date().toString(QStringLiteral("ddMMyyyy")));
    if (server.db.scalar(QStringLiteral("SELECT value FROM meta WHERE key='pricingdemo'")).toInt() == today)
        return;
    if (SeedPricingJobs(server, now) < 0)
        return;
    server.db.run(QStringLiteral("INSERT OR REPLACE INTO meta(key, value) VALUES('pricingdemo', ?)"),
                  {QString::number(today)});
}

void ControlPricingDemo(Command &c)
{
    const int count = SeedPricingJobs(c.server, QDateTime::currentDateTime());
    if (count < 0)
        return c.fail(QStringLiteral("pricingjobs.xml cannot be read"));
    xml::SetAttr(c.out, "count", count);
    c.success();
}

} // namespace

// After the demo day is made ("worklists"), which replaces the jobs of an
// earlier demo day.
TESTSERVER_INIT("worklists-pricing", SeedPricingDemo)
TESTSERVER_COMMAND("testcontrol", "pricingdemo", "", ControlPricingDemo)
