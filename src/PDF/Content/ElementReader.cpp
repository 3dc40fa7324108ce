/*
 * Passes each call on to the implementation object and supplies a neutral answer when there is
 * none. A Begin or BeginStream opens the content, Next then hands out elements until it returns
 * null, and End closes one level, returning true once the outermost is closed. The fallbacks fit
 * that protocol: a null element stops a reading loop, and true from End tells the caller that no
 * level is left.
 */
#include "PDF/Content/ElementReader.h"

#include "PDF/Content/ElementReaderImpl.h"
#include "PDF/Page.h"

namespace vqz {
namespace PDF {

namespace {
// The position of an empty change list.
const uint8_t kNoLinks[GState::kAttributeCount + 1] = {};
} // namespace

ElementReader::ElementReader() : mp_impl(std::make_unique<ElementReaderImpl>()) {}
// Defined here because the unique_ptr needs the complete ElementReaderImpl to delete it, and the
// header only declares that class.
ElementReader::~ElementReader() = default;

// The element belongs to the reader and is reused by the following Next on the same level, so
// callers must not keep it.
Element* ElementReader::Next() { return mp_impl ? mp_impl->Next() : nullptr; }
Element* ElementReader::Current() { return mp_impl ? mp_impl->Current() : nullptr; }
void ElementReader::FormBegin() { if (mp_impl) mp_impl->FormBegin(); }
void ElementReader::SoftMaskBegin(bool use_identity) { if (mp_impl) mp_impl->SoftMaskBegin(use_identity); }
void ElementReader::PatternBegin(GState* gs, bool fill, bool reset_ctm) {
    if (mp_impl)
        mp_impl->PatternBegin(gs, fill, reset_ctm);
}
void ElementReader::Type3FontBegin(const CharIterator& ch, SDF::Obj* resources) {
    if (mp_impl)
        mp_impl->Type3FontBegin(ch, resources);
}
void ElementReader::FormGroupBegin() { if (mp_impl) mp_impl->FormGroupBegin(); }
bool ElementReader::End() { return mp_impl ? mp_impl->End() : true; }
bool ElementReader::IsFormEmpty() { return mp_impl ? mp_impl->IsFormEmpty() : true; }
Common::Matrix2D ElementReader::GetDefaultMatrixAt(GState* gs, bool fill) {
    return mp_impl ? mp_impl->GetDefaultMatrixAt(gs, fill) : Common::Matrix2D();
}

void ElementReader::BeginStream(SDF::Obj* stream, SDF::Obj* resources, OCG::Context* context,
                                bool ignore_matrix) {
    if (mp_impl)
        mp_impl->BeginStream(stream, resources, context, ignore_matrix);
}
void ElementReader::Begin(SDF::Obj* page, OCG::Context* context) {
    if (mp_impl)
        mp_impl->Begin(page, context);
}
void ElementReader::Begin(const Page& page, OCG::Context* context) { Begin(page.GetSDFObj(), context); }

// Without an implementation, begin and end are built from the same position, giving an empty
// range. With one, the call fails its check unless a level is open.
IPDFElementReader::ChangeIterator ElementReader::ChangesBegin() {
    return mp_impl ? mp_impl->ChangesBegin() : ChangeIterator(kNoLinks, GState::e_null);
}
IPDFElementReader::ChangeIterator ElementReader::ChangesEnd() {
    return mp_impl ? mp_impl->ChangesEnd() : ChangeIterator(kNoLinks, GState::e_null);
}
bool ElementReader::IsChanged(GState::Attribute attribute) {
    return mp_impl ? mp_impl->IsChanged(attribute) : false;
}
void ElementReader::ClearChangeList() { if (mp_impl) mp_impl->ClearChangeList(); }
// Taking the list also clears the record of what was already noted, so a repeated omission can be
// reported again afterwards.
std::vector<ContentOmission> ElementReader::TakeOmissions() {
    return mp_impl ? mp_impl->TakeOmissions() : std::vector<ContentOmission>();
}

} // namespace PDF
} // namespace vqz
