/*
 * Each pass scans the points not yet taken, appends the closest one that is free to go, and
 * measures the next pass from there.
 */
#include "NearestWalk.h"

#include <cmath>

namespace {

double Distance(double lat1, double lon1, double lat2, double lon2)
{
    // A degree of longitude narrows with latitude, to half at 60, so the result is in degrees of
    // latitude.
    const double dx = (lon2 - lon1) * std::cos((lat1 + lat2) * 0.5 * M_PI / 180.0);
    const double dy = lat2 - lat1;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace

QList<int> NearestWalk(double lat, double lon, const std::vector<WalkPoint> &points)
{
    QList<int> order;
    std::vector<bool> used(points.size(), false);
    for (size_t step = 0; step < points.size(); ++step) {
        int best = -1;
        double bestD = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            if (used[i])
                continue;
            const int after = points[i].after;
            // An index outside the list holds nothing back.
            if (after >= 0 && size_t(after) < points.size() && !used[size_t(after)])
                continue;
            const double d = Distance(lat, lon, points[i].lat, points[i].lon);
            if (best < 0 || d < bestD) {
                best = int(i);
                bestD = d;
            }
        }
        // The points left wait on each other in a circle, or on themselves, and stay out of the
        // result.
        if (best < 0)
            break;
        used[size_t(best)] = true;
        order << best;
        lat = points[size_t(best)].lat;
        lon = points[size_t(best)].lon;
    }
    return order;
}
