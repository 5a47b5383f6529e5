// A driver's day of 10,000 GPS fixes (a fix every 8 seconds, stops and
// moves), as the "lochist" reply arrives:
//
//   model   parsing the reply and reading its points into the GPS history
//           rows (texts and fixes), the day's distance and the stop marking
//           on load, then the hours chart's marking, its stop periods and
//           the average speed of 40 jobs spread over the day;
//   bare    in the same run, a pugixml parse of the same reply reading the
//           same seven attributes of every point into numbers and texts.
//   Goal: model / bare <= 3 (median of the runs).
#include "BenchGoals.h"
#include "BenchStats.h"

#include "core/DateHelpers.h"
#include "screens/driverdetails/DriverHistoryRules.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <pugixml.hpp>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Reply(int n)
{
    std::string s = "<qiv><lochist command=\"list\">";
    QDateTime t(QDate(2026, 3, 5), QTime(6, 0));
    double lat = -37.80, lon = 144.90;
    for (int i = 0; i < n; ++i) {
        const bool moving = (i / 60) % 2 == 1;
        if (moving) {
            lat += 0.0005;
            lon += (i % 3) * 0.0003;
        }
        char line[320];
        std::snprintf(line, sizeof line,
                      "<point time=\"%s\" lat=\"%.6f\" long=\"%.6f\" speed=\"%d\" heading=\"%d\" limit=\"%d\" "
                      "suburb=\"Suburb %d\"/>",
                      t.toString(QStringLiteral("ddMMyyyyhhmmss")).toStdString().c_str(), lat, lon, moving ? 25 : 0,
                      moving ? 45 : 0, moving ? 60 : 0, i % 50);
        s += line;
        t = t.addSecs(8);
    }
    s += "</lochist></qiv>";
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const std::string reply = Reply(10000);
    std::vector<double> model, bare;
    long long sink = 0;
    for (int run = 0; run < 15; ++run) {
        QElapsedTimer clock;
        clock.start();
        {
            pugi::xml_document doc;
            doc.load_buffer(reply.data(), reply.size());
            std::vector<TGPSRow> rows = ReadGPSRows(doc.document_element().first_child());
            const double distance = RowsDistance(rows);
            std::vector<TGPSFix> fixes;
            fixes.reserve(rows.size());
            for (const TGPSRow &r : rows)
                fixes.push_back(r.fix);
            MarkHistoryStops(fixes, 10, false);
            std::vector<TGPSFix> chart = fixes;
            MarkChartStops(chart, 10);
            const auto periods = StopPeriods(chart, 10);
            const TDateTime from = fixes.front().t, to = fixes.back().t;
            for (int j = 0; j < 40; ++j) {
                const TDateTime a = from + (to - from) * j / 40;
                sink += AverageSpeed(chart, a, a + (to - from) / 80);
            }
            sink += int(distance) + int(periods.size()) + rows.back().texts.size();
        }
        model.push_back(double(clock.nsecsElapsed()) / 1e6);
        clock.restart();
        {
            pugi::xml_document doc;
            doc.load_buffer(reply.data(), reply.size());
            struct Raw {
                std::string time, suburb;
                double lat, lon;
                int speed, heading, limit;
            };
            std::vector<Raw> raw;
            for (pugi::xml_node p : doc.document_element().first_child().children())
                raw.push_back(Raw{p.attribute("time").value(), p.attribute("suburb").value(),
                                  p.attribute("lat").as_double(), p.attribute("long").as_double(),
                                  p.attribute("speed").as_int(), p.attribute("heading").as_int(),
                                  p.attribute("limit").as_int()});
            sink += static_cast<long long>(raw.size());
        }
        bare.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    const double m = Median(model), b = Median(bare);
    std::printf("10,000 fixes: model %.2f ms, bare parse %.2f ms (median of %zu runs; %lld)\n", m, b, model.size(),
                sink % 10);
    BenchGoals goals;
    // A reply without fixes measured nothing.
    goals.atMost("GPS day into the model / bare parse (median)", sink > 0 ? m / b : std::nan(""), 3.0);
    return goals.print();
}
