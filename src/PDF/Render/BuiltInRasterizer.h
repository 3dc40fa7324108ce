// The rasterizer of the SDK: RasterizerBase over the page renderer.
//
// It forwards every option and drawing operation to its page renderer, and
// adds two ways of putting a page on a device (DeviceContext): Rasterize
// stretches a rendered 32-bit bitmap onto the device, RasterizeToPrinter
// picks a solid fill, an 8-bit grey bitmap (optionally run-length
// compressed) or a 24-bit bitmap for a printer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "PDF/Render/RasterizerBase.h"

namespace vqz {
namespace PDF {

struct DIBHeader;
class RenderPage;

class BuiltInRasterizer : public RasterizerBase {
public:
    explicit BuiltInRasterizer(int32_t kind = 1);
    ~BuiltInRasterizer() override;

    int32_t GetImplementationKind() const override { return 0; }
    bool UpdateOutput(bool force) override;
    void Lock() override;
    void Unlock() override;
    void ClearCaches() override;

    // The number of scan lines the device reports (0 when nothing is
    // rendered). Throws "The printer does not support StretchDIBits()" for a
    // device that cannot stretch bitmaps.
    int32_t Rasterize(IPDFElementReader& reader, const Page& page, DeviceContext* dc,
                      const Common::Matrix2D& device_mtx, const Rect* clip, double dpi,
                      const volatile uint8_t* cancel, const IntRect* region) override;

    void RasterizeContent(uint8_t* buffer, int32_t width, int32_t height, int64_t stride,
                          int32_t out_comps, int32_t group_comps, int32_t mode, bool demultiply,
                          IPDFElementReader& reader, const Common::Matrix2D& mtx,
                          const Rect& clip, DeviceContext* dc, const volatile uint8_t* cancel,
                          const IntRect* region, bool flag) override;

    void DrawBorder(const Rect& rect, uint8_t* buffer, int32_t width, int32_t height,
                    int64_t stride, const Common::Matrix2D& mtx, const double color[4],
                    const BorderStyle& style, const Rect& device_clip) override;
    void FillRect(const Rect& rect, uint8_t* buffer, int32_t width, int32_t height,
                  int64_t stride, const Common::Matrix2D& mtx, const double color[4]) override;

    // Throws "The printer does not support StretchDIBits, unable to use
    // PrintAPI" for a printer that cannot stretch bitmaps, and "Could not
    // write bitmap to printer" when the printer takes fewer lines.
    void RasterizeToPrinter(IPDFElementReader& reader, const Page& page, DeviceContext* dc,
                            const Common::Matrix2D& device_mtx, const Rect* clip, double dpi,
                            const volatile uint8_t* cancel) override;

    void SetAntiAliasing(bool on) override;
    void SetThinLineAdjustment(bool pixel_grid_fit, bool stroke_adjust) override;
    void SetImageSmoothing(bool smoothing, bool high_quality) override;
    void SetPathHinting(bool on) override;
    void SetCaching(bool on) override;
    void SetErrorReportProc(ErrorReportProc proc, void* data) override;
    void SetGamma(double gamma) override;
    void SetOverprintActive(bool on) override;
    void SetBackgroundColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) override;
    void SetTransparencyGrid(bool on) override;
    void SetTransparencyGridOffset(int32_t x, int32_t y) override;
    void SetAnnotationPass(bool on) override;
    void SetGroupIsolationEnabled(bool on) override;
    void SetBlendModesEnabled(bool on) override;
    void SetFlattening(bool on) override;
    int32_t GetElementIdAt(int32_t column, int32_t row) const override;
    void GetElementFlags(const uint8_t*& flags, int32_t& count) const override;
    void SetRasterizerOption(const char* name, int32_t value) override;

    // Flattening mode: the ratio threshold of partly hidden elements and the
    // two values handed to the render state.
    virtual void SetFlattenerThresholds(double ratio, double second, double third);
    // Flattening mode: the three marking flags of text.
    virtual void SetFlattenerTextOptions(bool first, bool second, bool third);

    // The page renderer the drawing is forwarded to.
    RenderPage& GetRenderPage() { return *mp_render; }

    // Compresses the 8-bit grey rows of `gray` (header and rows) to RLE8 on
    // the device: on success `out` holds the data and `compressed` its
    // header. Failures are swallowed: `success` stays false.
    static void CompressPageWithRle(DeviceContext& dc, const DIBHeader& gray,
                                    const uint8_t* rows, std::vector<uint8_t>& out,
                                    DIBHeader& compressed, bool& success);

private:
    // The device geometry shared by Rasterize and RasterizeToPrinter: the
    // source bitmap rendered into m_scratch and the destination rectangle.
    struct DeviceRender {
        int32_t src_width = 0;
        int32_t src_height = 0;
        int64_t stride = 0;
        int32_t dst_x = 0, dst_y = 0, dst_width = 0, dst_height = 0;
    };
    bool RenderForDevice(IPDFElementReader& reader, const Page& page, DeviceContext& dc,
                         const Common::Matrix2D& device_mtx, const Rect* clip, double dpi,
                         const volatile uint8_t* cancel, const IntRect* region,
                         DeviceRender& out);

    std::unique_ptr<RenderPage> mp_render;
    std::vector<uint8_t> m_scratch;
    int32_t m_kind = 1;
};

} // namespace PDF
} // namespace vqz
