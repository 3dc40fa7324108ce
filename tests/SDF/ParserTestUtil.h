// Inputs for the parser and document tests: memory inputs and an input that
// hands out its bytes a few at a time, so tokens straddle window boundaries.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Filters/BufFilter.h"
#include "Filters/MemoryFilter.h"

namespace vqz::SDF::testing {

// A non-seekable input that delivers `chunk` bytes per window.
class TrickleInput : public Filters::BufFilter {
public:
    TrickleInput(std::string bytes, uint64_t chunk)
        : BufFilter(nullptr, chunk, true), m_bytes(std::move(bytes)) {}
    const char* GetName() const override { return "TrickleInput"; }
    void Flush() override {}
    uint64_t Process() override {
        const size_t n = std::min<size_t>(m_buf_size, m_bytes.size() - m_next);
        std::memcpy(mp_buf_begin, m_bytes.data() + m_next, n);
        m_next += n;
        return n;
    }

private:
    std::string m_bytes;
    size_t m_next = 0;
};

// A seekable memory input holding `bytes`.
inline std::unique_ptr<Filters::MemoryFilter> MemoryInput(const std::string& bytes) {
    auto f = std::make_unique<Filters::MemoryFilter>(bytes.size(), true);
    if (!bytes.empty())
        std::memcpy(f->Begin(), bytes.data(), bytes.size());
    return f;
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

} // namespace vqz::SDF::testing
