// Clears the change flag of every indirect object reachable from where it is
// started (with Accept), each once, also through cycles. Loads what it reaches.
#pragma once

#include <set>

#include "SDF/ContainerVisitor.h"

namespace vqz {
namespace SDF {

class DirtCleaner : public ContainerVisitor {
public:
    using ContainerVisitor::Visit;
    void Visit(Indirect& obj) override;

private:
    std::set<Indirect*> m_visited;
};

} // namespace SDF
} // namespace vqz
