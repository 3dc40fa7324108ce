// Everything the slice renderers of one image need to know about the image
// and its target: the record the slice renderer factory builds per image.
//
// A base context draws into the page through a copy of the page renderer's
// render state; a mask context draws into the mask's own bitmap (and carries
// a default render state).
#pragma once

#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Image/ImageGeometry.h"
#include "PDF/Image/ImageSliceLevel.h"
#include "PDF/Image/ScaleMap.h"
#include "PDF/Render/PDFAGG/ScanlineStorage.h"

#include <memory>

namespace vqz {
namespace PDF {

class CachedImage;
class GState;
class RenderState;

class ImageSliceRenderContext {
public:
    ImageSliceRenderContext();
    ~ImageSliceRenderContext();
    ImageSliceRenderContext(const ImageSliceRenderContext&) = delete;
    ImageSliceRenderContext& operator=(const ImageSliceRenderContext&) = delete;

    const CachedImage* image = nullptr;
    std::unique_ptr<RenderState> state;
    Common::Matrix2D matrix;             // unit square to device (to the mask bitmap for a mask)
    ImagePoint quad[4];                  // top-left, top-right, bottom-right, bottom-left
    Rect device_box;                     // the quad's bounds within the clip (the mask bitmap)
    parallel_pipeline::ImageView mask;   // the mask bitmap (mask context only)
    bool has_clip = false;
    ScanlineStorage clip;                // the clip's coverage when it is no rectangle
    bool is_mask = false;
    const GState* gs = nullptr;          // the element's graphics state (base context)
    // The space of grey and spot-preserving images (an Indexed space's base;
    // DeviceGray when the image has none); empty otherwise.
    ColorSpace cs;
    bool flattening = false;             // the render state records element ids
    // Where the target lies on the page's pixel grid, when it does.
    bool on_grid = false;
    ImageOnGrid grid;
};

} // namespace PDF
} // namespace vqz
