/*
 * Reads TIFF, PNG and JPEG output back through libtiff, libpng and libjpeg into plain structs of
 * tags and samples that tests can compare. TIFF comes from a path, one struct per directory; PNG
 * and JPEG come from memory. ReadPng and ReadJpeg own the buffers and results and hand pointers to
 * DecodePng and DecodeJpeg, where setjmp catches a library error and turns it into a false return.
 * Failures are recorded with EXPECT, which doesn't stop the test, so a caller can receive a partly
 * filled struct.
 */
#include "Filters/ImageWriterSupport.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace vqz {
namespace test {

Bytes PatternBytes(size_t n, uint32_t seed)
{
    Bytes out(n);
    // The + 1 gives seed 0 the state 1; xorshift can never leave state 0. From 1 the first round
    // yields 270369, whose top byte, 0, becomes the first output.
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x >> 24);
    }
    return out;
}

std::vector<TiffPage> ReadTiffFile(const std::string& path)
{
    std::vector<TiffPage> pages;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(tif, nullptr) << path;
    // EXPECT_NE lets execution go on, so the null handle has to be stopped here.
    if (!tif)
        return pages;
    do {
        TiffPage p;
        // Plain TIFFGetField leaves the member alone when the tag is absent, so the struct's
        // initial value (-1 for a resolution) shows that. The Defaulted calls fill in the TIFF
        // default instead.
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.height);
        TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &p.bits);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &p.samples);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &p.photometric);
        TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &p.compression);
        TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &p.planar);
        TIFFGetField(tif, TIFFTAG_ORIENTATION, &p.orientation);
        TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &p.resolution_unit);
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &p.x_resolution);
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &p.y_resolution);
        uint16_t count = 0;
        uint16_t* kinds = nullptr;
        // The array belongs to libtiff and lasts only as long as this directory is loaded, hence
        // the copy. The same goes for the color maps and page name below.
        if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &kinds))
            p.extra_samples.assign(kinds, kinds + count);
        p.has_ink_set = TIFFGetField(tif, TIFFTAG_INKSET, &p.ink_set) == 1;
        uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        if (TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b)) {
            // Each map has one entry per possible pixel value: 8 bits give 256.
            const size_t n = size_t{1} << p.bits;
            p.red.assign(r, r + n);
            p.green.assign(g, g + n);
            p.blue.assign(b, b + n);
        }
        p.has_subfile_type = TIFFGetField(tif, TIFFTAG_SUBFILETYPE, &p.subfile_type) == 1;
        char* name = nullptr;
        if (TIFFGetField(tif, TIFFTAG_PAGENAME, &name) && name)
            p.page_name = name;
        p.has_page_number = TIFFGetField(tif, TIFFTAG_PAGENUMBER, &p.page_number, &p.page_count) == 1;
        p.scanline_size = TIFFScanlineSize64(tif);
        p.rows.resize(p.scanline_size * p.height);
        // Rows are read in ascending order because compressed strips can't be entered at an
        // arbitrary row. The last argument picks plane 0 and matters only when planes are stored
        // separately.
        for (uint32_t y = 0; y < p.height; ++y)
            EXPECT_EQ(TIFFReadScanline(tif, p.rows.data() + y * p.scanline_size, y, 0), 1) << "row " << y;
        pages.push_back(std::move(p));
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

