#pragma once
// The test server's stand-in for the web router: a nearest-neighbour walk
// over points from a start, a point that has to wait for another (a drop
// for its pick-up) taken only after it. Shared by the driver's stop
// optimisation and the manifest optimisations.
#include <QList>

#include <vector>

struct WalkPoint {
    double lat = 0;
    double lon = 0;
    int after = -1; // index of the point that must come first, -1 none
};

// The points' indices in walk order from (lat, lon).
QList<int> NearestWalk(double lat, double lon, const std::vector<WalkPoint> &points);
