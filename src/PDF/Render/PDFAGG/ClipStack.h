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
// The stack holds at most kMaxLevels levels. Content keeps only its newest
// saves past a bound (see GStateStack) but still hands out every q, so the
// levels of forgotten saves pile up at the bottom of its part of the stack;
// a Push on a full stack makes the two bottom levels one, the upper one's
// clip in force, so that memory stays bounded and the newest levels, the
// ones q/Q pairs restore, stay exact.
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
    // Far more than the saves of all levels of nested content that keep
    // their newest saves (64 levels of 1024 would reach it only with
    // hundreds of thousands of q left open).
    static constexpr size_t kMaxLevels = 16 * 1024;

    // One level with flag 0, no stored clip, no box, tracking off.
    ClipStack();
    virtual ~ClipStack();

    // Empties the stored clips, boxes and secondary boxes and leaves exactly
    // one level with flag 0.
    virtual void Reset();
    // Closes the top level; nothing when no level is open.
    virtual void Pop(Rasterizer& ras);

    // Opens a level with flag 0 (on a full stack after merging the two
    // bottom levels).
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

    size_t GetLevelCount() const { return m_levels.size(); }
    size_t GetStoredClipCount() const { return m_stored.size(); }
    size_t GetBoxCount() const { return m_boxes.size(); }

private:
    uint8_t& TopFlag();
    Rect& CurrentBoxRef();
    bool NarrowBox(const Rect& bounds);
    void ApplyClipBox(Rasterizer& ras) const;
    void MergeBottomLevels();

    // A stored clip; id names its content (equal ids, equal shapes), 0 none.
    struct StoredClip {
        ScanlineStorage shape;
        uint64_t id = 0;
        uint64_t below = 0;       // id of the stored clip it was cut from
        bool has_key = false;     // made by ClipToPath from `key`
        Rasterizer::ShapeKey key;
        Rect bounds;              // the path's pixel bounds
    };
    uint64_t TopId() const { return m_stored.empty() ? 0 : m_stored.back().id; }

    std::list<StoredClip> m_stored;
    // The stored clip the last Pop removed, kept for reuse (empty list or one).
    std::list<StoredClip> m_reusable;
    uint64_t m_next_id = 1;
    // Deques: merging the bottom levels drops their first entries.
    std::deque<Rect> m_boxes;
    std::deque<uint8_t> m_levels;
    std::deque<Rect> m_secondary;
    bool m_tracking = false;
    Rect m_fallback;  // all zero: an empty box
    Rect m_fallback_scratch;
};

} // namespace PDF
} // namespace vqz
