// Inputs for the parser and document tests: memory inputs and an input that
// hands out its bytes a few at a time, so tokens straddle window boundaries.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Filters/BufFilter.h"
#include "Filters/FilterTestUtil.h"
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

// A seekable memory input, and the message of the SDK exception a call throws.
using vqz::test::InputOf;
using vqz::test::ThrownMessage;

} // namespace vqz::SDF::testing
