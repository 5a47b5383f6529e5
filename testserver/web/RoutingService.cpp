// "/nominatim/osrm" on the web port stands in for the routing service: the
// query's flat, flon, tlat and tlon give a leg, answered as
// {"routes":[{"geometry":"..."}]} with the encoded polyline of the straight
// line between the two points. The request's headers "stopid1" and
// "stopid2" (the legs' job numbers) are echoed in the reply's headers, so a
// log shows which leg was asked.
#include "ServerContext.h"
#include "WebServer.h"

#include <cmath>

namespace {

void EncodeValue(int value, QByteArray &out)
{
    unsigned v = value < 0 ? ~(unsigned(value) << 1) : unsigned(value) << 1;
    while (v >= 0x20) {
        out += char((0x20 | (v & 0x1f)) + 63);
        v >>= 5;
    }
    out += char(v + 63);
}

QByteArray Polyline(double flat, double flon, double tlat, double tlon)
{
    QByteArray out;
    const int a = int(std::lround(flat * 1e5)), b = int(std::lround(flon * 1e5));
    const int c = int(std::lround(tlat * 1e5)), d = int(std::lround(tlon * 1e5));
    EncodeValue(a, out);
    EncodeValue(b, out);
    EncodeValue(c - a, out);
    EncodeValue(d - b, out);
    return out;
}

void Route(ServerContext &, const WebRequest &in, WebReply &out)
{
    bool ok[4] = {};
    const double flat = in.field(QStringLiteral("flat")).toDouble(&ok[0]);
    const double flon = in.field(QStringLiteral("flon")).toDouble(&ok[1]);
    const double tlat = in.field(QStringLiteral("tlat")).toDouble(&ok[2]);
    const double tlon = in.field(QStringLiteral("tlon")).toDouble(&ok[3]);
    out.contentType = "application/json";
    out.extraHeaders = "stopid1: " + in.header("stopid1") + "\r\nstopid2: " + in.header("stopid2") + "\r\n";
    if (!(ok[0] && ok[1] && ok[2] && ok[3])) {
        out.body = R"({"code":"InvalidQuery","routes":[]})";
        return;
    }
    QByteArray geometry = Polyline(flat, flon, tlat, tlon);
    geometry.replace("\\", "\\\\");
    out.body = R"({"code":"Ok","routes":[{"geometry":")" + geometry + R"("}]})";
}

} // namespace

TESTSERVER_WEB("/nominatim/osrm", Route)
