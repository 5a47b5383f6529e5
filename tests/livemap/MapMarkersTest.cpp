// The live map's marker rules on fixed clocks: driver colours, job colours,
// the driver command, dot placing, click reading, the rank board's texts and
// order, and homes from a driver's comment.
#include "core/DateHelpers.h"
#include "model/TListJob.h"
#include "model/TdriverDetails.h"
#include "screens/map/MapMarkers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

const TDateTime Noon = EncodeDate(2026, 12, 12) + 0.5;
TDateTime MinutesAgo(double m) { return Noon - m / 1440.0; }

TEST(DriverMapColourTest, RulesAndEdgeCases)
{
    struct Case {
        const char *name;
        QString overrideColour;
        bool idle, highlighted, ignoreOverride, alwaysVacant;
        int gray, black;
        double ageMinutes; // < 0: no position time
        const char *expected;
    };
    const Case cases[] = {
        {"override in lower case", "Orange", false, false, false, false, 9999, 9999, 5, "orange"},
        {"override ignored while idle", "Orange", true, false, true, false, 9999, 9999, 5, "teal"},
        {"override kept when busy", "Orange", false, false, true, false, 9999, 9999, 5, "orange"},
        {"idle vacant colour", "", true, false, false, false, 9999, 9999, 5, "teal"},
        {"busy icon colour", "", false, false, false, false, 9999, 9999, 5, "green"},
        {"20 minutes gray", "", false, false, false, false, 15, 60, 20, "gray"},
        {"61 minutes black", "", false, false, false, false, 15, 60, 61, "black"},
        {"thresholds the other way", "", false, false, false, false, 60, 15, 61, "gray"},
        {"other way, between", "", false, false, false, false, 60, 15, 20, "black"},
        {"both off", "", false, false, false, false, 9999, 9999, 600, "green"},
        {"equal thresholds", "", false, false, false, false, 30, 30, 600, "green"},
        {"gray only", "", false, false, false, false, 15, 9999, 600, "gray"},
        {"highlight stays red", "", false, true, false, false, 15, 60, 600, "red"},
        {"always vacant is final", "", true, false, false, true, 15, 60, 600, "teal"},
        {"no position time", "", false, false, false, false, 15, 60, -1, "green"},
        {"exactly the threshold", "", false, false, false, false, 15, 60, 15, "green"},
    };
    for (const Case &c : cases) {
        TdriverDetails dd;
        dd.droverridecolour = c.overrideColour;
        dd.drgpsupdated = c.ageMinutes < 0 ? 0 : MinutesAgo(c.ageMinutes);
        TDriverColourRules rules;
        rules.vacantColour = QStringLiteral("Teal");
        rules.ignoreOverrideIfVacant = c.ignoreOverride;
        rules.alwaysShowVacant = c.alwaysVacant;
        rules.grayMin = c.gray;
        rules.blackMin = c.black;
        EXPECT_EQ(DriverMapColour(dd, c.idle, c.highlighted, Noon, rules), QString::fromLatin1(c.expected)) << c.name;
    }
}

TEST(JobMapColourTest, DeadlineTable)
{
    struct Case {
        const char *name;
        bool allocated;
        int timesup, delay;
        double readyMinutesAgo;
        const char *expected;
    };
    const Case cases[] = {
        {"50 minutes of 60", true, 60, 0, 50, "orange"},
        {"61 minutes of 60", true, 60, 0, 61, "red"},
        {"plenty left", false, 60, 0, 10, "magenta"},
        {"allocated plenty left", true, 60, 0, 10, "gray"},
        {"no time allowed", false, 0, 0, 600, "magenta"},
        {"an hour left of a day", true, 1380, 60, 1380, "orange"},
        {"a day with delay, early", true, 1380, 60, 60, "gray"},
        {"a whole day passed", true, 1380, 60, 1441, "red"},
        {"delay widens the window", true, 60, 30, 61, "gray"},
        {"negative total", false, 10, -30, 100, "magenta"},
    };
    for (const Case &c : cases) {
        TListJob job;
        job.time_a = c.allocated ? MinutesAgo(5) : 0;
        job.timesup = c.timesup;
        job.delay = c.delay;
        job.time = MinutesAgo(c.readyMinutesAgo);
        EXPECT_EQ(JobMapColour(job, Noon), QString::fromLatin1(c.expected)) << c.name;
    }
}

