// A driver's day without a window: the two stop markings, the chart's stop
// periods and speeds, distances, the day chart's bar geometry, hours minutes
// and pay, and the exports (CSV bytes and sheets read back from the file).
#include "platform/XlsxRead.h"

#include "core/DateHelpers.h"
#include "core/GeoPoint.h"
#include "core/Globals.h"
#include "core/Preferences.h"
#include "core/Tools.h"
#include "platform/CsvWriter.h"
#include "platform/SheetWriter.h"
#include "screens/driverdetails/DriverExports.h"
#include "screens/driverdetails/DriverHistoryRules.h"

#include <QDate>
#include <QDateTime>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

namespace {

// Saves the global unit switch and puts it back on leaving the block, including the early return
// of a failed ASSERT, so one test's miles don't leak into the next. Keep it a named local: an
// unnamed temporary would restore the switch at the end of its own statement.
struct HistoryUsaScope {
    explicit HistoryUsaScope(bool on) : was(UsaSettings) { UsaSettings = on; }
    ~HistoryUsaScope() { UsaSettings = was; }
    bool was;
};

// Times count from 5 March 2026. The day argument shifts the date by whole days and may be
// negative, so HistoryAt(2, 0, 0, 1) is 02:00 on 6 March and HistoryAt(23, 0, 0, -1) is 23:00 on 4
// March.
TDateTime HistoryAt(int h, int n, int s = 0, int day = 0)
{
    return FromQDateTime(QDateTime(QDate(2026, 3, 5).addDays(day), QTime(h, n, s)));
}

// One place and a place about 2 km north of it.
constexpr double Lat = -37.8100, Lon = 144.9600, Far = -37.7920;

// Leaves heading and stop at whatever TGPSFix starts with; the marking functions under test are
// what set stop.
TGPSFix Fix(TDateTime t, double lat, double lon = Lon, int speed = 0)
{
    TGPSFix f;
    f.t = t;
    f.lat = lat;
    f.lon = lon;
    f.speed = speed;
    return f;
}

// Flattens the stop flags so that a single comparison covers the whole day, and a failure prints
// the full pattern instead of one index.
std::vector<bool> Marks(const std::vector<TGPSFix> &fixes)
{
    std::vector<bool> out;
    for (const auto &f : fixes)
        out.push_back(f.stop);
    return out;
}

} // namespace

// Each day goes through MarkChartStops, which sets the flags in place, and then through
// StopPeriods, which reads the marked fixes. The order matters, because unmarked fixes have no
// stops to turn into periods.
TEST(DriverHistoryRules, ChartStopsAndPeriods)
{
    struct Case {
        const char *name;
        std::vector<TGPSFix> fixes;
        int minimum;
        bool allPoints;
        std::vector<bool> marks;
        int periods;
    };
    // The minimum is 10 minutes throughout. In the last case the zero latitude at 10:08 cuts off a
    // stay that began at 10:00, too short to count. The fix at 10:10 is then a move away from zero
    // and starts a new stay, which lasts 20 minutes to 10:30 and is marked.
    const std::vector<Case> cases = {
        {"stay then a move 2 km away",
         {Fix(HistoryAt(10, 0), Lat), Fix(HistoryAt(10, 5), Lat), Fix(HistoryAt(10, 20), Lat), Fix(HistoryAt(10, 40), Lat), Fix(HistoryAt(10, 45), Far)},
         10, false, {true, true, true, true, false}, 1},
        {"stay to the last fix",
         {Fix(HistoryAt(9, 0), Far), Fix(HistoryAt(10, 0), Lat), Fix(HistoryAt(10, 5), Lat), Fix(HistoryAt(10, 20), Lat)},
         10, false, {false, true, true, true}, 1},
        {"five minutes is too short",
         {Fix(HistoryAt(10, 0), Lat), Fix(HistoryAt(10, 2), Lat), Fix(HistoryAt(10, 5), Lat), Fix(HistoryAt(10, 6), Far)},
         10, false, {false, false, false, false}, 0},
        {"every point counts as moved",
         {Fix(HistoryAt(10, 0), Lat), Fix(HistoryAt(10, 5), Lat), Fix(HistoryAt(10, 20), Lat), Fix(HistoryAt(10, 40), Lat)},
         10, true, {false, false, false, false}, 0},
        {"a zero latitude moves and becomes the reference",
         {Fix(HistoryAt(10, 0), Lat), Fix(HistoryAt(10, 5), Lat), Fix(HistoryAt(10, 8), 0), Fix(HistoryAt(10, 10), Lat), Fix(HistoryAt(10, 30), Lat)},
         10, false, {false, false, false, true, true}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The preference is a global that decides whether a fix counts as moved. It is switched
        // just for the marking call and put back before the expectations, so StopPeriods runs
        // under the setting that was there before.
        const bool was = PrefGPSHistDrvDistanceAllPoints;
        PrefGPSHistDrvDistanceAllPoints = c.allPoints;
        // Marking writes into the fixes, so it works on a copy and the table stays as written; the
        // first case is used again after the loop.
        std::vector<TGPSFix> fixes = c.fixes;
        MarkChartStops(fixes, c.minimum);
        PrefGPSHistDrvDistanceAllPoints = was;
        EXPECT_EQ(Marks(fixes), c.marks);
        EXPECT_EQ(int(StopPeriods(fixes, c.minimum).size()), c.periods);
    }
    // The first case's period runs from the first to the last stationary fix.
    std::vector<TGPSFix> fixes = cases[0].fixes;
    MarkChartStops(fixes, 10);
    const auto p = StopPeriods(fixes, 10);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].from, HistoryAt(10, 0));
    // The period closes at 10:40, the last fix still in place, and not at 10:45, when the driver
    // is first seen elsewhere.
    EXPECT_EQ(p[0].to, HistoryAt(10, 40));
}

