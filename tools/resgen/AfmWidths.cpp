/*
 * Reads the width of every character code from the text of an AFM file. ReadAfmWidths goes line by
 * line, hands each metric line between the start and end markers to ParseCharMetric, and files the
 * result by code. Codes left without a width are filled at the end from the glyph named space, so
 * that glyph must appear.
 */
#include "AfmWidths.h"

#include "Common/Exception.h"

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

namespace vqz::ResGen {

namespace {

// One "C code ; WX width ; N name ; ..." line.
struct CharMetric {
    int code = -1;
    std::optional<int> width;
    std::string name;
};

// The whole text must be one decimal number: 600x and 600.5 fail because parsing stops early. The
// range test also catches values that strtol clamped, and keeps the cast to int exact.
int ParseInt(const std::string& text, const std::string& line) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    VQZ_CHECK(!text.empty() && *end == '\0' && v > -100000 && v < 100000,
              "Bad number in AFM line: %s", line.c_str());
    return static_cast<int>(v);
}

CharMetric ParseCharMetric(const std::string& line) {
    CharMetric m;
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, ';')) {
        std::istringstream words(field);
        std::string key, value;
        words >> key >> value;
        if (key == "C")
            m.code = ParseInt(value, line);
        else if (key == "WX")
            m.width = ParseInt(value, line);
        else if (key == "N")
            m.name = value;
    }
    VQZ_CHECK(m.width.has_value() && !m.name.empty(), "Incomplete AFM metric line: %s",
              line.c_str());
    return m;
}

} // namespace

std::array<int, 256> ReadAfmWidths(const Bytes& afm) {
    std::istringstream in(std::string(afm.begin(), afm.end()));
    std::array<std::optional<int>, 256> byCode;
    std::optional<int> space;
    bool inMetrics = false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind("StartCharMetrics", 0) == 0) {
            inMetrics = true;
            continue;
        }
        if (line.rfind("EndCharMetrics", 0) == 0)
            break;
        if (!inMetrics || line.rfind("C ", 0) != 0)
            continue;
        const CharMetric m = ParseCharMetric(line);
        // The space width is noted before unencoded glyphs are skipped, so a space with code -1
        // still supplies the fallback.
        if (m.name == "space")
            space = m.width;
        if (m.code < 0)
            continue;
        VQZ_CHECK(m.code < 256, "AFM code out of range: %s", line.c_str());
        // Tests whether a width is present, so a stored width of 0 still counts as given.
        VQZ_CHECK(!byCode[m.code], "AFM code given twice: %s", line.c_str());
        byCode[m.code] = m.width;
    }
    VQZ_CHECK(space.has_value(), "AFM file has no space glyph");

    std::array<int, 256> widths;
    for (size_t c = 0; c < 256; ++c)
        widths[c] = byCode[c].value_or(*space);
    return widths;
}

} // namespace vqz::ResGen