TEST(DriverCommandTest, BothFormsAndSafeTexts)
{
    TDriverMarker m;
    m.id = QStringLiteral("D'7");
    m.lat = -37.8;
    m.lng = 144.96;
    m.label = QStringLiteral("driver 7 Last Update 09:05");
    m.colour = QStringLiteral("red");
    m.icon = QStringLiteral("car");
    m.lastsub = LastSuburbText(QStringLiteral("St Kilda-West (3182) extra"));
    m.lasttime = QStringLiteral("09:05");
    m.heading = 270;
    EXPECT_EQ(m.lastsub, QStringLiteral("St Kilda West  "));
    EXPECT_EQ(DriverCommand(m, false),
              QStringLiteral("plotDriver('D 7',{lat:-37.800000,lon:144.960000,name:'driver 7 Last Update 09:05',"
                             "color:'red',icon:'car',lastsub:'St Kilda West  ',lasttime:'09:05',heading:'270'});"));
    EXPECT_TRUE(DriverCommand(m, true).contains(QStringLiteral("color:'#FF776B',fontcolor:'#000000'")));
    // A marker whose colour name the list does not hold is black: its number
    // is drawn in white on it, not in black (a black box with no number).
    for (const char *name : {"- none -", "purple", ""}) {
        m.colour = QString::fromLatin1(name);
        EXPECT_TRUE(DriverCommand(m, true).contains(QStringLiteral("color:'#000000',fontcolor:'#FFFFFF'"))) << name;
    }
    m.colour = QStringLiteral("Black");
    EXPECT_TRUE(DriverCommand(m, true).contains(QStringLiteral("color:'#000000',fontcolor:'#FFFFFF'")));
}

TEST(MapDotsTest, NudgingAndReplotting)
{
    TMapDots dots;
    EXPECT_EQ(dots.PlotDot("a", -37.5, 145.0), std::make_pair(-37.5, 145.0));
    EXPECT_EQ(dots.PlotDot("b", -37.5, 145.0), std::make_pair(-37.5, 145.001));
    EXPECT_EQ(dots.PlotDot("c", -37.5, 145.0), std::make_pair(-37.5, 145.0 + 0.001 + 0.001));
    // Re-plotting at the same latitude keeps the stop's own position.
    EXPECT_EQ(dots.PlotDot("b", -37.5, 145.0), std::make_pair(-37.5, 145.0));
    // Moved: placed anew.
    EXPECT_EQ(dots.PlotDot("a", -37.6, 145.0), std::make_pair(-37.6, 145.0));
    dots.UnPlotDot("a");
    EXPECT_EQ(dots.PlotDot("d", -37.6, 145.0), std::make_pair(-37.6, 145.0));
    EXPECT_EQ(dots.Count(), 3);
}

// The placing as it was first written: a walk east from the stop's own
// position over every taken one. The index must give the same positions.
class TWalkingDots
{
public:
    std::pair<double, double> PlotDot(const QString &id, double slat, double slong)
    {
        auto it = m_byId.find(id);
        if (it != m_byId.end() && it->second.first == slat)
            return {slat, slong};
        double lng = slong;
        while (m_taken.count({slat, lng}))
            lng += 0.001;
        if (it != m_byId.end()) {
            m_taken.erase(m_taken.find(it->second));
            it->second = {slat, lng};
        } else {
            m_byId.emplace(id, std::make_pair(slat, lng));
        }
        m_taken.insert({slat, lng});
        return {slat, lng};
    }
    void UnPlotDot(const QString &id)
    {
        auto it = m_byId.find(id);
        if (it == m_byId.end())
            return;
        m_taken.erase(m_taken.find(it->second));
        m_byId.erase(it);
    }

private:
    std::map<QString, std::pair<double, double>> m_byId;
    std::multiset<std::pair<double, double>> m_taken;
};

