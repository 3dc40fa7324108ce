// The one adapter over Leptonica: 1-bit thresholding and dithering, octree
// colour quantisation and the image records they work on.
//
// Leptonica reports failures by returning null and by printing; this file is
// the only one that includes its header. Its messages are dropped (they are
// turned into our exceptions by the callers of the reductions), and every
// image handed out is owned by the caller, who frees it with Destroy.
//
// Leptonica keeps pixels most-significant-first inside native 32-bit words;
// EndianSwap converts a whole image between that and plain byte order.
#pragma once

#include <cstdint>

struct Pix;
struct L_Heap;

namespace vqz {
namespace PDF {
namespace Lept {

// Leptonica refuses images of 2 GiB or more (4 x words per line x height)
// and rows of 2^24 words (of 32 bits) or more.
constexpr uint64_t kMaxImageBytes = (uint64_t{1} << 31) - 1;
constexpr uint64_t kMaxWordsPerLine = (uint64_t{1} << 24) - 1;

// The bytes of a row of `width` pixels of `depth` bits as Leptonica keeps
// it: whole 32-bit words.
uint64_t RowBytes(uint32_t width, uint32_t depth);
// Whether Leptonica holds an image of width x height pixels of `depth`
// bits: at least one pixel, sides within int32, rows of at most
// kMaxWordsPerLine words and at most kMaxImageBytes in all.
bool Holds(uint32_t width, uint32_t height, uint32_t depth);

// An image record over the caller's rows without copying them: width x
// height pixels of `depth` bits, rows `stride` bytes apart (a multiple of 4,
// at least the row length). The rows stay the caller's; release the record
// with ReleaseWrapped, never with Destroy. Throws when the sizes cannot be
// described ("Bad image dimensions" style messages) or the record cannot be
// made.
Pix* WrapRows(uint8_t* data, uint32_t width, uint32_t height, uint32_t depth, uint64_t stride);
// Frees a record made by WrapRows, leaving the caller's rows alone.
void ReleaseWrapped(Pix* pix) noexcept;

// Swaps the bytes of every 32-bit word of the image in place (nothing on a
// big-endian machine). Throws when Leptonica refuses.
void EndianSwap(Pix* pix);

// Reductions; each returns a new image or null when Leptonica fails.
// 8-bit grey to 1 bit: values below `threshold` become set bits (black).
Pix* ThresholdToBinary(Pix* pix, int threshold);
// 8-bit grey to 1 bit by Leptonica's default error-diffusion dithering.
Pix* DitherToBinary(Pix* pix);
// 32-bit RGB to a colour-mapped image (at most 256 colours) by octree
// quantisation by population at `level`, optionally dithered. Leptonica
// packs a map of few colours into 1, 2 or 4 bits per pixel.
Pix* OctreeQuantByPopulation(Pix* pix, int level, bool dither);
// A colour-mapped image of fewer bits per pixel widened to 8 bits, its map
// kept.
Pix* ConvertTo8(Pix* pix);

// The pieces of Leptonica's octree quantisation that OctreeReduction puts
// together with sums of its own:
// - for each 8-bit red, green and blue value, its bits of the index of the
//   octree cell at `level` that holds it (the three are or-ed together);
void OctreeIndexTables(int level, uint32_t red[256], uint32_t green[256], uint32_t blue[256]);
// - an 8-bit image of width x height pixels, all 0, with an empty colour
//   map of up to 256 entries (null when Leptonica fails), and a colour
//   added to the end of an image's map (false when it is full).
Pix* CreateColourMapped8(uint32_t width, uint32_t height);
bool AddPaletteColour(Pix* pix, uint8_t red, uint8_t green, uint8_t blue);

// Leptonica's heap, largest key first: items are the caller's, each
// starting with its float key, and stay the caller's.
class FloatKeyHeap {
public:
    FloatKeyHeap();
    ~FloatKeyHeap();
    FloatKeyHeap(const FloatKeyHeap&) = delete;
    FloatKeyHeap& operator=(const FloatKeyHeap&) = delete;
    void Add(void* item);
    // The item of the largest key, taken off the heap; null when empty.
    void* Remove();

private:
    ::L_Heap* mp_heap;
};

// A new reference to the same image.
Pix* Clone(Pix* pix);
// Drops one reference; the image goes with the last one. Null is ignored.
void Destroy(Pix* pix) noexcept;

uint32_t Width(const Pix* pix);
uint32_t Height(const Pix* pix);
uint32_t Depth(const Pix* pix);
uint32_t WordsPerLine(const Pix* pix);
uint8_t* Data(Pix* pix);

// Colour map: the number of entries (0 without a map) and one entry's red,
// green and blue; false for an index outside the map.
uint32_t PaletteSize(Pix* pix);
bool PaletteEntry(Pix* pix, uint32_t index, uint8_t& red, uint8_t& green, uint8_t& blue);

} // namespace Lept
} // namespace PDF
} // namespace vqz
