// Placing a window at a screen point: pulled inside the screen of that point.
#include "screens/common/ScreenPlacement.h"

#include <gtest/gtest.h>

namespace {

// Two screens side by side: a 1920 x 1080 one at the origin and a 1280 x 1024
// one to its right, each with a 40-pixel task bar at its bottom.
const QList<QRect> kScreens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
// The screen index picks from both lists, so they must keep the same order. Heights are the
// screens' less the bar: 1080 - 40 = 1040 and 1024 - 40 = 984.
const QList<QRect> kWorkAreas{QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 984)};

struct PlacementCase {
    const char *name;
    QPoint pt;
    bool workArea;
    QPoint expected;
};

class PlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, CornerIsPulledInsideTheScreenOfThePoint)
{
    const PlacementCase &c = GetParam();
    const QSize size(300, 200);
    const int screen = ScreenIndexAt(c.pt, kScreens);
    ASSERT_GE(screen, 0);
    // The index was found among the whole screens even when the work area is used: a point on a
    // task bar, such as y = 1000 on the second screen, lies outside its work area (y below 984).
    const QRect area = (c.workArea ? kWorkAreas : kScreens)[screen];
    EXPECT_EQ(PulledInside(size, c.pt, area), c.expected) << c.name;
}

// A pulled corner is the area's far edge less the 300 x 200 window: 1920 - 300 = 1620 and 1080 -
// 200 = 880, or 1040 - 200 = 840 in the work area.
INSTANTIATE_TEST_SUITE_P(
    TwoScreens, PlacementTest,
    ::testing::Values(
        PlacementCase{"inside the first screen, unchanged", {100, 100}, false, {100, 100}},
        PlacementCase{"first screen, top-left corner", {0, 0}, false, {0, 0}},
        PlacementCase{"first screen, bottom-right corner", {1919, 1079}, false, {1620, 880}},
        PlacementCase{"first screen's right edge stays on the first screen", {1800, 500}, false, {1620, 500}},
        PlacementCase{"first screen, bottom-right corner, work area", {1919, 1079}, true, {1620, 840}},
        PlacementCase{"second screen, top-left corner", {1920, 0}, false, {1920, 0}},
        PlacementCase{"second screen, bottom-right corner", {3199, 1023}, false, {2900, 824}},
        PlacementCase{"second screen, on its task bar, work area", {1920, 1000}, true, {1920, 784}},
        PlacementCase{"below the shorter second screen: its nearest screen", {2500, 1060}, false, {2500, 824}},
        PlacementCase{"left of every screen: pulled to the first one's left edge", {-50, 10}, false, {0, 10}}),
    [](const ::testing::TestParamInfo<PlacementCase> &info) { return "Case" + std::to_string(info.index); });

TEST(Placement, WindowLargerThanItsScreenKeepsItsTopLeftOnTheScreen)
{
    // Fitting the right edge alone would give x = 1920 - 2000 = -80; the left and top edges win,
    // so the corner is 0, 0.
    EXPECT_EQ(PulledInside(QSize(2000, 1200), QPoint(500, 500), kScreens[0]), QPoint(0, 0));
    EXPECT_EQ(ScreenIndexAt(QPoint(5, 5), {}), -1);
    // With an empty area there is nothing to pull into, and the point comes back unchanged.
    EXPECT_EQ(PulledInside(QSize(10, 10), QPoint(5, 5), QRect()), QPoint(5, 5));
}

} // namespace