// A day's worth of plotting on a few crowded pick-ups (walks that run into
// each other's positions, starts that sit on another walk's positions),
// with removals and moves between them: every position as the walk gives it.
TEST(MapDotsTest, SamePositionsAsTheWalkOnACrowdedDay)
{
    const double lats[] = {-37.8, -37.81, -33.9};
    const double lngs[] = {144.9, 144.901, 144.902, 144.9 + 0.001 + 0.001, 145.0, 151.2};
    for (unsigned seed : {1u, 7u, 42u}) {
        TMapDots dots;
        TWalkingDots walk;
        std::mt19937 random(seed);
        for (int step = 0; step < 20000; ++step) {
            const QString id = QStringLiteral("J%1").arg(random() % 1500);
            const unsigned what = random() % 10;
            if (what < 2) {
                dots.UnPlotDot(id);
                walk.UnPlotDot(id);
                ASSERT_EQ(dots.Has(id), false);
                continue;
            }
            if (what == 2 && random() % 1000 == 0) {
                dots.Clear();
                walk = TWalkingDots();
                continue;
            }
            const double lat = lats[random() % 3];
            const double lng = lngs[random() % 6];
            ASSERT_EQ(dots.PlotDot(id, lat, lng), walk.PlotDot(id, lat, lng)) << "seed " << seed << " step " << step;
        }
    }
}

// Two thousand jobs on one pick-up, then every other one gone and as many
// new ones: the gaps are filled west to east, as the walk fills them.
TEST(MapDotsTest, SharedPickupFillsItsGaps)
{
    TMapDots dots;
    TWalkingDots walk;
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(dots.PlotDot(QString::number(i), -37.8, 144.9), walk.PlotDot(QString::number(i), -37.8, 144.9));
    for (int i = 0; i < 2000; i += 2) {
        dots.UnPlotDot(QString::number(i));
        walk.UnPlotDot(QString::number(i));
    }
    for (int i = 2000; i < 3000; ++i)
        ASSERT_EQ(dots.PlotDot(QString::number(i), -37.8, 144.9), walk.PlotDot(QString::number(i), -37.8, 144.9));
    EXPECT_EQ(dots.Count(), 2000);
}

// The map's full redraw takes each job's deliveries off and draws them again
// while the others stay: on a drop shared by thousands of jobs each one must
// take its own place back without walking over all the others (the walk
// from the drop used to start again at the drop after every removal, a
// second-long block of the map's refresh on a big day), in the order the
// dots were drawn, the other way round or any other; a removal another dot
// fills first is passed over.
TEST(MapDotsTest, DrawnAgainDotsTakeTheirPlacesBack)
{
    constexpr int Jobs = 2000;
    for (int order = 0; order < 3; ++order) {
        TMapDots dots;
        TWalkingDots walk;
        std::vector<QString> ids;
        for (int i = 0; i < Jobs; ++i) {
            ids.push_back(QStringLiteral("D%1").arg(i));
            ASSERT_EQ(dots.PlotDot(ids.back(), -37.8, 144.9), walk.PlotDot(ids.back(), -37.8, 144.9));
        }
        if (order == 1)
            std::reverse(ids.begin(), ids.end());
        if (order == 2)
            std::shuffle(ids.begin(), ids.end(), std::mt19937(5));
        const long long before = dots.PositionsTried();
        for (int i = 0; i < Jobs; ++i) {
            dots.UnPlotDot(ids[size_t(i)]);
            walk.UnPlotDot(ids[size_t(i)]);
            if (i % 100 == 0) {
                // A new job on the same drop takes the freed place first.
                const QString other = QStringLiteral("N%1").arg(i);
                ASSERT_EQ(dots.PlotDot(other, -37.8, 144.9), walk.PlotDot(other, -37.8, 144.9)) << order;
            }
            ASSERT_EQ(dots.PlotDot(ids[size_t(i)], -37.8, 144.9), walk.PlotDot(ids[size_t(i)], -37.8, 144.9))
                << "order " << order << " dot " << i;
        }
        EXPECT_LE(dots.PositionsTried() - before, 3 * Jobs) << "order " << order;
        EXPECT_EQ(dots.Count(), Jobs + Jobs / 100);
    }
}

