// JBIG2Decode: a JBIG2 embedded stream (with its /JBIG2Globals segments)
// decoded into one page of 1-bit rows, 0 for black and 1 for white, each
// row (width + 7) / 8 bytes, most significant bit first.
//
// Nothing is read until the first Process, which gathers the global
// segments and the page stream into one block, decodes the page and hands
// the whole page out as one window; later calls return 0.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Filters/BufFilter.h"

namespace vqz {
namespace Filters {

class JBIG2Decode : public BufFilter {
public:
    // Takes the page stream and the decoded /JBIG2Globals stream (or null);
    // width and height come from the image dictionary.
    JBIG2Decode(std::unique_ptr<Filter> source, std::unique_ptr<Filter> globals, int32_t width,
                int32_t height);
    ~JBIG2Decode() override;

    const char* GetName() const override { return "JBIG2Decode"; }
    void Flush() override {}
    // First call: the whole page. Throws "An error occurred while decoding
    // JBIG2 stream: " and the reason when the page size is empty or the
    // page cannot be decoded (also when its data need more memory than the
    // image's size allows); every later call returns 0.
    uint64_t Process() override;

    // After the page was decoded: what the decoder left out of it (regions
    // it could not place, or what it warned about), or empty.
    const std::string& GetLeftOut() const { return m_left_out; }

private:
    // Appends all of `f` to m_data in steps of kReadStep bytes.
    void ReadAll(Filter& f);
    // False when no page could be decoded; `error` then says why.
    bool DecodePage(std::string& error);

    std::unique_ptr<Filter> mp_globals;
    int32_t m_width;
    int32_t m_height;
    bool m_decoded = false;  // the page was decoded, or failed: the data has ended
    std::vector<uint8_t> m_data;  // global segments, then the page's
    std::vector<uint8_t> m_page;
    std::string m_left_out;
};

} // namespace Filters
} // namespace vqz
