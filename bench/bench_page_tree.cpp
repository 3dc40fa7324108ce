// Page lookup and iteration over generated page trees: a flat tree answers a
// lookup with one array access, a balanced tree skips whole subtrees by their
// /Count, and iteration costs one step up and down the path per page.
#include <benchmark/benchmark.h>

#include "PDF/PDFDoc.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace {

using namespace vqz;

SDF::Indirect* NewPage(PDF::PDFDoc& doc, SDF::Obj* parent) {
    SDF::Indirect* page = SDF::CreateIndirectDict(doc.GetSDFDoc().GetImpl());
    page->PutName("Type", "Page");
    page->Put("Parent", parent);
    parent->FindObj("Kids")->PushBack(page);
    return page;
}

// `fanout`^`depth` pages; depth 1 is a flat tree.
void Build(PDF::PDFDoc& doc, SDF::Obj* node, int fanout, int depth) {
    int64_t pages = 1;
    for (int i = 0; i < depth; ++i)
        pages *= fanout;
    node->PutNumber("Count", static_cast<double>(pages));
    for (int i = 0; i < fanout; ++i) {
        if (depth == 1) {
            NewPage(doc, node);
            continue;
        }
        SDF::Indirect* kid = SDF::CreateIndirectDict(doc.GetSDFDoc().GetImpl());
        kid->PutName("Type", "Pages");
        kid->Put("Parent", node);
        kid->PutArray("Kids");
        node->FindObj("Kids")->PushBack(kid);
        Build(doc, kid, fanout, depth - 1);
    }
}

void BM_FindPage(benchmark::State& state) {
    PDF::PDFDoc doc;
    const int fanout = static_cast<int>(state.range(0));
    const int depth = static_cast<int>(state.range(1));
    Build(doc, doc.GetPages(), fanout, depth);
    const int32_t count = doc.GetPageCount();
    int32_t n = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(doc.GetPageIterator(n));
        n = n % count + 1;
    }
}
BENCHMARK(BM_FindPage)->Args({100000, 1})->Args({47, 3});

void BM_IterateAllPages(benchmark::State& state) {
    PDF::PDFDoc doc;
    Build(doc, doc.GetPages(), 47, 3);
    for (auto _ : state) {
        int32_t pages = 0;
        for (PDF::PageIterator it = doc.PageBegin(); it != doc.PageEnd(); ++it)
            ++pages;
        benchmark::DoNotOptimize(pages);
    }
    state.SetItemsProcessed(state.iterations() * 47 * 47 * 47);
}
BENCHMARK(BM_IterateAllPages);

} // namespace