// The last argument of MarkHistoryStops picks what a fix is measured against. With false it is the
// neighbour before it, as on loading; with true it is the stop's first fix, as on a new minimum.
// The creeping drive is built so that the two modes disagree.
TEST(DriverHistoryRules, HistoryMarkingOnLoadAndOnANewMinimum)
{
    // A fix a minute; the driver creeps 0.03 km a minute from 10:01, so no
    // two neighbours are 0.1 apart but the drift passes 0.1 after four minutes.
    std::vector<TGPSFix> drift;
    // Thirteen flags: the far fix at 10:00, which is never part of the stop, and the twelve
    // creeping fixes from 10:01 to 10:12.
    std::vector<bool> allButFirst(13, true);
    allButFirst[0] = false;
    drift.push_back(Fix(HistoryAt(10, 0), Far));
    // A degree of latitude is about 111.19 km, so 0.00027 of one is about 0.03 km. Three steps
    // make 0.09, still within 0.1, and four make 0.12, which is past it.
    for (int m = 1; m <= 12; ++m)
        drift.push_back(Fix(HistoryAt(10, m), Lat + m * 0.00027));
    struct Case {
        const char *name;
        std::vector<TGPSFix> fixes;
        int minimum;
        bool driftMode;
        std::vector<bool> marks;
    };
    // In the zero case the two zero fixes are 19 minutes apart and still unmarked, so time spent
    // at zero never adds up to a stop. In the last case the anchors fall at 10:01, 10:05 and
    // 10:09. Each group of four fixes spans exactly 3 minutes, which meets the minimum of 3, so
    // the marks look the same as on loading.
    const std::vector<Case> cases = {
        {"exactly the minimum is marked, anchor included",
         {Fix(HistoryAt(9, 50), Far), Fix(HistoryAt(10, 0), Lat), Fix(HistoryAt(10, 5), Lat), Fix(HistoryAt(10, 10), Lat), Fix(HistoryAt(10, 12), Far)},
         10, false, {false, true, true, true, false}},
        {"a minute shorter is not",
         {Fix(HistoryAt(9, 50), Far), Fix(HistoryAt(10, 0), Lat), Fix(HistoryAt(10, 5), Lat), Fix(HistoryAt(10, 9), Lat), Fix(HistoryAt(10, 12), Far)},
         10, false, {false, false, false, false, false}},
        {"zero coordinates close and never open",
         {Fix(HistoryAt(10, 0), Lat), Fix(HistoryAt(10, 1), 0), Fix(HistoryAt(10, 20), 0), Fix(HistoryAt(10, 30), Lat, 0)},
         10, false, {false, false, false, false}},
        {"a stop to the last row includes it",
         {Fix(HistoryAt(9, 0), Far), Fix(HistoryAt(10, 0), Lat), Fix(HistoryAt(10, 5), Lat), Fix(HistoryAt(10, 10), Lat)},
         10, false, {false, true, true, true}},
        {"slow drift is one stop on loading", drift, 10, false, allButFirst},
        {"slow drift ends a stop every four minutes on a new minimum", drift, 3, true, allButFirst},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TGPSFix> fixes = c.fixes;
        MarkHistoryStops(fixes, c.minimum, c.driftMode);
        EXPECT_EQ(Marks(fixes), c.marks);
    }
    // Loading with 10: one stop anchored at 10:01 (the creep never moves 0.1
    // between neighbours).
    std::vector<TGPSFix> load = drift;
    MarkHistoryStops(load, 10, false);
    // From 10:01 to 10:12 is 11 minutes, enough for a minimum of 10, so both the anchor and the
    // last row are marked.
    EXPECT_TRUE(load[1].stop);
    EXPECT_TRUE(load[12].stop);
    // On a new minimum of 10 the drift ends the stop before ten minutes pass.
    std::vector<TGPSFix> again = drift;
    MarkHistoryStops(again, 10, true);
    EXPECT_FALSE(again[1].stop);
    // Guards against the mode being ignored: the same fixes and the same minimum must give
    // different marks.
    EXPECT_NE(Marks(load), Marks(again));
}

TEST(DriverHistoryRules, AverageSpeedAndDistances)
{
    const std::vector<TGPSFix> fixes = {Fix(HistoryAt(10, 0), Lat, Lon, 30), Fix(HistoryAt(10, 5), Lat, Lon, 0),
                                        Fix(HistoryAt(10, 10), Lat, Lon, 41), Fix(HistoryAt(10, 20), Lat, Lon, 50)};
    // Both ends of the window count, and the standing fix at 10:05 is left out of the average. Had
    // it been included, the result would be 71 / 3, or 23.
    EXPECT_EQ(AverageSpeed(fixes, HistoryAt(10, 0), HistoryAt(10, 10)), 35);   // (30 + 41) / 2, remainder dropped
    // The window holds just the standing fix, so there is nothing to divide by, and the answer
    // must be 0. The next line asks the same of a window with no fixes at all.
    EXPECT_EQ(AverageSpeed(fixes, HistoryAt(10, 5), HistoryAt(10, 5)), 0);
    EXPECT_EQ(AverageSpeed(fixes, HistoryAt(11, 0), HistoryAt(12, 0)), 0);
    struct Case {
        const char *name;
        double lat1, lon1, lat2, lon2;
        bool measured;
    };
    // A zero in either coordinate means there is no position, so the leg is not measured. The
    // east-west case keeps one latitude and changes the longitude: two points are the same place
    // only when both coordinates match.
    for (const Case &c : std::vector<Case>{{"north", Lat, Lon, Far, Lon, true},
                                           {"east-west on one latitude", Lat, Lon, Lat, Lon + 0.02, true},
                                           {"the same place", Lat, Lon, Lat, Lon, false},
                                           {"zero latitude", 0, Lon, Far, Lon, false},
                                           {"zero longitude", Lat, Lon, Far, 0, false}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LegDistance(c.lat1, c.lon1, c.lat2, c.lon2) > 0, c.measured);
    }
    // The fraction is cut, not rounded. This line needs the unit switch to be off already, since
    // the scope that sets it comes after.
    EXPECT_EQ(DistanceText(12.99), QStringLiteral("12 kms"));
    HistoryUsaScope usa(true);
    // The number is taken as already being in miles and only gets the other label. A conversion
    // from 3.5 km would have shown 2.
    EXPECT_EQ(DistanceText(3.5), QStringLiteral("3 ml"));
}

