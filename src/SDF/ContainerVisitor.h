// A visitor that walks into containers: every array item, every dictionary
// key and value, and a stream's dictionary entries, calling EnterContainer
// first. References are left to subclasses (Visit(Indirect)).
#pragma once

#include "SDF/ObjVisitor.h"

namespace vqz {
namespace SDF {

class Container;

class ContainerVisitor : public ObjVisitor {
public:
    using ObjVisitor::Visit;
    void Visit(Array& obj) override;
    void Visit(Dict& obj) override;
    void Visit(Stream& obj) override;
    // Called before the elements of an array or dictionary are visited.
    virtual void EnterContainer(Container& container);
};

} // namespace SDF
} // namespace vqz