TEST(MapClickTest, ParameterTable)
{
    const auto lookup = [](const QString &despno) {
        if (despno == QLatin1String("A12"))
            return 12;
        if (despno == QLatin1String("7"))
            return 7;
        return 0;
    };
    struct Case {
        QStringList params;
        int driver, jobno, jobday;
    };
    const Case cases[] = {
        {{"dot=A12 "}, 0, 0, 0},
        {{"dot=0A12"}, 0, 0, 0},
        {{"dot=A12x"}, 0, 0, 0},
        {{"DOT=0010421261212"}, 0, 1042, 1261212},
        {{"dot=0-1"}, 0, 0, 0},
        {{"dot=7"}, 7, 0, 0},
        {{"driver=A12"}, 12, 0, 0},
        {{"driver=0042"}, 42, 0, 0},
        {{"driver=x"}, 0, 0, 0},
        {{"zoom=3", "driver=7", "dot=0010421261212"}, 7, 0, 0},
        {{"dot=0000001261212", "driver=7"}, 7, 0, 0},
    };
    for (const Case &c : cases) {
        const TMapClick k = ReadMapClick(c.params, lookup);
        EXPECT_EQ(k.driver, c.driver) << c.params.join('&').toStdString();
        EXPECT_EQ(k.jobno, c.jobno) << c.params.join('&').toStdString();
        EXPECT_EQ(k.jobday, c.jobday) << c.params.join('&').toStdString();
    }
}

TEST(RankBoardTest, WaitingTextsAndOrder)
{
    const std::pair<int, const char *> texts[] = {
        {0, "now"}, {1, "1 Min"}, {2, "2 Mins"}, {59, "59 Mins"}, {60, "1:00"}, {90, "1:30"},
        {1439, "23:59"}, {1440, "1d 0:00"}, {2 * 1440 + 5, "2d 0:05"}};
    for (const auto &[m, t] : texts)
        EXPECT_EQ(WaitingText(m), QString::fromLatin1(t)) << m;
    EXPECT_EQ(WholeMinutes(EncodeDate(2026, 1, 1) + 9 / 24.0, EncodeDate(2026, 1, 1) + 10.5 / 24.0), 90);

    std::vector<TVacantCar> cars(4);
    cars[0] = {false, 5, "5", 2, "", "", 1, 0, 0, false};
    cars[1] = {false, 9, "9", 1.5, "CLR", "", 1, 0, 1, true};
    cars[2] = {false, 3, "3", 1.2, "CLR", "", 1, 0, 1, true};
    cars[3] = {false, 4, "4", 1.9, "CLR", "", 1, 0, 0, true};
    std::sort(cars.begin(), cars.end(), VacantCarBefore);
    EXPECT_EQ(cars[0].drno, 4);
    EXPECT_EQ(cars[1].drno, 3);
    EXPECT_EQ(cars[2].drno, 9);
    EXPECT_EQ(cars[3].drno, 5);
    EXPECT_EQ(RankOfSuburb(-1), -1);
    EXPECT_EQ(RankOfSuburb(1 << 30), -1);
}

TEST(HomeCommentTest, CommentTable)
{
    struct Case {
        const char *comment;
        bool found;
        double lat, lng;
    };
    const Case cases[] = {
        {"LAT:-37.81 LONG:144.96", true, -37.81, 144.96},
        {"Gate code 12\nLAT: -37.5\nLONG: 145.25", true, -37.5, 145.25},
        {"LAT:abc LONG:145", true, 0, 145},
        {"LAT:-37.5 only", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case &c : cases) {
        double lat = 0, lng = 0;
        EXPECT_EQ(HomeFromComment(QString::fromLatin1(c.comment), lat, lng), c.found) << c.comment;
        EXPECT_DOUBLE_EQ(lat, c.lat) << c.comment;
        EXPECT_DOUBLE_EQ(lng, c.lng) << c.comment;
    }
}

} // namespace
