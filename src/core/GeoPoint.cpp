#include "core/GeoPoint.h"

#include "core/Globals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double ToRadians = std::numbers::pi / 180.0;
constexpr double EarthRadiusKm = 6371.0;
constexpr double MilesPerKm = 0.621;

} // namespace

TGeoPoint::TGeoPoint(double latitude, double longitude)
    : lat(latitude), lon(longitude), sinLat(std::sin(latitude * ToRadians)), cosLat(std::cos(latitude * ToRadians)),
      ordinary(std::fabs(latitude) <= 90 && std::fabs(longitude) <= 1000)
{
}

double GreatCircleDistance(const TGeoPoint &a, const TGeoPoint &b)
{
    const double dl = (a.lon - b.lon) * ToRadians;
    // Rounding can push the sum just past 1 for equal points.
    const double c = a.sinLat * b.sinLat + a.cosLat * b.cosLat * std::cos(dl);
    const double km = std::acos(std::clamp(c, -1.0, 1.0)) * EarthRadiusKm;
    return UsaSettings ? km * MilesPerKm : km;
}

bool DistanceAtLeast(const TGeoPoint &a, const TGeoPoint &b, double limit)
{
    // The limit as an arc in radians. The bounds below are exact for the
    // sphere; the formula's own rounding moves an arc of 1e-5 radians or more
    // by less than a ten-thousandth of its length, so with a one per cent
    // margin on either side only legs near the limit need the formula.
    const double arc = (UsaSettings ? limit / MilesPerKm : limit) / EarthRadiusKm;
    if (a.ordinary && b.ordinary && arc >= 1e-5 && arc <= 0.1) {
        const double dp = std::fabs(a.lat - b.lat) * ToRadians;
        const double dl = std::fabs(a.lon - b.lon) * ToRadians;
        const double over = arc * 1.01, under = arc * 0.99;
        // No arc is shorter than the difference in latitude.
        if (dp >= over)
            return true;
        if (dl < 0.01) {
            // Haversine: sin²(θ/2) = sin²(Δφ/2) + cosφ₁·cosφ₂·sin²(Δλ/2), and
            // for these small angles x²(1 - x²/3) <= sin²x <= x², so with
            // s = Δφ² + cosφ₁·cosφ₂·Δλ²:  s(1 - m²/3) <= θ² <= s / (1 - s/4),
            // m the larger half-difference.
            const double s = dp * dp + a.cosLat * b.cosLat * dl * dl;
            const double m = std::max(dp, dl) / 2;
            if (s * (1 - m * m / 3) >= over * over)
                return true;
            if (s / (1 - s / 4) <= under * under)
                return false;
        }
    }
    return GreatCircleDistance(a, b) >= limit;
}
