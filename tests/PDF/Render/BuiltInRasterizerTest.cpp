/*
 * Checks how a page reaches a device context, without a real device or real page content. A
 * recording device keeps the stretches, fills and state saves it is asked for, and a rasterizer
 * subclass paints one pixel at most in place of content, so the tests see only the choice of
 * resolution, bit depth and compression. Most tests build a fresh fixture, set the device's
 * answers and the paint, call Rasterize or RasterizeToPrinter, then read the records. The last two
 * use the system device and the plain rasterizer instead.
 */
#include "PDF/Render/BuiltInRasterizer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Content/ElementReaderImpl.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/Render/DeviceContext.h"
#include "PDF/Render/PDFAGG/RenderPage.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace PDF {
namespace {

// A device that records what is drawn on it.
class RecordingDC : public DeviceContext {
public:
    // The header is held by value and the first row copied, so a test can read both after the
    // drawing call has returned.
    struct Stretch {
        int32_t x, y, w, h, src_w, src_h;
        DIBHeader header;
        std::vector<uint8_t> first_row;
    };
    struct Fill {
        int32_t l, t, r, b;
        uint8_t red, green, blue;
    };

    // The defaults describe a colour device that can stretch bitmaps. kDIBitmap is left out, so a
    // test of run-length output has to add it.
    int32_t caps = kStretchDIB;
    int32_t dpi = 300;
    int32_t colors = -1, planes = 1, bits = 32;
    bool rle_ok = true;

    std::vector<Stretch> stretches;
    std::vector<Fill> fills;
    int saves = 0, restores = 0, map_modes = 0;

    void SetTextMapMode() override { ++map_modes; }
    // Any capability not listed is answered with dpi, so the resolution is the same on both axes.
    int32_t GetDeviceCaps(Cap cap) override {
        switch (cap) {
        case e_raster_caps: return caps;
        case e_num_colors: return colors;
        case e_planes: return planes;
        case e_bits_pixel: return bits;
        default: return dpi;
        }
    }
    int32_t StretchDIBits(int32_t x, int32_t y, int32_t w, int32_t h, int32_t, int32_t,
                          int32_t src_w, int32_t src_h, const uint8_t* data,
                          const DIBHeader& header) override {
        // Rows are padded to four bytes: 300 pixels at 24 bits take 900, already a multiple, while
        // 5 pixels at 8 bits take 8. Run-length data has no fixed row size and is only 6 bytes
        // long here, so nothing is read from it.
        const size_t row = header.compression == DIBHeader::e_rle8
                               ? 0
                               : static_cast<size_t>((src_w * header.bit_count / 8 + 3) / 4 * 4);
        stretches.push_back({x, y, w, h, src_w, src_h, header,
                             std::vector<uint8_t>(data, data + row)});
        return src_h;
    }
    void Save() override { ++saves; }
    void Restore() override { ++restores; }
    void FillSolidRect(int32_t l, int32_t t, int32_t r, int32_t b, uint8_t red, uint8_t green,
                       uint8_t blue) override {
        fills.push_back({l, t, r, b, red, green, blue});
    }
    // The buffer is as long as size_image says, so the header must carry that size before the
    // section is created.
    class Section : public DIBSection {
    public:
        explicit Section(size_t n) : bits(n) {}
        uint8_t* Bits() override { return bits.data(); }
        int32_t BitsPerPixel() const override { return 8; }
        std::vector<uint8_t> bits;
    };
    std::unique_ptr<DIBSection> CreateDIBSection(const DIBHeader& header) override {
        return std::make_unique<Section>(header.size_image);
    }
    // Works in two steps: without an output buffer it only reports the size needed, and with one
    // it writes those 6 bytes. Zero means failure, on either step.
    int32_t GetDIBits(DIBSection&, DIBHeader& header, uint8_t* out) override {
        if (!rle_ok)
            return 0;
        if (!out) {
            header.size_image = 6;
            return 1;
        }
        std::memcpy(out, "RLE8!!", 6);
        // Top-down bitmaps have a negative height, so the row count is its magnitude.
        return std::abs(header.height);
    }
};

// Paints a grey or coloured square into the page instead of reading content.
class PaintingRasterizer : public BuiltInRasterizer {
public:
    enum Paint { e_nothing, e_gray, e_color };
    Paint paint = e_nothing;
    void RasterizeContent(uint8_t* buffer, int32_t width, int32_t height, int64_t stride, int32_t,
                          int32_t, int32_t, bool, IPDFElementReader&, const Common::Matrix2D&,
                          const Rect&, DeviceContext*, const volatile uint8_t*, const IntRect*,
                          bool) override {
        // Recorded before the early return, so a width still at zero shows that rendering was not
        // reached, even for a blank page.
        width_seen = width;
        height_seen = height;
        if (paint == e_nothing)
            return;
        // The centre pixel, at 4 bytes a pixel: in a 300 by 150 buffer this is byte 600 of row 75.
        // It is far from the first row, which keeps its background.
        uint8_t* p = buffer + stride * (height / 2) + 4 * (width / 2);
        // Three equal bytes make black, which still counts as grey; 255 beside two zeros is a
        // colour.
        p[0] = paint == e_gray ? 0 : 255;
        p[1] = 0;
        p[2] = 0;
    }
    int32_t width_seen = 0, height_seen = 0;
};

// The page measures 72 by 36 points, or 1 by 0.5 inch, so pixel sizes follow directly from the
// dpi: 300 dpi gives 300 by 150.
struct Fixture {
    PDFDoc doc;
    SDF::Indirect* page = nullptr;
    std::unique_ptr<ElementReaderImpl> reader = CreateElementReaderImpl();
    PaintingRasterizer ras;
    RecordingDC dc;

