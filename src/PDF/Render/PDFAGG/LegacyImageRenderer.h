// The image renderer that declines every image: the page renderer keeps one
// beside the collection, and images drawn with the "legacy" option on are
// not drawn.
#pragma once

#include "PDF/Render/PDFAGG/ImageRenderer.h"

namespace vqz {
namespace PDF {

class LegacyImageRenderer : public ImageRenderer {
public:
    explicit LegacyImageRenderer(const ImageRendererSetup& setup) : ImageRenderer(setup) {}

    bool Render(const Common::Matrix2D&, const Element&, bool) override { return false; }
    void SetTarget(IElementReader*) override {}
    const char* GetName() const override { return "Old School Image Renderer"; }
    void FreeUnusedBuffers() override {}
    void ReleaseBuffers() override {}
};

} // namespace PDF
} // namespace vqz
