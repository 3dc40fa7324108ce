// The image renderer the page renderer calls: an ordered list of member
// renderers (not owned), each offered the image in turn until one takes it.
#pragma once

#include <cstddef>
#include <vector>

#include "PDF/Render/PDFAGG/ImageRenderer.h"

namespace vqz {
namespace PDF {

class ImageRendererCollection : public ImageRenderer {
public:
    explicit ImageRendererCollection(const ImageRendererSetup& setup) : ImageRenderer(setup) {}

    // True as soon as a member takes the image; false when none does (or
    // there are none).
    bool Render(const Common::Matrix2D& device, const Element& element, bool flag) override;
    // Passed on to every member.
    void SetTarget(IElementReader* reader) override;
    const char* GetName() const override { return "Renderer Collection"; }
    void FreeUnusedBuffers() override;
    void ReleaseBuffers() override;

    // Appends a member; the caller keeps it alive while the collection is.
    void Add(ImageRenderer* renderer) { m_members.push_back(renderer); }
    size_t Size() const { return m_members.size(); }

private:
    std::vector<ImageRenderer*> m_members;
};

} // namespace PDF
} // namespace vqz
