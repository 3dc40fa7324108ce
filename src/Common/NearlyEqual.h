// The one approximate comparison of doubles used throughout the SDK.
#pragma once

namespace vqz {
namespace Common {

// True when a and b differ by less than two units in the last place of the
// larger magnitude: |b - a| < 2^(e - 52), where e is the binary exponent of
// max(|a|, |b|) in [0.5, 1) mantissa form. Comparing with 0 succeeds only for
// an exact 0. Equal values (also equal infinities and subnormals) always
// compare nearly equal; NaN never does.
bool NearlyEqual(double a, double b);

} // namespace Common
} // namespace vqz
