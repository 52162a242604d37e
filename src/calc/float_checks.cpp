#include "calc/float_checks.hpp"

#include <cmath>

namespace kongju {

long double Checked(long double result)
{
    if (std::isnan(result))
        throw FloatInvalidOperation();
    if (std::isinf(result))
        throw FloatOverflow();
    return result;
}

long double Divide(long double a, long double b)
{
    if (b == 0.0L) {
        if (a == 0.0L)
            throw FloatInvalidOperation();
        throw FloatDivisionByZero();
    }
    return Checked(a / b);
}

float ToSingle(long double value)
{
    const float rounded = static_cast<float>(Checked(value));
    if (std::isinf(rounded))
        throw FloatOverflow();
    return rounded;
}

double ToDouble(long double value)
{
    const double rounded = static_cast<double>(Checked(value));
    if (std::isinf(rounded))
        throw FloatOverflow();
    return rounded;
}

}  // namespace kongju
