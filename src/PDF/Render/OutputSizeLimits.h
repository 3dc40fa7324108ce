// What each kind of image file the drawing front end writes can hold, and
// the refusal of a page image it cannot.
//
// A page is refused before it is drawn when its output cannot hold its size,
// so that no time or memory goes into an image that cannot be written. The
// limits are those of the formats and of the libraries that make them:
//  - JPEG: at most 65,500 pixels a side (the JPEG library's limit);
//  - PNG: 2^31 - 1 pixels a side, which every page that can be drawn keeps;
//  - palettised PNG: libimagequant's limits (see PaletteImage);
//  - palettised TIFF and 1-bit output: Leptonica's limits on the image it
//    reduces (RGBA, or grey rows of whole 32-bit words; see LeptonicaAdapter);
//  - BMP: a file of at most 4 GiB - 1 (its size field has 32 bits);
//  - TIFF and raw data: none on the size. A TIFF file cannot pass 4 GiB,
//    but how large a page's compressed image is is known only once written.
#pragma once

#include <cstdint>

namespace vqz {
namespace PDF {

enum class OutputKind : int {
    e_any = 0,   // pixels handed to the caller, raw data: no limit
    e_png,       // PNG of 8-bit samples
    e_png8,      // palettised PNG
    e_jpeg,
    e_tiff,      // TIFF of 8-bit samples (grey, RGB, CMYK, with alpha)
    e_tiff8,     // palettised TIFF
    e_one_bit,   // 1-bit PNG or TIFF
    e_bmp,
};

// Bytes of a 24-bit BMP file of width x height pixels: the 54-byte header
// and rows of 3 bytes a pixel padded to 4. Throws when the number passes
// 64 bits (sides past 2^31 - 1 can).
uint64_t BmpFileSize(uint32_t width, uint32_t height);

// Whether an image of width x height pixels can be written as `kind`.
bool OutputHolds(OutputKind kind, uint32_t width, uint32_t height);

// Bytes that reducing a page image of width x height pixels to `kind`
// holds beside the image itself, at most: the palette indices and the
// quantiser's working memory for png8, the 8-bit colour-mapped copy for
// tif8, the 1-bit copy for 1-bit output (each with the reduction's row
// buffers); 0 for kinds written from the image as it is.
uint64_t ReductionBytes(OutputKind kind, uint32_t width, uint32_t height);
// What those bytes are, for messages: "its palette indices and the
// quantiser's working memory (png8)" and the like; empty for kinds without.
const char* ReductionCopies(OutputKind kind);

// Throws PageSizeException (e_format_limit) when a page image of width x
// height pixels cannot be written as `kind`: "The page image of W x H pixels
// is W pixels wide: JPEG holds at most 65500 pixels a side; PNG or TIFF can
// hold it", naming the size, the limit and formats that can hold it.
void CheckOutputSize(OutputKind kind, uint32_t width, uint32_t height);

} // namespace PDF
} // namespace vqz
