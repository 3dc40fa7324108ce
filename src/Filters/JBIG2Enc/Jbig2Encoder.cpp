#include "Filters/JBIG2Enc/Jbig2Encoder.h"

#include "Common/Exception.h"
#include "Filters/JBIG2Enc/CorrelationClasser.h"
#include "Filters/JBIG2Enc/Jbig2Segments.h"

#include <algorithm>
#include <cstring>

namespace vqz {
namespace JBIG2Enc {

namespace {

// Segment numbers: the dictionary in the shared data, then a page's own.
constexpr uint32_t kDictSegment = 0;
constexpr uint32_t kPageSegment = 1;
constexpr uint32_t kTextSegment = 2;
constexpr uint32_t kGenericSegment = 3;

// Text regions: symbols are placed by their bottom-left corner, in strips
// of 4 rows (a line's glyphs share a baseline, so they mostly share a
// strip); arithmetic coding, OR.
constexpr uint32_t kLogStrips = 2;
constexpr uint32_t kStrips = 1u << kLogStrips;
constexpr uint16_t kTextRegionFlags = kLogStrips << 2;

struct PageData {
    uint32_t width;
    uint32_t height;
    std::vector<Placement> glyphs;
    // Packed rows ((width + 7) / 8 bytes) of the components too large to be
    // glyphs; empty when none.
    std::vector<uint8_t> rest;
};

void CheckPageSize(uint32_t width, uint32_t height) {
    VQZ_CHECK(width > 0 && height > 0 && width < 0x80000000u && height < 0x80000000u,
              "JBIG2 encoder: the page size is not usable");
}

} // namespace

struct Jbig2Encoder::State {
    State(float threshold, float weight) : classer(threshold, weight, kMaxSymbolSide) {}

    CorrelationClasser classer;
    std::vector<PageData> pages;
    // Dictionary index of each class, once PagesComplete ran.
    std::vector<uint32_t> dict_index;
    // No pages after PagesComplete started; no page data before it ended.
    bool closed = false;
    bool complete = false;
};

Jbig2Encoder::Jbig2Encoder(float threshold, float weight)
    : mp_state(std::make_unique<State>(threshold, weight)) {}

Jbig2Encoder::~Jbig2Encoder() = default;

size_t Jbig2Encoder::PageCount() const { return mp_state->pages.size(); }
size_t Jbig2Encoder::SymbolCount() const { return mp_state->classer.ClassCount(); }

void Jbig2Encoder::AddPage(uint32_t width, uint32_t height, const uint8_t* bits, size_t stride) {
    CheckPageSize(width, height);
    VQZ_CHECK(bits && stride >= (static_cast<size_t>(width) + 7) / 8,
              "JBIG2 encoder: the page rows are shorter than its width");
    VQZ_CHECK(!mp_state->closed, "JBIG2 encoder: pages added after the dictionary was made");
    PageData page{width, height, {}, {}};
    mp_state->classer.AddPage(width, height, bits, stride, page.glyphs, page.rest);
    mp_state->pages.push_back(std::move(page));
}

std::vector<uint8_t> Jbig2Encoder::PagesComplete() {
    State& s = *mp_state;
    s.closed = true;
    const auto count = static_cast<uint32_t>(s.classer.ClassCount());
    if (count == 0) {
        s.complete = true;
        return {};
    }
    // Symbols go into the dictionary by height, then by width.
    std::vector<uint32_t> order(count);
    for (uint32_t i = 0; i < count; ++i)
        order[i] = i;
    auto shape = [&](uint32_t i) -> const Shape& { return s.classer.ShapeOf(i); };
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const Shape &sa = shape(a), &sb = shape(b);
        return sa.height != sb.height ? sa.height < sb.height : sa.width < sb.width;
    });
    s.dict_index.assign(count, 0);
    for (uint32_t i = 0; i < count; ++i)
        s.dict_index[order[i]] = i;

    MQEncoder mq;
    Contexts generic(kTemplate0Contexts);
    IntCoder height_delta, width_delta, export_run;
    uint32_t class_height = 0;
    for (size_t i = 0; i < count;) {
        const uint32_t h = shape(order[i]).height;
        height_delta.Encode(mq, int64_t(h) - class_height);
        class_height = h;
        uint32_t symbol_width = 0;
        for (; i < count && shape(order[i]).height == h; ++i) {
            const Shape& sym = shape(order[i]);
            width_delta.Encode(mq, int64_t(sym.width) - symbol_width);
            symbol_width = sym.width;
            CodeGeneric(mq, generic, sym.width, sym.height, false, [&](uint32_t y, uint8_t* dest) {
                std::memcpy(dest, sym.pixels.data() + size_t(y) * sym.width, sym.width);
            });
        }
        width_delta.EncodeOOB(mq);
    }
    // Every symbol is exported: a run of none left out, then all of them.
    export_run.Encode(mq, 0);
    export_run.Encode(mq, count);
    const std::vector<uint8_t> code = mq.Finish();

