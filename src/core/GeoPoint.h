#pragma once
// A position for measuring a run of fixes, each against its neighbour or a
// reference: the sine and cosine of its latitude are worked out at most once,
// and only when a leg needs the full formula.
//
// The distance is the great-circle formula of GreatCircleDistance (Tools.h),
// step for step: both give the same figure to the last bit.

// A latitude and longitude in degrees.
class TGeoPoint
{
public:
    double lat = 0, lon = 0;

    TGeoPoint() = default;
    TGeoPoint(double latitude, double longitude);

    // The sine and cosine of the latitude, as the formula takes them.
    double SinLat() const;
    double CosLat() const;

private:
    friend bool DistanceAtLeast(const TGeoPoint &a, const TGeoPoint &b, double limit);
    void Trig() const;

    // Bounds on the latitude's cosine from a short series, and whether the
    // position lies where DistanceAtLeast's bounds hold: a latitude in
    // [-90, 90] and a longitude within a thousand degrees.
    double cosLow = 1, cosHigh = 1;
    bool ordinary = true;
    mutable bool trig = false;
    mutable double sinLat = 0, cosLat = 1;
};

// Great-circle distance in kilometres (miles on a United States site).
double GreatCircleDistance(const TGeoPoint &a, const TGeoPoint &b);

// GreatCircleDistance(a, b) >= limit, with the same answer in every case.
// Legs clearly shorter or clearly longer than the limit are decided from
// bounds on the arc, without sines, cosines or the arc cosine; legs near the
// limit, and any leg the bounds cannot speak for, go through the formula.
bool DistanceAtLeast(const TGeoPoint &a, const TGeoPoint &b, double limit);
