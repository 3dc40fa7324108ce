#include "Filters/PNGCompress.h"

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "Filters/PNGEncoder.h"
#include "Filters/PNGFilteredRows.h"
#include "Filters/RowPadding.h"

#include <optional>
#include <vector>

namespace vqz {
namespace Filters {
namespace PNG {

namespace {

constexpr int kPixelPalette = 4;
constexpr int kPaletteEntries = 256;
// PNG's four-byte unsigned numbers stop at 2^31 - 1.
constexpr double kMaxPixelsPerMetre = 2147483647.0;
constexpr double kInchesPerMetre = 39.37;
// Rows of 8 or 16 bits per sample are filtered per row by this writer and
// compressed with the settings their first rows suggest (FilteredRows), and
// their image data is written by it. Palette and low-depth rows go through
// libpng with zlib's default level, which suits them better.
constexpr int kDefaultLevel = -1;
// Bytes of compressed data per IDAT chunk (libpng's default is 8 KiB).
constexpr uint32_t kChunkBytes = 64 * 1024;

int ColorTypeOf(int pixel_type)
{
    switch (pixel_type) {
    case 1: return 4; // grey + alpha
    case 2: return 2; // RGB
    case 3: return 6; // RGBA
    case kPixelPalette: return 3;
    default: return 0; // grey
    }
}

class WriterSink final : public PNGSink {
public:
    explicit WriterSink(FilterWriter& out) : m_out(out) {}
    void Write(const uint8_t* data, uint64_t size) override { m_out.WriteBuffer(data, size); }
    void Flush() override { m_out.FlushAll(); }

private:
    FilterWriter& m_out;
};

[[noreturn]] void RaiseModuleError(int line)
{
    throw Common::Exception::Format("false", line, __FILE__, "vqz::Filters::PNG::PNGCompress", "%s",
                                    "Error in PNG module");
}

// A library error while rows and the end are written; the stream's own
// exception goes to the caller unchanged.
[[noreturn]] void RaiseWriteError(PNGEncoder& encoder, int line)
{
    std::exception_ptr sink_error = encoder.SinkError();
    encoder.Destroy();
    if (sink_error)
        std::rethrow_exception(sink_error);
    RaiseModuleError(line);
}

} // namespace

void PNGCompress(FilterWriter& out, FilterReader& rows, uint32_t height, uint32_t width, int32_t row_bytes,
                 int pixel_type, int bit_depth, const uint8_t* palette, double dpi)
{
    const int color_type = ColorTypeOf(pixel_type);
    VQZ_CHECK(color_type != 3 || palette, "A palette image needs a palette");
    VQZ_CHECK(row_bytes >= 0, "Negative row length %d", row_bytes);

    PNGEncoder encoder;
    const bool png_ptr = encoder.CreateWriteStruct();
    VQZ_CHECK(png_ptr, "Failed to initialize PNG module");
    if (!encoder.CreateInfoStruct()) {
        encoder.Destroy();
        RaiseModuleError(__LINE__);
    }

    WriterSink sink(out);
    bool header_ok = false;
    try {
        header_ok = encoder.SetSink(sink) && encoder.SetHeader(width, height, bit_depth, color_type);
        if (header_ok) {
            if (dpi > 0) {
                const double per_metre = dpi * kInchesPerMetre + 0.5;
                const auto v = static_cast<uint32_t>(per_metre < kMaxPixelsPerMetre ? per_metre : kMaxPixelsPerMetre);
                header_ok = encoder.SetPhysical(v, v, 1);
            } else {
                header_ok = encoder.SetPhysical(0, 0, 0);
            }
        }
        if (header_ok && color_type == 3) {
            // PNG allows at most 2^bit_depth entries.
            const int entries = bit_depth >= 1 && bit_depth < 8 ? (1 << bit_depth) : kPaletteEntries;
            header_ok = encoder.SetPalette(palette, entries);
        }
        header_ok = header_ok && encoder.WriteInfo();
    } catch (...) {
        // Any failure of the header stage is reported as the module's error.
        header_ok = false;
    }
    if (!header_ok) {
        encoder.Destroy();
        RaiseModuleError(__LINE__);
    }
    // Rows of 8 or 16 bits per sample get the filter this writer chooses per
    // row; palette and low-depth rows keep libpng's None.
    const bool choose_filters = bit_depth >= 8 && color_type != 3;
    if (!choose_filters && !encoder.SetCompression(kDefaultLevel, false, kChunkBytes))
        RaiseWriteError(encoder, __LINE__);

    const uint64_t needed = encoder.RowBytes();
    if (static_cast<uint64_t>(row_bytes) < needed) {
        encoder.Destroy();
        VQZ_THROW("The row length %d is shorter than the image's row of %llu bytes", row_bytes,
                  static_cast<unsigned long long>(needed));
    }

    // Depths below 8 bits come with one sample per pixel (grey or palette);
    // the bits after the last pixel are written as zeros.
    const uint64_t pixel_bits = bit_depth < 8 ? uint64_t{width} * static_cast<uint64_t>(bit_depth) : needed * 8;
    std::vector<uint8_t> row(static_cast<size_t>(row_bytes), 0);
    std::optional<FilteredRows> filtered;
    if (choose_filters)
        filtered.emplace(encoder, height, static_cast<size_t>(needed), static_cast<size_t>(width ? needed / width : 1), kChunkBytes);
    for (uint32_t i = 0; i < height; ++i) {
        rows.Read(row.data(), row.size());
        ClearRowPadding(row.data(), pixel_bits, needed);
        if (!(filtered ? filtered->Write(row.data()) : encoder.WriteRow(row.data())))
            RaiseWriteError(encoder, __LINE__);
    }
    if (!(filtered ? filtered->Finish() : encoder.WriteEnd()))
        RaiseWriteError(encoder, __LINE__);
    encoder.Destroy();
    out.FlushAll();
}

} // namespace PNG
} // namespace Filters
} // namespace vqz