    std::vector<uint8_t> data;
    data.push_back(0); // arithmetic, no refinement, template 0
    data.push_back(0);
    PutTemplate0At(data);
    PutBE32(data, count); // exported
    PutBE32(data, count); // new
    data.insert(data.end(), code.begin(), code.end());
    std::vector<uint8_t> out;
    PutSegment(out, kDictSegment, kSymbolDictionary, 0, data);
    s.complete = true;
    return out;
}

std::vector<uint8_t> Jbig2Encoder::ProducePage(size_t index) {
    State& s = *mp_state;
    VQZ_CHECK(s.complete, "JBIG2 encoder: the dictionary has not been made");
    VQZ_CHECK(index < s.pages.size(), "JBIG2 encoder: no page %zu", index);
    const PageData& page = s.pages[index];
    std::vector<uint8_t> out;
    PutPageInfo(out, kPageSegment, page.width, page.height);
    if (!page.glyphs.empty()) {
        // Each glyph by its bottom row (T) and left column (S), in strip
        // order, then from left to right. A near match that the classifier
        // put a little outside the page is kept on it.
        struct Placed {
            int64_t t;
            int64_t s;
            uint32_t shape;
        };
        std::vector<Placed> glyphs;
        glyphs.reserve(page.glyphs.size());
        for (const Placement& g : page.glyphs)
            glyphs.push_back({std::max<int64_t>(0, g.y) + s.classer.ShapeOf(g.shape).height - 1,
                              std::max<int64_t>(0, g.x), g.shape});
        std::sort(glyphs.begin(), glyphs.end(), [](const Placed& a, const Placed& b) {
            const int64_t sa = a.t / kStrips, sb = b.t / kStrips;
            return sa != sb ? sa < sb : a.s != b.s ? a.s < b.s : a.t < b.t;
        });
        uint32_t id_length = 0;
        while ((uint64_t(1) << id_length) < s.classer.ClassCount())
            ++id_length;
        MQEncoder mq;
        IntCoder strip_delta, first_s, s_delta, t_offset;
        SymbolIdCoder ids(id_length);
        strip_delta.Encode(mq, 0); // the strips start at 0
        int64_t strip_t = 0, first = 0;
        for (size_t i = 0; i < glyphs.size();) {
            const int64_t strip = glyphs[i].t / kStrips * kStrips;
            strip_delta.Encode(mq, (strip - strip_t) / kStrips);
            strip_t = strip;
            int64_t cur = 0;
            for (bool first_in_strip = true;
                 i < glyphs.size() && glyphs[i].t / kStrips * kStrips == strip;
                 ++i, first_in_strip = false) {
                const Placed& g = glyphs[i];
                if (first_in_strip) {
                    first_s.Encode(mq, g.s - first);
                    first = g.s;
                } else {
                    s_delta.Encode(mq, g.s - cur);
                }
                t_offset.Encode(mq, g.t - strip);
                ids.Encode(mq, s.dict_index[g.shape]);
                cur = g.s + s.classer.ShapeOf(g.shape).width - 1;
            }
            s_delta.EncodeOOB(mq);
        }
        const std::vector<uint8_t> code = mq.Finish();
        std::vector<uint8_t> region;
        PutRegionInfo(region, page.width, page.height);
        region.push_back(static_cast<uint8_t>(kTextRegionFlags >> 8));
        region.push_back(static_cast<uint8_t>(kTextRegionFlags));
        PutBE32(region, static_cast<uint32_t>(glyphs.size()));
        region.insert(region.end(), code.begin(), code.end());
        PutSegment(out, kTextSegment, kImmediateTextRegion, 1, region, &kDictSegment);
    }
    if (!page.rest.empty())
        PutGenericRegion(out, kGenericSegment, page.width, page.height, page.rest.data(),
                         (size_t(page.width) + 7) / 8);
    return out;
}

std::vector<uint8_t> EncodeGenericPage(uint32_t width, uint32_t height, const uint8_t* bits,
                                       size_t stride) {
    CheckPageSize(width, height);
    std::vector<uint8_t> out;
    PutPageInfo(out, kPageSegment, width, height);
    PutGenericRegion(out, kGenericSegment, width, height, bits, stride);
    return out;
}

} // namespace JBIG2Enc
} // namespace vqz
