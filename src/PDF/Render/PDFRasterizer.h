// The rasterizer holder of the drawing front end: the element reader that
// walks a page's content and the rasterizer implementation that draws it.
//
// PDFDraw owns one; the converter reaches the rasterizer's options through
// GetImpl().
#pragma once

#include <cstdint>
#include <memory>

#include "Common/Matrix2D.h"

namespace vqz {
namespace PDF {

class Page;
class RasterizerBase;
class IPDFElementReader;

class PDFRasterizer {
public:
    enum Type : uint8_t { e_BuiltIn = 1 };

    // Creates the element reader and a built-in rasterizer.
    PDFRasterizer();
    // Deletes the rasterizer, then the reader.
    ~PDFRasterizer();
    PDFRasterizer(const PDFRasterizer&) = delete;
    PDFRasterizer& operator=(const PDFRasterizer&) = delete;

    // Renders the page into buffer (width x height pixels of `components`
    // bytes, rows |stride| bytes apart) through device_matrix. buffer is the
    // start of the memory either way; a negative stride asks for the rows
    // bottom-up (the page's last device row first in memory). Errors inside
    // the page go to the rasterizer's error-report procedure. cancel (may be
    // null) is read, never written.
    //
    // With a page_height above height, or a page_width above width, the
    // buffer is the window of rows first_row .. first_row + height - 1 and
    // columns first_col .. first_col + width - 1 of the page image of
    // page_width x page_height pixels that device_matrix gives (0: width,
    // height), and receives exactly the bytes of those pixels of the whole
    // image (not with a negative stride).
    void Rasterize(const Page& page, uint8_t* buffer, uint32_t width, uint32_t height, int64_t stride,
                   int components, bool demultiply, const Common::Matrix2D& device_matrix,
                   const volatile uint8_t* cancel, uint32_t first_row = 0, uint32_t page_height = 0,
                   uint32_t first_col = 0, uint32_t page_width = 0);

    // Options PDFDraw sets on the rasterizer.
    void SetCaching(bool on);
    void SetDrawAnnotations(bool on);
    void SetBackgroundColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);

    // The rasterizer behind the holder: its options (gamma, smoothing,
    // annotations, background, error reports ...).
    RasterizerBase& GetImpl();

    Type GetType() const { return m_type; }

private:
    Type m_type = e_BuiltIn;
    // The deleter comes with the reader from its factory.
    using ReaderDeleter = void (*)(IPDFElementReader*);
    std::unique_ptr<IPDFElementReader, ReaderDeleter> mp_reader{nullptr, nullptr};
    std::unique_ptr<RasterizerBase> mp_impl;
};

} // namespace PDF
} // namespace vqz
