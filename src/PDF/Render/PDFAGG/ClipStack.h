// The clip of the page renderer as a stack of nesting levels.
//
// A level is opened by q, by a form with a BBox and by the handlers of nested
// content, and closed by the matching end. Within a level each clip narrows
// the clip: a rectangle narrows the level's clip box; any other shape also
// narrows the stored clip shape (anti-aliased scanlines). The clip box is
// always handed to the rasterizer as its clip box; the stored clip, when one
// exists, is intersected with every fill (see FillThroughClip.h).
//
// Only the last stored clip is ever used: it is the intersection of every
// shape clip on the stack, so a fill costs one intersection however deep the
// nesting. A level owns at most one stored clip.
//
// Content often sets the same clip again right after Q (q ... W n ... Q
// q ... W n ... Q). The stored clip a Pop removes is kept, with what it was
// made from (the rasterizer's shape and the stored clip below it), and a
// ClipToPath that would make exactly the same shape takes it back instead of
// sweeping and intersecting again.
//
// Levels that clip nothing cost nothing: a run of them is one entry with a
// count, so q nested a million deep, or left open a million times, takes a
// few bytes. A level that clips is an entry of its own, with its box and
// stored clip. Their memory is bounded far past what real content nests:
// when more than kMaxEntries entries are open, or stored clips beyond the
// newest kKeptStoredClips hold more than kMaxStoredClipBytes, the oldest
// entry above the base level (the page's own) is folded into the one above
// it, which keeps its clip in force and counts the levels of both. Closing
// every level still restores the base level exactly; only while the folded
// levels are closed is the upper one's clip in force for them.
#pragma once

#include "Common/Rect.h"
#include "PDF/Render/PDFAGG/AggTypes.h"
#include "PDF/Render/PDFAGG/ScanlineStorage.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <vector>

namespace vqz {
namespace PDF {

class ClipStack {
public:
    static constexpr size_t kMaxEntries = size_t{1} << 18;
    static constexpr size_t kMaxStoredClipBytes = size_t{64} << 20;
    static constexpr size_t kKeptStoredClips = 64;

    // One level with flag 0, no stored clip, no box, tracking off.
    ClipStack();
    virtual ~ClipStack();

    // Empties the stored clips, boxes and secondary boxes and leaves exactly
    // one level with flag 0.
    virtual void Reset();
    // Closes the top level; nothing when no level is open.
    virtual void Pop(Rasterizer& ras);

    // Opens a level with flag 0.
    void Push();
    // Exchanges the whole content of two stacks (a transparency group draws
    // through a stack of its own and gives the page's back afterwards).
    void Swap(ClipStack& other) noexcept;

    // Narrows the clip box to r (device pixels, normalised); true when the
    // result is not empty (always true while tracking).
    bool ClipToRect(Rasterizer& ras, const Rect& r);
    // Narrows the clip box to the pixel bounds of the path in the rasterizer
    // and the stored clip to its shape. Consumes the rasterizer's shape.
    bool ClipToPath(Rasterizer& ras);
    // The same for a shape that is already stored; r goes to the secondary
    // boxes when tracking. The rasterizer's clip box is not changed.
    bool ClipToShape(ScanlineStorage& shape, const Rect& r);
    // The secondary-box part of ClipToRect (flattening mode).
    void TrackRect(const Rect& r);

    // The current clip box: the last box, or the all-zero fallback box.
    const Rect& GetClipBox() const;
    // The current stored clip, or null when no shape clip is in force.
    ScanlineStorage* GetStoredClip();
    const ScanlineStorage* GetStoredClip() const;

    void SetTracking(bool on) { m_tracking = on; }
    bool IsTracking() const { return m_tracking; }
    void ClearSecondaryBoxes() { m_secondary.clear(); }
    void PushSecondaryBox(const Rect& r) { m_secondary.push_back(r); }
    // The last secondary box, or the fallback box.
    const Rect& GetSecondaryBox() const;

    // Open levels (also those of runs and folded entries).
    uint64_t GetLevelCount() const { return m_depth; }
    // Entries that hold the open levels.
    size_t GetEntryCount() const { return m_levels.size(); }
    // Entries folded into others to bound memory since the last Reset.
    uint64_t GetFoldedCount() const { return m_folded; }
    size_t GetStoredClipCount() const { return m_stored.size(); }
    size_t GetBoxCount() const { return m_boxes.size(); }

private:
    // The flag byte of the top level, alone in its entry (split from a run
    // first), for a clip to change.
    uint8_t& TopFlag();
    Rect& CurrentBoxRef();
    bool NarrowBox(const Rect& bounds);
    void ApplyClipBox(Rasterizer& ras) const;
    void FoldOldestLevels();
    bool OverBudget() const;

    // A stored clip; id names its content (equal ids, equal shapes), 0 none.
    struct StoredClip {
        ScanlineStorage shape;
        uint64_t id = 0;
        uint64_t below = 0;       // id of the stored clip it was cut from
        bool has_key = false;     // made by ClipToPath from `key`
        Rasterizer::ShapeKey key;
        Rect bounds;              // the path's pixel bounds
        size_t bytes = 0;         // the memory it holds, once made
    };
    uint64_t TopId() const { return m_stored.empty() ? 0 : m_stored.back().id; }
    static size_t Bytes(const StoredClip& clip);
    // Records the memory of a stored clip just made (the last one).
    void CountLastStored();
    // Removes a stored clip, or moves it to the reusable one.
    void EraseStored(std::list<StoredClip>::iterator it);
    void KeepReusable(std::list<StoredClip>::iterator it);

    std::list<StoredClip> m_stored;
    // The stored clip the last Pop removed, kept for reuse (empty list or one).
    std::list<StoredClip> m_reusable;
    uint64_t m_next_id = 1;
    // `count` levels with the same flags: a run of levels that clip nothing,
    // or levels folded into one.
    struct Level {
        uint8_t flags = 0;
        uint64_t count = 1;
    };
    // Deques: folding the oldest levels drops entries near the front.
    std::deque<Rect> m_boxes;
    std::deque<Level> m_levels;
    uint64_t m_depth = 0;
    uint64_t m_folded = 0;
    size_t m_stored_bytes = 0;  // of the stored clips of m_stored
    std::deque<Rect> m_secondary;
    bool m_tracking = false;
    Rect m_fallback;  // all zero: an empty box
    Rect m_fallback_scratch;
};

} // namespace PDF
} // namespace vqz
