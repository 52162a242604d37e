#pragma once
// Flat-earth air distance between two places typed as degrees, minutes and
// seconds, with the club's two fixed factors and single-precision rounding.

#include <limits>

namespace kongju {

static_assert(std::numeric_limits<long double>::digits == 64,
              "the race arithmetic needs the 80-bit extended type (64-bit mantissa)");

// An angle as typed: any of the three may be negative or fractional and
// none is range-checked.
struct TDmsAngle {
    long double degrees = 0;
    long double minutes = 0;
    long double seconds = 0;
};

// East longitude and north latitude of a place.
struct TGeoPoint {
    TDmsAngle longitude;
    TDmsAngle latitude;
};

// Kilometres per degree of longitude on the equator, before the cosine of the
// latitude is applied; the club's factor, nearest extended value.
inline constexpr long double KmPerDegreeLongitude = 111.3200144L;
// Kilometres per degree of latitude; the club's factor, nearest extended value.
inline constexpr long double KmPerDegreeLatitude = 110.9481458L;

// Decimal degrees, rounded to single precision: degrees + minutes/60, then
// + seconds/3600, in extended. Throws FloatOverflow beyond the single range.
float DmsToDegrees(const TDmsAngle& angle);

// Air distance in kilometres, single precision; symmetric in its arguments.
// No wrap-around at the 180th meridian. Throws FloatOverflow when a degree
// sum, a difference or the distance leaves the single range.
float AirDistanceKm(const TGeoPoint& origin, const TGeoPoint& destination);

}  // namespace kongju
