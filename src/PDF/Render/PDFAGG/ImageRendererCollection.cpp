/*
 * Passes calls on to the member renderers in the order they were added. When drawing, the first
 * member to answer true ends the search, so that order decides who draws an image several members
 * could take.
 */
#include "PDF/Render/PDFAGG/ImageRendererCollection.h"

namespace vqz {
namespace PDF {

bool ImageRendererCollection::Render(const Common::Matrix2D& device, const Element& element, bool flag) {
    for (ImageRenderer* member : m_members)
        if (member->Render(device, element, flag)) return true;
    return false;
}

void ImageRendererCollection::SetTarget(IElementReader* reader) {
    mp_reader = reader;
    for (ImageRenderer* member : m_members) member->SetTarget(reader);
}

void ImageRendererCollection::FreeUnusedBuffers() {
    for (ImageRenderer* member : m_members) member->FreeUnusedBuffers();
}

void ImageRendererCollection::ReleaseBuffers() {
    for (ImageRenderer* member : m_members) member->ReleaseBuffers();
}

} // namespace PDF
} // namespace vqz
