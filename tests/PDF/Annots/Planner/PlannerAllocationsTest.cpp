// The work of planning one annotation does not grow with the number of
// optional-content groups of its document: whether its /OC lets it show is
// asked of the context the page is drawn with, not of a copy of it or of a
// new one, either of which allocates for every group. The work is counted
// in allocations, which, unlike time, a test can compare exactly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "PDF/Annots/DrawnAnnot.h"
#include "PDF/OCGContext.h"
#include "PDF/PDFDoc.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace {
// Allocations made by operator new on this thread.
thread_local size_t t_allocations = 0;

void* CountedAlloc(std::size_t size) {
    ++t_allocations;
    return std::malloc(size ? size : 1);
}
void* CountedAllocOrThrow(std::size_t size) {
    if (void* p = CountedAlloc(size))
        return p;
    throw std::bad_alloc();
}
} // namespace

// Every form of operator new and delete that does not take an alignment,
// so that none of them pairs with a form left to the library.
void* operator new(std::size_t size) { return CountedAllocOrThrow(size); }
void* operator new[](std::size_t size) { return CountedAllocOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace vqz::PDF {
namespace {

SDF::Indirect* NewDict(PDFDoc& doc) { return SDF::CreateIndirectDict(doc.GetSDFDoc().GetImpl()); }

// A document with `groups` optional-content groups, all on, and one square
// with an appearance whose /OC is `marking` ("group": the last group;
// "ocmd": a membership dictionary over the first and the last).
struct MarkedSquare {
    PDFDoc doc;
    SDF::Indirect* annot = nullptr;
    std::unique_ptr<OCG::Context> context;

    MarkedSquare(int groups, const std::string& marking) {
        SDF::Obj* props = doc.GetSDFDoc().GetImpl().GetRoot()->PutDict("OCProperties");
        SDF::Obj* ocgs = props->PutArray("OCGs");
        for (int i = 0; i < groups; ++i) {
            SDF::Indirect* group = NewDict(doc);
            group->PutName("Type", "OCG");
            ocgs->PushBack(group);
        }
        SDF::Obj* config = props->PutDict("D");
        context = std::make_unique<OCG::Context>(config);

        annot = NewDict(doc);
        annot->PutName("Type", "Annot");
        annot->PutName("Subtype", "Square");
        annot->PutRect("Rect", 10, 10, 20, 20);
        const std::string content = "0 0 1 1 re f";
        SDF::Indirect* ap = doc.GetSDFDoc().CreateIndirectStream(
            reinterpret_cast<const uint8_t*>(content.data()), content.size());
        ap->PutRect("BBox", 0, 0, 1, 1);
        annot->PutDict("AP")->Put("N", ap);
        SDF::Obj* last = ocgs->GetAt(ocgs->Size() - 1);
        if (marking == "group") {
            annot->Put("OC", last);
        } else {
            SDF::Indirect* ocmd = NewDict(doc);
            ocmd->PutName("Type", "OCMD");
            SDF::Obj* members = ocmd->PutArray("OCGs");
            members->PushBack(ocgs->GetAt(0));
            members->PushBack(last);
            ocmd->PutName("P", "AllOn");
            annot->Put("OC", ocmd);
        }
    }

    // The allocations of planning the square once more, after a first plan
    // (which may fill caches), and what that plan says.
    size_t AllocationsOfPlan(bool look_into_content, Annots::AnnotDrawing::Kind& kind) {
        Annots::DrawRules rules;
        rules.area = Rect(0, 0, 100, 100);
        rules.ocg = context.get();
        rules.look_into_content = look_into_content;
        Annots::AnnotPlanner planner(rules);
        planner.Plan(annot);
        const size_t before = t_allocations;
        kind = planner.Plan(annot).kind;
        return t_allocations - before;
    }
};

TEST(PlannerAllocations, DoNotGrowWithTheDocumentsGroups) {
    for (const char* marking : {"group", "ocmd"}) {
        for (const bool look : {false, true}) {
            SCOPED_TRACE(std::string(marking) + (look ? ", content looked into" : ""));
            MarkedSquare few(2, marking), many(2000, marking);
            Annots::AnnotDrawing::Kind few_kind = Annots::AnnotDrawing::e_skipped;
            Annots::AnnotDrawing::Kind many_kind = Annots::AnnotDrawing::e_skipped;
            const size_t with_few = few.AllocationsOfPlan(look, few_kind);
            const size_t with_many = many.AllocationsOfPlan(look, many_kind);
            EXPECT_EQ(few_kind, Annots::AnnotDrawing::e_appearance);
            EXPECT_EQ(many_kind, Annots::AnnotDrawing::e_appearance);
            EXPECT_EQ(with_many, with_few);
        }
    }
}

} // namespace
} // namespace vqz::PDF
