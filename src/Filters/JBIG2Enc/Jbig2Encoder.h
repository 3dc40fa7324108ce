// A JBIG2 encoder for bilevel images embedded in PDF (no file header, no
// end-of-page segments), used as: make it with a threshold and a weight,
// add the pages one after the other, then produce the data the pages share
// (the /JBIG2Globals stream) and each page's data; destroying it frees all.
//
// Symbol mode: the 8-connected black components of glyph size are classed
// by shape (CorrelationClasser); each class becomes one symbol of a
// dictionary the whole batch shares, and each page places its symbols with
// one text region. Larger components (rules, pictures) are coded as one
// generic region of the page. A page decodes to exactly its bits where
// every class holds identical shapes, and within the threshold's tolerance
// otherwise. Everything is arithmetic-coded (template 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vqz {
namespace JBIG2Enc {

class Jbig2Encoder {
public:
    // Components wider or taller than this are not glyphs.
    static constexpr uint32_t kMaxSymbolSide = 256;

    // `threshold`: the correlation two shapes need to share a symbol
    // (clamped to 0.4 ... 0.97); `weight` (0 ... 1) raises it towards 1 for
    // shapes dense with black pixels.
    Jbig2Encoder(float threshold, float weight);
    ~Jbig2Encoder();
    Jbig2Encoder(const Jbig2Encoder&) = delete;
    Jbig2Encoder& operator=(const Jbig2Encoder&) = delete;

    // Adds a page of `width` x `height` pixels: rows `stride` bytes apart,
    // the first pixel in the high bit of the first byte, 1 for black. Bits
    // beyond the width are ignored. Throws on an empty page.
    void AddPage(uint32_t width, uint32_t height, const uint8_t* bits, size_t stride);
    size_t PageCount() const;
    // Distinct symbols found so far.
    size_t SymbolCount() const;

    // After the last AddPage: the data the pages share (the symbol
    // dictionary; empty when no page has glyphs, and the pages then refer
    // to no shared data).
    std::vector<uint8_t> PagesComplete();
    // After PagesComplete: the segments of page `index` (0-based, in
    // AddPage order).
    std::vector<uint8_t> ProducePage(size_t index);

private:
    struct State;
    std::unique_ptr<State> mp_state;
};

// A whole page as one lossless generic region (template 0 with its usual
// adaptive pixels, typical prediction on): the page's segments, laid out as
// in Jbig2Encoder::AddPage.
std::vector<uint8_t> EncodeGenericPage(uint32_t width, uint32_t height, const uint8_t* bits,
                                       size_t stride);

} // namespace JBIG2Enc
} // namespace vqz
