// Which class stands for each annotation subtype.
//
// Annot::CreateTyped asks this table for the factory of a type code. Every
// code has a built-in factory: the subtype's own class where the SDK has
// one, and a plain Annot for kinds that get no generated appearance. A new
// annotation class is added to the built-in table in AnnotFactory.cpp; a
// program (or a test) may also put a factory of its own in place of a
// built-in one for a while.
#pragma once

#include <cstdint>
#include <memory>

#include "PDF/Annots/Annot.h"

namespace vqz {
namespace SDF {
class Obj;
} // namespace SDF

namespace PDF {
namespace Annots {

// Makes the typed object of one annotation kind over a dictionary.
using AnnotFactory = std::unique_ptr<Annot> (*)(SDF::Obj* dict);

template <class T>
std::unique_ptr<Annot> MakeAnnot(SDF::Obj* dict) {
    return std::make_unique<T>(dict);
}

// The factory of `type`; codes outside 0..e_Unknown make a plain Annot.
AnnotFactory GetAnnotFactory(int32_t type);

// Puts `factory` in place for `type` (0..e_Unknown) and returns the factory
// that was in place; null restores the built-in one. Throws "Enum value out
// of range" for other codes. Safe to call while other threads create typed
// objects; a creation that has already looked up its factory uses that one.
AnnotFactory SetAnnotFactory(int32_t type, AnnotFactory factory);

} // namespace Annots
} // namespace PDF
} // namespace vqz
