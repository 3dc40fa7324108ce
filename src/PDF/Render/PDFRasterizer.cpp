/*
 * Draws a page into a caller's pixel buffer by pairing one element reader with one built-in
 * rasterizer, both kept for the life of the object. Rasterize checks the sizes, settles whether
 * the buffer is the whole page image or a window of it, turns a negative stride into a flipped
 * matrix, then hands everything to the rasterizer. The option setters forward to that same
 * rasterizer, so what they set is not passed again with each page.
 */
#include "PDF/Render/PDFRasterizer.h"

#include "Common/Exception.h"
#include "PDF/Content/ElementReaderImpl.h"
#include "PDF/Page.h"
#include "PDF/Render/BuiltInRasterizer.h"
#include "PDF/Render/RasterizerReader.h"

namespace vqz {
namespace PDF {

namespace {
void DeleteReader(IPDFElementReader* reader)
{
    delete reader;
}
} // namespace

PDFRasterizer::PDFRasterizer()
    : mp_reader(CreateElementReaderImpl().release(), DeleteReader),
      mp_impl(std::make_unique<BuiltInRasterizer>(e_BuiltIn))
{
}

PDFRasterizer::~PDFRasterizer()
{
    // The rasterizer may still refer to the reader: it goes first.
    mp_impl.reset();
    mp_reader.reset();
}

void PDFRasterizer::Rasterize(const Page& page, uint8_t* buffer, uint32_t width, uint32_t height, int64_t stride,
                              int components, bool demultiply, const Common::Matrix2D& device_matrix,
                              const volatile uint8_t* cancel, uint32_t first_row, uint32_t page_height,
                              uint32_t first_col, uint32_t page_width)
{
    VQZ_CHECK(width <= INT32_MAX && height <= INT32_MAX && page_height <= INT32_MAX && page_width <= INT32_MAX,
              "Bad image dimensions");
    // A page size of 0, or one below the buffer's, means the buffer's own size. Raising it here
    // also keeps the unsigned subtractions below from wrapping: with page_height 1000 and height
    // 200, first_row may be at most 800.
    if (page_height < height)
        page_height = height;
    if (page_width < width)
        page_width = width;
    const bool window = page_height > height || page_width > width;
    VQZ_CHECK(!window || (stride >= 0 && first_row <= page_height - height && first_col <= page_width - width),
              "Bad window of a page image");
    // The rasterizer outlives the call, so a whole-page call passes zeros to replace an earlier
    // call's window.
    if (window)
        mp_impl->SetOutputWindow(static_cast<int32_t>(first_col), static_cast<int32_t>(first_row),
                                 static_cast<int32_t>(page_width), static_cast<int32_t>(page_height));
    else
        mp_impl->SetOutputWindow(0, 0, 0, 0);

    Common::Matrix2D mtx = device_matrix;
    if (stride < 0) {
        // Bottom-up rows: device row r becomes row height - r, whatever the
        // page box's origin.
        mtx = Common::Matrix2D(1, 0, 0, -1, 0, static_cast<double>(height)).Multiply(mtx);
        // The matrix now does the flip, so rows are written forwards from buffer.
        stride = -stride;
    }
    mp_impl->RasterizeToBuffer(*mp_reader, page, nullptr, -1, buffer, static_cast<int32_t>(width),
                               static_cast<int32_t>(height), stride, components, demultiply, mtx, nullptr, cancel,
                               nullptr);
}

void PDFRasterizer::SetCaching(bool on)
{
    mp_impl->SetCaching(on);
}

void PDFRasterizer::SetDrawAnnotations(bool on)
{
    mp_impl->SetDrawAnnotations(on);
}

void PDFRasterizer::SetBackgroundColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    mp_impl->SetBackgroundColor(red, green, blue, alpha);
}

RasterizerBase& PDFRasterizer::GetImpl()
{
    return *mp_impl;
}

} // namespace PDF
} // namespace vqz
