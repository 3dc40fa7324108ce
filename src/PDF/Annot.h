// Annotation appearance regeneration as the document needs it. Building
// appearance streams belongs to the annotation code, which is not part of the
// SDK yet: until it is, a refresh reports "not supported yet" through an
// exception, so that no caller believes an appearance was rebuilt.
#pragma once

namespace vqz {
namespace SDF {
class Obj;
} // namespace SDF

namespace PDF {

class Annot {
public:
    // Regenerates the appearance stream of the annotation dictionary (all of
    // them with `force`, else only those that need it).
    static void RefreshAppearance(SDF::Obj* annot, bool force);
};

} // namespace PDF
} // namespace vqz
