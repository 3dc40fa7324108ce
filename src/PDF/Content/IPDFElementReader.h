// The element reader over PDF content: the page and stream begin operations
// and the change tracking of the current element's graphics state, on top of
// the rasterizer's interface.
#pragma once

#include <vector>

#include "PDF/Content/ContentOmission.h"
#include "PDF/Content/GStateImpl.h"
#include "PDF/Content/IElementReader.h"

namespace vqz {
namespace PDF {
namespace OCG {
class Context;
}

class IPDFElementReader : public IElementReader {
public:
    // A position in the change list of a graphics state.
    using ChangeIterator = GStateImpl::ChangeIterator;

    // Starts reading one content stream (a form, an appearance stream, ...).
    // `resources` (may be null) are searched after the stream's own
    // /Resources; `context` (not owned, may be null) decides optional
    // content; unless `ignore_matrix`, the stream's /Matrix becomes the
    // default matrix of the reading.
    virtual void BeginStream(SDF::Obj* stream, SDF::Obj* resources, OCG::Context* context,
                             bool ignore_matrix) = 0;
    // Starts reading a page (its dictionary) with its inherited resources.
    virtual void Begin(SDF::Obj* page, OCG::Context* context) = 0;

    // The change list of the current element's graphics state. All four
    // throw "Bad stream" when there is no current element.
    virtual ChangeIterator ChangesBegin() = 0;
    virtual ChangeIterator ChangesEnd() = 0;
    virtual bool IsChanged(GState::Attribute attribute) = 0;
    virtual void ClearChangeList() = 0;

    // What the reader left out since the last call (see ContentOmission),
    // each once, in the order met; the record then starts empty. It spans
    // begin operations, so a caller takes it after each piece of content it
    // reports on.
    virtual std::vector<ContentOmission> TakeOmissions() = 0;
};

} // namespace PDF
} // namespace vqz
