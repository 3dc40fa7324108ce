// Decides which objects an annotation's copy leaves behind.
//
// Walked from the annotation, it puts into the caller's skip set what a
// scratch copy must not bring along: pages, the /Parent entry's object,
// other annotations (dictionaries typed /Annot below the annotation's own),
// streams (appearances and the like: the copy gets a fresh appearance), and
// indirect dictionaries and arrays more than three levels deep. The values
// of /RC, /RV and /V are neither walked nor skipped. The walk still goes on
// into the /Parent entry's object, so that pages and annotations reached
// through it are skipped too.
//
// A stream is skipped as itself and as the indirect object that holds it,
// since references to it are what an import meets.
#pragma once

#include <cstdint>
#include <set>

#include "SDF/ContainerVisitor.h"

namespace vqz {
namespace SDF {
class Obj;
} // namespace SDF

namespace PDF {
namespace Annots {

class PageVisitor : public SDF::ContainerVisitor {
public:
    // `skip` is filled by the walk; `root` (the annotation's object) never
    // goes into it.
    PageVisitor(std::set<SDF::Obj*>& skip, SDF::Obj* root) : m_skip(skip), mp_root(root) {}

    using SDF::ContainerVisitor::Visit;
    void Visit(SDF::Dict& obj) override;
    void Visit(SDF::Stream& obj) override;
    void Visit(SDF::Indirect& obj) override;
    void EnterContainer(SDF::Container&) override {}

private:
    void Skip(SDF::Obj* obj);

    std::set<SDF::Obj*> m_visited;
    std::set<SDF::Obj*>& m_skip;
    // Indirect dictionaries and arrays being walked.
    int32_t m_depth = 0;
    SDF::Obj* mp_root;
};

} // namespace Annots
} // namespace PDF
} // namespace vqz