    Fixture() {
        page = SDF::CreateIndirectDict(doc.GetSDFDoc().GetImpl());
        page->PutName("Type", "Page");
        page->PutRect("MediaBox", 0, 0, 72, 36);
        page->PutDict("Resources");
    }
};

// Both entry points must throw before any content is rendered. Their messages differ, so each is
// compared in full.
TEST(BuiltInRasterizerDevice, DevicesThatCannotStretchAreRefused) {
    Fixture f;
    f.dc.caps = 0;
    try {
        f.ras.Rasterize(*f.reader, Page(f.page), &f.dc, Common::Matrix2D(), nullptr, 0, nullptr,
                        nullptr);
        FAIL();
    } catch (const Common::Exception& e) {
        EXPECT_EQ(e.GetMessage(), "The printer does not support StretchDIBits()");
    }
    try {
        f.ras.RasterizeToPrinter(*f.reader, Page(f.page), &f.dc, Common::Matrix2D(), nullptr, 0,
                                 nullptr);
        FAIL();
    } catch (const Common::Exception& e) {
        EXPECT_EQ(e.GetMessage(),
                  "The printer does not support StretchDIBits, unable to use PrintAPI");
    }
    EXPECT_TRUE(f.dc.stretches.empty());
    EXPECT_EQ(f.ras.width_seen, 0);
}

TEST(BuiltInRasterizerDevice, RendersAtMost600DpiAndStretchesToTheDevice) {
    Fixture f;
    // One inch is 1200 pixels on this device but is rendered as 600, and the stretch makes up the
    // factor of two.
    f.dc.dpi = 1200;
    EXPECT_EQ(f.ras.Rasterize(*f.reader, Page(f.page), &f.dc, Common::Matrix2D(), nullptr, 0,
                              nullptr, nullptr),
              300);
    ASSERT_EQ(f.dc.stretches.size(), 1u);
    const RecordingDC::Stretch& s = f.dc.stretches[0];
    EXPECT_EQ(s.src_w, 600);
    EXPECT_EQ(s.src_h, 300);
    EXPECT_EQ(s.w, 1200);
    EXPECT_EQ(s.h, 600);
    // A negative height marks the rows as running from the top down.
    EXPECT_EQ(s.header.height, -300);
    EXPECT_EQ(s.header.bit_count, 32);
    EXPECT_EQ(s.header.size_image, 600u * 4 * 300);
    EXPECT_EQ(f.ras.width_seen, 600);

    // An explicit dpi is used as given.
    f.dc.stretches.clear();
    // One inch at 144 dpi is 144 pixels, whatever the device reports. The list was cleared first,
    // so at(0) is this call's stretch.
    f.ras.Rasterize(*f.reader, Page(f.page), &f.dc, Common::Matrix2D(), nullptr, 144, nullptr,
                    nullptr);
    EXPECT_EQ(f.dc.stretches.at(0).src_w, 144);
}

TEST(BuiltInRasterizerDevice, ClipOutsideTheCropBoxDrawsNothing) {
    Fixture f;
    // The page ends at 72 by 36, so this clip shares no area with it.
    const Rect clip(100, 100, 200, 200);
    EXPECT_EQ(f.ras.Rasterize(*f.reader, Page(f.page), &f.dc, Common::Matrix2D(), &clip, 0,
                              nullptr, nullptr),
              0);
    EXPECT_TRUE(f.dc.stretches.empty());
}

// With nothing painted the page stays one colour, and a rectangle replaces the bitmap. Saves and
// restores must balance, or the caller's device state would be left changed.
TEST(BuiltInRasterizerPrinter, BlankPageIsOneSolidFill) {
    Fixture f;
    f.ras.RasterizeToPrinter(*f.reader, Page(f.page), &f.dc, Common::Matrix2D(), nullptr, 0,
                             nullptr);
    EXPECT_TRUE(f.dc.stretches.empty());
    ASSERT_EQ(f.dc.fills.size(), 1u);
    const RecordingDC::Fill& fill = f.dc.fills[0];
    EXPECT_EQ(fill.l, 0);
    EXPECT_EQ(fill.r, 300);
    EXPECT_EQ(fill.b, 150);
    EXPECT_EQ(fill.red, 255);
    EXPECT_EQ(f.dc.saves, 1);
    EXPECT_EQ(f.dc.restores, 1);
}

TEST(BuiltInRasterizerPrinter, GreyAndColourPages) {
    {
        Fixture f;  // black on white prints as 8-bit grey even on a colour printer
        f.ras.paint = PaintingRasterizer::e_gray;
        f.ras.RasterizeToPrinter(*f.reader, Page(f.page), &f.dc, Common::Matrix2D(), nullptr,
                                 0, nullptr);
        ASSERT_EQ(f.dc.stretches.size(), 1u);
        const DIBHeader& h = f.dc.stretches[0].header;
        EXPECT_EQ(h.bit_count, 8);
        EXPECT_EQ(h.colors_used, 256u);
        EXPECT_EQ(h.size_image, 300u * 150);
        EXPECT_EQ(h.palette.size(), 256u);
        EXPECT_EQ(f.dc.stretches[0].first_row[0], 255);
    }
    {
        Fixture f;
        f.ras.paint = PaintingRasterizer::e_color;
        f.ras.RasterizeToPrinter(*f.reader, Page(f.page), &f.dc, Common::Matrix2D(), nullptr,
                                 0, nullptr);
        ASSERT_EQ(f.dc.stretches.size(), 1u);
        EXPECT_EQ(f.dc.stretches[0].header.bit_count, 24);
        // Three bytes for each of 300 pixels make rows of 900 bytes, which need no padding.
        EXPECT_EQ(f.dc.stretches[0].header.size_image, 150u * 900);
    }
    {
        Fixture f;  // monochrome printer with the grey option
        f.ras.paint = PaintingRasterizer::e_color;
        // Two colours at one bit describe a black and white device, where even the coloured pixel
        // must go out as 8-bit grey, not 24-bit.
        f.dc.colors = 2;
        f.dc.bits = 1;
        f.ras.RasterizeToPrinter(*f.reader, Page(f.page), &f.dc, Common::Matrix2D(), nullptr,
                                 0, nullptr);
        EXPECT_EQ(f.dc.stretches.at(0).header.bit_count, 8);
    }
}

TEST(BuiltInRasterizerPrinter, RunLengthNeedsTheCapabilityAndFallsBack) {
    struct Case {
        int32_t caps;
        bool rle_ok;
        uint32_t compression;
    };
    // The second case differs from the first only in the missing capability, the third only in
    // GetDIBits failing, so each isolates one reason for uncompressed output.
    const Case cases[] = {
        {DeviceContext::kStretchDIB | DeviceContext::kDIBitmap, true, DIBHeader::e_rle8},
        {DeviceContext::kStretchDIB, true, DIBHeader::e_rgb},
        {DeviceContext::kStretchDIB | DeviceContext::kDIBitmap, false, DIBHeader::e_rgb},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.ras.paint = PaintingRasterizer::e_gray;
        f.ras.SetPrinterOptions(true, true, false);
        f.dc.caps = c.caps;
        f.dc.rle_ok = c.rle_ok;
        f.ras.RasterizeToPrinter(*f.reader, Page(f.page), &f.dc, Common::Matrix2D(), nullptr,
                                 0, nullptr);
        ASSERT_EQ(f.dc.stretches.size(), 1u);
        EXPECT_EQ(f.dc.stretches[0].header.compression, c.compression) << c.caps;
    }
}

TEST(BuiltInRasterizerDevice, ThePlatformHasNoDevices) {
    // Creating the context succeeds; the exception comes on first use.
    std::unique_ptr<DeviceContext> dc = CreateSystemDeviceContext();
    try {
        dc->GetDeviceCaps(DeviceContext::e_raster_caps);
        FAIL();
    } catch (const Common::Exception& e) {
        EXPECT_EQ(e.GetMessage(), "Drawing to a device context is not supported on this platform");
    }
}

TEST(BuiltInRasterizer, OptionsReachTheRenderer) {
    BuiltInRasterizer ras;
    EXPECT_EQ(ras.GetImplementationKind(), 0);
    EXPECT_EQ(ras.GetElementIdAt(0, 0), -1);
    ras.SetBackgroundColor(255, 255, 255, 254);
    EXPECT_EQ(ras.GetRenderPage().GetOutput().BackgroundMode(), e_background_color);
    // The order matters: the grid is set after the background colour, and the later call decides
    // the mode.
    ras.SetTransparencyGrid(true);
    EXPECT_EQ(ras.GetRenderPage().GetOutput().BackgroundMode(), e_background_checkerboard);
    ras.SetFlattening(true);
    EXPECT_TRUE(ras.GetRenderPage().IsFlattening());
    EXPECT_FALSE(ras.UpdateOutput(true));  // no render running
    ras.Lock();
    ras.Unlock();
    ras.ClearCaches();
}

} // namespace
} // namespace PDF
} // namespace vqz
