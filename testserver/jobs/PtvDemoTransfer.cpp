// The demo transfer file. Its tours (start 06:00 today; the layout's "state"
// is "VIC"):
//   DEMO-PTV-1 "VIC NORTH", resource "DRV12": jobs 1006, 1010 and 1011, a
//              break at the stops of 1010 and 1011
//   DEMO-PTV-2 "VIC SOUTH", resource "DRV21": job 1002, an unknown job and a
//              reference that is no job number, then job 1008
//   DEMO-PTV-3 "NSW WEST": job 1009; left out by the state filter
#include "PtvDemoTransfer.h"

#include "Database.h"
#include "ModuleTable.h"
#include "PtvTransferTables.h"
#include "ServerContext.h"
#include "Xml.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

struct DemoStop {
    const char *job; // job number, or a reference text of its own
    int minutes;     // arrival after the tour's start
    int breakSeconds;
};

struct DemoTour {
    const char *reference, *name, *resource;
    std::initializer_list<DemoStop> stops;
};

QString MetaKey()
{
    return QStringLiteral("ptvtransfer");
}

bool WriteTransferFile(const QString &path)
{
    Database db;
    if (!db.open(path))
        return false;
    for (const char *table : PtvTransferTables)
        if (!db.exec(QString::fromLatin1(table)))
            return false;
    const QDate today = QDate::currentDate();
    const QDateTime start(today, QTime(6, 0));
    const QString ymd = today.toString(QStringLiteral("yyyyMMdd"));
    auto text = [](const QDateTime &t) { return t.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")); };
    const DemoTour tours[] = {
        {"DEMO-PTV-1", "VIC NORTH", "DRV12", {{"1006", 60, 0}, {"1010", 346, 1800}, {"1011", 520, 1800}}},
        {"DEMO-PTV-2", "VIC SOUTH", "DRV21", {{"1002", 90, 0}, {"99990", 120, 0}, {"ORD_x_", 150, 0}, {"1008", 200, 0}}},
        {"DEMO-PTV-3", "NSW WEST", "", {{"1009", 75, 0}}},
    };
    for (const DemoTour &t : tours) {
        bool ok = db.run(QStringLiteral("INSERT INTO EXPH_EXPORT_HEADER VALUES(?1, '20', 'NEW', NULL)"), {t.reference});
        if (*t.resource)
            ok = ok && db.run(QStringLiteral("INSERT INTO ETRE_TOUR_RESOURCE VALUES(?1, ?2, '')"), {t.reference, t.resource});
        ok = ok && db.run(QStringLiteral("INSERT INTO ETPT_TOUR_HEADER VALUES(?1, ?2, ?3, 'VAN1', '1.1', ?4)"),
                          {t.reference, t.name, text(start), int(t.stops.size())});
        int seq = 1;
        for (const DemoStop &s : t.stops) {
            const QString job = QString::fromLatin1(s.job);
            const QString order = job.startsWith(QLatin1String("ORD_")) ? job + ymd : QStringLiteral("ORD_%1_%2").arg(job, ymd);
            const QString at = text(start.addSecs(qint64(s.minutes) * 60));
            ok = ok && db.run(QStringLiteral("INSERT INTO ETPS_TOUR_STOP VALUES(?1, ?2, ?3, ?3, ?4, 0, ?5, ?6, 600, 9000, "
                                             "8500, ?3, 300, 0)"),
                              {t.reference, seq, at, s.breakSeconds, -37.80 - seq * 0.01, 144.95 + seq * 0.01});
            ok = ok && db.run(QStringLiteral("INSERT INTO ETPA_TOUR_ACTIONPOINT VALUES(?1, ?2, ?3, 'Delivery', '1.5', "
                                             "'', ?4, 'CUSTOMER')"),
                              {t.reference, seq, order, at});
            ++seq;
        }
        if (!ok)
            return false;
    }
    return true;
}

void InitPtvDemo(ServerContext &server)
{
    // Lives as long as the server; removed with its folder at exit.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/despatch-ptv-XXXXXX"));
    if (!folder.isValid())
        return;
    const QString path = folder.filePath(QStringLiteral("transfer.sqlite"));
    QFile::remove(path);
    if (!WriteTransferFile(path))
        return;
    server.db.run(QStringLiteral("INSERT OR REPLACE INTO meta(key, value) VALUES(?1, ?2)"), {MetaKey(), path});
}

} // namespace

void FillPtvTransferServer(ServerContext &server, pugi::xml_node layout)
{
    pugi::xml_node ptv = layout.child("options").child("ptv");
    if (!ptv || !xml::Attr(ptv, "server").isEmpty())
        return;
    const QString path = server.db.scalar(QStringLiteral("SELECT value FROM meta WHERE key=?1"), {MetaKey()}).toString();
    if (!path.isEmpty())
        xml::SetAttr(ptv, "server", QStringLiteral("sqlite:") + path);
}

TESTSERVER_INIT("zz-ptvdemo", InitPtvDemo)
