// The module "rawdistance": the suburb distance grid of a company as a file
// reply. The request is "qiv" with <distance company="0"/>; the reply body is
// the grid: signed 16-bit entries, least significant byte first, no header,
// the strict upper triangle of the N x N table of suburb codes 1..N row by
// row (entry of a < b: N*a - a(a+1)/2 + b - (N+1)). N is the smallest
// multiple of 1000 that covers the company's suburb codes. A distance is
// 1.3 x the straight-line kilometres between the two suburbs, rounded, at
// least 1; pairs with a code the suburb table does not hold, or with a
// suburb not yet placed (no coordinates: a country suburb waiting for the
// suburb coordinate tools), are 0.
//
// Test control <distancegrid records="N" values="v0,v1,..." count="1"/>: the
// next rawdistance reply is a grid of exactly N entries, entry i being v_i
// when given, else (i mod 32000) + 1.
#include "ModuleTable.h"
#include "ServerContext.h"
#include "Xml.h"

#include <QHash>
#include <QtEndian>

#include <cmath>

namespace {

struct ScriptedGrid
{
    qint64 records = 0;
    QList<int> values;
    int count = 1;
};
QList<ScriptedGrid> g_scripted;

double GreatCircleKm(double lat1, double long1, double lat2, double long2)
{
    constexpr double rad = M_PI / 180.0;
    const double c = std::sin(lat1 * rad) * std::sin(lat2 * rad)
                     + std::cos(lat1 * rad) * std::cos(lat2 * rad) * std::cos((long1 - long2) * rad);
    return std::acos(std::clamp(c, -1.0, 1.0)) * 6371.0;
}

void Put(QByteArray &grid, qint64 index, int value)
{
    qToLittleEndian<qint16>(qint16(std::clamp(value, -32768, 32767)), grid.data() + 2 * index);
}

QByteArray CompanyGrid(ServerContext &server, int company)
{
    struct Point { int code; double lat; double lon; };
    QList<Point> points;
    int highest = 0;
    for (const QVariantList &row : server.db.select(
             QStringLiteral("SELECT code, lat, long FROM suburbs WHERE company=? AND code > 0 ORDER BY code"),
             {company})) {
        points.append({row.at(0).toInt(), row.at(1).toDouble(), row.at(2).toDouble()});
        highest = std::max(highest, row.at(0).toInt());
    }
    const qint64 n = std::max<qint64>(1000, (highest + 999) / 1000 * 1000);
    QByteArray grid(int(n * (n - 1) / 2 * 2), '\0');
    for (const Point &a : points)
        for (const Point &b : points) {
            if (a.code >= b.code || (a.lat == 0 && a.lon == 0) || (b.lat == 0 && b.lon == 0))
                continue;
            const int km = int(std::lround(1.3 * GreatCircleKm(a.lat, a.lon, b.lat, b.lon)));
            Put(grid, n * a.code - qint64(a.code) * (a.code + 1) / 2 + b.code - (n + 1), std::max(1, km));
        }
    return grid;
}

class DistanceModule : public Module
{
public:
    void init(ServerContext &server) override
    {
        server.control.onClear([] { g_scripted.clear(); });
    }

    void handle(ServerContext &server, Request &request, Reply &reply) override
    {
        const pugi::xml_node in = request.xmlOk ? xml::Child(request.root(), "distance") : pugi::xml_node();
        if (!in) {
            ErrorReply(request, reply, QStringLiteral("expected a distance request"));
            return;
        }
        if (!g_scripted.isEmpty()) {
            ScriptedGrid &s = g_scripted.first();
            QByteArray grid(int(s.records * 2), '\0');
            for (qint64 i = 0; i < s.records; ++i)
                Put(grid, i, i < s.values.size() ? s.values.at(int(i)) : int(i % 32000) + 1);
            if (--s.count <= 0)
                g_scripted.removeFirst();
            reply.setFile(grid);
            return;
        }
        const int company = xml::AttrInt(in, "company");
        auto it = m_grids.find(company);
        if (it == m_grids.end())
            it = m_grids.insert(company, CompanyGrid(server, company));
        reply.setFile(*it);
    }

private:
    QHash<int, QByteArray> m_grids; // per company, made on first request
};

void DistanceGrid(Command &c)
{
    ScriptedGrid s;
    s.records = c.attr("records").toLongLong();
    if (s.records < 0 || s.records > 200'000'000)
        return c.fail(QStringLiteral("records must be 0..200000000"));
    for (const QString &v : c.attr("values").split(QLatin1Char(','), Qt::SkipEmptyParts))
        s.values.append(v.trimmed().toInt());
    s.count = c.attrInt("count", 1);
    g_scripted.append(s);
    c.success();
}

} // namespace

TESTSERVER_MODULE("rawdistance", DistanceModule)
TESTSERVER_COMMAND("testcontrol", "distancegrid", "", DistanceGrid)
