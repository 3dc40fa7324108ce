/*
 * Classes a page's connected components by shape and hands back where each class's shape is to be
 * drawn, plus a bitmap of the black pixels no class took. AddPage copies the packed rows into a
 * Leptonica image, has the library find and class the components, then walks them in order,
 * erasing each from the leftover bitmap and recording a placement. The library's classifier and
 * the list of shapes live in Impl and grow together from page to page, so a class number stays
 * valid as an index for later pages. Library calls go through a table of function pointers bound
 * once per process, and small owner structs free the library's objects when a check throws.
 */
#include "Filters/JBIG2Enc/CorrelationClasser.h"

#include "Common/Exception.h"
#include "Platform/SharedLibrary.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace vqz {
namespace JBIG2Enc {

namespace {

// Leptonica is opened when the first classer is made: only saves that
// compress images with JBIG2 need it.
struct LeptApi {
    decltype(&::leptSetStderrHandler) leptSetStderrHandler;
    decltype(&::jbCorrelationInitWithoutComponents) jbCorrelationInitWithoutComponents;
    decltype(&::jbGetComponents) jbGetComponents;
    decltype(&::jbAddPageComponents) jbAddPageComponents;
    decltype(&::jbClasserDestroy) jbClasserDestroy;
    decltype(&::pixCreate) pixCreate;
    decltype(&::pixDestroy) pixDestroy;
    decltype(&::pixGetData) pixGetData;
    decltype(&::pixGetWpl) pixGetWpl;
    decltype(&::pixGetWidth) pixGetWidth;
    decltype(&::pixGetHeight) pixGetHeight;
    decltype(&::pixEndianByteSwap) pixEndianByteSwap;
    decltype(&::pixSetPadBits) pixSetPadBits;
    decltype(&::pixaGetCount) pixaGetCount;
    decltype(&::pixaGetPix) pixaGetPix;
    decltype(&::pixaDestroy) pixaDestroy;
    decltype(&::boxaGetBoxGeometry) boxaGetBoxGeometry;
    decltype(&::boxaDestroy) boxaDestroy;
    decltype(&::numaGetCount) numaGetCount;
    decltype(&::numaGetIValue) numaGetIValue;
};

// The library reports failures on stderr as well as by its results; only
// the results count here (they become exceptions).
void DropMessage(const char*) {}

const LeptApi& Leptonica() {
    static const LeptApi api = [] {
        // Static, so the library stays open as long as the pointers bound from it are in use.
        static Platform::SharedLibrary lib(FOLIAN_LEPT_SONAME);
        LeptApi a{};
        // The single & tries each Bind even after one has failed; ok is true only when all of them
        // succeeded.
        const bool ok =
            lib.Bind(a.leptSetStderrHandler, "leptSetStderrHandler") &
            lib.Bind(a.jbCorrelationInitWithoutComponents, "jbCorrelationInitWithoutComponents") &
            lib.Bind(a.jbGetComponents, "jbGetComponents") &
            lib.Bind(a.jbAddPageComponents, "jbAddPageComponents") &
            lib.Bind(a.jbClasserDestroy, "jbClasserDestroy") & lib.Bind(a.pixCreate, "pixCreate") &
            lib.Bind(a.pixDestroy, "pixDestroy") & lib.Bind(a.pixGetData, "pixGetData") &
            lib.Bind(a.pixGetWpl, "pixGetWpl") & lib.Bind(a.pixGetWidth, "pixGetWidth") &
            lib.Bind(a.pixGetHeight, "pixGetHeight") &
            lib.Bind(a.pixEndianByteSwap, "pixEndianByteSwap") &
            lib.Bind(a.pixSetPadBits, "pixSetPadBits") &
            lib.Bind(a.pixaGetCount, "pixaGetCount") & lib.Bind(a.pixaGetPix, "pixaGetPix") &
            lib.Bind(a.pixaDestroy, "pixaDestroy") &
            lib.Bind(a.boxaGetBoxGeometry, "boxaGetBoxGeometry") &
            lib.Bind(a.boxaDestroy, "boxaDestroy") & lib.Bind(a.numaGetCount, "numaGetCount") &
            lib.Bind(a.numaGetIValue, "numaGetIValue");
        // A throw here leaves `api` uninitialised, so the next call to Leptonica() runs the
        // binding again.
        VQZ_CHECK(ok, "Unable to load the Leptonica library (%s)", lib.SoName().c_str());
        a.leptSetStderrHandler(&DropMessage);
        return a;
    }();
    return api;
}

// Owners of the library's objects.
struct PixOwner {
    // Null means nothing to free. pixDestroy drops one reference, so a clone can be held here
    // while its array still owns the same image.
    PIX* pix = nullptr;
    ~PixOwner() {
        if (pix)
            Leptonica().pixDestroy(&pix);
    }
};

// Receives both results of jbGetComponents; each is freed on its own, so a call that filled only
// one of them does not leak it.
struct ComponentsOwner {
    BOXA* boxa = nullptr;
    PIXA* pixa = nullptr;
    ~ComponentsOwner() {
        if (boxa)
            Leptonica().boxaDestroy(&boxa);
        if (pixa)
            Leptonica().pixaDestroy(&pixa);
    }
};

// A 1-bit image's pixels, one byte each.
Shape Unpack(const LeptApi& l, PIX* pix) {
    Shape s;
    s.width = static_cast<uint32_t>(l.pixGetWidth(pix));
    s.height = static_cast<uint32_t>(l.pixGetHeight(pix));
    s.pixels.resize(size_t(s.width) * s.height);
    // Rows are `wpl` 32-bit words apart and the leftmost pixel is a word's highest bit: x = 33 is
    // read from word 1, bit 30.
    const l_uint32* data = l.pixGetData(pix);
    const size_t wpl = static_cast<size_t>(l.pixGetWpl(pix));
    for (size_t y = 0; y < s.height; ++y) {
        const l_uint32* row = data + y * wpl;
        uint8_t* dest = s.pixels.data() + y * s.width;
        for (size_t x = 0; x < s.width; ++x)
            dest[x] = static_cast<uint8_t>((row[x >> 5] >> (31 - (x & 31))) & 1);
    }
    return s;
}

// Where a class's shape goes, relative to the top-left corner of a component
// of about its size, so that the two differ in the fewest pixels: the
// offset of the largest overlap, the smallest offset among equals. The
// offsets tried reach one pixel beyond the difference in size each way (two
// at most). The classifier's own placements are at times a pixel off.
std::pair<int64_t, int64_t> BestOffset(const Shape& model, const Shape& component) {
    // Equal sizes give a reach of 1; sizes 10 and 11 give 2, and so does any larger difference.
    auto reach = [](uint32_t a, uint32_t b) -> int64_t {
        return std::min<int64_t>(2, (a > b ? a - b : b - a) + 1);
    };
    const int64_t reach_x = reach(model.width, component.width);
    const int64_t reach_y = reach(model.height, component.height);
    // Pixels outside the shape read as white, so a shifted model can be sampled beyond its edges.
    auto at = [](const Shape& s, int64_t x, int64_t y) -> uint8_t {
        return x >= 0 && y >= 0 && x < s.width && y < s.height
                   ? s.pixels[size_t(y) * s.width + size_t(x)]
                   : 0;
    };
    std::pair<int64_t, int64_t> best{0, 0};
    // Starting at -1 lets the first offset tried win even when nothing overlaps.
    int64_t best_overlap = -1, best_distance = 0;
    for (int64_t dy = -reach_y; dy <= reach_y; ++dy)
        for (int64_t dx = -reach_x; dx <= reach_x; ++dx) {
            // The black counts of both shapes are fixed, and the differing pixels number their sum
            // minus twice the overlap, so the largest overlap gives the fewest differences.
            int64_t overlap = 0;
            for (int64_t y = 0; y < component.height; ++y)
                for (int64_t x = 0; x < component.width; ++x)
                    overlap += component.pixels[size_t(y) * component.width + size_t(x)] &
                               at(model, x - dx, y - dy);
            const int64_t distance = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
            // Among equal overlaps at equal distance the first one scanned stays, the topmost and
            // then the leftmost.
            if (overlap > best_overlap || (overlap == best_overlap && distance < best_distance)) {
                best = {dx, dy};
                best_overlap = overlap;
                best_distance = distance;
            }
        }
    return best;
}

} // namespace

// State kept across pages. `shapes` is indexed by the classifier's class number, so entries must
// be added in class order and never removed or reordered.
struct CorrelationClasser::Impl {
    const LeptApi& lept = Leptonica();
    JBCLASSER* classer = nullptr;
    std::vector<Shape> shapes;

