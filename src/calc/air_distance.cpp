#include "calc/air_distance.hpp"

#include "calc/float_checks.hpp"

#include <cmath>

namespace kongju {
namespace {

// pi correctly rounded to the 64-bit mantissa (0xC90FDAA22168C235 x 2^-62),
// the value the x87 FLDPI instruction loads.
constexpr long double kPi = 3.141592653589793238462643383279502884L;

long double CosOfDegrees(float degrees)
{
    // pi multiplied first, then divided by 180: the order fixes the rounding.
    const long double radians = (kPi * static_cast<long double>(degrees)) / 180.0L;
    return std::cos(radians);
}

}  // namespace

float DmsToDegrees(const TDmsAngle& angle)
{
    long double t = Checked(angle.degrees + angle.minutes / 60.0L);
    t = Checked(t + angle.seconds / 3600.0L);
    return ToSingle(t);
}

float AirDistanceKm(const TGeoPoint& origin, const TGeoPoint& destination)
{
    const float lon1 = DmsToDegrees(origin.longitude);
    const float lat1 = DmsToDegrees(origin.latitude);
    const float lon2 = DmsToDegrees(destination.longitude);
    const float lat2 = DmsToDegrees(destination.latitude);

    const float dLon = ToSingle(static_cast<long double>(lon1) - lon2);
    const float dLat = ToSingle(static_cast<long double>(lat1) - lat2);

    const long double c1 = CosOfDegrees(lat1);
    const long double c2 = CosOfDegrees(lat2);

    // Each cosine scaled separately and then summed: halving the sum gives the
    // mean factor without rounding it on its own.
    const long double x = (c1 * KmPerDegreeLongitude + c2 * KmPerDegreeLongitude) * dLon / 2.0L;
    const long double y = KmPerDegreeLatitude * dLat;

    return ToSingle(std::sqrt(x * x + y * y));
}

}  // namespace kongju
