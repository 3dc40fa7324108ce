#include "Filters/RealNumber.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstring>

namespace vqz {
namespace Filters {

namespace {

// Exact (correctly rounded) table factors: 10^1..10^9, 10^10..10^90, 10^100..10^300.
constexpr double kOnes[10] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
constexpr double kTens[10] = {1, 1e10, 1e20, 1e30, 1e40, 1e50, 1e60, 1e70, 1e80, 1e90};
constexpr double kHundreds[4] = {1, 1e100, 1e200, 1e300};

// Whole numbers in this range are written without a decimal point.
constexpr double kLowestInteger = -2251799813685248.0;  // -2^51
constexpr double kHighestInteger = 2251799813685246.0;  // 2^51 - 2

// Beyond these decimal exponents a real is written as "0.0".
constexpr int32_t kHighestExponent = 40;
constexpr int32_t kLowestExponent = -38;

// More integer digits than a PDF number may have (beyond any real's range of
// interest); the text is rejected.
constexpr int kMaxIntegerDigits = 38;
// Fraction digits past this many cannot change a double whose integer part
// has at most 38 digits; they are read and ignored.
constexpr int kMaxFractionDigits = 400;

bool Emit(char* buffer, size_t length, const char* text, size_t n) {
    if (n + 1 > length) return false;
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return true;
}

} // namespace

double PowerOfTen(int32_t n) {
    if (n == 0) return 1.0;
    if (n >= 400) return 1e304;
    if (n <= -400) return 1e-304;
    int32_t m = n < 0 ? -n : n;
    double h = kHundreds[m / 100], t = kTens[(m % 100) / 10], o = kOnes[m % 10];
    if (n > 0) {
        double r = 1.0;
        if (h != 1) r *= h;
        if (t != 1) r *= t;
        if (o != 1) r *= o;
        return r;
    }
    double r = 1.0;
    if (h != 1) r /= h;
    if (t != 1) r /= t;
    if (o != 1) r /= o;
    return r;
}

namespace {

// PowerOfTen(e) for e from kSmallLow to kSmallHigh, made by PowerOfTen
// itself, so that a search among them finds what the full search finds.
constexpr int32_t kSmallLow = -10;
constexpr int32_t kSmallHigh = 16;

const std::array<double, kSmallHigh - kSmallLow + 1>& SmallPowers() {
    static const auto table = [] {
        std::array<double, kSmallHigh - kSmallLow + 1> powers{};
        for (int32_t e = kSmallLow; e <= kSmallHigh; ++e)
            powers[static_cast<size_t>(e - kSmallLow)] = PowerOfTen(e);
        return powers;
    }();
    return table;
}

} // namespace

int32_t DecimalExponent(double a) {
    // The numbers of content (coordinates, widths, colour components) lie
    // in a few decades: they are found among those first, in five steps.
    const auto& small = SmallPowers();
    if (small.front() <= a && a < small.back()) {
        size_t lo = 0, hi = small.size() - 1;
        while (hi - lo > 1) {
            const size_t mid = (lo + hi) / 2;
            if (small[mid] <= a)
                lo = mid;
            else
                hi = mid;
        }
        return kSmallLow + static_cast<int32_t>(lo);
    }
    int32_t lo = -304, hi = 304;
    while (hi - lo > 1) {
        // Half-sum rounded away from zero; always strictly between the bounds.
        int32_t sum = lo + hi;
        int32_t mid = sum >= 0 ? (sum + 1) / 2 : -((-sum + 1) / 2);
        if (PowerOfTen(mid) <= a)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

char* FormatReal(double value, char* buffer, size_t length) {
    char text[128];
    size_t n = 0;

    if (value == std::floor(value) && value >= kLowestInteger && value <= kHighestInteger) {
        int64_t v = static_cast<int64_t>(value);  // -0.0 becomes 0
        auto res = std::to_chars(text, text + sizeof text, v);
        n = static_cast<size_t>(res.ptr - text);
        return Emit(buffer, length, text, n) ? buffer : nullptr;
    }

    double a = std::fabs(value);
    int32_t e = DecimalExponent(a);
    double m = a / PowerOfTen(e) + 0.000005;  // six significant digits, halves up
    if (m >= 10) {
        m /= 10;
        ++e;
    }
    if (e > kHighestExponent || e < kLowestExponent || std::isnan(value))
        return Emit(buffer, length, "0.0", 3) ? buffer : nullptr;

    char digits[6];
    for (int i = 0; i < 6; ++i) {
        if (i > 0) m *= 10;
        int d = static_cast<int>(m);
        if (d > 9) d = 9;  // guards against rounding at the last bit
        digits[i] = static_cast<char>('0' + d);
        m -= d;
    }
    int k = 6;
    while (k > 0 && digits[k - 1] == '0') --k;

    if (value < 0) text[n++] = '-';
    int before = e + 1;  // digits before the point
    if (before >= 6) {
        std::memcpy(text + n, digits, 6);
        n += 6;
        for (int i = 6; i < before; ++i) text[n++] = '0';
        text[n++] = '.';
        text[n++] = '0';
    } else if (before >= 1) {
        std::memcpy(text + n, digits, static_cast<size_t>(before));
        n += static_cast<size_t>(before);
        text[n++] = '.';
        int last = k > before + 1 ? k : before + 1;
        for (int i = before; i < last; ++i) text[n++] = digits[i];
    } else {
        text[n++] = '0';
        text[n++] = '.';
        for (int i = 0; i < -before; ++i) text[n++] = '0';
        std::memcpy(text + n, digits, static_cast<size_t>(k));
        n += static_cast<size_t>(k);
    }
    return Emit(buffer, length, text, n) ? buffer : nullptr;
}

char* FormatRealExact(double value, char* buffer, size_t length) {
    const double a = std::fabs(value);
    const bool whole = value == std::floor(value) && value >= kLowestInteger &&
                       value <= kHighestInteger;
    // 10^38 and 10^-38 bound what the reader and the short form take.
    if (whole || !(a < 1e38) || a < 1e-38)
        return FormatReal(value, buffer, length);
    // The shortest fixed-point text that reads back to the same value: at
    // most 17 significant digits, after up to 38 leading zeros.
    char text[kRealExactTextSize + 32];
    const auto res = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    if (res.ec != std::errc())
        return nullptr;
    size_t n = static_cast<size_t>(res.ptr - text);
    // A whole number beyond the integer range stays a real, as FormatReal
    // writes it.
    if (std::memchr(text, '.', n) == nullptr && n + 2 <= sizeof text) {
        text[n++] = '.';
        text[n++] = '0';
    }
    return Emit(buffer, length, text, n) ? buffer : nullptr;
}

namespace {

// With at most 15 decimal digits both the digits as an integer and the power
// of ten are exact doubles, so one division rounds correctly.
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
constexpr int kMaxExactDigits = 15;

// "digits.digits" (either part may be empty) as the nearest double; longer
// texts go to from_chars.
double ConvertDigits(const char* clean, size_t len) {
    uint64_t mantissa = 0;
    int digits = 0;
    int fraction = -1;
    for (size_t i = 0; i < len; ++i) {
        if (clean[i] == '.') {
            fraction = 0;
            continue;
        }
        if (++digits > kMaxExactDigits) {
            double value = 0.0;
            std::from_chars(clean, clean + len, value);
            return value;
        }
        mantissa = mantissa * 10 + static_cast<uint64_t>(clean[i] - '0');
        if (fraction >= 0)
            ++fraction;
    }
    const double whole = static_cast<double>(mantissa);
    return fraction > 0 ? whole / kPowersOfTen[fraction] : whole;
}

} // namespace

bool ParseReal(const char* text, double& result) {
    if (ParseShortDecimal(text, std::strlen(text), result))
        return true;
    const char* p = text;
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    }
    while (*p == '+' || *p == '-') ++p;

    // The digits are gathered into a clean "digits.digits" text and converted
    // once, which rounds correctly and never looks at the locale.
    char clean[kMaxIntegerDigits + 1 + kMaxFractionDigits + 1];
    size_t len = 0;
    bool any_digit = false;
    bool ok = true;
    int int_digits = 0;
    while (*p >= '0' && *p <= '9') {
        if (++int_digits > kMaxIntegerDigits) {
            ok = false;
            break;
        }
        clean[len++] = *p++;
        any_digit = true;
    }
    if (ok && *p == '.') {
        ++p;
        if (*p == '+' || *p == '-') ++p;
        clean[len++] = '.';
        int frac_digits = 0;
        while (*p >= '0' && *p <= '9') {
            if (frac_digits++ < kMaxFractionDigits) clean[len++] = *p;
            ++p;
            any_digit = true;
        }
    }

    double value = 0.0;
    if (any_digit) value = ConvertDigits(clean, len);
    result = negative ? -value : value;
    return ok && *p == '\0';
}

} // namespace Filters
} // namespace vqz
