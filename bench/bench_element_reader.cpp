// Reading every element of a generated 1,000-page text-heavy document with
// the element reader (text objects, TJ arrays, text positioning, a few
// paths per page), its content plain and, as most files keep it,
// Flate-compressed. Reports elements per second.
#include <benchmark/benchmark.h>

#include <string>

#include "Filters/FlateEncode.h"
#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReaderImpl.h"
#include "PDF/PDFDoc.h"
#include "PDF/PageIterator.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace {

constexpr int kPages = 1000;

std::string PageContent(int page) {
    // The border sits between q and Q, so its line width and stroke colour do not carry over into
    // the text.
    std::string s = "q 0.5 w 0 0 1 RG 36 36 540 720 re S Q\n";
    s += "BT /F1 10 Tf 12 TL 72 740 Td\n";
    // Fifty lines plus a TJ array after each fifth make 60 rows. At the leading of 12 set by TL
    // they run from y = 740 down to 740 - 59 * 12 = 32, inside the 792-point page.
    for (int line = 0; line < 50; ++line) {
        s += "(Page " + std::to_string(page) + " line " + std::to_string(line) +
             ": the quick brown fox jumps over the lazy dog) Tj T*\n";
        if (line % 5 == 0)
            s += "[(Kerned) -120 (text) 250 (in) -80 (an array)] TJ T*\n";
    }
    s += "ET\n0 0 0 rg 72 60 m 540 60 l 540 62 l 72 62 l h f\n";
    return s;
}

// A document of kPages pages sharing one simple font.
std::unique_ptr<vqz::PDF::PDFDoc> MakeDocument(bool flate) {
    using namespace vqz;
    auto doc = std::make_unique<PDF::PDFDoc>();
    SDF::DocImpl& impl = doc->GetSDFDoc().GetImpl();
    SDF::Indirect* font = SDF::CreateIndirectDict(impl);
    font->PutName("Type", "Font");
    font->PutName("Subtype", "Type1");
    font->PutName("BaseFont", "Helvetica");
    // Widths needs one entry for each code from FirstChar to LastChar, here 126 - 32 + 1 = 95, so
    // the loop below has to keep the same bounds.
    font->PutNumber("FirstChar", 32);
    font->PutNumber("LastChar", 126);
    SDF::Obj* widths = font->PutArray("Widths");
    for (int c = 32; c <= 126; ++c)
        widths->PushBackNumber(500);
    SDF::Obj* pages = doc->GetPages();
    SDF::Obj* kids = pages->FindObj("Kids");
    for (int i = 0; i < kPages; ++i) {
        const std::string content = PageContent(i + 1);
        // An encoder is made for each stream because its ownership passes into the call; a null
        // one leaves the content plain.
        SDF::Indirect* stream = doc->GetSDFDoc().CreateIndirectStream(
            reinterpret_cast<const uint8_t*>(content.data()), content.size(),
            flate ? std::make_unique<Filters::FlateEncode>(nullptr) : nullptr);
        SDF::Indirect* page = SDF::CreateIndirectDict(impl);
        page->PutName("Type", "Page");
        page->Put("Parent", pages);
        page->PutRect("MediaBox", 0, 0, 612, 792);
        page->Put("Contents", stream);
        // Each page refers to the same indirect font, under the name F1 that the Tf operator in
        // PageContent selects.
        page->PutDict("Resources")->PutDict("Font")->Put("F1", font);
        kids->PushBack(page);
    }
    // Pages are appended to Kids directly, so Count is written here to agree with the array.
    pages->PutNumber("Count", kPages);
    return doc;
}

void ReadEveryElement(benchmark::State& state, bool flate) {
    // Building the document, including any compression, happens before the loop and is not timed.
    auto doc = MakeDocument(flate);
    // The page objects are collected in advance so that walking the page tree stays out of the
    // measurement.
    std::vector<vqz::SDF::Obj*> page_objs;
    for (auto it = doc->PageBegin(); !(it == doc->PageEnd()); ++it)
        page_objs.push_back(it->GetSDFObj());
    // One reader serves all pages and iterations; each Begin is matched by an End before the next
    // page starts.
    vqz::PDF::ElementReaderImpl reader;
    int64_t elements = 0;
    for (auto _ : state) {
        for (vqz::SDF::Obj* page : page_objs) {
            reader.Begin(page, nullptr);
            // Next() returns null after the last element of the page. The elements are counted but
            // not kept.
            for (vqz::PDF::Element* e = reader.Next(); e; e = reader.Next())
                ++elements;
            reader.End();
        }
    }
    // `elements` already sums over all iterations, so dividing by time is enough; it is not
    // multiplied by the iteration count.
    state.counters["elements/s"] =
        benchmark::Counter(static_cast<double>(elements), benchmark::Counter::kIsRate);
    // A plain value without a rate, which shows that the iterator found all 1,000 pages.
    state.counters["pages"] = static_cast<double>(page_objs.size());
}
void BM_ReadEveryElement(benchmark::State& state) { ReadEveryElement(state, false); }
BENCHMARK(BM_ReadEveryElement)->Unit(benchmark::kMillisecond);

void BM_ReadEveryElementFlate(benchmark::State& state) { ReadEveryElement(state, true); }
BENCHMARK(BM_ReadEveryElementFlate)->Unit(benchmark::kMillisecond);

} // namespace
