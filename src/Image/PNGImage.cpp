/*
 * Decodes one PNG into memory by passing two callbacks to the C shim and translating the header
 * and extras it fills into the image's fields. The constructor does the whole job in a fixed
 * order: bind the library, read, rethrow a callback's exception, map colours, palette,
 * transparency and resolution, then set the size. A ReadContext on its stack links both languages,
 * and the rows callback sizes m_rows so that libpng decodes straight into it. The filters handed
 * out later hold copies of those bytes.
 */
#include "Image/PNGImage.h"

#include <cstring>
#include <exception>

#include "Common/CheckedMath.h"
#include "Common/Exception.h"
#include "Filters/DecodedImageLimit.h"
#include "Filters/FilterReader.h"
#include "Filters/MemoryFilter.h"
#include "Image/PNGReadShim.h"
#include "Platform/SharedLibrary.h"

namespace vqz {
namespace Img {

namespace {

// Resolution of an image without pHYs.
constexpr double kDefaultDpi = 96.0;
constexpr double kInchesPerMeter = 0.0254;

// What the shim's callbacks work on. They are called from C, so they catch
// everything and keep the exception for the caller.
struct ReadContext {
    Filters::FilterReader reader;
    std::vector<uint8_t>& rows;
    std::exception_ptr error;

    // A nonzero result makes the shim raise a libpng error. An exception leaving this noexcept
    // function would end the program instead.
    static int Read(void* ctx, uint8_t* buf, size_t n) noexcept {
        auto* self = static_cast<ReadContext*>(ctx);
        try {
            const size_t got = self->reader.Read(buf, n);
            // A short read is not reported: libpng finds the data damaged.
            if (got < n) std::memset(buf + got, 0, n - got);
            return 0;
        } catch (...) {
            self->error = std::current_exception();
            return 1;
        }
    }

    static uint8_t* Rows(void* ctx, const vqz_png_header* header) noexcept {
        auto* self = static_cast<ReadContext*>(ctx);
        try {
            // Both factors come from the file, so the product and the limit are checked before
            // memory is allocated. 100 rows of 400 bytes ask for 40000 bytes.
            const uint64_t size = Common::CheckedMul(uint64_t(header->height), uint64_t(header->row_bytes));
            Filters::CheckDecodedImageSize(size, "PNG image");
            self->rows.assign(size, 0);
            // An empty vector may have a null data(), which the shim would take as a refusal.
            // Another non-null address stands in; with zero bytes of rows nothing is due there.
            return self->rows.empty() ? reinterpret_cast<uint8_t*>(self) : self->rows.data();
        } catch (...) {
            self->error = std::current_exception();
            return nullptr;
        }
    }
};

std::unique_ptr<Filters::Filter> MemoryCopy(const std::vector<uint8_t>& data) {
    auto f = std::make_unique<Filters::MemoryFilter>(data.size(), true);
    // memcpy must not get a null pointer even for zero bytes, and an empty vector may have one.
    if (!data.empty()) std::memcpy(f->Begin(), data.data(), data.size());
    return f;
}

// Opens libpng and binds the reading shim to it on the first call; throws
// when the library or one of its routines is missing (and tries again on the
// next call).
void BindPngReading() {
    [[maybe_unused]] static const bool bound = [] {
        // Static because the shim keeps the addresses found in this library after the lambda has
        // returned.
        static Platform::SharedLibrary lib(FOLIAN_PNG_SONAME);
        const bool ok = vqz_png_read_bind([](const char* name) { return lib.Find(name); }) == 0;
        VQZ_CHECK(ok, "Unable to load the PNG library (%s)", lib.SoName().c_str());
        return ok;
    }();
}

} // namespace

PNGImage::PNGImage(std::unique_ptr<Filters::Filter> source) {
    if (!source) return;
    BindPngReading();
    ReadContext ctx{Filters::FilterReader(*source), m_rows, nullptr};
    vqz_png_reader reader{&ctx, &ReadContext::Read, &ReadContext::Rows};
    vqz_png_header header;
    vqz_png_extras extras;
    const int result = vqz_png_read(&reader, &header, &extras);
    ctx.reader.ReleaseWindow();
    // Comes before the result check: a failed callback also arrives as VQZ_PNG_ERROR and would
    // otherwise pass for damaged data.
    if (ctx.error) std::rethrow_exception(ctx.error);
    if (result != VQZ_PNG_OK) return;  // invalid image; libpng said why on stderr

    m_row_bytes = header.row_bytes;
    // Counts colour samples only. Alpha is added below, so type 6 ends with 3 + 1 = 4 components.
    switch (header.color_type) {
    case 0: m_color_kind = e_gray; m_components = 1; break;
    case 2: m_color_kind = e_rgb; m_components = 3; break;
    case 3: m_color_kind = e_indexed; m_components = 1; break;
    case 4: m_color_kind = e_gray; m_components = 1; break;
    case 6: m_color_kind = e_rgb; m_components = 3; break;
    default: return;
    }
    if (header.color_type == 3) {
        const int n = extras.num_palette;
        if (extras.has_trns) {
            // With tRNS each entry takes four bytes, and entries beyond the alpha list are opaque.
            // Three colours and one alpha value give 12 bytes, with 255 for the last two entries.
            m_palette.resize(size_t(n) * 4);
            for (int i = 0; i < n; ++i) {
                std::memcpy(&m_palette[size_t(i) * 4], &extras.palette[i * 3], 3);
                m_palette[size_t(i) * 4 + 3] = i < extras.num_trans ? extras.trans_alpha[i] : 255;
            }
        } else {
            m_palette.assign(extras.palette, extras.palette + size_t(n) * 3);
        }
    }
    if (extras.has_trns) {
        m_has_transparency = true;
        if (header.color_type == 0) m_color_key = {extras.trans_gray};
        if (header.color_type == 2) m_color_key.assign(extras.trans_rgb, extras.trans_rgb + 3);
    }
    if (header.color_type == 4 || header.color_type == 6) {
        m_has_transparency = true;
        ++m_components;
    }
    if (!header.has_phys) {
        m_x_resolution = m_y_resolution = kDefaultDpi;
    } else if (header.phys_in_meters) {
        // Pixels per metre become whole dots per inch, rounded by adding 0.5: 2835 * 0.0254 + 0.5
        // is about 72.5, stored as 72.
        m_x_resolution = static_cast<double>(static_cast<uint32_t>(header.phys_x * kInchesPerMeter + 0.5));
        m_y_resolution = static_cast<double>(static_cast<uint32_t>(header.phys_y * kInchesPerMeter + 0.5));
    } else {
        m_x_resolution = header.phys_x;
        m_y_resolution = header.phys_y;
    }
    m_bits_per_component = static_cast<uint16_t>(header.bit_depth);
    // Set last: the image counts as valid only when every step succeeded.
    m_width = header.width;
    m_height = header.height;
}

PNGImage::~PNGImage() = default;

std::unique_ptr<Filters::Filter> PNGImage::GetSecondaryData() const { return MemoryCopy(m_secondary); }

std::unique_ptr<Filters::Filter> PNGImage::GetImageData() const { return MemoryCopy(m_rows); }

std::unique_ptr<Filters::Filter> PNGImage::CreateDecodeFilter(std::unique_ptr<Filters::Filter> source) {
    // The rows are copied before the temporary image dies at the end of this statement.
    return PNGImage(std::move(source)).GetImageData();
}

} // namespace Img
} // namespace vqz
