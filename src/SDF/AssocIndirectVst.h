// Gives every direct object of a value's tree (keys included) an owner: the
// Indirect that is to hold the tree. References are not entered, so the owner
// never spreads into other indirect objects. Never loads anything.
#pragma once

#include "SDF/ContainerVisitor.h"

namespace vqz {
namespace SDF {

class AssocIndirectVst : public ContainerVisitor {
public:
    // `owner` may be null, which detaches the tree.
    explicit AssocIndirectVst(Indirect* owner) : mp_owner(owner) {}

    using ContainerVisitor::Visit;
    void VisitObj(Obj& obj) override;
    void EnterContainer(Container& container) override;
    void Visit(Stream& obj) override;
    void Visit(Indirect& obj) override;

private:
    Indirect* mp_owner;
};

} // namespace SDF
} // namespace vqz