    ~Impl() {
        if (classer)
            lept.jbClasserDestroy(&classer);
    }
};

CorrelationClasser::CorrelationClasser(float threshold, float weight, uint32_t max_side)
    : mp_impl(std::make_unique<Impl>()) {
    // The cap keeps the conversion to a signed 32-bit value positive; a limit of 0xFFFFFFFF would
    // otherwise turn into -1.
    const l_int32 side = static_cast<l_int32>(std::min<uint32_t>(max_side, 1u << 20));
    mp_impl->classer = mp_impl->lept.jbCorrelationInitWithoutComponents(
        JB_CONN_COMPS, side, side, std::clamp(threshold, kMinThreshold, kMaxThreshold),
        std::clamp(weight, 0.0f, 1.0f));
    VQZ_CHECK(mp_impl->classer, "JBIG2 encoder: the shape classifier could not be made");
}

// Defined here because destroying the unique_ptr needs the complete Impl.
CorrelationClasser::~CorrelationClasser() = default;

size_t CorrelationClasser::ClassCount() const { return mp_impl->shapes.size(); }

// Throws std::out_of_range for an index that is not a class yet.
const Shape& CorrelationClasser::ShapeOf(size_t index) const { return mp_impl->shapes.at(index); }

// `bits` must hold `height` rows of at least (width + 7) / 8 readable bytes each. New placements
// go behind those already in `glyphs`, while the old contents of `rest` are replaced.
void CorrelationClasser::AddPage(uint32_t width, uint32_t height, const uint8_t* bits,
                                 size_t stride, std::vector<Placement>& glyphs,
                                 std::vector<uint8_t>& rest) {
    const LeptApi& l = mp_impl->lept;
    // The upper bound keeps both sizes positive when they are cast to l_int32.
    VQZ_CHECK(width > 0 && height > 0 && width < 0x80000000u && height < 0x80000000u,
              "JBIG2 encoder: the page size is not usable");
    PixOwner page;
    page.pix = l.pixCreate(static_cast<l_int32>(width), static_cast<l_int32>(height), 1);
    VQZ_CHECK(page.pix, "JBIG2 encoder: no memory for a %u x %u page", width, height);
    // Rows of the library's 32-bit words hold the bytes in reading order
    // once swapped into the machine's word order.
    const size_t row_bytes = (size_t(width) + 7) / 8;
    // The library pads rows to whole words: at width 33 a row has 5 bytes of data but takes 2
    // words, so the two row steps differ.
    const size_t wpl = static_cast<size_t>(l.pixGetWpl(page.pix));
    l_uint32* data = l.pixGetData(page.pix);
    for (size_t y = 0; y < height; ++y)
        std::memcpy(data + y * wpl, bits + y * stride, row_bytes);
    l.pixEndianByteSwap(page.pix);
    // Clears what the caller's last bytes hold beyond the width, so that stray bits cannot become
    // or join components. It works on words, hence after the swap.
    l.pixSetPadBits(page.pix, 0);

    ComponentsOwner comps;
    // Components over the classifier's size limits are left out of both arrays, which is why their
    // pixels are still in `rest` at the end.
    VQZ_CHECK(l.jbGetComponents(page.pix, JB_CONN_COMPS, mp_impl->classer->maxwidth,
                                mp_impl->classer->maxheight, &comps.boxa, &comps.pixa) == 0 &&
                  comps.boxa && comps.pixa,
              "JBIG2 encoder: the page's components could not be found");
    // `naclass` lists the class of each component of all pages so far, so its length must be read
    // before this page is added. With 40 earlier components, this page's component i is entry 40 +
    // i.
    const l_int32 base = l.numaGetCount(mp_impl->classer->naclass);
    VQZ_CHECK(l.jbAddPageComponents(mp_impl->classer, page.pix, comps.boxa, comps.pixa) == 0,
              "JBIG2 encoder: the page's components could not be classed");
    const l_int32 count = l.pixaGetCount(comps.pixa);
    // Anything but one new entry per component would pair boxes with the wrong classes below.
    VQZ_CHECK(l.numaGetCount(mp_impl->classer->naclass) == base + count,
              "JBIG2 encoder: the classifier lost components");

    // Every black pixel starts in the rest; classed components leave it.
    rest.assign(row_bytes * height, 0);
    for (size_t y = 0; y < height; ++y) {
        uint8_t* row = rest.data() + y * row_bytes;
        std::memcpy(row, bits + y * stride, row_bytes);
        // Blanks the padding bits of the last byte: width 13 leaves 5 pixels there, and 0xFF00 >>
        // 5 has the low byte 0xF8. A multiple of 8 must skip this, as the mask would be 0.
        if (width % 8)
            row[row_bytes - 1] &= static_cast<uint8_t>(0xFF00u >> (width % 8));
    }
    for (l_int32 i = 0; i < count; ++i) {
        l_int32 cls = 0, bx = 0, by = 0, bw = 0, bh = 0;
        l.numaGetIValue(mp_impl->classer->naclass, base + i, &cls);
        l.boxaGetBoxGeometry(comps.boxa, i, &bx, &by, &bw, &bh);
        PixOwner instance;
        // A clone shares the pixels with `comps.pixa` and only adds a reference, which `instance`
        // gives back.
        instance.pix = l.pixaGetPix(comps.pixa, i, L_CLONE);
        VQZ_CHECK(instance.pix && cls >= 0 && bx >= 0 && by >= 0,
                  "JBIG2 encoder: a component could not be read");
        Shape shape = Unpack(l, instance.pix);
        // Keeps the writes into `rest` below within its rows.
        VQZ_CHECK(size_t(bx) + shape.width <= width && size_t(by) + shape.height <= height,
                  "JBIG2 encoder: a component lies outside the page");
        // Only the component's own black pixels are cleared, not its whole box, since boxes of
        // different components can overlap. Column 10 is byte 1, mask 0x20.
        for (size_t y = 0; y < shape.height; ++y)
            for (size_t x = 0; x < shape.width; ++x)
                if (shape.pixels[y * shape.width + x]) {
                    const size_t px = size_t(bx) + x;
                    rest[(size_t(by) + y) * row_bytes + px / 8] &=
                        static_cast<uint8_t>(~(0x80u >> (px % 8)));
                }
        // The first member of a class is its shape: classes are numbered
        // in the order they are made.
        const auto index = static_cast<uint32_t>(cls);
        bool exact = true;
        // `shape` is moved from in this branch; `exact` stays true, so it is not read again.
        if (index == mp_impl->shapes.size()) {
            mp_impl->shapes.push_back(std::move(shape));
        } else {
            VQZ_CHECK(index < mp_impl->shapes.size(), "JBIG2 encoder: a class has no shape");
            const Shape& model = mp_impl->shapes[index];
            // A component can join a class without being identical to its shape, or even of the
            // same size.
            exact = model.width == shape.width && model.height == shape.height &&
                    model.pixels == shape.pixels;
        }
        if (exact) {
            glyphs.push_back({bx, by, index});
        } else {
            // The offset is from the component's corner to the shape's, so a component at column 0
            // can yield -1.
            const auto [dx, dy] = BestOffset(mp_impl->shapes[index], shape);
            glyphs.push_back({int64_t(bx) + dx, int64_t(by) + dy, index});
        }
    }
    // An empty vector tells the caller that no region is needed for leftovers.
    if (std::all_of(rest.begin(), rest.end(), [](uint8_t b) { return b == 0; }))
        rest.clear();
}

} // namespace JBIG2Enc
} // namespace vqz
