// Helpers shared by the filter tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "Filters/MemoryFilter.h"

namespace vqz {
namespace test {

// An input memory filter holding `bytes`.
inline std::unique_ptr<Filters::MemoryFilter> InputOf(const std::string& bytes) {
    auto f = std::make_unique<Filters::MemoryFilter>(bytes.size(), true);
    if (!bytes.empty()) std::memcpy(f->Begin(), bytes.data(), bytes.size());
    return f;
}

// Everything a filter still delivers.
inline std::string ReadAll(Filters::Filter& f) {
    std::string out;
    Filters::FilterReader r(f);
    for (int c; (c = r.Get()) >= 0;) out.push_back(static_cast<char>(c));
    r.ReleaseWindow();
    return out;
}

// Up to n bytes.
inline std::string ReadN(Filters::Filter& f, size_t n) {
    std::string out(n, '\0');
    Filters::FilterReader r(f);
    out.resize(r.Read(reinterpret_cast<uint8_t*>(out.data()), n));
    r.ReleaseWindow();
    return out;
}

// The message of the SDK exception `fn` throws ("" when it throws none).
inline std::string ThrownMessage(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const Common::Exception& e) {
        return e.GetMessage();
    }
    return "";
}

// A pattern of `n` bytes that differs at every offset within 256.
inline std::string Pattern(size_t n, unsigned seed = 0) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 251 + seed) & 0xFF);
    return s;
}

// Where two byte strings first differ (a length that differs counts at the
// shorter's end), or -1: a failure names a place instead of printing both.
inline int64_t FirstDifference(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return static_cast<int64_t>(i);
    return a.size() == b.size() ? -1 : static_cast<int64_t>(n);
}

} // namespace test
} // namespace vqz