namespace {

// The distance as the straight formula gives it, every sine and cosine
// worked out for the pair.
double PlainDistance(double lat1, double lon1, double lat2, double lon2)
{
    constexpr double k = std::numbers::pi / 180.0;
    // The results are compared with GreatCircleDistance bit for bit, so the order of the operands
    // and of the multiplications matters. An algebraically equal rewrite may change the last bit
    // and fail the tests.
    const double p1 = lat1 * k, p2 = lat2 * k, dl = (lon1 - lon2) * k;
    const double c = std::sin(p1) * std::sin(p2) + std::cos(p1) * std::cos(p2) * std::cos(dl);
    // For two equal or nearly equal points rounding can push the cosine just above 1, where acos
    // gives NaN; the clamp turns that into a distance of 0.
    const double km = std::acos(std::clamp(c, -1.0, 1.0)) * 6371.0;
    return UsaSettings ? km * 0.621 : km;
}

// Stricter than ==, since it tells 0.0 from -0.0. It also differs on NaN, which matches here when
// the bits are the same although == would say no.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A position `km` from (lat, lon) on `bearing` degrees, by flat offsets (the
// exact distance is the formula's business, not the test's).
std::pair<double, double> Offset(double lat, double lon, double bearing, double km)
{
    constexpr double k = std::numbers::pi / 180.0;
    const double perDegree = 6371.0 * k;
    // A degree of longitude shrinks with the cosine of the latitude. The floor keeps the division
    // finite at the poles; it already applies at -89.95, where the cosine is about 0.0009, but not
    // at 89.9, where it is about 0.0017.
    const double across = std::max(std::cos(lat * k), 1e-3);
    return {lat + km * std::cos(bearing * k) / perDegree, lon + km * std::sin(bearing * k) / (perDegree * across)};
}

} // namespace

// IsGPSMovement must give the same answer as comparing the plain distance with 0.1, down to the
// neighbouring double, whichever way it gets there. The same checks cover both forms of each
// function, the one taking points and the one taking four numbers.
TEST(DriverHistoryRules, MovementTestAgreesWithThePlainFormulaAroundTheLimit)
{
    struct Base {
        const char *name;
        double lat, lon;
    };
    // The places are chosen where a shortcut is most likely to go wrong: where longitude degrees
    // shrink to almost nothing, where an offset carries the longitude past 180, and where a
    // coordinate is exactly zero. Zero gets no special treatment here, unlike in LegDistance.
    const Base bases[] = {{"Melbourne", Lat, Lon},         {"the equator", 0.0001, 36.8},
                          {"near the pole", 89.9, 10},     {"by the south pole", -89.95, 0},
                          {"the date line", 12.5, 179.9995}, {"zero latitude", 0, 144.96},
                          {"zero longitude", -37.81, 0},   {"the origin", 0, 0}};
    const double bearings[] = {0, 45, 90, 135, 200, 270};
    const bool was = PrefGPSHistDrvDistanceAllPoints;
    // With the preference on, each point counts as moved and the limit would never be tested.
    PrefGPSHistDrvDistanceAllPoints = false;
    int near = 0;
    for (const bool usa : {false, true}) {
        HistoryUsaScope scope(usa);
        // The limit is 0.1 in the site's unit; offsets are in kilometres.
        const double limitKm = usa ? 0.1 / 0.621 : 0.1;
        for (const Base &b : bases) {
            for (const double bearing : bearings) {
                SCOPED_TRACE(std::string(b.name) + (usa ? ", miles, bearing " : ", km, bearing ") +
                             std::to_string(bearing));
                const TGeoPoint from(b.lat, b.lon);
                // Compares both forms with the plain formula at one offset and returns the plain
                // formula's verdict, so the halving below is steered by the reference and not by
                // the code under test.
                auto check = [&](double km) {
                    const auto [lat, lon] = Offset(b.lat, b.lon, bearing, km);
                    const TGeoPoint to(lat, lon);
                    const double plain = PlainDistance(lat, lon, b.lat, b.lon);
                    EXPECT_TRUE(SameBits(GreatCircleDistance(to, from), plain)) << km;
                    EXPECT_TRUE(SameBits(GreatCircleDistance(lat, lon, b.lat, b.lon), plain)) << km;
                    EXPECT_EQ(IsGPSMovement(to, from), plain >= 0.1) << km;
                    EXPECT_EQ(IsGPSMovement(lat, lon, b.lat, b.lon), plain >= 0.1) << km;
                    return plain >= 0.1;
                };
                // Equal points, a sweep through the limit, and far away.
                for (const double km : {0.0, 1e-9, 1e-4, 0.05, 5.0, 500.0})
                    check(km);
                // 401 offsets from 0.8 to 1.2 times the limit; in kilometres that is 0.08 to 0.12
                // in steps of 0.0001.
                for (int step = 0; step <= 400; ++step)
                    check(limitKm * (0.8 + step * 0.001));
                // The last offset the formula calls a stop and the first it
                // calls a movement, found by halving.
                double lo = limitKm * 0.5, hi = limitKm * 2;
                // Halving needs a stop at one end and a movement at the other. If that fails, the
                // search would close in on nothing meaningful, so the test ends here.
                ASSERT_FALSE(check(lo));
                ASSERT_TRUE(check(hi));
                // Throughout the loop lo is an offset judged a stop and hi one judged a movement.
                // It ends when no double lies between them.
                while (std::nextafter(lo, hi) < hi) {
                    const double mid = lo + (hi - lo) / 2;
                    // Guards against a midpoint that rounds onto one of the ends, which would
                    // leave the interval unchanged and the loop running for ever.
                    if (mid <= lo || mid >= hi)
                        break;
                    (check(mid) ? hi : lo) = mid;
                }
                EXPECT_FALSE(check(lo));
                EXPECT_TRUE(check(hi));
                ++near;
            }
        }
    }
    // Two units, eight places and six bearings: 96 searches, so a loop that was skipped would show
    // up here.
    EXPECT_EQ(near, 2 * 8 * 6);
    // Positions the bounds do not speak for: out of range, not numbers,
    // longitudes whose difference overflows.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Odd {
        const char *name;
        double lat1, lon1, lat2, lon2;
    };
    // The infinite and overflowing longitudes make the difference infinite, its cosine NaN and so
    // the distance NaN. NaN >= 0.1 is false, so such a pair must count as not moved. At the pole,
    // 0.0009 degrees is about 0.10008 km, a movement, while 0.0008 is about 0.089 km, a stop; the
    // 50 degrees of longitude hardly matter there.
    for (const Odd &o : std::vector<Odd>{{"latitude past the pole", 95, 10, 95.0005, 10},
                                         {"latitude past the pole, far", 95, 10, 80, 10},
                                         {"not a number", nan, 10, Lat, 10},
                                         {"infinite longitude", Lat, inf, Far, Lon},
                                         {"longitudes overflowing", Lat, 1e308, Far, -1e308},
                                         {"longitude turned once round", Lat, Lon, Lat, Lon + 360.0},
                                         {"the pole and a point near it", -90, 0, -89.9991, 50},
                                         {"the pole and a point nearer", -90, 0, -89.9992, 50}}) {
        SCOPED_TRACE(o.name);
        const double plain = PlainDistance(o.lat1, o.lon1, o.lat2, o.lon2);
        EXPECT_EQ(IsGPSMovement(TGeoPoint(o.lat1, o.lon1), TGeoPoint(o.lat2, o.lon2)), plain >= 0.1);
        const double d = GreatCircleDistance(TGeoPoint(o.lat1, o.lon1), TGeoPoint(o.lat2, o.lon2));
        // Two NaN results agree even when their bits differ, as the sign or payload of a NaN may
        // depend on how it came about.
        EXPECT_TRUE(SameBits(d, plain) || (std::isnan(d) && std::isnan(plain)));
    }
    // Every point counts when the site measures all of them.
    PrefGPSHistDrvDistanceAllPoints = true;
    // Even a point compared with itself is a movement under this setting.
    EXPECT_TRUE(IsGPSMovement(TGeoPoint(Lat, Lon), TGeoPoint(Lat, Lon)));
    PrefGPSHistDrvDistanceAllPoints = was;
}

