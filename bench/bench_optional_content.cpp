// Optional content over many groups and deep content: making a document's
// context, whose configuration lists every group, costs a step per group
// (the list is not searched once per group); closing a marked-content level
// costs the same at any depth; a visibility expression that names one
// sub-expression twice at each level is walked once per level. Each should
// grow as its count does (compare the two sizes of each), not as its square
// or, for the expression, as 2 to the power of its levels.
#include <benchmark/benchmark.h>

#include "PDF/OCGContext.h"
#include "PDF/PDFDoc.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace {

using namespace vqz;

SDF::Indirect* NewDict(PDF::PDFDoc& doc) { return SDF::CreateIndirectDict(doc.GetSDFDoc().GetImpl()); }

// A document of `count` groups whose default configuration turns them all
// off by its /OFF list; returns the configuration.
SDF::Obj* GroupsListedOff(PDF::PDFDoc& doc, int64_t count) {
    SDF::Obj* props = doc.GetSDFDoc().GetImpl().GetRoot()->PutDict("OCProperties");
    SDF::Obj* ocgs = props->PutArray("OCGs");
    SDF::Obj* config = props->PutDict("D");
    SDF::Obj* off = config->PutArray("OFF");
    for (int64_t i = 0; i < count; ++i) {
        SDF::Indirect* group = NewDict(doc);
        group->PutName("Type", "OCG");
        ocgs->PushBack(group);
        off->PushBack(group);
    }
    return config;
}

void BM_ContextOfListedGroups(benchmark::State& state) {
    PDF::PDFDoc doc;
    SDF::Obj* config = GroupsListedOff(doc, state.range(0));
    for (auto _ : state) {
        PDF::OCG::Context context(config);
        benchmark::DoNotOptimize(context.GetConfig());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ContextOfListedGroups)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Marked-content levels opened one inside the other and closed again, as a
// page of nested BMC ... EMC is read, with an optional-content group at the
// bottom.
void BM_NestedLevels(benchmark::State& state) {
    PDF::PDFDoc doc;
    SDF::Obj* config = GroupsListedOff(doc, 1);
    SDF::Obj* group = PDF::OCG::GetDocumentOCGs(&doc.GetSDFDoc())->GetAt(0);
    PDF::OCG::Context context(config);
    for (auto _ : state) {
        context.PushState(group);
        for (int64_t i = 0; i < state.range(0); ++i)
            context.PushState(nullptr);
        for (int64_t i = 0; i <= state.range(0); ++i)
            context.PopState();
        benchmark::DoNotOptimize(context.IsVisible());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NestedLevels)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A membership dictionary whose /VE is [/Or e2 e2], e2 [/Or e3 e3], ...,
// down to [/Or g g] with g off: every operand is walked to the bottom.
void BM_SharedSubexpressions(benchmark::State& state) {
    PDF::PDFDoc doc;
    SDF::Obj* config = GroupsListedOff(doc, 1);
    SDF::Obj* group = PDF::OCG::GetDocumentOCGs(&doc.GetSDFDoc())->GetAt(0);
    PDF::OCG::Context context(config);
    SDF::Obj* next = group;
    for (int64_t level = 0; level < state.range(0); ++level) {
        SDF::Indirect* expr = doc.GetSDFDoc().CreateIndirectNull();
        expr->SetObj(new SDF::Array(), true);
        expr->PushBackName("Or");
        expr->PushBack(next);
        expr->PushBack(next);
        next = expr;
    }
    SDF::Indirect* ocmd = NewDict(doc);
    ocmd->PutName("Type", "OCMD");
    ocmd->Put("VE", next);
    for (auto _ : state)
        benchmark::DoNotOptimize(PDF::OCG::EvalOCMD(ocmd, context));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SharedSubexpressions)->Arg(12)->Arg(24);

} // namespace
