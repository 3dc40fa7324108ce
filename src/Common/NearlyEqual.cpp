#include "Common/NearlyEqual.h"

#include <cfloat>
#include <cmath>

namespace vqz {
namespace Common {

bool NearlyEqual(double a, double b)
{
    // Exact equality first: for subnormal magnitudes the scaled epsilon below
    // underflows to 0, and for infinities the difference is NaN; neither should
    // make a value unequal to itself.
    if (a == b)
        return true;
    int exponent = 0;
    std::frexp(std::fmax(std::fabs(a), std::fabs(b)), &exponent);
    return std::fabs(b - a) < std::ldexp(DBL_EPSILON, exponent);
}

} // namespace Common
} // namespace vqz