TEST(DriverHistoryRules, DayDistanceIsTheSumOfThePlainLegs)
{
    // A driving day with stays, zero fixes and a run of short legs.
    std::vector<TGPSRow> rows;
    double lat = Lat, lon = Lon;
    for (int i = 0; i < 600; ++i) {
        TGPSRow r;
        // Blocks of forty rows alternate, standing first: rows 0 to 39 stay, 40 to 79 drive, and
        // so on, which gives seven driving blocks in 600 rows.
        if ((i / 40) % 2 == 1) {
            // Each step is about 44 to 64 metres north plus a varying shift east. Many legs are
            // therefore shorter than the 0.1 movement limit, and they must still be added.
            lat += 0.0004 + (i % 7) * 0.00003;
            lon += (i % 3) * 0.00025;
        }
        // The zero replaces the row's coordinate but not the running position, so the drive
        // carries on beyond it. Latitude is lost at rows 5, 102, 199 and so on, longitude at rows
        // 7, 96, 185 and so on.
        r.fix.lat = i % 97 == 5 ? 0 : lat;
        r.fix.lon = i % 89 == 7 ? 0 : lon;
        rows.push_back(r);
    }
    for (const bool usa : {false, true}) {
        HistoryUsaScope scope(usa);
        double expected = 0;
        for (size_t i = 1; i < rows.size(); ++i) {
            const TGPSFix &a = rows[i - 1].fix, &b = rows[i].fix;
            // Both legs that touch a zero fix are dropped, with no bridging across the gap; the
            // audit sheet, by contrast, measures from the row before it. Equal points are skipped
            // as well, because rounding in the formula can give them a tiny distance other than
            // zero.
            if (a.lat != 0 && a.lon != 0 && b.lat != 0 && b.lon != 0 && (a.lat != b.lat || a.lon != b.lon))
                expected += PlainDistance(a.lat, a.lon, b.lat, b.lon);
        }
        // Makes sure the comparison below isn't between two sums of nothing.
        EXPECT_GT(expected, 5);
        // Floating-point sums depend on their order, so matching bits means the legs are added
        // from first to last, as above.
        EXPECT_TRUE(SameBits(RowsDistance(rows), expected)) << RowsDistance(rows) << " " << expected;
    }
    EXPECT_EQ(RowsDistance({}), 0.0);
    EXPECT_EQ(RowsDistance({rows.front()}), 0.0);
}

