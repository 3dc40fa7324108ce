#include "Filters/Jbig2Encoder.h"

#include "Common/CheckedMath.h"
#include "Common/Exception.h"
#include "Filters/MQEncoder.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>

namespace vqz {
namespace Filters {

namespace {

// Segment types.
constexpr uint8_t kSymbolDictionary = 0;
constexpr uint8_t kImmediateTextRegion = 6;
constexpr uint8_t kImmediateGenericRegion = 38;
constexpr uint8_t kPageInformation = 48;

// Segment numbers: the dictionary in the shared data, then a page's own.
constexpr uint32_t kDictSegment = 0;
constexpr uint32_t kPageSegment = 1;
constexpr uint32_t kTextSegment = 2;
constexpr uint32_t kGenericSegment = 3;

// Context of the typical-prediction flag for template 0.
constexpr uint32_t kTypicalContext0 = 0x9B25;
// Pixels of margin on each side of an unpacked row, so that the template
// never reads outside it.
constexpr size_t kMargin = 4;
// The adaptive pixels of template 0 at their usual places.
constexpr int8_t kTemplate0At[8] = {3, -1, -3, -1, 2, -2, -2, -2};
// Text regions: symbols are placed by their bottom-left corner, in strips
// of 4 rows (a line's glyphs share a baseline, so they mostly share a
// strip); arithmetic coding, OR.
constexpr uint32_t kLogStrips = 2;
constexpr uint32_t kStrips = 1u << kLogStrips;
constexpr uint16_t kTextRegionFlags = kLogStrips << 2;

using Contexts = std::vector<MQEncoder::Context>;

void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 24));
    out.push_back(static_cast<uint8_t>(v >> 16));
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void PutAt(std::vector<uint8_t>& out) {
    for (int8_t at : kTemplate0At)
        out.push_back(static_cast<uint8_t>(at));
}

// A segment header (at most one referred-to segment, numbers below 256)
// followed by `data`. `page` 0 marks a segment of the shared data.
void PutSegment(std::vector<uint8_t>& out, uint32_t number, uint8_t type, uint8_t page,
                const std::vector<uint8_t>& data, const uint32_t* referred = nullptr) {
    PutBE32(out, number);
    out.push_back(type);
    out.push_back(referred ? 0x20 : 0x00); // count of referred-to segments
    if (referred)
        out.push_back(static_cast<uint8_t>(*referred));
    out.push_back(page);
    PutBE32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

// Region segment information: size, origin, OR.
void PutRegionInfo(std::vector<uint8_t>& out, uint32_t width, uint32_t height) {
    PutBE32(out, width);
    PutBE32(out, height);
    PutBE32(out, 0);
    PutBE32(out, 0);
    out.push_back(0);
}

// Codes a bitmap with template 0 into `mq`; `unpack(y, dest)` writes row y
// as one byte (0 or 1) per pixel to dest[0 .. width). `cx` holds 65536
// contexts and may be shared between bitmaps.
template <typename Unpack>
void CodeGeneric(MQEncoder& mq, Contexts& cx, uint32_t width, uint32_t height, bool typical,
                 Unpack unpack) {
    const size_t padded = width + 2 * kMargin;
    // Rows y-2, y-1 and y, unpacked; the rows above the bitmap are white.
    std::vector<uint8_t> r2(padded, 0), r1(padded, 0), cur(padded, 0);
    int ltp = 0;
    for (uint32_t y = 0; y < height; ++y) {
        unpack(y, cur.data() + kMargin);
        if (typical) {
            // A row equal to the one above is coded with a single decision.
            const bool same = std::memcmp(cur.data() + kMargin, r1.data() + kMargin, width) == 0;
            mq.Encode(cx[kTypicalContext0], (same ? 1 : 0) ^ ltp);
            ltp = same ? 1 : 0;
        }
        if (!ltp) {
            const uint8_t* c = cur.data() + kMargin;
            const uint8_t* p1 = r1.data() + kMargin;
            const uint8_t* p2 = r2.data() + kMargin;
            for (int64_t x = 0; x < static_cast<int64_t>(width); ++x) {
                const uint32_t context =
                    uint32_t(c[x - 1]) | uint32_t(c[x - 2]) << 1 | uint32_t(c[x - 3]) << 2 |
                    uint32_t(c[x - 4]) << 3 | uint32_t(p1[x + 3]) << 4 |
                    uint32_t(p1[x + 2]) << 5 | uint32_t(p1[x + 1]) << 6 | uint32_t(p1[x]) << 7 |
                    uint32_t(p1[x - 1]) << 8 | uint32_t(p1[x - 2]) << 9 |
                    uint32_t(p1[x - 3]) << 10 | uint32_t(p2[x + 2]) << 11 |
                    uint32_t(p2[x + 1]) << 12 | uint32_t(p2[x]) << 13 |
                    uint32_t(p2[x - 1]) << 14 | uint32_t(p2[x - 2]) << 15;
                mq.Encode(cx[context], c[x]);
            }
        }
        std::swap(r2, r1);
        std::swap(r1, cur);
    }
}

// The generic region segment of a packed bitmap covering the page.
void PutGenericRegion(std::vector<uint8_t>& out, uint32_t number, uint32_t width,
                      uint32_t height, const uint8_t* bits, size_t stride) {
    std::vector<uint8_t> region;
    PutRegionInfo(region, width, height);
    region.push_back(0x08); // arithmetic, template 0, typical prediction
    PutAt(region);
    MQEncoder mq;
    Contexts cx(65536);
    CodeGeneric(mq, cx, width, height, true, [&](uint32_t y, uint8_t* dest) {
        const uint8_t* row = bits + static_cast<size_t>(y) * stride;
        for (uint32_t x = 0; x < width; ++x)
            dest[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
    });
    const std::vector<uint8_t> code = mq.Finish();
    region.insert(region.end(), code.begin(), code.end());
    PutSegment(out, number, kImmediateGenericRegion, 1, region);
}

void PutPageInfo(std::vector<uint8_t>& out, uint32_t width, uint32_t height) {
    std::vector<uint8_t> info;
    PutBE32(info, width);
    PutBE32(info, height);
    PutBE32(info, 0); // resolutions unknown
    PutBE32(info, 0);
    info.push_back(0x01); // eventually lossless, default pixel white, OR
    info.push_back(0);    // not striped
    info.push_back(0);
    PutSegment(out, kPageSegment, kPageInformation, 1, info);
}

// The integer coder of one kind of value (its own 512 contexts).
class IntCoder {
public:
    IntCoder() : m_cx(512) {}

    void Encode(MQEncoder& mq, int64_t value) {
        struct Range {
            uint32_t prefix_ones;
            uint32_t bits;
            int64_t base;
        };
        static constexpr Range kRanges[] = {{0, 2, 0},    {1, 4, 4},      {2, 6, 20},
                                            {3, 8, 84},   {4, 12, 340},   {5, 32, 4436}};
        m_prev = 1;
        const int64_t magnitude = value < 0 ? -value : value;
        Bit(mq, value < 0 ? 1 : 0);
        size_t r = 0;
        while (r + 1 < std::size(kRanges) && magnitude >= kRanges[r + 1].base)
            ++r;
        for (uint32_t i = 0; i < kRanges[r].prefix_ones; ++i)
            Bit(mq, 1);
        if (kRanges[r].prefix_ones < 5)
            Bit(mq, 0);
        const uint64_t rest = static_cast<uint64_t>(magnitude - kRanges[r].base);
        for (uint32_t i = kRanges[r].bits; i-- > 0;)
            Bit(mq, static_cast<int>((rest >> i) & 1));
    }

    // The out-of-band value: "minus zero".
    void EncodeOOB(MQEncoder& mq) {
        m_prev = 1;
        for (int b : {1, 0, 0, 0})
            Bit(mq, b);
    }

private:
    void Bit(MQEncoder& mq, int bit) {
        mq.Encode(m_cx[m_prev], bit);
        m_prev = m_prev < 256 ? (m_prev << 1) | bit : (((m_prev << 1) | bit) & 511) | 256;
    }

    Contexts m_cx;
    uint32_t m_prev = 1;
};

// The coder of symbol numbers: `length` bits, most significant first.
class SymbolIdCoder {
public:
    explicit SymbolIdCoder(uint32_t length) : m_length(length), m_cx(size_t(2) << length) {}

    void Encode(MQEncoder& mq, uint32_t id) {
        uint32_t prev = 1;
        for (uint32_t i = m_length; i-- > 0;) {
            const int bit = static_cast<int>((id >> i) & 1);
            mq.Encode(m_cx[prev], bit);
            prev = (prev << 1) | static_cast<uint32_t>(bit);
        }
    }

private:
    uint32_t m_length;
    Contexts m_cx;
};

struct Shape {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels; // one byte (0 or 1) per pixel, row by row
    // Black pixels and the sums of their coordinates (for the centroid).
    uint64_t black = 0;
    uint64_t sum_x = 0;
    uint64_t sum_y = 0;

    uint8_t At(int64_t x, int64_t y) const {
        return x >= 0 && y >= 0 && x < width && y < height ? pixels[size_t(y) * width + size_t(x)]
                                                           : 0;
    }
};

// How far (in pixels) the centroid of `a` lies right of (below) that of `b`,
// rounded; each within its own box.
int64_t CentroidOffset(uint64_t sum_a, uint64_t black_a, uint64_t sum_b, uint64_t black_b) {
    const double d = double(sum_a) / double(black_a) - double(sum_b) / double(black_b);
    return static_cast<int64_t>(d < 0 ? d - 0.5 : d + 0.5);
}

struct Placement {
    uint32_t x;
    uint32_t y;
    uint32_t shape; // class index
};

struct PageData {
    uint32_t width;
    uint32_t height;
    std::vector<Placement> glyphs;
    // Packed rows of the components too large to be glyphs; empty when none.
    std::vector<uint8_t> rest;
    size_t rest_stride = 0;
};

} // namespace

struct Jbig2Encoder::State {
    // A component's class and where the class's shape goes so that the
    // centroids of shape and component meet.
    struct Match {
        uint32_t shape;
        int64_t dx;
        int64_t dy;
    };

    float threshold = 1;
    float weight = 0;
    std::vector<PageData> pages;
    std::vector<Shape> shapes;
    // Shape classes by a hash of size and pixels, and by size.
    std::unordered_multimap<size_t, uint32_t> by_hash;
    std::unordered_multimap<uint64_t, uint32_t> by_size;
    // Dictionary index of each class, once PagesComplete ran.
    std::vector<uint32_t> dict_index;
    bool complete = false;

    static uint64_t SizeKey(uint32_t w, uint32_t h) { return uint64_t(w) << 32 | h; }

    // Whether `a` looks enough like class shape `b` (with `a` moved by
    // dx, dy onto it): the correlation of the two, the squared overlap over
    // the product of their black counts, reaches the threshold, raised
    // towards 1 for dense shapes by the weight.
    bool Alike(const Shape& a, const Shape& b, int64_t dx, int64_t dy) const {
        const uint64_t small = std::min(a.black, b.black), large = std::max(a.black, b.black);
        const double fill = double(b.black) / (double(b.width) * b.height);
        const double needed = threshold + (1.0 - threshold) * weight * fill;
        if (double(small) / double(large) < needed)
            return false; // even a full overlap falls short
        uint64_t overlap = 0;
        for (int64_t y = 0; y < a.height; ++y)
            for (int64_t x = 0; x < a.width; ++x)
                overlap += a.pixels[size_t(y) * a.width + size_t(x)] & b.At(x - dx, y - dy);
        return double(overlap) * double(overlap) >= needed * double(a.black) * double(b.black);
    }

    Match ClassOf(Shape&& shape) {
        const size_t hash =
            std::hash<std::string_view>{}(std::string_view(
                reinterpret_cast<const char*>(shape.pixels.data()), shape.pixels.size())) ^
            (size_t(shape.width) * 0x9E3779B97F4A7C15ull);
        auto [first, last] = by_hash.equal_range(hash);
        for (auto it = first; it != last; ++it) {
            const Shape& s = shapes[it->second];
            if (s.width == shape.width && s.height == shape.height && s.pixels == shape.pixels)
                return {it->second, 0, 0};
        }
        // A class of about the same size whose shape correlates well enough.
        if (threshold < 1) {
            for (int64_t dw = -2; dw <= 2; ++dw)
                for (int64_t dh = -2; dh <= 2; ++dh) {
                    const int64_t w = int64_t(shape.width) + dw, h = int64_t(shape.height) + dh;
                    if (w < 1 || h < 1)
                        continue;
                    auto [f, l] = by_size.equal_range(SizeKey(uint32_t(w), uint32_t(h)));
                    for (auto it = f; it != l; ++it) {
                        const Shape& b = shapes[it->second];
                        const int64_t dx =
                            CentroidOffset(shape.sum_x, shape.black, b.sum_x, b.black);
                        const int64_t dy =
                            CentroidOffset(shape.sum_y, shape.black, b.sum_y, b.black);
                        if (Alike(shape, b, dx, dy))
                            return {it->second, dx, dy};
                    }
                }
        }
        const auto index = static_cast<uint32_t>(shapes.size());
        by_hash.emplace(hash, index);
        by_size.emplace(SizeKey(shape.width, shape.height), index);
        shapes.push_back(std::move(shape));
        return {index, 0, 0};
    }
};

Jbig2Encoder::Jbig2Encoder(float threshold, float weight)
    : m_threshold(threshold), m_weight(weight), mp_state(std::make_unique<State>()) {
    mp_state->threshold = std::clamp(threshold, 0.0f, 1.0f);
    mp_state->weight = std::clamp(weight, 0.0f, 1.0f);
}

Jbig2Encoder::~Jbig2Encoder() = default;

size_t Jbig2Encoder::PageCount() const { return mp_state->pages.size(); }
size_t Jbig2Encoder::SymbolCount() const { return mp_state->shapes.size(); }

void Jbig2Encoder::AddPage(uint32_t width, uint32_t height, const uint8_t* bits, size_t stride) {
    VQZ_CHECK(width > 0 && height > 0 && width < 0x80000000u && height < 0x80000000u,
              "JBIG2 encoder: the page size is not usable");
    VQZ_CHECK(bits && stride >= (static_cast<size_t>(width) + 7) / 8,
              "JBIG2 encoder: the page rows are shorter than its width");
    VQZ_CHECK(!mp_state->complete, "JBIG2 encoder: pages added after the dictionary was made");
    // One byte per pixel; a pixel is cleared once its component is taken.
    const size_t w = width;
    const uint64_t pixels = Common::CheckedMul(uint64_t(width), uint64_t(height));
    VQZ_CHECK(pixels < 0xFFFFFFFFull, "JBIG2 encoder: the page has too many pixels");
    std::vector<uint8_t> image(static_cast<size_t>(pixels));
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* row = bits + y * stride;
        uint8_t* dest = image.data() + y * w;
        for (size_t x = 0; x < w; ++x)
            dest[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
    PageData page{width, height, {}, {}, 0};
    // Pixel positions fit 32 bits (checked above), which halves these lists.
    std::vector<uint32_t> stack;
    std::vector<uint32_t> component;
    for (size_t start = 0; start < image.size(); ++start) {
        if (!image[start])
            continue;
        // Collect the 8-connected component of `start`.
        component.clear();
        stack.assign(1, static_cast<uint32_t>(start));
        image[start] = 0;
        size_t x0 = start % w, x1 = x0, y0 = start / w, y1 = y0;
        while (!stack.empty()) {
            const size_t p = stack.back();
            stack.pop_back();
            component.push_back(p);
            const size_t px = p % w, py = p / w;
            x0 = std::min(x0, px);
            x1 = std::max(x1, px);
            y0 = std::min(y0, py);
            y1 = std::max(y1, py);
            for (size_t ny = py ? py - 1 : 0; ny <= py + 1 && ny < height; ++ny)
                for (size_t nx = px ? px - 1 : 0; nx <= px + 1 && nx < w; ++nx) {
                    const size_t q = ny * w + nx;
                    if (image[q]) {
                        image[q] = 0;
                        stack.push_back(static_cast<uint32_t>(q));
                    }
                }
        }
        const size_t cw = x1 - x0 + 1, ch = y1 - y0 + 1;
        if (cw > kMaxSymbolSide || ch > kMaxSymbolSide) {
            if (page.rest.empty()) {
                page.rest_stride = (w + 7) / 8;
                page.rest.assign(page.rest_stride * height, 0);
            }
            for (size_t p : component)
                page.rest[(p / w) * page.rest_stride + (p % w) / 8] |=
                    static_cast<uint8_t>(0x80 >> (p % w % 8));
            continue;
        }
        Shape shape;
        shape.width = static_cast<uint32_t>(cw);
        shape.height = static_cast<uint32_t>(ch);
        shape.pixels.assign(cw * ch, 0);
        for (size_t p : component) {
            const size_t sx = p % w - x0, sy = p / w - y0;
            shape.pixels[sy * cw + sx] = 1;
            shape.sum_x += sx;
            shape.sum_y += sy;
        }
        shape.black = component.size();
        const State::Match m = mp_state->ClassOf(std::move(shape));
        // A near match goes where the centroids meet, kept on the page.
        page.glyphs.push_back({static_cast<uint32_t>(std::max<int64_t>(0, int64_t(x0) + m.dx)),
                               static_cast<uint32_t>(std::max<int64_t>(0, int64_t(y0) + m.dy)),
                               m.shape});
    }
    mp_state->pages.push_back(std::move(page));
}

std::vector<uint8_t> Jbig2Encoder::PagesComplete() {
    State& s = *mp_state;
    s.complete = true;
    const auto count = static_cast<uint32_t>(s.shapes.size());
    if (count == 0)
        return {};
    // Symbols go into the dictionary by height, then by width.
    std::vector<uint32_t> order(count);
    for (uint32_t i = 0; i < count; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const Shape &sa = s.shapes[a], &sb = s.shapes[b];
        return sa.height != sb.height ? sa.height < sb.height : sa.width < sb.width;
    });
    s.dict_index.assign(count, 0);
    for (uint32_t i = 0; i < count; ++i)
        s.dict_index[order[i]] = i;

    MQEncoder mq;
    Contexts generic(65536);
    IntCoder height_delta, width_delta, export_run;
    uint32_t class_height = 0;
    for (size_t i = 0; i < count;) {
        const uint32_t h = s.shapes[order[i]].height;
        height_delta.Encode(mq, int64_t(h) - class_height);
        class_height = h;
        uint32_t symbol_width = 0;
        for (; i < count && s.shapes[order[i]].height == h; ++i) {
            const Shape& shape = s.shapes[order[i]];
            width_delta.Encode(mq, int64_t(shape.width) - symbol_width);
            symbol_width = shape.width;
            CodeGeneric(mq, generic, shape.width, shape.height, false,
                        [&](uint32_t y, uint8_t* dest) {
                            std::memcpy(dest, shape.pixels.data() + size_t(y) * shape.width,
                                        shape.width);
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
    PutAt(data);
    PutBE32(data, count); // exported
    PutBE32(data, count); // new
    data.insert(data.end(), code.begin(), code.end());
    std::vector<uint8_t> out;
    PutSegment(out, kDictSegment, kSymbolDictionary, 0, data);
    return out;
}

std::vector<uint8_t> Jbig2Encoder::ProducePage(size_t index) {
    State& s = *mp_state;
    VQZ_CHECK(s.complete, "JBIG2 encoder: the dictionary has not been made");
    VQZ_CHECK(index < s.pages.size(), "JBIG2 encoder: no page %zu", index);
    PageData& page = s.pages[index];
    std::vector<uint8_t> out;
    PutPageInfo(out, page.width, page.height);
    if (!page.glyphs.empty()) {
        // Each glyph by its bottom row (T) and left column (S), in strip
        // order, then from left to right.
        struct Placed {
            int64_t t;
            int64_t s;
            uint32_t shape;
        };
        std::vector<Placed> glyphs;
        glyphs.reserve(page.glyphs.size());
        for (const Placement& g : page.glyphs)
            glyphs.push_back({int64_t(g.y) + s.shapes[g.shape].height - 1, g.x, g.shape});
        std::sort(glyphs.begin(), glyphs.end(), [](const Placed& a, const Placed& b) {
            const int64_t sa = a.t / kStrips, sb = b.t / kStrips;
            return sa != sb ? sa < sb : a.s != b.s ? a.s < b.s : a.t < b.t;
        });
        uint32_t id_length = 0;
        while ((uint64_t(1) << id_length) < s.shapes.size())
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
                cur = g.s + s.shapes[g.shape].width - 1;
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
                         page.rest_stride);
    return out;
}

std::vector<uint8_t> EncodeGenericPage(uint32_t width, uint32_t height, const uint8_t* bits,
                                       size_t stride) {
    VQZ_CHECK(width > 0 && height > 0 && width < 0x80000000u && height < 0x80000000u,
              "JBIG2 encoder: the page size is not usable");
    std::vector<uint8_t> out;
    PutPageInfo(out, width, height);
    PutGenericRegion(out, kGenericSegment, width, height, bits, stride);
    return out;
}

} // namespace Filters
} // namespace vqz