namespace {

// Read cursor over borrowed bytes; pos never passes the end of data.
struct PngSource {
    const Bytes* data;
    size_t pos;
};

void PngRead(png_structp png, png_bytep out, size_t n)
{
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    // png_error doesn't return: it jumps to the setjmp in DecodePng, so the copy below never
    // overruns. With 10 bytes, pos 8 and n 4, 12 > 10 raises the error.
    if (src->pos + n > src->data->size())
        png_error(png, "read past the end");
    std::memcpy(out, src->data->data() + src->pos, n);
    src->pos += n;
}

uint32_t BigEndian32(const uint8_t* p)
{
    // Widening before the shift matters: a byte of 0x80 or more promoted to int would shift into
    // the sign bit.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The libpng part of ReadPng: C-style, so its longjmp leaves no C++ frame.
bool DecodePng(const Bytes* file, PngImage* img, std::vector<png_bytep>* row_ptrs)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    PngSource src{file, 0};
    // Reached a second time, with a nonzero value, when libpng raises an error. Whatever was
    // already stored in img stays there.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &src, &PngRead);
    // Whatever PNG holds is read, past libpng's default 1,000,000 pixels a side.
    png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
    png_read_info(png, info);
    png_uint_32 w, h;
    int depth, color, interlace;
    png_get_IHDR(png, info, &w, &h, &depth, &color, &interlace, nullptr, nullptr);
    img->width = w;
    img->height = h;
    img->bit_depth = depth;
    img->color_type = color;
    img->interlace = interlace;
    png_uint_32 x, y;
    int unit;
    if (png_get_pHYs(png, info, &x, &y, &unit)) {
        img->has_phys = true;
        img->x_per_unit = x;
        img->y_per_unit = y;
        img->phys_unit = unit;
    }
    png_colorp plte = nullptr;
    int n = 0;
    if (png_get_PLTE(png, info, &plte, &n)) {
        img->palette.resize(static_cast<size_t>(n) * 3);
        for (int i = 0; i < n; ++i) {
            img->palette[3 * i] = plte[i].red;
            img->palette[3 * i + 1] = plte[i].green;
            img->palette[3 * i + 2] = plte[i].blue;
        }
    }
    // No transformations are set, so rows keep the file's packing: 10 pixels of 1 bit take 2
    // bytes.
    img->row_bytes = png_get_rowbytes(png, info);
    img->rows.resize(img->row_bytes * h);
    // png_read_image wants a pointer for every row because interlaced passes revisit them. The
    // pointers are taken after rows has its final size, since resizing could move the buffer.
    row_ptrs->resize(h);
    for (png_uint_32 i = 0; i < h; ++i)
        (*row_ptrs)[i] = img->rows.data() + i * img->row_bytes;
    png_read_image(png, row_ptrs->data());
    // Reads on through IEND, so damage after the pixel data also fails the decode.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

PngImage ReadPng(const Bytes& file)
{
    PngImage img;
    // Chunk names straight from the bytes.
    for (size_t pos = 8; pos + 8 <= file.size();) {
        // A chunk is length, name, data and CRC, so 12 bytes plus the data. After the 8-byte
        // signature, an IHDR of 13 data bytes puts the next chunk at 33. This walk is independent
        // of libpng, so names are collected even if decoding fails.
        const uint32_t len = BigEndian32(&file[pos]);
        img.chunks.emplace_back(reinterpret_cast<const char*>(&file[pos + 4]), 4);
        pos += 12 + size_t{len};
    }
    std::vector<png_bytep> row_ptrs;
    EXPECT_TRUE(DecodePng(&file, &img, &row_ptrs)) << "libpng could not read the file";
    return img;
}

namespace {

// mgr must stay the first member: libjpeg knows only its address, and JpegErrorExit casts that
// back to the whole struct.
struct JpegErr {
    jpeg_error_mgr mgr;
    std::jmp_buf jmp;
};

// Replaces libjpeg's default handler, which exits the process. It must not return, hence the jump.
void JpegErrorExit(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegErr*>(c->err)->jmp, 1); }

bool DecodeJpeg(const Bytes* file, JpegImage* img, jpeg_decompress_struct* cinfo, JpegErr* err)
{
    // The error manager has to be in place before jpeg_create_decompress, which can already report
    // errors through it.
    cinfo->err = jpeg_std_error(&err->mgr);
    err->mgr.error_exit = &JpegErrorExit;
    if (setjmp(err->jmp)) {
        jpeg_destroy_decompress(cinfo);
        return false;
    }
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, file->data(), static_cast<unsigned long>(file->size()));
    jpeg_read_header(cinfo, TRUE);
    img->width = cinfo->image_width;
    img->height = cinfo->image_height;
    img->components = cinfo->num_components;
    img->color_space = cinfo->jpeg_color_space;
    img->jfif = cinfo->saw_JFIF_marker;
    img->adobe = cinfo->saw_Adobe_marker;
    img->density_unit = cinfo->density_unit;
    img->x_density = cinfo->X_density;
    img->y_density = cinfo->Y_density;
    // An undefined table slot is null and leaves the vector empty. The values are copied because
    // the tables are freed with cinfo.
    if (cinfo->quant_tbl_ptrs[0])
        img->luminance_table.assign(cinfo->quant_tbl_ptrs[0]->quantval, cinfo->quant_tbl_ptrs[0]->quantval + DCTSIZE2);
    if (cinfo->quant_tbl_ptrs[1])
        img->chrominance_table.assign(cinfo->quant_tbl_ptrs[1]->quantval,
                                      cinfo->quant_tbl_ptrs[1]->quantval + DCTSIZE2);
    // The output dimensions are valid only after this call. Output uses libjpeg's default color
    // conversion, so a YCbCr file yields RGB pixels while color_space keeps the file's own value.
    jpeg_start_decompress(cinfo);
    const size_t stride = size_t{cinfo->output_width} * cinfo->output_components;
    img->pixels.resize(stride * cinfo->output_height);
    while (cinfo->output_scanline < cinfo->output_height) {
        // libjpeg advances output_scanline itself, so the target row is recomputed from it on each
        // pass.
        JSAMPROW row = img->pixels.data() + stride * cinfo->output_scanline;
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_decompress(cinfo);
    jpeg_destroy_decompress(cinfo);
    return true;
}

} // namespace

JpegImage ReadJpeg(const Bytes& file)
{
    JpegImage img;
    // Left uninitialized here; DecodeJpeg sets it up and destroys it on both of its return paths.
    jpeg_decompress_struct cinfo;
    JpegErr err;
    EXPECT_TRUE(DecodeJpeg(&file, &img, &cinfo, &err)) << "libjpeg could not read the file";
    return img;
}

} // namespace test
} // namespace vqz