// ReadGPSRows turns the reply into rows sorted by time, each holding both the parsed fix and the
// column texts. The two may differ: a missing or unreadable value is 0 in the fix and blank in the
// text.
TEST(DriverHistoryRules, GPSRowsReadFromAReply)
{
    // Out of time order, a note between points, padded, short and unreadable
    // values, a repeated position, a name given twice (the first counts) and
    // missing attributes.
    const char *reply =
        "<lochist command=\"list\">"
        "<point time=\"05032026100016\" lat=\"-37.810000\" long=\"144.960000\" speed=\"27\" heading=\"45\" "
        "limit=\"60\" suburb=\"  Carlton \"/>"
        "<!-- a note -->"
        "<point time=\"05032026095958\" lat=\"-37.8\" long=\"144.9\" speed=\"0\" heading=\"0\" limit=\"0\" "
        "suburb=\"Parkville\"/>"
        "<point time=\"05032026100024\" lat=\"0\" long=\"144.960000\" speed=\"1\" heading=\"350\" suburb=\"\"/>"
        "<point time=\"05032026100032\" lat=\"-37.811\" long=\"144.961\" speed=\"x\" heading=\"200\" limit=\"100\" "
        "suburb=\"Caf\xc3\xa9 Row\"/>"
        "<point time=\" 05032026100040 \" lat=\"-37.811\" long=\"144.961\" suburb=\"Carlton\"/>"
        "<point time=\"050320261005\" lat=\"-37.811\" long=\"144.961\" lat=\"-1\" speed=\"54\" heading=\"90\" "
        "limit=\"60\" suburb=\"Carlton\"/>"
        "<point time=\"05032026100600\" long=\"144.961\"/>"
        "<point time=\"00032026100700\" lat=\"-37.8\" long=\"144.9\" speed=\"999\" limit=\"1000\"/>"
        "</lochist>";
    pugi::xml_document doc;
    // The rows are read from the document's first child, so a reply that doesn't parse must stop
    // the test here.
    ASSERT_TRUE(doc.load_string(reply));
    struct Row {
        TDateTime t;
        double lat, lon;
        int speed, speedUsa, heading;
        QStringList texts;   // the speed column on a US site is speedUsa
    };
    const QString cafe = QString::fromUtf8("Caf\xc3\xa9 Row");
    // The point with day 00 has no readable time, so it gets 0 and sorts first. Times run day,
    // month, year, hour, minute and optional seconds, so 050320261005 is 10:05:00. The speed
    // attribute is converted and its fraction cut: 27 becomes 50, or 31 on a US site. Coordinates
    // keep the text as sent, trailing zeros included. A heading of 0 gives no direction, while 350
    // gives North.
    const std::vector<Row> expected = {
        {0, -37.8, 144.9, 1850, 1149, 0, {"00:00:00", "-37.8", "144.9", "1850", "", "1000", ""}},
        {HistoryAt(9, 59, 58), -37.8, 144.9, 0, 0, 0, {"09:59:58", "-37.8", "144.9", "", "", "", "Parkville"}},
        {HistoryAt(10, 0, 16), -37.81, 144.96, 50, 31, 45,
         {"10:00:16", "-37.810000", "144.960000", "50", "North East", "60", "Carlton"}},
        {HistoryAt(10, 0, 24), 0, 144.96, 1, 1, 350, {"10:00:24", "0", "144.960000", "1", "North", "", ""}},
        {HistoryAt(10, 0, 32), -37.811, 144.961, 0, 0, 200, {"10:00:32", "-37.811", "144.961", "", "South", "100", cafe}},
        {HistoryAt(10, 0, 40), -37.811, 144.961, 0, 0, 0, {"10:00:40", "-37.811", "144.961", "", "", "", "Carlton"}},
        {HistoryAt(10, 5), -37.811, 144.961, 100, 62, 90, {"10:05:00", "-37.811", "144.961", "100", "East", "60", "Carlton"}},
        {HistoryAt(10, 6), 0, 144.961, 0, 0, 0, {"10:06:00", "", "144.961", "", "", "", ""}},
    };
    for (const bool usa : {false, true}) {
        HistoryUsaScope scope(usa);
        SCOPED_TRACE(usa ? "miles" : "km");
        const std::vector<TGPSRow> rows = ReadGPSRows(doc.first_child());
        ASSERT_EQ(rows.size(), expected.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(i);
            const Row &e = expected[i];
            EXPECT_EQ(rows[i].fix.t, e.t);
            EXPECT_EQ(rows[i].fix.lat, e.lat);
            EXPECT_EQ(rows[i].fix.lon, e.lon);
            EXPECT_EQ(rows[i].fix.speed, usa ? e.speedUsa : e.speed);
            EXPECT_EQ(rows[i].fix.heading, e.heading);
            // Reading leaves the rows unmarked; marking stops is a separate step.
            EXPECT_FALSE(rows[i].fix.stop);
            QStringList texts = e.texts;
            // A speed of 0 shows as blank in either unit, so only a filled column is swapped for
            // its miles value.
            if (usa && !texts[3].isEmpty())
                texts[3] = QString::number(e.speedUsa);
            EXPECT_EQ(rows[i].texts, texts);
        }
    }
    // In order already, the rows keep the reply's order, ties included.
    const char *ordered = "<lochist><point time=\"05032026100000\" suburb=\"A\"/><point time=\"05032026100000\" "
                          "suburb=\"B\"/><point time=\"05032026100100\" suburb=\"C\"/></lochist>";
    pugi::xml_document inOrder;
    ASSERT_TRUE(inOrder.load_string(ordered));
    QStringList suburbs;
    for (const TGPSRow &r : ReadGPSRows(inOrder.first_child()))
        suburbs << r.texts[6];
    // A and B share the time 10:00:00, so a sort that doesn't keep equal elements in order could
    // swap them.
    EXPECT_EQ(suburbs, QStringList({"A", "B", "C"}));
}

