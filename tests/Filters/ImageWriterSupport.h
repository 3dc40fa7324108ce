// Test support for the image writers: reading their files back through the
// libraries themselves, with no transformation, so tests compare exact bytes
// and tags; and an output that runs out of room.
#pragma once

#include "Filters/BufFilter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vqz {
namespace test {

using Bytes = std::vector<uint8_t>;

// An output that takes `capacity` bytes and then offers no more room.
class FullSink : public Filters::BufFilter {
public:
    explicit FullSink(uint64_t capacity) : BufFilter(nullptr, 16, false), m_left(capacity) {}
    const char* GetName() const override { return "FullSink"; }
    void Flush() override { Process(); }
    uint64_t Process() override
    {
        const auto used = static_cast<uint64_t>(mp_pos - mp_buf_begin);
        m_left = used > m_left ? 0 : m_left - used;
        mp_pos = mp_buf_begin;
        return m_left == 0 ? 0 : m_buf_size;
    }

private:
    uint64_t m_left;
};

// A deterministic pattern of n bytes (seeded).
Bytes PatternBytes(size_t n, uint32_t seed);

struct TiffPage {
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0, photometric = 0, compression = 0, planar = 0, orientation = 0;
    uint16_t resolution_unit = 0;
    float x_resolution = -1, y_resolution = -1;
    std::vector<uint16_t> extra_samples;
    bool has_ink_set = false;
    uint16_t ink_set = 0;
    std::vector<uint16_t> red, green, blue; // ColorMap, 2^bits entries each
    bool has_subfile_type = false;
    uint32_t subfile_type = 0;
    std::string page_name;
    bool has_page_number = false;
    uint16_t page_number = 0, page_count = 0;
    uint64_t scanline_size = 0;
    Bytes rows; // height scanlines of scanline_size bytes
};

// Every directory of the TIFF file at path, in order; fails the test and
// returns what it has when libtiff cannot read it.
std::vector<TiffPage> ReadTiffFile(const std::string& path);

struct PngImage {
    uint32_t width = 0, height = 0;
    int bit_depth = 0, color_type = 0, interlace = -1;
    bool has_phys = false;
    uint32_t x_per_unit = 0, y_per_unit = 0;
    int phys_unit = -1;
    std::vector<uint8_t> palette; // RGB triples
    std::vector<std::string> chunks; // chunk names in file order
    Bytes rows;
    uint64_t row_bytes = 0;
};

PngImage ReadPng(const Bytes& file);

struct JpegImage {
    uint32_t width = 0, height = 0;
    int components = 0;
    int color_space = 0; // libjpeg's J_COLOR_SPACE of the file
    bool jfif = false, adobe = false;
    int density_unit = -1, x_density = -1, y_density = -1;
    std::vector<uint16_t> luminance_table, chrominance_table; // natural order as stored
    Bytes pixels; // decoded, components interleaved
};

JpegImage ReadJpeg(const Bytes& file);

} // namespace test
} // namespace vqz
