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
    : lat(latitude), lon(longitude), ordinary(std::fabs(latitude) <= 90 && std::fabs(longitude) <= 1000)
{
    if (!ordinary)
        return;
    // cos x to the x⁸ term. For |x| <= π/2 the terms left out alternate and
    // shrink, so the series is out by at most x¹⁰/10! (2.6e-5); 1e-14 more
    // covers the rounding of the sum.
    const double x2 = (latitude * ToRadians) * (latitude * ToRadians);
    const double series = 1 - x2 / 2 * (1 - x2 / 12 * (1 - x2 / 30 * (1 - x2 / 56)));
    const double x10 = x2 * x2 * x2 * x2 * x2;
    const double slack = x10 / 3628800 + 1e-14;
    cosLow = std::max(series - slack, 0.0);
    cosHigh = std::min(series + slack, 1.0);
}

void TGeoPoint::Trig() const
{
    if (trig)
        return;
    sinLat = std::sin(lat * ToRadians);
    cosLat = std::cos(lat * ToRadians);
    trig = true;
}

double TGeoPoint::SinLat() const
{
    Trig();
    return sinLat;
}

double TGeoPoint::CosLat() const
{
    Trig();
    return cosLat;
}

double GreatCircleDistance(const TGeoPoint &a, const TGeoPoint &b)
{
    const double dl = (a.lon - b.lon) * ToRadians;
    // cos 0 is exactly 1.
    const double cosDl = dl == 0 ? 1.0 : std::cos(dl);
    // Rounding can push the sum just past 1 for equal points.
    const double c = a.SinLat() * b.SinLat() + a.CosLat() * b.CosLat() * cosDl;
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
            const double m = std::max(dp, dl) / 2;
            const double low = dp * dp + a.cosLow * b.cosLow * dl * dl;
            const double high = dp * dp + a.cosHigh * b.cosHigh * dl * dl;
            if (low * (1 - m * m / 3) >= over * over)
                return true;
            if (high / (1 - high / 4) <= under * under)
                return false;
        }
    }
    return GreatCircleDistance(a, b) >= limit;
}
