// Widens packed image samples to one byte each.
//
// 1-, 2- and 4-bit samples become one byte per sample, most significant
// first, either scaled to 0..255 (x 255, 85, 17) or kept as raw values for
// table lookups; the padding bits at the end of every row are dropped, so
// rows stay whole. 8-bit samples pass unchanged and 16-bit samples keep their
// high byte. A depth other than 1, 2, 4, 8 and 16 delivers nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "Filters/BufFilter.h"
#include "Filters/FilterReader.h"

namespace vqz {
namespace PDF {

// The filter `source` holds; throws "Image does not have any source data"
// when it holds none.
Filters::Filter& RequireImageSource(const std::unique_ptr<Filters::Filter>& source);

class ImageByteNormalizer : public Filters::BufFilter {
public:
    static constexpr uint64_t kBufferSize = 1024;

    // Takes `source` (which must not be empty). `width` x `components`
    // samples make a row.
    ImageByteNormalizer(std::unique_ptr<Filters::Filter> source, int width, int components, int bits,
                        bool scale);

    const char* GetName() const override { return "ImageByteNormalizer"; }
    // Gives the bytes read so far back to the source and flushes it.
    void Flush() override;
    uint64_t Process() override;

private:
    uint64_t ProcessPacked(uint8_t* out, uint8_t* end);

    int m_bits;
    uint64_t m_samples_per_row;
    uint64_t m_row_pos = 0;
    bool m_scale;
    bool m_end_of_data = false;
    Filters::FilterReader m_reader;
};

} // namespace PDF
} // namespace vqz
