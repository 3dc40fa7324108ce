// Looks through the object graph of a page's resources for blend modes other
// than Normal, so that the rasterizer knows whether the page needs its
// compositing output mode.
//
// The walk records every indirect object and dictionary it enters and stops
// entering new ones after kMaxObjects (the limit flag then tells that the
// answer is unknown). Annotations and pages other than the first one met are
// not walked. A set cancel byte stops the walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>

#include "SDF/ContainerVisitor.h"

namespace vqz {
namespace PDF {

class GraphicsStateVisitor : public SDF::ContainerVisitor {
public:
    // Indirect objects and dictionaries recorded at most: bounds the time a
    // huge resource graph can take.
    static constexpr size_t kMaxObjects = 1001;

    explicit GraphicsStateVisitor(const volatile uint8_t* cancel = nullptr) : mp_cancel(cancel) {}

    using SDF::ContainerVisitor::Visit;
    void Visit(SDF::Dict& obj) override;
    void Visit(SDF::Indirect& obj) override;

    bool FoundBlendMode() const { return m_found_blend_mode; }
    bool LimitReached() const { return m_limit_reached; }
    size_t VisitedCount() const { return m_visited.size(); }

private:
    // False when the object is not to be entered (cancelled, seen, or the
    // limit reached); otherwise records it.
    bool Enter(const SDF::Obj* obj);

    bool m_found_blend_mode = false;
    bool m_limit_reached = false;
    bool m_page_seen = false;
    std::set<const SDF::Obj*> m_visited;
    const volatile uint8_t* mp_cancel = nullptr;
};

} // namespace PDF
} // namespace vqz
