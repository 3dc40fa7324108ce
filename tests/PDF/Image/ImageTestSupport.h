// Helpers of the image pipeline tests: sample sources and converter output.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Filters/BufFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterTestUtil.h"
#include "SDF/ParserTestUtil.h"

namespace vqz::PDF::testing {

// An input that hands out its bytes `window` at a time (all at once for 0).
inline std::unique_ptr<Filters::Filter> Source(const std::string& bytes, uint64_t window = 0) {
    if (window == 0) return vqz::test::InputOf(bytes);
    return std::make_unique<SDF::testing::TrickleInput>(bytes, window);
}

// Everything a filter delivers, in reads of `step` bytes (0: one read).
inline std::vector<uint8_t> Drain(Filters::Filter& f, size_t step = 0) {
    std::vector<uint8_t> out;
    Filters::FilterReader r(f);
    uint8_t buf[1 << 14];
    const size_t n = step == 0 ? sizeof buf : step;
    for (uint64_t got; (got = r.Read(buf, n)) > 0;) out.insert(out.end(), buf, buf + got);
    r.ReleaseWindow();
    return out;
}

inline std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

inline std::string Raw(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

} // namespace vqz::PDF::testing
