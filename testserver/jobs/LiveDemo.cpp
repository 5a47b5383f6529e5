#include "LiveDemo.h"

#include "JobGenerator.h"
#include "JobRows.h"
#include "JobStore.h"
#include "ServerContext.h"
#include "StoredXml.h"
#include "Xml.h"
#include "modules/DriverMessageLog.h"
#include "modules/DriverReports.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>

namespace {

constexpr int kBookEvery = 5;   // every fifth step books a new job
constexpr int kDrivers = 60;

bool Set(const pugi::xml_node &b, const char *name)
{
    const QString t = xml::Attr(b, name);
    return t.length() >= 12 && t.left(8).toInt() > 0;
}

// The stored booking names a manifest.
bool OnManifest(const QString &xml)
{
    static const QRegularExpression manid(QStringLiteral(" manid=\"0*[1-9]"));
    return manid.match(xml).hasMatch();
}

// Moves one of today's jobs that is due (ready within the hour) one state on.
void Step(ServerContext &server, QRandomGenerator &r)
{
    const QDateTime now = QDateTime::currentDateTime();
    const int day = JobStore::DayNumberFromDDMMYYYY(now.toString(QStringLiteral("ddMMyyyy")));
    const QString soon = JobRows::StoredTime(now.addSecs(3600));
    struct Candidate
    {
        int book;
        QString xml;
    };
    QList<Candidate> due, other;
    // A project's jobs are planned work: they wait for their project, as
    // booked, and the project window always shows its plan.
    for (const auto &row : server.db.select(QStringLiteral("SELECT book, xml FROM bookings WHERE bday=?1 AND book NOT IN"
                                                           " (SELECT book FROM projectjobs WHERE bday=?1)"),
                                            {day})) {
        const QString text = row.value(1).toString();
        if (text.contains(QLatin1String(" ctime=\"2")))
            continue;
        // A job on a manifest goes to a driver with its manifest (the
        // builder allocates it whole): one not yet allocated is left alone.
        if (OnManifest(text) && !text.contains(QLatin1String(" atime=\"2")))
            continue;
        const int at = text.indexOf(QLatin1String(" reqtime=\""));
        const QString ready = at >= 0 ? text.mid(at + 10, 14) : QString();
        (ready <= soon ? due : other).append({row.value(0).toInt(), text});
    }
    const QList<Candidate> &pool = due.isEmpty() ? other : due;
    if (pool.isEmpty())
        return;
    const Candidate &c = pool[r.bounded(int(pool.size()))];
    pugi::xml_document doc;
    if (!StoredXml::Parse(c.xml, doc))
        return;
    pugi::xml_node b = doc.document_element();
    const QString t = JobRows::StoredTime(now);
    // The driver's device reports what he does on "drmsg".
    const auto report = [&](const char *mtype) {
        DriverReport rep;
        rep.driver = xml::AttrInt(b, "allocatedTo");
        rep.mtype = QString::fromLatin1(mtype);
        rep.jobno = c.book;
        rep.bday = day;
        AddDriverReport(server, rep);
    };
    // ... and his message log holds the job sent to him, his pick-up and
    // his delivery.
    const auto log = [&](DriverJobStep step) {
        LogDriverJob(server, step, xml::AttrInt(b, "allocatedTo"), now, b, day, QStringLiteral("live"));
    };
    if (xml::AttrInt(b, "allocatedTo") <= 0) {
        xml::SetAttr(b, "allocatedTo", 1 + r.bounded(kDrivers));
        xml::SetAttr(b, "atime", t);
        xml::SetAttr(b, "allocby", QStringLiteral("live"));
        log(DriverJobStep::Sent);
    } else if (!Set(b, "atime")) {
        xml::SetAttr(b, "atime", t);
        xml::SetAttr(b, "allocby", QStringLiteral("live"));
        log(DriverJobStep::Sent);
        report("Accept Job");
    } else if (!Set(b, "ptime")) {
        report("Arrive Pickup");
        report("Pickup Job");
        log(DriverJobStep::PickedUp);
        xml::SetAttr(b, "arrivepu", JobRows::StoredTime(now.addSecs(-120)));
        xml::SetAttr(b, "ptime", t);
        for (pugi::xml_node s = b.first_child(); s; s = s.next_sibling())
            if (s.type() == pugi::node_element && xml::Is(s, "puaddress"))
                xml::SetAttr(s, "ptime", t);
    } else {
        report("Complete Job");
        log(DriverJobStep::Delivered);
        JobRows::CompleteJob(server, c.book, day, now);
        return;
    }
    JobStore::Store(server, c.book, day, b);
}

} // namespace

void LiveDemo::Start(ServerContext &server)
{
    auto *timer = new QTimer(&server);
    QObject::connect(timer, &QTimer::timeout, &server, [&server, steps = 0]() mutable {
        QRandomGenerator &r = *QRandomGenerator::global();
        if (++steps % kBookEvery == 0)
            JobGenerator::BookOne(server, r.generate(), kDrivers);
        else
            Step(server, r);
    });
    timer->start(server.liveStepMs);
}
