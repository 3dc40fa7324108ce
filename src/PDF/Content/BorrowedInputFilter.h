// An input filter that lends another input's window without copying: a
// decoder stacked on it reads, and consumes, exactly the bytes it uses from
// the borrowed input, which stays owned by its holder and is positioned right
// after them when the decoder is done. Inline-image data is decoded this way
// straight out of the content stream.
#pragma once

#include <cstdint>

#include "Filters/Filter.h"

namespace vqz {
namespace PDF {

class BorrowedInputFilter : public Filters::Filter {
public:
    // `source` (an input) must outlive this filter.
    explicit BorrowedInputFilter(Filters::Filter& source) : mp_source(&source) {}

    const char* GetName() const override { return "BorrowedInputFilter"; }
    uint8_t* Begin() override { return mp_source->Begin(); }
    uint64_t Size() override { return mp_source->Size(); }
    void Consume(uint64_t n) override {
        mp_source->Consume(n);
        m_count += n;
    }
    uint64_t Count() override { return m_count; }
    uint64_t SetCount(uint64_t n) override {
        const uint64_t old = m_count;
        m_count = n;
        return old;
    }
    void Flush() override {}
    bool IsInputFilter() const override { return true; }
    uint64_t Process() override { return mp_source->Size(); }

private:
    Filters::Filter* mp_source;
    uint64_t m_count = 0;
};

} // namespace PDF
} // namespace vqz
