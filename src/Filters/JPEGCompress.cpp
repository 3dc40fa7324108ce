/*
 * Compresses an image row by row from a reader into a chain of filters. The arguments are checked
 * before the encoder exists, then each row passes through one buffer into the encoder, which
 * writes into the output filter's own window. Encoder errors are held until the loop ends and are
 * thrown after the compressor is freed.
 */
#include "Filters/JPEGCompress.h"

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "Filters/JPEGEncoder.h"

#include <vector>

namespace vqz {
namespace Filters {
namespace JPEG {

namespace {

// JFIF stores densities in 16 bits.
constexpr double kMaxDensity = 65535.0;

struct PixelLayout {
    int components;
    JPEGColorSpace space;
};

PixelLayout LayoutOf(int pixel_type)
{
    switch (pixel_type) {
    case 0: return {1, JPEGColorSpace::Grey};
    case 1: return {3, JPEGColorSpace::RGB};
    case 2: return {4, JPEGColorSpace::CMYK};
    // Zero components make the needed row length 0, so the length check passes and libjpeg is what
    // rejects the image.
    default: return {0, JPEGColorSpace::Unknown};
    }
}

// The compressor writes straight into the output filter's window.
class FilterDestination final : public JPEGDestination {
public:
    explicit FilterDestination(Filter& out) : m_out(out) {}
    uint8_t* Begin() override { return m_out.Begin(); }
    uint64_t Size() override { return m_out.Size(); }
    void Consume(uint64_t n) override { m_out.Consume(n); }

private:
    Filter& m_out;
};

} // namespace

void JPEGCompress(Filter& out, FilterReader& rows, uint32_t height, uint32_t width, int32_t row_bytes,
                  int pixel_type, int32_t quality, double dpi)
{
    const PixelLayout layout = LayoutOf(pixel_type);
    // In 64 bits, because width is not yet limited here: 0x40000000 * 4 would wrap to 0 in 32
    // bits.
    const uint64_t needed = static_cast<uint64_t>(width) * static_cast<uint64_t>(layout.components);
    VQZ_CHECK(row_bytes >= 0 && static_cast<uint64_t>(row_bytes) >= needed,
              "The row length %d is shorter than the image's row of %llu bytes", row_bytes,
              static_cast<unsigned long long>(needed));

    VQZ_CHECK(width <= kMaxSide && height <= kMaxSide,
              "The image of %u x %u pixels is too large: JPEG holds at most %u pixels a side", width, height,
              kMaxSide);

    FilterDestination dest(out);
    JPEGEncoder encoder(dest);
    encoder.SetImage(width, height, layout.components, layout.space);
    // Must follow SetImage, whose colour space it reads, and precede density and quality, which it
    // resets.
    encoder.SetDefaults();
    if (dpi > 0)
        encoder.SetDensity(static_cast<uint16_t>(dpi < kMaxDensity ? dpi : kMaxDensity));
    if (quality >= 0)
        encoder.SetQuality(quality);
    encoder.Start();

    std::vector<uint8_t> row(static_cast<size_t>(row_bytes), 0);
    for (uint32_t written = 0; written < height && !encoder.Failed(); ++written) {
        rows.Read(row.data(), row.size());
        encoder.WriteRow(row.data());
        if (written + 1 == height)
            encoder.Finish();
    }
    encoder.Destroy();

    // A sink exception also sets Failed(), so it is tested first, or the general message would
    // hide it.
    if (std::exception_ptr sink_error = encoder.SinkError())
        std::rethrow_exception(sink_error);
    const bool err = encoder.Failed();
    VQZ_CHECK(!err, "An error encountered during JPEG compression");

    for (Filter* f = &out; f; f = f->GetAttachedFilter())
        f->Flush();
}

} // namespace JPEG
} // namespace Filters
} // namespace vqz
