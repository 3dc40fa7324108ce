// The one text form of real numbers in PDF syntax, written and read.
//
// Both directions are independent of the process locale: the decimal point is
// always '.', and no exponent is ever written or accepted.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vqz {
namespace Filters {

// 10^n from a table of exact factors: 1 for 0, 10^304 for n >= 400 and 10^-304
// for n <= -400.
double PowerOfTen(int32_t n);

// The largest e in [-304, 303] with PowerOfTen(e) <= a; -304 for values below
// 10^-303 and for not-a-number.
int32_t DecimalExponent(double a);

// Writes `value` as short decimal text into `buffer` (terminated). Whole
// numbers in [-2^51, 2^51 - 2] are written as integers; anything else with six
// significant digits, at least one digit after the point, no exponent, and
// "0.0" when its magnitude is above 10^40 or below 10^-38 (also for infinities
// and not-a-number). Returns the start of the text, or null when it does not
// fit in `length` bytes (64 bytes always suffice).
char* FormatReal(double value, char* buffer, size_t length);

// Room FormatReal may need, terminator included.
inline constexpr size_t kRealTextSize = 64;

// Writes `value` with the fewest digits that ParseReal reads back as the same
// double, in plain decimal (no exponent, at least one digit after the point):
// the form that keeps what a document holds through a save. Whole numbers in
// FormatReal's integer range and
// magnitudes of 10^38 and above (and infinities and not-a-number) are written
// as FormatReal writes them, and so is a magnitude below 10^-38 ("0.0").
// Returns the start of the text, or null when it does not fit in `length`
// bytes (kRealExactTextSize always suffices).
char* FormatRealExact(double value, char* buffer, size_t length);

// Room FormatRealExact may need, terminator included.
inline constexpr size_t kRealExactTextSize = 72;

// Reads a number in the forms found in PDF files: an optional '-', then any
// run of '+'/'-' (so "--3" is -3), at most 38 integer digits, and an optional
// '.' (itself optionally followed by one sign) with fraction digits; ".5",
// "1." and "-.0" are all valid. `result` receives the value read (correctly
// rounded) even when the text is not used up. Returns true only when the whole
// text was a number; false for trailing characters and for more than 38
// integer digits.
bool ParseReal(const char* text, double& result);

// The usual form of a number, "-digits.digits" with at most 15 digits in
// all (either part may be empty, one digit at least), read from the `size`
// bytes at `text`: then both the digits as an integer and the power of ten
// are exact doubles, so one division gives the correctly rounded value,
// which ParseReal gives too. False, with `result` untouched, for any other
// text (ParseReal reads those).
inline bool ParseShortDecimal(const char* text, size_t size, double& result) {
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* end = text + size;
    const char* q = text;
    const bool minus = q != end && *q == '-';
    if (minus)
        ++q;
    const char* digits_start = q;
    uint64_t mantissa = 0;
    unsigned d = 0;
    while (q != end && (d = static_cast<unsigned>(static_cast<unsigned char>(*q) - '0')) <= 9) {
        mantissa = mantissa * 10 + d;
        ++q;
    }
    size_t digits = static_cast<size_t>(q - digits_start);
    size_t fraction = 0;
    if (q != end && *q == '.') {
        const char* point = ++q;
        while (q != end && (d = static_cast<unsigned>(static_cast<unsigned char>(*q) - '0')) <= 9) {
            mantissa = mantissa * 10 + d;
            ++q;
        }
        fraction = static_cast<size_t>(q - point);
        digits += fraction;
    }
    // Longer digit runs wrap the mantissa; they are refused here.
    if (q != end || digits == 0 || digits > 15)
        return false;
    const double value =
        fraction > 0 ? static_cast<double>(mantissa) / kPowers[fraction] : static_cast<double>(mantissa);
    result = minus ? -value : value;
    return true;
}

} // namespace Filters
} // namespace vqz
