// The content reader as the rasterizer sees it: content read as a sequence of
// elements, with descents into nested content (forms, transparency groups,
// soft-mask groups, tiling-pattern cells, Type 3 glyph procedures).
//
// Reading nests: after a begin operation (of the PDF reader, see
// IPDFElementReader) the caller calls Next until it returns null; for nested
// content it calls one of the descent operations, reads that content with
// Next, and returns with End. Every descent that succeeded is matched by one
// End, also when drawing the nested content throws. A descent that throws
// changes nothing.
//
// Elements returned belong to the reader and are valid until the next call
// of Next, a begin or descent operation, End, or the reader's destruction.
// A reader is used by one thread at a time.
#pragma once

#include "Common/Matrix2D.h"

namespace vqz {
namespace SDF {
class Obj;
}
namespace PDF {

class CharIterator;
class Element;
class GState;
class ImageBase;

class IElementReader {
public:
    virtual ~IElementReader();

    // The next complete element of the innermost content, or null at its end.
    // Malformed content may throw; reading can go on with the next call.
    virtual Element* Next() = 0;
    // The current element while it is complete, else null.
    virtual Element* Current() = 0;

    // Descends into the content of the current e_form element.
    virtual void FormBegin() = 0;
    // Descends into the soft-mask group of the current element's graphics
    // state; with `use_identity` the group is read with an identity CTM.
    virtual void SoftMaskBegin(bool use_identity) = 0;
    // Descends into the cell of the fill (`fill`) or stroke tiling pattern of
    // `gs`; with `reset_ctm` the cell starts with an identity CTM.
    virtual void PatternBegin(GState* gs, bool fill, bool reset_ctm) = 0;
    // Descends into the glyph procedure of the character `ch` of the current
    // e_text element, which must use a Type 3 font; `resources` serve when
    // the font has none of its own.
    virtual void Type3FontBegin(const CharIterator& ch, SDF::Obj* resources) = 0;
    // FormBegin for a transparency group: the group starts with opacity 1,
    // no soft mask and blend mode Normal.
    virtual void FormGroupBegin() = 0;
    // Leaves the innermost content; true when no level remains open.
    virtual bool End() = 0;
    // True when the current e_form element's content holds no bytes.
    virtual bool IsFormEmpty() = 0;

    // The image channel mode the image renderer announces: 1 normally, 2
    // for high-quality resampling.
    virtual void SetChannelMode(int mode);
    // Whether the reader keeps decoded images; when it does, the two
    // operations below hand them out.
    virtual bool IsImageCachingOn() const;
    // Both throw "Not Implemented" unless a caching reader overrides them.
    virtual ImageBase* GetCachedImage(Element& element);
    virtual ImageBase* GetCachedChildMask(Element& element);

    // The matrix of the level where the fill (or stroke) pattern of `gs` was
    // selected (shading patterns apply their /Matrix against it); identity
    // when that level is not open.
    virtual Common::Matrix2D GetDefaultMatrixAt(GState* gs, bool fill) = 0;

    // The caller's cancel flag (not owned), tested by readers that can stop
    // early.
    virtual void SetCancelFlag(const volatile bool* cancel);
};

} // namespace PDF
} // namespace vqz
