// A JBIG2 encoder for bilevel images embedded in PDF (no file header, no
// end-of-page segments): pages are added one after the other, then the
// shared data of the batch (the /JBIG2Globals stream) and each page's data
// are produced.
//
// Each page is coded losslessly as one immediate generic region (arithmetic
// coding, template 0, typical prediction on), so every page decodes to
// exactly the bits it was given. The shared data is empty for now: glyph
// classification into a symbol dictionary is not done yet, so the threshold
// and weight are kept but do not change the output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vqz {
namespace Filters {

class Jbig2Encoder {
public:
    // `threshold`: how alike two shapes must be to share a symbol;
    // `weight`: the classifier's weighting of black pixels.
    Jbig2Encoder(float threshold, float weight);

    // Adds a page of `width` x `height` pixels: rows `stride` bytes apart,
    // the first pixel in the high bit of the first byte, 1 for black. Bits
    // beyond the width are ignored. Throws on an empty page.
    void AddPage(uint32_t width, uint32_t height, const uint8_t* bits, size_t stride);
    size_t PageCount() const { return m_pages.size(); }

    // After the last AddPage: the data the pages share.
    std::vector<uint8_t> PagesComplete();
    // The segments of page `index` (0-based, in AddPage order).
    std::vector<uint8_t> ProducePage(size_t index);

    float Threshold() const { return m_threshold; }
    float Weight() const { return m_weight; }

private:
    float m_threshold;
    float m_weight;
    // Each page's segments, made as the page is added.
    std::vector<std::vector<uint8_t>> m_pages;
};

// The arithmetic code of a generic region (template 0 with its usual
// adaptive pixels, typical prediction on) for a bitmap laid out as in
// Jbig2Encoder::AddPage.
std::vector<uint8_t> EncodeGenericRegion(uint32_t width, uint32_t height, const uint8_t* bits,
                                         size_t stride);

} // namespace Filters
} // namespace vqz
