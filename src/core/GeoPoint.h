#pragma once
// A position with the sine and cosine of its latitude worked out once, so a
// run of fixes measured each against its neighbour pays for them once per fix
// rather than twice per leg.
//
// The distance is the great-circle formula of GreatCircleDistance (Tools.h),
// step for step: both give the same figure to the last bit.

// A latitude and longitude in degrees, with its latitude's sine and cosine.
struct TGeoPoint {
    double lat = 0, lon = 0;
    double sinLat = 0, cosLat = 1;
    // True when the latitude lies in [-90, 90] and the longitude within a
    // thousand degrees: the bounds DistanceAtLeast reasons with hold.
    bool ordinary = true;

    TGeoPoint() = default;
    TGeoPoint(double latitude, double longitude);
};

// Great-circle distance in kilometres (miles on a United States site).
double GreatCircleDistance(const TGeoPoint &a, const TGeoPoint &b);

// GreatCircleDistance(a, b) >= limit, with the same answer in every case.
// Legs clearly shorter or clearly longer than the limit are decided from
// bounds on the arc, without the cosine and arc cosine; legs near the limit,
// and any leg the bounds cannot speak for, go through the full formula.
bool DistanceAtLeast(const TGeoPoint &a, const TGeoPoint &b, double limit);