TEST(DriverHistoryRules, BarGeometry)
{
    // Design widths: five text columns, then fourteen hour columns of 40.
    std::vector<int> w = {60, 90, 90, 40, 45};
    for (int i = 0; i < 14; ++i)
        w.push_back(40);
    // The text columns add up to 325, where the first hour column begins. The 5 passed to
    // BarPosition is the index of that column.
    const int six = 60 + 90 + 90 + 40 + 45;   // left of "6:00"
    struct Case {
        const char *name;
        TDateTime t;
        int x;
    };
    // An hour outside the chart is moved to the nearest column but keeps its minutes. 5:30 lands
    // 20 into the 6:00 column, at 345, and 21:15 lands 10 into the 19:00 one, at 325 + 520 + 10 =
    // 855. At 7:07 the offset is 280 / 60, cut to 4.
    for (const Case &c : std::vector<Case>{{"before six clamps to 6:00", HistoryAt(5, 30), six + 30 * 40 / 60},
                                           {"nine fifteen", HistoryAt(9, 15), six + 3 * 40 + 10},
                                           {"on the hour", HistoryAt(12, 0), six + 6 * 40},
                                           {"21:15 falls in 19:00", HistoryAt(21, 15), six + 13 * 40 + 10},
                                           {"minutes are integer arithmetic", HistoryAt(7, 7), six + 40 + 7 * 40 / 60}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BarPosition(w, 5, c.t), c.x);
    }
    // A resized hour column moves what follows it.
    std::vector<int> wide = w;
    // This is the 9:00 column. Minutes scale with its own width, so 9:30 stands 50 into it, and
    // 10:00 starts after its full 100.
    wide[5 + 3] = 100;
    EXPECT_EQ(BarPosition(wide, 5, HistoryAt(9, 30)), six + 3 * 40 + 50);
    EXPECT_EQ(BarPosition(wide, 5, HistoryAt(10, 0)), six + 3 * 40 + 100);
    // Missing pick-up and completion times fall back on ready and POD.
    const TBar b = BarOf(w, 5, 0, HistoryAt(8, 0), 0, HistoryAt(9, 0));
    // Ready at 8:00 gives 325 + 80 = 405, and POD at 9:00 gives 445.
    EXPECT_EQ(b.start, six + 2 * 40);
    EXPECT_EQ(b.end, six + 3 * 40);
}

// A chart whose hours reach back to 4:00 (and on to 21:00): a time stands in
// its own hour's column; one on another day than the chart's at its edge.
TEST(DriverHistoryRules, BarGeometryOnHoursReachingPastTheDesign)
{
    std::vector<int> w = {60, 90, 90, 40, 45};
    for (int i = 0; i < 18; ++i)   // 4:00 to 21:00
        w.push_back(40);
    const int four = 60 + 90 + 90 + 40 + 45;   // left of "4:00"
    // Eighteen columns of 40 after the 325 of text put the right edge at 1045.
    const int end = four + 18 * 40;
    const TDateTime day = HistoryAt(0, 0);
    struct Case {
        const char *name;
        TDateTime t;
        int x;
    };
    // The two added arguments are the first hour shown and the chart's day. 2:30 on that day still
    // clamps into the first column with its minutes, giving 345. A time on another day ignores its
    // hour and minutes and goes straight to the edge, 325 or 1045.
    for (const Case &c : std::vector<Case>{{"half past four", HistoryAt(4, 30), four + 20},
                                           {"five to six", HistoryAt(5, 45), four + 40 + 30},
                                           {"nine fifteen", HistoryAt(9, 15), four + 5 * 40 + 10},
                                           {"21:15 in its own column", HistoryAt(21, 15), four + 17 * 40 + 10},
                                           {"before the first hour: its column", HistoryAt(2, 30), four + 20},
                                           {"the day before: the left edge", HistoryAt(23, 0, 0, -1), four},
                                           {"the day after: the right edge", HistoryAt(2, 0, 0, 1), end}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BarPosition(w, 5, c.t, 4, day), c.x);
    }
    // An overnight period runs from its start to the chart's end.
    const TBar overnight = BarOf(w, 5, HistoryAt(20, 0), 0, HistoryAt(2, 0, 0, 1), 0, 4, day);
    // 20:00 is the seventeenth column from 4:00, so the bar starts at 325 + 640 = 965. Without the
    // day check, 02:00 would clamp into the 4:00 column and the bar would end before it starts.
    EXPECT_EQ(overnight.start, four + 16 * 40);
    EXPECT_EQ(overnight.end, end);
}

// The hours a chart takes in: the design's 6:00 to 19:00, widened by the
// times of its day; times of other days, and none, widen nothing.
TEST(DriverHistoryRules, TheHoursAChartTakesIn)
{
    const TDateTime day = HistoryAt(0, 0);
    struct Case {
        const char *name;
        std::vector<TDateTime> times;
        int first, last;
    };
    // The range only ever grows: after 4:30 has moved the first hour to 4, the later 5:20 and 9:00
    // leave it there. Both 0 and -1 stand for no time.
    for (const Case &c : std::vector<Case>{{"within the design", {HistoryAt(7, 0), HistoryAt(18, 59)}, 6, 19},
                                           {"a job before six", {HistoryAt(4, 30), HistoryAt(5, 20), HistoryAt(9, 0)}, 4, 19},
                                           {"a job after seven", {HistoryAt(18, 0), HistoryAt(21, 15)}, 6, 21},
                                           {"midnight to midnight", {HistoryAt(0, 10), HistoryAt(23, 50)}, 0, 23},
                                           {"another day's times", {HistoryAt(2, 0, 0, 1), HistoryAt(3, 0, 0, -1)}, 6, 19},
                                           {"no time", {0, -1}, 6, 19}}) {
        SCOPED_TRACE(c.name);
        // Starts from the default range of 6 to 19 and folds in one time after another.
        THourRange range;
        for (const TDateTime t : c.times)
            range = HoursTakingIn(range, t, day);
        EXPECT_EQ(range.first, c.first);
        EXPECT_EQ(range.last, c.last);
    }
}

