// An image through the slice stages and the scaled renderer, slice by slice
// with claimed seams, gives the same device pixels as one pass over the
// whole image.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PDF/ElementTestUtil.h"
#include "PDF/Image/CachedImage.h"
#include "PDF/Image/Image.h"
#include "PDF/Image/ImageGeometry.h"
#include "PDF/Image/ImageSliceConverterFilter.h"
#include "PDF/Image/ImageSliceInputFilter.h"
#include "PDF/Image/ImageSliceMipCreateFilter.h"
#include "PDF/Render/PDFAGG/RenderState.h"
#include "PDF/Render/PDFAGG/SimpleScaledRenderer.h"
#include "SDF/SDFDoc.h"

namespace vqz::PDF::ImageSliceRenderers {
namespace {

using namespace parallel_pipeline;

struct Device {
    Device(int w, int h) : bytes(size_t(w) * h * 4, 0) {
        rb.attach(bytes.data(), w, h, w * 4);
        rs.SetTarget(&rb, 4);
        rs.UpdateFastPath(true);
    }
    std::vector<uint8_t> bytes;
    agg::rendering_buffer rb;
    RenderState rs;
};

SliceQuad QuadOf(const Common::Matrix2D& p, double width, double top, double bottom) {
    SliceQuad q{SlicePoint{0, top}, SlicePoint{width, top}, SlicePoint{width, bottom}, SlicePoint{0, bottom}};
    for (SlicePoint& pt : q) p.Mult(pt.x, pt.y);
    return q;
}

TEST(ImageSliceChain, SlicesDrawLikeTheWholeImage) {
    const uint32_t w = 4, h = 6, rps = 2;
    std::string data;
    for (uint32_t i = 0; i < w * h * 3; ++i) data.push_back(static_cast<char>((i * 37) % 256));
    SDF::SDFDoc doc;
    CachedImage img(Image(testing::MakeStream(doc, "<< /Width 4 /Height 6 /ColorSpace /DeviceRGB /BitsPerComponent 8 >>",
                                              data)),
                    3, CachedImage::e_base_pass, false);
    img.SetLevels(0, 0);
    std::vector<uint8_t> pixels(img.GetTotalBytes());
    img.SetPixelBuffer(pixels.data());
    std::vector<uint8_t> buffer(4096);
    ImageSliceStageConfig config;
    config.rows_per_slice = rps;
    config.slice_count = h / rps;
    config.slice_buffers.push_back({buffer.data(), buffer.size()});
    {
        ImageSliceInputFilter input(img, config, nullptr, 1);
        ImageSliceConverterFilter converter(img, 1);
        ImageSliceMipCreateFilter mip(1, config);
        while (ImageSlice* s = input()) mip(converter(s))->Release();
    }

    // Shown 2.5 times its size, seams between device rows.
    const Common::Matrix2D m(10, 0, 0, -15, 0, 15);
    const Common::Matrix2D p = GetImagePixelMatrix(w, h, m);
    for (int32_t flags : {0, int32_t(ImageSliceRenderer::e_nearest)}) {
        Device whole(10, 15), sliced(10, 15);
        ImageSliceJob job;
        job.primary = img.GetLevelView(0, 0, h, p);
        job.primary.kind = img.GetOutputKind();
        ScaledBGRARenderer(w, h, m, whole.rs, Rect(0, 0, 10, 15), flags)
            .Render(job, QuadOf(p, w, 0, h), {e_edge_image, e_edge_image, e_edge_image, e_edge_image});

        ScaledBGRARenderer r(w, h, m, sliced.rs, Rect(0, 0, 10, 15), flags);
        for (uint32_t i = 0; i < h / rps; ++i) {
            const uint32_t first = i * rps;
            const SliceEdgeCodes edges{i == 0 ? e_edge_image : e_edge_draw, e_edge_image,
                                       first + rps == h ? e_edge_image : e_edge_leave, e_edge_image};
            // A slice that draws the seam above sees the slice before it too.
            job.primary = img.GetLevelView(0, i == 0 ? 0 : first - rps, first + rps, p);
            job.primary.kind = img.GetOutputKind();
            // Seams move up by the overlap margin: the slice that leaves a
            // seam stops short of it, the one that draws it reaches across.
            const double a = 0.51 - 0.5 * (double(h) / 15);
            const double top = i == 0 ? 0 : first - a;
            const double bottom = first + rps == h ? h : first + rps - a;
            EXPECT_TRUE(r.Render(job, QuadOf(p, w, top, bottom), edges));
        }
        for (int y = 0; y < 15; ++y)
            EXPECT_TRUE(std::equal(whole.bytes.begin() + y * 40, whole.bytes.begin() + y * 40 + 40,
                                   sliced.bytes.begin() + y * 40))
                << "flags " << flags << " device row " << y;
        // Top-left device pixel: the first source pixel, blue first.
        EXPECT_EQ(whole.bytes[0], static_cast<uint8_t>(data[2]));
        EXPECT_EQ(whole.bytes[2], static_cast<uint8_t>(data[0]));
    }
    img.SetPixelBuffer(nullptr);
}

} // namespace
} // namespace vqz::PDF::ImageSliceRenderers
