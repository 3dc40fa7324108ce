/*
 * Reads option text with strtol and strtod, which stop at the first character they cannot use.
 * ParsePages and LoosePageTokens split a list the same way: the first collects the pages in a set,
 * so repeats merge and the order is ascending, while the second only describes tokens that were
 * read in part. ParseRect is separate and stricter, refusing such leftovers.
 */
#include "Apps/Mornicle/PageList.h"

#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <vector>

#include "Common/Exception.h"

namespace imprillo {
namespace {

std::vector<std::string> SplitNonEmpty(const std::string& text, char separator)
{
    std::vector<std::string> tokens;
    size_t start = 0;
    // With no separator left, end is the text's size and start moves one past it, which ends the
    // loop. An empty text takes one pass and yields no token.
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            tokens.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return tokens;
}

// strtol with base 10, saturated to the 32-bit range.
int32_t ToInt(const std::string& text)
{
    // Text without a leading number reads as 0, which ParsePages relies on to detect syntax
    // errors.
    const long v = std::strtol(text.c_str(), nullptr, 10);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The line passed on is that of this throw, so the condition text is what tells the failed checks
// apart.
[[noreturn]] void SyntaxError(const char* condition, const std::string& token)
{
    throw vqz::Common::Exception(condition, __LINE__, "PageList.cpp", "ParsePages",
                                 ("Incorrect Syntax for Pagelist " + token).c_str(), 0);
}

// strtol's reading of a number at the start of text: the value (as ToInt)
// and whether characters follow it.
int32_t ReadNumber(const std::string& text, std::string& rest)
{
    char* end = nullptr;
    // When there is no number, end stays at the start and rest is the whole text; LoosePageTokens
    // compares sizes to detect this.
    std::strtol(text.c_str(), &end, 10);
    rest = end ? std::string(end) : std::string();
    return ToInt(text);
}

bool IsEven(const std::string& s) { return s == "e" || s == "E" || s == "even"; }
bool IsOdd(const std::string& s) { return s == "o" || s == "O" || s == "odd"; }

// Adds first, first + step, ... up to last. Both bounds are within 1..INT32_MAX.
void AddRange(std::set<int32_t>& pages, int64_t first, int64_t last, int64_t step)
{
    // The 64-bit counter can step past INT32_MAX without overflow. Nothing is added when first is
    // above last, as with "e" on a one-page document.
    for (int64_t p = first; p <= last; p += step)
        pages.insert(static_cast<int32_t>(p));
}

} // namespace

void ParsePages(const std::string& page_list, std::set<int32_t>& pages, int32_t page_count)
{
    pages.clear();
    for (const std::string& token : SplitNonEmpty(page_list, ',')) {
        // The first "-" divides the token, so "-5" is the range 1 to 5 and not a negative number.
        const size_t dash = token.find('-');
        if (dash != std::string::npos) {
            if (token == "-") {
                AddRange(pages, 1, page_count, 1);
                continue;
            }
            const std::string before = token.substr(0, dash);
            const std::string after = token.substr(dash + 1);
            int32_t first = before.empty() ? 1 : ToInt(before);
            int32_t last = after.empty() ? page_count : ToInt(after);
            if (last > page_count) {
                if (first > page_count)
                    continue;  // the whole range lies beyond the document
                last = page_count;
            }
            // Catches zero, a bound without a number as in "x-5", and a negative second bound as
            // in "3--2".
            if (first <= 0 || last <= 0)
                SyntaxError("(r1>0 && r2>0)", token);
            // A range may be given backwards: "7-3" selects pages 3 to 7.
            if (first > last)
                std::swap(first, last);
            // The start moves up to the first page of the wanted parity, then steps by 2:
            // "3-9even" starts at 3 + 1 = 4 and adds 4, 6, 8; "4-9odd" starts at 4 - 0 + 1 = 5 and
            // adds 5, 7, 9.
            if (after.find("even") != std::string::npos || after.find_first_of("eE") != std::string::npos)
                AddRange(pages, first + first % 2, last, 2);
            else if (after.find("odd") != std::string::npos || after.find_first_of("oO") != std::string::npos)
                AddRange(pages, first - first % 2 + 1, last, 2);
            else
                AddRange(pages, first, last, 1);
        } else if (IsEven(token)) {
            AddRange(pages, 2, page_count, 2);
        } else if (IsOdd(token)) {
            AddRange(pages, 1, page_count, 2);
        } else {
            // Tokens with a "-" were handled above, so n cannot be negative here; 0 covers both
            // "0" and text such as "abc".
            const int32_t n = ToInt(token);
            if (n == 0)
                SyntaxError("(page_num>0)", token);
            pages.insert(n);
        }
    }
}

std::vector<std::string> LoosePageTokens(const std::string& page_list)
{
    std::vector<std::string> loose;
    for (const std::string& token : SplitNonEmpty(page_list, ',')) {
        if (token == "-" || IsEven(token) || IsOdd(token))
            continue;
        std::string read;
        bool partial = false;
        std::string rest;
        const size_t dash = token.find('-');
        // A part without a number at its start is a syntax error, which the
        // conversion reports itself.
        if (dash == std::string::npos) {
            read = std::to_string(ReadNumber(token, rest));
            if (rest.size() == token.size())
                continue;
            partial = !rest.empty();
        } else {
            const std::string before = token.substr(0, dash);
            const std::string after = token.substr(dash + 1);
            if (!before.empty()) {
                read = std::to_string(ReadNumber(before, rest));
                if (rest.size() == before.size())
                    continue;
                // Text left after the first bound marks the token for good, as the second bound
                // can only set partial: "3x-7" is listed as read as "3-7".
                partial = !rest.empty();
            }
            read += "-";
            if (!after.empty()) {
                const int32_t last = ReadNumber(after, rest);
                if (rest.size() < after.size())  // digits first: the suffix is what follows them
                    read += std::to_string(last);
                else
                    rest = after;
                // In "2-9even" the rest is "even", a valid suffix that is kept in the text; in
                // "2-9.5" it is ".5", so the token is listed as read as "2-9".
                if (!rest.empty() && !IsEven(rest) && !IsOdd(rest))
                    partial = true;
                else
                    read += rest;
            }
        }
        if (partial)
            loose.push_back(token + " (read as " + read + ")");
    }
    return loose;
}

bool ParseRect(const std::string& text, vqz::PDF::Rect& rect)
{
    // Exactly four comma-separated numbers, each one whole and finite
    // (blanks around it allowed): "1,2,3" or "1,2,x,4" is no rectangle.
    double v[4];
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t comma = text.find(',', at);
        // A comma must follow each of the first three numbers and none the fourth, so "1,2,3,4,5"
        // fails on the last pass.
        if ((comma == std::string::npos) != (i == 3))
            return false;
        const std::string token = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        const char* begin = token.c_str();
        char* end = nullptr;
        v[i] = std::strtod(begin, &end);
        // The first test refuses an empty part, as in "1,,3,4"; the second refuses "inf" and
        // "nan", which strtod accepts, and values too large for a double.
        if (end == begin || !std::isfinite(v[i]))
            return false;
        // strtod skips blanks before a number but not after it.
        while (*end == ' ' || *end == '\t')
            ++end;
        if (*end != 0)
            return false;
        // On the last pass comma is npos and this wraps to 0, but the loop ends before at is used
        // again.
        at = comma + 1;
    }
    rect = vqz::PDF::Rect(v[0], v[1], v[2], v[3]);
    rect.Normalize();
    return true;
}

} // namespace imprillo
