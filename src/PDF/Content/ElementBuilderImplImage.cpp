// The image accessors of the element object: answered from the stored
// attributes for inline images and through the image facade for image
// XObjects.
#include <algorithm>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/GStateImpl.h"
#include "PDF/Image/Image.h"
#include "PDF/Image/ImageBitmap.h"
#include "PDF/ObjReaders.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {

// The filter for an inline image is handed a pointer into m_inline_data, which the next
// SetInlineImage on this element refills, so read it before moving on.
std::unique_ptr<Filters::Filter> ElementBuilderImpl::GetImageData() const {
    if (IsInlineImage())
        return std::make_unique<Filters::ExtBufInputFilter>(m_inline_data.data(),
                                                            m_inline_data.size());
    return Image(mp_xobject).GetImageData();
}

// For an XObject this is the size worked out from dimensions, component count and depth, not a
// measure of what GetImageData delivers.
uint64_t ElementBuilderImpl::GetImageDataSize() const {
    if (IsInlineImage())
        return m_inline_data.size();
    return ImageSampleBytes(GetImageWidth(), GetImageHeight(), GetComponentNum(),
                            GetBitsPerComponent());
}

ColorSpace ElementBuilderImpl::GetImageColorSpace() const {
    ColorSpace cs;
    if (IsInlineImage()) {
        if (mp_inline_cs != nullptr)
            cs = ColorSpace(mp_inline_cs);
    } else {
        cs = Image(mp_xobject).GetImageColorSpace();
    }
    if (cs) {
        if (m_use_default_cs)
            ApplyDefaultColorSpace(cs);
        return cs;
    }
    // No colour space was found, as is normal for a mask. An inline mask stored with 8 bits still
    // passes, because GetBitsPerComponent answers 1 for it, and it gets the gray default; an 8-bit
    // image that is no mask fails here.
    VQZ_CHECK(GetBitsPerComponent() == 1, "Bad cs");
    return m_default_cs[e_default_gray];
}

int ElementBuilderImpl::GetImageWidth() const {
    return IsInlineImage() ? m_inline_width : Image(mp_xobject).GetImageWidth();
}

int ElementBuilderImpl::GetImageHeight() const {
    return IsInlineImage() ? m_inline_height : Image(mp_xobject).GetImageHeight();
}

SDF::Obj* ElementBuilderImpl::GetDecodeArray() const {
    return IsInlineImage() ? mp_inline_decode : Image(mp_xobject).GetDecodeArray();
}

int ElementBuilderImpl::GetBitsPerComponent() const {
    if (IsInlineImage())
        return m_inline_mask ? 1 : m_inline_bpc;
    return Image(mp_xobject).GetBitsPerComponent();
}

int ElementBuilderImpl::GetComponentNum() const {
    return IsInlineImage() ? m_inline_components : Image(mp_xobject).GetComponentNum();
}

bool ElementBuilderImpl::IsImageMask() const {
    return IsInlineImage() ? m_inline_mask : Image(mp_xobject).IsImageMask();
}

bool ElementBuilderImpl::IsImageInterpolate() const {
    return IsInlineImage() ? m_inline_interpolate : Image(mp_xobject).IsImageInterpolate();
}

SDF::Obj* ElementBuilderImpl::GetMask() const {
    return IsInlineImage() ? nullptr : Image(mp_xobject).GetMask();
}

SDF::Obj* ElementBuilderImpl::GetSoftMask() const {
    return IsInlineImage() ? nullptr : Image(mp_xobject).GetSoftMask();
}

// The image's own intent wins: the stored one for an inline image, the Intent entry for an
// XObject. Without that entry the current graphics state decides, and 1 is the answer when there
// is none.
int ElementBuilderImpl::GetImageRenderingIntent() const {
    if (IsInlineImage())
        return m_inline_intent;
    SDF::Obj* dict = mp_xobject != nullptr ? mp_xobject->GetDirectObj() : nullptr;
    if (dict != nullptr && DirectEntry(dict, "Intent") != nullptr)
        return Image(mp_xobject).GetImageRenderingIntent();
    const GStateImpl* gs = GetGStateImpl();
    return gs != nullptr ? gs->GetRenderingIntent() : 1;
}

// An inline image has no XObject to wrap, so the element itself is passed as the image.
std::unique_ptr<ImageBitmap> ElementBuilderImpl::GetBitmap() const {
    if (IsInlineImage())
        return ImageToBitmap(*this);
    return ImageToBitmap(Image(mp_xobject));
}

// If the size computation throws, the fields of the previous image are still untouched. The source
// filter is only borrowed and is read out before the call returns.
bool ElementBuilderImpl::SetInlineImage(int width, int height, int bpc, int components,
                                        Filters::Filter& source, SDF::Obj* cs,
                                        std::unique_ptr<SDF::Obj> owned_cs, SDF::Obj* decode,
                                        std::unique_ptr<SDF::Obj> owned_decode, bool image_mask,
                                        bool interpolate, int intent) {
    // The sizes come from the content stream: checked before anything is
    // allocated.
    // An image mask has one 1-bit component whatever else its dictionary says.
    const uint64_t size =
        ImageSampleBytes(width, height, image_mask ? 1 : components, image_mask ? 1 : bpc);
    m_element_type = e_inline_image;
    m_inline_width = width;
    m_inline_height = height;
    m_inline_bpc = bpc;
    m_inline_components = components;
    // An owned object takes precedence over the borrowed pointer, which must outlive its use here.
    // The move frees the colour space of the previous image, so mp_inline_cs has to be set again
    // right after it; the decode array follows the same pattern.
    mp_owned_cs = std::move(owned_cs);
    mp_inline_cs = mp_owned_cs != nullptr ? mp_owned_cs.get() : cs;
    mp_owned_decode = std::move(owned_decode);
    mp_inline_decode = mp_owned_decode != nullptr ? mp_owned_decode.get() : decode;
    m_inline_mask = image_mask;
    m_inline_interpolate = interpolate;
    m_inline_intent = intent;
    // The buffer gets its full size, zero-filled, before the read. If 100 bytes are expected and
    // the source delivers 60, the last 40 stay zero and GetImageDataSize still reports 100.
    m_inline_data.assign(static_cast<size_t>(size), 0);
    Filters::FilterReader reader(source);
    reader.Read(m_inline_data.data(), size);
    // Set only after the read, so an exception in it does not mark the element ready.
    m_ready = true;
    return false;
}

} // namespace PDF
} // namespace vqz