TEST(DriverHistoryRules, HoursMinutesAndPay)
{
    struct Case {
        const char *name;
        TDateTime start, finish;
        int minutes;
        const char *text;
        qint64 payRaw;     // ten-thousandths, for 3000 cents an hour, basis "h"
    };
    // The pay is exact to a ten-thousandth: 65 minutes at 30.00 an hour is 32.50, or 325000, and 7
    // minutes is 3.50, or 35000. A full hour still reads as 60; the hours and minutes form shows
    // from 65 on. An open record gives -1 minutes, which must lead to an empty text and no pay,
    // not to a negative amount.
    for (const Case &c : std::vector<Case>{{"an hour", HistoryAt(7, 0), HistoryAt(8, 0), 60, "60", 300000},
                                           {"sixty-five minutes", HistoryAt(7, 0), HistoryAt(8, 5), 65, "1:05", 325000},
                                           {"overnight", HistoryAt(22, 0), HistoryAt(1, 30, 0, 1), 210, "3:30", 1050000},
                                           {"seven minutes", HistoryAt(7, 0), HistoryAt(7, 7), 7, "7", 35000},
                                           {"open", HistoryAt(7, 0), 0, -1, "", 0}}) {
        SCOPED_TRACE(c.name);
        const int m = RecordMinutes(c.start, c.finish);
        EXPECT_EQ(m, c.minutes);
        EXPECT_EQ(HoursMinutesText(m), QString::fromLatin1(c.text));
        EXPECT_EQ(HoursPay(QStringLiteral("h"), 3000, m).Raw(), c.payRaw);
    }
    // Another basis than "h" earns nothing by the hour, whatever the minutes.
    EXPECT_EQ(HoursPay(QStringLiteral("D"), 3000, 60), Money());
    // The second argument blanks a zero; the next line shows that it leaves other values alone.
    EXPECT_EQ(HoursMinutesText(0, true), QString());
    EXPECT_EQ(HoursMinutesText(75, true), QStringLiteral("1:15"));
}

