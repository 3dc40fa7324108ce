// Builds page trees in memory for the page, iterator and document tests.
#pragma once

#include <initializer_list>

#include "PDF/PDFDoc.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace vqz::PDF::test {

inline SDF::Indirect* NewDict(PDFDoc& doc) { return SDF::CreateIndirectDict(doc.GetSDFDoc().GetImpl()); }

inline void PutNumbers(SDF::Obj* dict, const char* key, std::initializer_list<double> values) {
    SDF::Obj* arr = dict->PutArray(key);
    for (double v : values)
        arr->PushBackNumber(v);
}

// A new /Type /Page appended to the kids of `parent`, numbered by `marker`
// (its /Marker) so that tests can tell pages apart.
inline SDF::Indirect* AddPage(PDFDoc& doc, SDF::Obj* parent, int marker = 0) {
    SDF::Indirect* page = NewDict(doc);
    page->PutName("Type", "Page");
    page->Put("Parent", parent);
    page->PutNumber("Marker", marker);
    parent->FindObj("Kids")->PushBack(page);
    return page;
}

// A new /Type /Pages node with /Count `count` appended to the kids of
// `parent`.
inline SDF::Indirect* AddNode(PDFDoc& doc, SDF::Obj* parent, double count) {
    SDF::Indirect* node = NewDict(doc);
    node->PutName("Type", "Pages");
    node->Put("Parent", parent);
    node->PutNumber("Count", count);
    node->PutArray("Kids");
    parent->FindObj("Kids")->PushBack(node);
    return node;
}

inline int MarkerOf(const Page& page) {
    SDF::Obj* m = page.mp_leaf_node->FindObj("Marker");
    return m ? static_cast<int>(m->GetNumber()) : -1;
}

} // namespace vqz::PDF::test
