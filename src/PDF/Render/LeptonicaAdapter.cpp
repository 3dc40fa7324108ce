/*
 * Wraps the Leptonica calls used to reduce bitmaps, behind functions that take plain integers and
 * Pix pointers. Leptonica() loads the library on first use and keeps a table of its functions,
 * through which the calls here go. Caller's rows enter through WrapRows and leave through
 * ReleaseWrapped, while a Pix that the library allocated ends with Destroy. Some functions throw
 * on failure and others return null or false, so a caller has to know which kind it uses.
 */
#include "PDF/Render/LeptonicaAdapter.h"

#include "Common/Exception.h"
#include "Platform/SharedLibrary.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <mutex>

namespace vqz {
namespace PDF {
namespace Lept {

namespace {

// Leptonica is opened when a bitmap is first reduced, not at start-up: most
// conversions reduce none, and loading it (with the image libraries it
// needs) costs every process a noticeable share of its start-up.
struct LeptApi {
    // decltype only names the functions: the pointer types follow Leptonica's header, yet nothing
    // here has to be linked against the library.
    decltype(&::leptSetStderrHandler) leptSetStderrHandler;
    decltype(&::pixCreateHeader) pixCreateHeader;
    decltype(&::pixSetWpl) pixSetWpl;
    decltype(&::pixSetData) pixSetData;
    decltype(&::pixDestroy) pixDestroy;
    decltype(&::pixEndianByteSwap) pixEndianByteSwap;
    decltype(&::pixThresholdToBinary) pixThresholdToBinary;
    decltype(&::pixDitherToBinary) pixDitherToBinary;
    decltype(&::pixOctreeQuantByPopulation) pixOctreeQuantByPopulation;
    decltype(&::pixClone) pixClone;
    decltype(&::pixGetWidth) pixGetWidth;
    decltype(&::pixGetHeight) pixGetHeight;
    decltype(&::pixGetDepth) pixGetDepth;
    decltype(&::pixGetWpl) pixGetWpl;
    decltype(&::pixGetData) pixGetData;
    decltype(&::pixGetColormap) pixGetColormap;
    decltype(&::pixcmapGetCount) pixcmapGetCount;
    decltype(&::pixcmapGetColor) pixcmapGetColor;
    decltype(&::pixConvertTo8) pixConvertTo8;
    decltype(&::makeRGBToIndexTables) makeRGBToIndexTables;
    decltype(&::lept_free) lept_free;
    decltype(&::pixCreate) pixCreate;
    decltype(&::pixcmapCreate) pixcmapCreate;
    decltype(&::pixcmapDestroy) pixcmapDestroy;
    decltype(&::pixSetColormap) pixSetColormap;
    decltype(&::pixcmapAddColor) pixcmapAddColor;
    decltype(&::lheapCreate) lheapCreate;
    decltype(&::lheapAdd) lheapAdd;
    decltype(&::lheapRemove) lheapRemove;
    decltype(&::lheapDestroy) lheapDestroy;
};

const LeptApi& Leptonica()
{
    // A local static is initialised once, even with several threads. If the check below throws, it
    // stays uninitialised and the next call tries again.
    static const LeptApi api = [] {
        // Static as well, because the bound pointers are of use only while the library stays
        // loaded.
        static Platform::SharedLibrary lib(FOLIAN_LEPT_SONAME);
        LeptApi a{};
        // The single & calls Bind for the whole list even after one has failed; one missing
        // function is enough to fail the check.
        const bool ok = lib.Bind(a.leptSetStderrHandler, "leptSetStderrHandler") &
                      lib.Bind(a.pixCreateHeader, "pixCreateHeader") &
                      lib.Bind(a.pixSetWpl, "pixSetWpl") &
                      lib.Bind(a.pixSetData, "pixSetData") &
                      lib.Bind(a.pixDestroy, "pixDestroy") &
                      lib.Bind(a.pixEndianByteSwap, "pixEndianByteSwap") &
                      lib.Bind(a.pixThresholdToBinary, "pixThresholdToBinary") &
                      lib.Bind(a.pixDitherToBinary, "pixDitherToBinary") &
                      lib.Bind(a.pixOctreeQuantByPopulation, "pixOctreeQuantByPopulation") &
                      lib.Bind(a.pixClone, "pixClone") &
                      lib.Bind(a.pixGetWidth, "pixGetWidth") &
                      lib.Bind(a.pixGetHeight, "pixGetHeight") &
                      lib.Bind(a.pixGetDepth, "pixGetDepth") &
                      lib.Bind(a.pixGetWpl, "pixGetWpl") &
                      lib.Bind(a.pixGetData, "pixGetData") &
                      lib.Bind(a.pixGetColormap, "pixGetColormap") &
                      lib.Bind(a.pixcmapGetCount, "pixcmapGetCount") &
                      lib.Bind(a.pixcmapGetColor, "pixcmapGetColor") &
                      lib.Bind(a.pixConvertTo8, "pixConvertTo8") &
                      lib.Bind(a.makeRGBToIndexTables, "makeRGBToIndexTables") &
                      lib.Bind(a.lept_free, "lept_free") &
                      lib.Bind(a.pixCreate, "pixCreate") &
                      lib.Bind(a.pixcmapCreate, "pixcmapCreate") &
                      lib.Bind(a.pixcmapDestroy, "pixcmapDestroy") &
                      lib.Bind(a.pixSetColormap, "pixSetColormap") &
                      lib.Bind(a.pixcmapAddColor, "pixcmapAddColor") &
                      lib.Bind(a.lheapCreate, "lheapCreate") &
                      lib.Bind(a.lheapAdd, "lheapAdd") &
                      lib.Bind(a.lheapRemove, "lheapRemove") &
                      lib.Bind(a.lheapDestroy, "lheapDestroy");
        VQZ_CHECK(ok, "Unable to load the Leptonica library (%s)", lib.SoName().c_str());
        return a;
    }();
    return api;
}

} // namespace

namespace {

// Leptonica prints its error reports to stderr; a converter that prints to
// the console must not show them. Failures still reach the caller as null
// results, which the callers turn into exceptions.
void DropMessage(const char*) {}

void Silence()
{
    static std::once_flag once;
    // If loading throws, the flag stays unset, so a later call tries again.
    std::call_once(once, [] { Leptonica().leptSetStderrHandler(DropMessage); });
}

} // namespace

// The bytes of a row padded to whole 32-bit words. For 33 pixels of 1 bit, (33 + 31) / 32 gives 2
// words, so 8 bytes. The 64-bit product cannot overflow.
uint64_t RowBytes(uint32_t width, uint32_t depth)
{
    return (uint64_t{width} * depth + 31) / 32 * 4;
}

bool Holds(uint32_t width, uint32_t height, uint32_t depth)
{
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX)
        return false;
    const uint64_t row = RowBytes(width, depth);
    // Dividing the limit by the height, which is not 0 here, avoids a product of row and height
    // that could overflow.
    return row / 4 <= kMaxWordsPerLine && row <= kMaxImageBytes / height;
}

// Describes the caller's rows as a Pix without copying them, so they must outlive it. It has to be
// given back with ReleaseWrapped: Destroy would have Leptonica free memory that belongs to the
// caller.
Pix* WrapRows(uint8_t* data, uint32_t width, uint32_t height, uint32_t depth, uint64_t stride)
{
    Silence();
    VQZ_CHECK(data != nullptr, "No pixel rows to describe");
    VQZ_CHECK(depth == 1 || depth == 8 || depth == 32, "Unsupported bitmap depth %u", depth);
    VQZ_CHECK(width > 0 && height > 0 && width <= INT32_MAX && height <= INT32_MAX, "Bad image dimensions");
    VQZ_CHECK(stride % 4 == 0, "The row stride %llu is not a multiple of 4", static_cast<unsigned long long>(stride));
    const uint64_t row_bits = static_cast<uint64_t>(width) * depth;
    // Compared in bits: 100 pixels of 8 bits need 800, so a stride of 100 bytes passes and one of
    // 96, with 768 bits, throws.
    VQZ_CHECK(stride * 8 >= row_bits, "The row stride %llu is shorter than a row", static_cast<unsigned long long>(stride));
    // stride <= kMaxImageBytes / height keeps stride * height in range.
    VQZ_CHECK(stride <= kMaxImageBytes / height, "Bad image dimensions: the bitmap is too large to reduce");

    Pix* pix = Leptonica().pixCreateHeader(static_cast<l_int32>(width), static_cast<l_int32>(height), static_cast<l_int32>(depth));
    VQZ_CHECK(pix != nullptr, "Unable to describe the bitmap");
    // The header starts with the shortest row length for its width; the caller's rows may be
    // padded further. Leptonica counts in 32-bit words, hence the multiple of 4 demanded above.
    Leptonica().pixSetWpl(pix, static_cast<l_int32>(stride / 4));
    Leptonica().pixSetData(pix, reinterpret_cast<l_uint32*>(data));
    return pix;
}

void ReleaseWrapped(Pix* pix) noexcept
{
    if (!pix)
        return;
    // Detaches the caller's rows first, since pixDestroy frees whatever data the Pix still holds.
    Leptonica().pixSetData(pix, nullptr);
    Leptonica().pixDestroy(&pix);
}

// Works in place. Leptonica keeps the leftmost pixel in the highest bits of each 32-bit word, so
// on a little-endian machine rows in byte order need this swap; a second swap restores them. On a
// big-endian machine it changes nothing.
void EndianSwap(Pix* pix)
{
    VQZ_CHECK(Leptonica().pixEndianByteSwap(pix) == 0, "Unable to reorder the bitmap's bytes");
}

// Pixels below the threshold become 1, which is black at this depth: with 128, grey 127 gives 1
// and grey 128 gives 0. The result is a new Pix for the caller to destroy, or null on failure.
Pix* ThresholdToBinary(Pix* pix, int threshold)
{
    Silence();
    return Leptonica().pixThresholdToBinary(pix, threshold);
}

Pix* DitherToBinary(Pix* pix)
{
    Silence();
    return Leptonica().pixDitherToBinary(pix);
}

Pix* OctreeQuantByPopulation(Pix* pix, int level, bool dither)
{
    Silence();
    return Leptonica().pixOctreeQuantByPopulation(pix, level, dither ? 1 : 0);
}

Pix* ConvertTo8(Pix* pix)
{
    Silence();
    // The 1 asks for a result that has a colour map.
    return Leptonica().pixConvertTo8(pix, 1);
}

// Fills three tables that give the bits each channel value adds to an octree cell's index; the
// three are combined with OR.
void OctreeIndexTables(int level, uint32_t red[256], uint32_t green[256], uint32_t blue[256])
{
    Silence();
    l_uint32* tables[3] = {nullptr, nullptr, nullptr};
    const bool made = Leptonica().makeRGBToIndexTables(level, &tables[0], &tables[1], &tables[2]) == 0;
    uint32_t* const out[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c) {
        if (made && tables[c])
            std::copy(tables[c], tables[c] + 256, out[c]);
    }
    // The tables come from Leptonica's allocator and must go back to it.
    for (l_uint32* table : tables)
        if (table)
            Leptonica().lept_free(table);
    // Checked only after the tables are freed, so that the exception does not leak them.
    VQZ_CHECK(made && tables[0] && tables[1] && tables[2], "Unable to make the octree index tables");
}

Pix* CreateColourMapped8(uint32_t width, uint32_t height)
{
    Silence();
    // A size above INT32_MAX would turn negative in the casts below. Here a bad size gives null,
    // where WrapRows throws.
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX)
        return nullptr;
    Pix* pix = Leptonica().pixCreate(static_cast<l_int32>(width), static_cast<l_int32>(height), 8);
    if (!pix)
        return nullptr;
    PIXCMAP* cmap = Leptonica().pixcmapCreate(8);
    // Once set, the colour map belongs to the Pix and is freed with it.
    if (!cmap || Leptonica().pixSetColormap(pix, cmap) != 0) {
        if (cmap)
            Leptonica().pixcmapDestroy(&cmap);
        Leptonica().pixDestroy(&pix);
        return nullptr;
    }
    return pix;
}

// Appends the colour, so its index is the palette size before the call. False when there is no
// colour map or it is full: after 256 colours at 8 bits, the next one fails.
bool AddPaletteColour(Pix* pix, uint8_t red, uint8_t green, uint8_t blue)
{
    PIXCMAP* cmap = Leptonica().pixGetColormap(pix);
    return cmap && Leptonica().pixcmapAddColor(cmap, red, green, blue) == 0;
}

// Leptonica orders the items by the float at the start of each, so an item must begin with its key
// and keep it unchanged while in the heap. Decreasing order makes Remove return the largest key
// first.
FloatKeyHeap::FloatKeyHeap() : mp_heap(nullptr)
{
    Silence();
    mp_heap = Leptonica().lheapCreate(0, L_SORT_DECREASING);
    VQZ_CHECK(mp_heap != nullptr, "Unable to make a heap");
}

FloatKeyHeap::~FloatKeyHeap()
{
    // The items are the caller's: only the heap goes.
    Leptonica().lheapDestroy(&mp_heap, 0);
}

void FloatKeyHeap::Add(void* item)
{
    VQZ_CHECK(Leptonica().lheapAdd(mp_heap, item) == 0, "Unable to add to a heap");
}

// Null when the heap is empty.
void* FloatKeyHeap::Remove()
{
    return Leptonica().lheapRemove(mp_heap);
}

// Adds a reference instead of copying: both share the same pixels, and each reference needs its
// own Destroy.
Pix* Clone(Pix* pix)
{
    return pix ? Leptonica().pixClone(pix) : nullptr;
}

// Drops one reference; the pixels go with the last. Only the local pointer is cleared, so the
// caller must not use its own again.
void Destroy(Pix* pix) noexcept
{
    if (pix)
        Leptonica().pixDestroy(&pix);
}

uint32_t Width(const Pix* pix)
{
    return static_cast<uint32_t>(Leptonica().pixGetWidth(pix));
}

uint32_t Height(const Pix* pix)
{
    return static_cast<uint32_t>(Leptonica().pixGetHeight(pix));
}

uint32_t Depth(const Pix* pix)
{
    return static_cast<uint32_t>(Leptonica().pixGetDepth(pix));
}

uint32_t WordsPerLine(const Pix* pix)
{
    return static_cast<uint32_t>(Leptonica().pixGetWpl(pix));
}

// Rows lie WordsPerLine times 4 bytes apart. Until EndianSwap has run, a little-endian machine has
// pixel 0 of an 8-bit row at byte 3.
uint8_t* Data(Pix* pix)
{
    return reinterpret_cast<uint8_t*>(Leptonica().pixGetData(pix));
}

uint32_t PaletteSize(Pix* pix)
{
    PIXCMAP* cmap = Leptonica().pixGetColormap(pix);
    return cmap ? static_cast<uint32_t>(Leptonica().pixcmapGetCount(cmap)) : 0;
}

bool PaletteEntry(Pix* pix, uint32_t index, uint8_t& red, uint8_t& green, uint8_t& blue)
{
    PIXCMAP* cmap = Leptonica().pixGetColormap(pix);
    // Failure leaves the caller's three values untouched.
    if (!cmap || index >= static_cast<uint32_t>(Leptonica().pixcmapGetCount(cmap)))
        return false;
    l_int32 r = 0, g = 0, b = 0;
    if (Leptonica().pixcmapGetColor(cmap, static_cast<l_int32>(index), &r, &g, &b) != 0)
        return false;
    red = static_cast<uint8_t>(r);
    green = static_cast<uint8_t>(g);
    blue = static_cast<uint8_t>(b);
    return true;
}

} // namespace Lept
} // namespace PDF
} // namespace vqz
