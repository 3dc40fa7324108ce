// Double dispatch over the kinds of PDF objects: Obj::Accept calls the Visit
// overload for the object's class. Every Visit of the base falls back to
// VisitObj (which does nothing), except Visit(Indirect), which loads the
// referenced object and lets it accept this visitor.
#pragma once

namespace vqz {
namespace SDF {

class Obj;
class Bool;
class Number;
class Null;
class Str;
class Name;
class Array;
class Dict;
class Stream;
class Indirect;

class ObjVisitor {
public:
    virtual ~ObjVisitor();

    virtual void VisitObj(Obj& obj);
    virtual void Visit(Bool& obj);
    virtual void Visit(Number& obj);
    virtual void Visit(Null& obj);
    virtual void Visit(Str& obj);
    virtual void Visit(Name& obj);
    virtual void Visit(Array& obj);
    virtual void Visit(Dict& obj);
    virtual void Visit(Stream& obj);
    virtual void Visit(Indirect& obj);
};

} // namespace SDF
} // namespace vqz
