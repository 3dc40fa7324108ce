// Content-stream parsing through the element reader, without rendering: a
// page of small filled rectangles ("x y w h re f", one fill colour per
// hundred) and a page of curves whose operands are numbers of every usual
// form (integers, negatives, fractions, leading points). Reports operands
// per second; the elements are only counted.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "PDF/Content/Element.h"
#include "PDF/Content/ElementReaderImpl.h"
#include "PDF/PDFDoc.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace {

constexpr int kRectangles = 20000;
constexpr int kCurves = 10000;

// Two decimals at most, trailing zeros dropped, as generated content writes.
std::string Decimal(double v) {
    // The cast truncates toward zero, so half a hundredth is added away from zero first: 1.239
    // becomes 124.4 and then 124, and -0.5 becomes -50.5 and then -50.
    std::string s = std::to_string(static_cast<int64_t>(v * 100 + (v < 0 ? -0.5 : 0.5)));
    bool negative = s[0] == '-';
    if (negative)
        s.erase(0, 1);
    // Three digits leave one in front of the point: 5 hundredths become "005" and then "0.05".
    while (s.size() < 3)
        s.insert(0, "0");
    s.insert(s.size() - 2, ".");
    // The point stops this loop, so zeros of the whole part survive: "100.00" shrinks to "100."
    // and then to "100".
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    // The sign comes from the rounded integer, so -0.001 gives "0" and not "-0".
    return negative ? "-" + s : s;
}

std::string RectangleContent() {
    // The fixed seed makes the content the same on each run of one build, so timings can be
    // compared.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> x(0, 612), y(0, 792), side(0.5, 5), unit(0, 1);
    std::string s;
    for (int i = 0; i < kRectangles; ++i) {
        // Each hundredth rectangle is preceded by a new colour, 200 in all, which adds three
        // operands each to the count in BM_ParseRectangleFills.
        if (i % 100 == 0)
            s += Decimal(unit(rng)) + " " + Decimal(unit(rng)) + " " + Decimal(unit(rng)) + " rg\n";
        s += Decimal(x(rng)) + " " + Decimal(y(rng)) + " " + Decimal(side(rng)) + " " +
             Decimal(side(rng)) + " re f\n";
    }
    return s;
}

std::string CurveContent() {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> coord(-50, 650);
    std::uniform_int_distribution<int> form(0, 3);
    auto number = [&] {
        const double v = coord(rng);
        switch (form(rng)) {
        case 0: return std::to_string(static_cast<int>(v));  // integer
        case 1: return Decimal(v);                            // two decimals
        case 2: {  // a fraction without its zero: ".25", "-.5"
            // Dividing by 1000 brings the value between -0.05 and 0.65, so the whole part is zero.
            // A value that rounds to "0" has no point, fails the comparison below and stays as it
            // is.
            std::string t = Decimal(v / 1000);
            const size_t zero = t[0] == '-' ? 1 : 0;
            if (t.compare(zero, 2, "0.") == 0)
                t.erase(zero, 1);
            return t;
        }
        default: return Decimal(v) + "5";                     // three decimals
        }
    };
    std::string s = "0.5 w\n";
    for (int i = 0; i < kCurves; ++i) {
        s += number() + " " + number() + " m ";
        // Six numbers for "c" and two for "m" make eight operands per curve, the factor used in
        // BM_ParseNumberOperands.
        for (int k = 0; k < 6; ++k)
            s += number() + " ";
        s += "c S\n";
    }
    return s;
}

// A one-page document whose page has `content`.
std::unique_ptr<vqz::PDF::PDFDoc> MakeDocument(const std::string& content,
                                               vqz::SDF::Obj*& page_out) {
    using namespace vqz;
    auto doc = std::make_unique<PDF::PDFDoc>();
    SDF::DocImpl& impl = doc->GetSDFDoc().GetImpl();
    SDF::Obj* pages = doc->GetPages();
    SDF::Indirect* stream = doc->GetSDFDoc().CreateIndirectStream(
        reinterpret_cast<const uint8_t*>(content.data()), content.size());
    SDF::Indirect* page = SDF::CreateIndirectDict(impl);
    page->PutName("Type", "Page");
    page->Put("Parent", pages);
    page->PutRect("MediaBox", 0, 0, 612, 792);
    page->Put("Contents", stream);
    page->PutDict("Resources");
    pages->FindObj("Kids")->PushBack(page);
    // The page goes straight into Kids, so Count has to be set by hand to match it.
    pages->PutNumber("Count", 1);
    page_out = page;
    return doc;
}

void ReadPage(benchmark::State& state, const std::string& content, int64_t operands_per_page) {
    vqz::SDF::Obj* page = nullptr;
    // The document is held here for the whole run because the reader works on a bare pointer to
    // its page.
    auto doc = MakeDocument(content, page);
    vqz::PDF::ElementReaderImpl reader;
    int64_t elements = 0;
    for (auto _ : state) {
        reader.Begin(page, nullptr);
        for (vqz::PDF::Element* e = reader.Next(); e; e = reader.Next())
            ++elements;
        reader.End();
    }
    benchmark::DoNotOptimize(elements);
    // kIsRate divides by elapsed time only, so the value has to be the total over all iterations,
    // not the operands of one page.
    state.counters["operands/s"] = benchmark::Counter(
        static_cast<double>(operands_per_page * state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ParseRectangleFills(benchmark::State& state) {
    // Four operands per rectangle and three per colour: 80,000 + 600 = 80,600.
    ReadPage(state, RectangleContent(), int64_t(kRectangles) * 4 + kRectangles / 100 * 3);
}
BENCHMARK(BM_ParseRectangleFills)->Unit(benchmark::kMillisecond);

void BM_ParseNumberOperands(benchmark::State& state) {
    // The leading 1 is the operand of "0.5 w"; the curves add 10,000 * 8, giving 80,001.
    ReadPage(state, CurveContent(), 1 + int64_t(kCurves) * 8);
}
BENCHMARK(BM_ParseNumberOperands)->Unit(benchmark::kMillisecond);

} // namespace