TEST(DriverExports, CsvBytes)
{
    struct Case {
        const char *value, *field;
    };
    // A space, comma, quote or tab brings on the quoting, and inner quotes are doubled. An empty
    // value stays empty, without quotes. A leading apostrophe passes through untouched, so the
    // writer itself does not add or strip one.
    for (const Case &c : std::vector<Case>{{"plain", "plain"},
                                           {"'3", "'3"},
                                           {"", ""},
                                           {"two words", "\"two words\""},
                                           {"a,b", "\"a,b\""},
                                           {"say \"hi\"", "\"say \"\"hi\"\"\""},
                                           {"tab\there", "\"tab\there\""},
                                           {"Café", "Café"}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(TCsvWriter::Field(QString::fromUtf8(c.value)), QString::fromUtf8(c.field));
    }
    // The row holds thirteen values for twelve columns, and the surplus one must not reach the
    // file. The apostrophes before the quantity and the times are put in by the export, while the
    // job number and the rate go without.
    const TListExport e = CompletedJobsExport(
        QStringLiteral("t"), {{"1001", "Acme", "Acme Pty", "Richmond", "Bolt", "Carlton", "12.50", "3", "08:00",
                               "08:05", "08:30", "09:10", "extra"}});
    TCsvWriter csv;
    WriteExportCsv(csv, e);
    EXPECT_EQ(csv.Bytes(), QByteArray("\"Job No\",Client,\"From Name\",From,\"To Name\",To,Rate,Qty,Ready,Alloc,Pickup,Complete\r\n"
                                      "1001,Acme,\"Acme Pty\",Richmond,Bolt,Carlton,12.50,'3,'08:00,'08:05,'08:30,'09:10\r\n"));
    // The audit's sixth header is empty in the file; messages are trimmed.
    TCsvWriter audit;
    // The true asks for distances, as in the sheet test below, yet the CSV header ends at Details:
    // the distance columns belong to the sheet alone.
    WriteExportCsv(audit, DriverAuditExport(QStringLiteral("t"), {}, true));
    EXPECT_EQ(audit.Bytes(), QByteArray("Time,Lat,Long,Speed,Heading,,Details\r\n"));
    TCsvWriter messages;
    // Spaces and the tab in front and the line break at the end are trimmed, so the record stays
    // on one line. The quotes around the message come from its comma and spaces.
    WriteExportCsv(messages, MessageHistoryExport(QStringLiteral("t"), {{"10:00", "Dr Message", "sarah", "1001",
                                                                          "5/3/2026", "  \tRunning late, sorry\r\n"}}));
    EXPECT_EQ(messages.Bytes(), QByteArray("Time,Details,\"From Optr\",\"Job No\",\"Job Date\",Message\r\n"
                                           "10:00,\"Dr Message\",sarah,1001,5/3/2026,\"Running late, sorry\"\r\n"));
    // A file that cannot be created names itself.
    QString error;
    EXPECT_FALSE(csv.Save(QStringLiteral("/nonexistent-folder/x.csv"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("/nonexistent-folder/x.csv")));
}

TEST(DriverExports, SheetsReadBack)
{
    // The folder and the saved files are removed when this goes out of scope, so each sheet is
    // read back inside the test.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TDateTime day = FromQDate(QDate(2025, 4, 7));
    EXPECT_EQ(ExportTitleDate(day), QStringLiteral("07 Apr 2025"));
    {
        // The braces limit miles and US dates to this block; the audit sheet further down expects
        // its headers and distances in kilometres.
        HistoryUsaScope usa(true);
        EXPECT_EQ(ExportTitleDate(day), QStringLiteral("Apr 07 2025"));
        // The title joins the parts with single spaces and sets the date off with three. The
        // driver's number is taken as given, inner space included.
        EXPECT_EQ(ExportTitle(QStringLiteral("Driver Audit for Driver"), QStringLiteral("7 0"), QStringLiteral("Isla"),
                              FromQDate(QDate(2024, 3, 5))),
                  QStringLiteral("Driver Audit for Driver 7 0 Isla   Mar 05 2024"));
    }
    // Completed work: title merged, bold and centred; headers bold.
    {
        TSheetWriter sheet;
        // The row has eight values for twelve columns; a short row is accepted and the remaining
        // cells stay empty.
        WriteExportSheet(sheet, CompletedJobsExport(QStringLiteral("Completed Jobs for Driver 1 Chloe   07 Apr 2025"),
                                                     {{"1001", "Acme", "", "", "", "", "", "3"}}));
        const QString path = dir.filePath(QStringLiteral("completed.xlsx"));
        ASSERT_TRUE(sheet.Save(path));
        const TXlsxContent x = ReadXlsx(path);
        ASSERT_TRUE(x.ok) << x.error.toStdString();
        // Twelve columns make A1:L1, so the merge follows the export's width and not that of the
        // data row.
        EXPECT_EQ(x.merges, QStringList{QStringLiteral("A1:L1")});
        EXPECT_TRUE(x.Bold(QStringLiteral("A1")));
        EXPECT_TRUE(x.Centred(QStringLiteral("A1")));
        EXPECT_TRUE(x.Bold(QStringLiteral("L2")));
        EXPECT_EQ(x.Cell(QStringLiteral("H2")), QStringLiteral("Qty"));
        // The apostrophe is part of the stored cell text, the same as in the CSV.
        EXPECT_EQ(x.Cell(QStringLiteral("H3")), QStringLiteral("'3"));
        EXPECT_FALSE(x.Bold(QStringLiteral("A3")));
    }
    // The audit with distances: a stop row in red bold, the zero row skipped
    // for measuring, the same latitude measured east-west, the total row.
    {
        // The texts fill the seven columns from Time to Details, while lat and lon are carried
        // separately as numbers for measuring.
        auto row = [](const char *time, double lat, double lon, bool stop) {
            TAuditRow r;
            r.texts = {QString::fromLatin1(time), QString::number(lat, 'f', 6), QString::number(lon, 'f', 6), "", "",
                       "", ""};
            r.lat = lat;
            r.lon = lon;
            r.stop = stop;
            return r;
        };
        // Row 1 of the sheet is the title and row 2 the headers, so these five rows land in rows 3
        // to 7 and the total in row 8.
        const std::vector<TAuditRow> rows = {row("10:00:00", Lat, Lon, true), row("10:01:00", 0, 0, false),
                                             row("10:02:00", Far, Lon, false), row("10:03:00", Far, Lon + 0.02, false),
                                             row("10:04:00", Far, Lon + 0.02, false)};
        TSheetWriter sheet;
        WriteExportSheet(sheet, DriverAuditExport(QStringLiteral("Driver Audit"), rows, true));
        const QString path = dir.filePath(QStringLiteral("audit.xlsx"));
        ASSERT_TRUE(sheet.Save(path));
        const TXlsxContent x = ReadXlsx(path);
        ASSERT_TRUE(x.ok) << x.error.toStdString();
        EXPECT_EQ(x.merges, QStringList{QStringLiteral("A1:I1")});
        EXPECT_FALSE(x.Centred(QStringLiteral("A1")));
        EXPECT_EQ(x.Cell(QStringLiteral("F2")), QString());   // one blank, stored as such
        EXPECT_EQ(x.Cell(QStringLiteral("H2")), QStringLiteral("Distance from last point (km)"));
        // The first, a middle and the last column, to show that the stop format covers the full
        // width, distance columns included.
        for (const char *c : {"A3", "E3", "I3"}) {
            EXPECT_EQ(x.Colour(QString::fromLatin1(c)), QStringLiteral("FF0000")) << c;
            EXPECT_TRUE(x.Bold(QString::fromLatin1(c))) << c;
        }
        EXPECT_EQ(x.Colour(QStringLiteral("A4")), QString());
        EXPECT_EQ(x.Cell(QStringLiteral("H3")), QString());   // nothing before it
        EXPECT_EQ(x.Cell(QStringLiteral("H4")), QString());   // zero row
        // About 2.00 km north and 1.76 km east, worked out with the same function the other tests
        // hold to the plain formula.
        const double north = GreatCircleDistance(Lat, Lon, Far, Lon);
        const double east = GreatCircleDistance(Far, Lon, Far, Lon + 0.02);
        EXPECT_NEAR(x.Cell(QStringLiteral("H5")).toDouble(), north, 1e-9);   // from the row before the zero row
        EXPECT_NEAR(x.Cell(QStringLiteral("H6")).toDouble(), east, 1e-9);
        EXPECT_NEAR(x.Cell(QStringLiteral("I6")).toDouble(), north + east, 1e-9);
        EXPECT_EQ(x.Cell(QStringLiteral("H7")), QString());   // the same place again
        EXPECT_EQ(x.Cell(QStringLiteral("H8")), QStringLiteral("Distance travelled :"));
        // About 3.76 km in total is shown as 3, the fraction cut as in DistanceText.
        EXPECT_EQ(x.Cell(QStringLiteral("I8")), QString::number(std::floor(north + east)));
    }
    // An empty paperwork list: title and headers only.
    {
        TSheetWriter sheet;
        WriteExportSheet(sheet, PaperworkExport(QStringLiteral("Check Paperwork for Driver 1 Chloe   07 Apr 2025"), {}));
        // Two rows mean that no total or blank row follows the headers. This is asked of the
        // writer directly, without saving a file.
        EXPECT_EQ(sheet.LastRow(), 2);
        EXPECT_EQ(sheet.Text(2, 8), QStringLiteral("Completed"));
    }
}
