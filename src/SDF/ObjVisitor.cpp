/*
 * Supplies the base visitor's defaults: each Visit for a direct kind forwards to VisitObj, so a
 * visitor can handle them all by overriding that one method. Visit(Indirect) has the target accept
 * the visitor instead, so a reference arrives as its target's kind.
 */
#include "SDF/ObjVisitor.h"

#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/Str.h"
#include "SDF/Stream.h"

namespace vqz {
namespace SDF {

ObjVisitor::~ObjVisitor() = default;

void ObjVisitor::VisitObj(Obj&) {}
void ObjVisitor::Visit(Bool& obj) { VisitObj(obj); }
void ObjVisitor::Visit(Number& obj) { VisitObj(obj); }
void ObjVisitor::Visit(Null& obj) { VisitObj(obj); }
void ObjVisitor::Visit(Str& obj) { VisitObj(obj); }
void ObjVisitor::Visit(Name& obj) { VisitObj(obj); }
void ObjVisitor::Visit(Array& obj) { VisitObj(obj); }
void ObjVisitor::Visit(Dict& obj) { VisitObj(obj); }
void ObjVisitor::Visit(Stream& obj) { VisitObj(obj); }

void ObjVisitor::Visit(Indirect& obj) {
    obj.GetObj()->Accept(*this);
}

} // namespace SDF
} // namespace vqz
