// The public element reader: a handle that owns an ElementReaderImpl and
// forwards every operation to it (see PDF/ElementReaderImpl.h for the
// behaviour). The element writer reads pages through it.
//
//   ElementReader reader;
//   reader.Begin(page.GetSDFObj(), nullptr);
//   for (Element* e = reader.Next(); e; e = reader.Next())
//       ...;
//   reader.End();
#pragma once

#include <memory>

#include "PDF/Content/IPDFElementReader.h"

namespace vqz {
namespace PDF {

class ElementReaderImpl;
class Page;

class ElementReader : public IPDFElementReader {
public:
    ElementReader();
    ~ElementReader() override;
    ElementReader(const ElementReader&) = delete;
    ElementReader& operator=(const ElementReader&) = delete;

    Element* Next() override;
    Element* Current() override;
    void FormBegin() override;
    void SoftMaskBegin(bool use_identity) override;
    void PatternBegin(GState* gs, bool fill, bool reset_ctm) override;
    void Type3FontBegin(const CharIterator& ch, SDF::Obj* resources) override;
    void FormGroupBegin() override;
    bool End() override;
    bool IsFormEmpty() override;
    Common::Matrix2D GetDefaultMatrixAt(GState* gs, bool fill) override;

    void BeginStream(SDF::Obj* stream, SDF::Obj* resources, OCG::Context* context,
                     bool ignore_matrix) override;
    void Begin(SDF::Obj* page, OCG::Context* context) override;
    void Begin(const Page& page, OCG::Context* context);
    ChangeIterator ChangesBegin() override;
    ChangeIterator ChangesEnd() override;
    bool IsChanged(GState::Attribute attribute) override;
    void ClearChangeList() override;
    std::vector<ContentOmission> TakeOmissions() override;

    // The implementation (null only after a failed construction).
    ElementReaderImpl* GetImpl() const { return mp_impl.get(); }

private:
    std::unique_ptr<ElementReaderImpl> mp_impl;
};

} // namespace PDF
} // namespace vqz
