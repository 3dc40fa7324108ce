// Anti-aliased glyph coverage kept across text runs and pages, so that a
// glyph drawn again at the same size and transform, and at a place in its
// pixel that gives the same coverage, is copied instead of flattened, sorted
// and swept again.
//
// A mask is found by font, device transform of glyph space (its 2 x 2 part,
// exactly), the sub-pixel place of the glyph origin (kBuckets places across
// a pixel on each axis), then character code.
//
// Glyphs of small type (an em of at most kMaxPhasedEm pixels) are placed at
// the nearest of a few phases of a pixel, so that the few masks of each glyph
// serve all its copies on a page: kAlongPhases along the baseline (an eighth
// of a pixel from its exact place at most, which the eye does not tell at
// that size, and which varies from glyph to glyph) and kAcrossPhases across
// it (every glyph of a line moves alike, so a line's edges keep within a
// thirty-second of a pixel). Larger glyphs keep their exact place:
// each of their masks keeps the exact origin it was made at and how far that
// origin may move with every point of the outline keeping its place on the
// rasterizer's grid (OriginReach), and serves only origins within that
// reach, so such a glyph drawn from the cache has the very coverage it
// would have had if made at its own place. Fonts
// are told apart by an entry number of this cache, never reused, and held by
// their handle while they are cached (as in GlyphOutlineCache), so fonts of
// different documents never meet under one key.
//
// The masks take at most about kMaxBytes; least recently used masks go
// first, down to kTrimmedBytes at once. Masks handed out stay valid until the
// next Trim, so that the masks of one run can be gathered before they are
// drawn.
//
// One cache belongs to one page renderer and is used by its thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "PDF/Render/PDFAGG/GlyphCacheFonts.h"
#include "PDF/Render/PDFAGG/GlyphMask.h"

namespace vqz {
namespace PDF {

class GlyphCoverageCache {
public:
    // Places of a glyph origin across one pixel that are told apart, on each
    // axis; one mask is kept for each.
    static constexpr int kBuckets = 64;
    // Glyphs whose em is at most this many pixels wide and high are placed
    // at the nearest of kAlongPhases positions across a pixel on the axis
    // nearer to their baseline and of kAcrossPhases on the other.
    static constexpr double kMaxPhasedEm = 64;
    static constexpr int kAlongPhases = 4;
    static constexpr int kAcrossPhases = 16;
    // Bytes of masks the cache keeps past a Trim; a Trim that drops masks
    // drops them down to kTrimmedBytes, so that it sorts them seldom.
    static constexpr size_t kMaxBytes = size_t{8} << 20;
    static constexpr size_t kTrimmedBytes = kMaxBytes / 4 * 3;
    // Fonts with an entry (the least recently selected one goes first) and
    // transforms known at once (all masks are dropped past it).
    static constexpr size_t kMaxFonts = 64;
    static constexpr size_t kMaxTransforms = 4096;
    static constexpr uint32_t kTrialMisses = 256;
    static constexpr uint32_t kMissesPerHit = 8;

    GlyphCoverageCache();
    ~GlyphCoverageCache();
    GlyphCoverageCache(const GlyphCoverageCache&) = delete;
    GlyphCoverageCache& operator=(const GlyphCoverageCache&) = delete;

    // Selects the font and the 2 x 2 part of the transform from glyph space
    // to device pixels that Find and Insert answer for. Errors of an empty
    // font handle ("Bad font") pass through.
    void Select(const Font& font, const Common::Matrix2D& transform);

    // The mask of `code` with its origin at (fx, fy) in its pixel (each in
    // [0, 1)), null when none is cached that serves that origin. `taken`
    // tells whether a mask of another origin holds the place.
    const GlyphMask* Find(uint32_t code, double fx, double fy, bool* taken = nullptr);
    // Keeps `mask`, made with its origin at (fx, fy) and serving origins
    // within `reach`, as the one of `code` there; returns the kept one. The
    // place must not be taken.
    const GlyphMask& Insert(uint32_t code, double fx, double fy, const OriginReach& reach, GlyphMask&& mask);

    // Whether masks of the selected transform made at exact places are
    // worth keeping: glyphs of running text rarely come back at the same
    // place in their pixel, while those of tables and evenly spaced text do.
    // After kTrialMisses misses a transform keeps its masks only while at
    // least one lookup in kMissesPerHit finds one. (Masks of phased glyphs
    // are few and always kept.)
    bool KeepsMasks() const;

    // The flattened outline of `code` that its masks are made from, null
    // when none is cached; Insert keeps one and returns the kept one. Its
    // bytes count with the masks'.
    const FlatOutline* FindOutline(uint32_t code);
    const FlatOutline& InsertOutline(uint32_t code, FlatOutline&& outline);

    // Over kMaxBytes, drops the least recently used masks until at most
    // kTrimmedBytes remain.
    void Trim();
    void Clear();

    size_t Bytes() const { return m_bytes; }
    size_t MaskCount() const { return m_live; }

    // Turns coverage masks on or off for the page renderers of every thread
    // (tests compare text drawn both ways; on by default).
    static void SetEnabled(bool on);
    static bool IsEnabled();

private:
    struct Key {
        uint32_t transform;  // number of the (font, transform) selection
        uint32_t code;
        uint32_t place;  // bucket of the origin's place, both axes
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const;
    };
    // A mask, or the flattened outline of a glyph (under kOutlinePlace).
    struct Entry {
        GlyphMask mask;
        double fx = 0, fy = 0;  // the origin the mask was made at
        OriginReach reach;
        FlatOutline outline;
        uint64_t used = 0;  // the lookup count when last found or kept
    };
    static constexpr uint32_t kOutlinePlace = kBuckets * kBuckets;
    // A place of the table: a key and the number of its entry.
    struct Slot {
        Key key;
        uint32_t entry;  // kNoEntry in an empty slot
    };
    static constexpr uint32_t kNoEntry = UINT32_MAX;
    Entry* Lookup(const Key& key);
    // The slot of `key`, or the empty one where it would go.
    Slot& SlotOf(const Key& key);
    // Puts every live entry in a table of `slots` slots (a power of two).
    void Rehash(size_t slots);
    const Entry& Keep(const Key& key, Entry&& entry);
    static uint32_t PlaceOf(double fx, double fy);
    struct TransformKey {
        uint64_t font;
        uint64_t m[4];  // the bits of the four doubles
        bool operator==(const TransformKey&) const = default;
    };
    struct TransformHash {
        size_t operator()(const TransformKey& k) const;
    };

    // Found for every glyph drawn: an open table of small slots, probed
    // one after another, so that a lookup reads a line or two of slots and
    // then its entry, not a chain of scattered nodes. At most half full.
    std::vector<Slot> m_slots;
    // Entries stay where they are until they are dropped; the places of
    // dropped ones are taken again.
    std::deque<Entry> m_entries;
    std::vector<uint32_t> m_free;
    size_t m_live = 0;
    uint64_t m_clock = 0;  // lookups and insertions so far
    RecentFonts<uint64_t> m_fonts{kMaxFonts};  // each with its entry number
    std::unordered_map<TransformKey, uint32_t, TransformHash> m_transforms;
    // Lookups of masks per transform number that found none, and that found
    // one (number 0 stands for none selected).
    struct Usage {
        uint64_t misses = 0, hits = 0;
    };
    std::vector<Usage> m_usage = std::vector<Usage>(1);
    uint64_t m_next_font = 1;
    uint32_t m_current = 0;  // the selected transform's number
    size_t m_bytes = 0;
};

} // namespace PDF
} // namespace vqz
