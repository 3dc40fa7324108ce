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
// q ... W n ... Q, as maps wrap every object). The stored clip a Pop
// removes is kept, with what it was made from (the rasterizer's shape and
// the id of the stored clip below it), and a ClipToPath that would make
// exactly the same shape takes it back instead of sweeping and intersecting
// again. Taking it back needs the whole key to compare (every vertex of the
// path, the clip box, filling rule and gamma table): no digest of it stands
// in, since two paths that shared one would draw the clip of the other. A
// pinned stored clip (below) does not keep its path, but the one pinned
// last does, beside the stack, until the next is pinned, and gives it back
// to its stored clip when its level closes: the same clip set again and
// again is taken back however long its path. So beyond the budgets below
// the stack holds at most the stored clip kept for reuse and one path, and
// while a clip is made, no more than before: a pinned one kept for reuse
// goes first, and the path of a clip pinned as it is made is copied after
// the last pinned path is freed.
//
// Stored clips take memory in proportion to their edges (ScanlineStorage.h),
// but levels nest deep. A stored clip is a deterministic function of what
// made it: the shapes of the ClipToPath calls of its level (the
// rasterizer's ShapeKey, with its gamma table), each intersected with the
// result of the one before, the first with the stored clip below. Each
// stored clip keeps that recipe. When the shapes held at once pass
// kMaxStoredClipBytes, those of deep levels are set aside (their memory
// freed) and made again, byte for byte, when they are needed: when their
// level is on top again, or as the base of one above. The clip in force
// (the top) is always held, so readers of GetStoredClip never wait.
// Which to set aside follows a ruler: a stored clip's position counts from
// the bottom of the stack, and one whose position has fewer trailing zero
// bits goes first (of equals, the lower one). The bottom one, the top and
// the positions that make up the top's position bit by bit (top with its
// lowest bits cleared, one bit more at a time) are never set aside: closing
// N levels one by one then makes at most about N/2 * log2(N) stored clips
// again, and at most about log2(N) of them are held beyond the budget.
// A stored clip made from a shape that is not a path (ClipToShape) has no
// recipe and is always held, and so is one whose recipe would take more
// memory than its shape (a long path that covers few pixels), whichever
// clip of its level made it: it is pinned, its recipe dropped (but for the
// one pinned last, kept for reuse alone, above).
//
// Levels that clip nothing cost nothing: a run of them is one entry with a
// count, so q nested a million deep, or left open a million times, takes a
// few bytes. A level that clips is an entry of its own, with its box and
// stored clip. Only hostile content passes the last bounds: more than
// kMaxEntries entries open, or more than kMaxKeptClipBytes of what cannot
// be set aside (recipes and the stored clips always held). Then the oldest
// entry above the base level (the page's own) is folded into the one above
// it, which keeps its clip in force and counts the levels of both (its
// stored clip, cut from the lower one's, is held from then on). Closing
// every level still restores the base level exactly; only while the folded
// levels are closed is the upper one's clip in force for them.
#pragma once

#include "Common/Rect.h"
#include "PDF/Render/PDFAGG/AggTypes.h"
#include "PDF/Render/PDFAGG/ScanlineStorage.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vqz {
namespace PDF {

class ClipStack {
public:
    static constexpr size_t kMaxEntries = size_t{1} << 18;
    // Stored clips held at once before those of deep levels are set aside.
    static constexpr size_t kMaxStoredClipBytes = size_t{16} << 20;
    // Recipes and stored clips that are always held, before levels fold.
    static constexpr size_t kMaxKeptClipBytes = size_t{64} << 20;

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
    // (the rows it covers within the box, the columns of the whole path cut
    // to the box's sides, the same in every strip of a page) and the stored
    // clip to its shape. Consumes the rasterizer's shape.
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
    // Stored clips set aside now, and made again since the last Reset.
    size_t GetSetAsideCount() const { return m_set_aside; }
    uint64_t GetRemadeCount() const { return m_remade; }
    // Stored clips ClipToPath made (swept and cut from the one below) since
    // the last Reset: not those taken back after a Pop.
    uint64_t GetMadeCount() const { return m_made; }
    // The memory of the stored clips held (those that may be set aside),
    // and of what cannot be set aside.
    size_t GetStoredClipBytes() const { return m_stored_bytes; }
    size_t GetKeptClipBytes() const { return m_kept_bytes; }

    // Lowers kMaxStoredClipBytes and kMaxKeptClipBytes for the stacks made
    // or reset from then on, in every thread (tests); 0 restores each.
    static void SetBudgetsForTesting(size_t stored_bytes, size_t kept_bytes);

private:
    // The flag byte of the top level, alone in its entry (split from a run
    // first), for a clip to change.
    uint8_t& TopFlag();
    Rect& CurrentBoxRef();
    bool NarrowBox(const Rect& bounds);
    void ApplyClipBox(Rasterizer& ras) const;
    void FoldOldestLevels();
    bool OverBudget() const;

    // One ClipToPath of a recipe: the shape, and the gamma table it swept
    // with (an index into m_gammas).
    struct Step {
        Rasterizer::ShapeKey key;
        uint32_t gamma = 0;
    };
    // A stored clip; id names its content (equal ids, equal shapes), 0 none.
    // Small: hostile content holds hundreds of thousands of them.
    struct StoredClip {
        std::unique_ptr<ScanlineStorage> shape;  // null while set aside
        // How the shape is made again: each step intersected with the result
        // of the one before, the first with the stored clip below (or, with
        // none below, swept alone). Empty when pinned.
        std::vector<Step> recipe;
        uint64_t id = 0;
        uint64_t below = 0;  // id of the stored clip its last step was cut from
        uint64_t pos = 0;    // position from the bottom, for the ruler
        int32_t bounds[4] = {0, 0, 0, 0};  // the pixel bounds of its last step's path
        size_t shape_bytes = 0;            // the shape's memory while held
        size_t kept_bytes = 0;             // what cannot be set aside
        bool pinned = false;               // no recipe: always held
    };
    uint64_t TopId() const { return m_stored.empty() ? 0 : m_stored.back().id; }
    // The gamma table of ras, among those kept (the same table once).
    uint32_t ShareGamma(const Rasterizer& ras);
    // One step: the shape of ras cut from `below`, or swept alone without.
    std::unique_ptr<ScanlineStorage> MakeStep(ScanlineStorage* below, Rasterizer& ras);
    // A copy of m_build at its size.
    std::unique_ptr<ScanlineStorage> TakeBuilt();
    // Counts a stored clip in (Attach) or out of (Detach) the totals and the
    // candidates to set aside.
    void Attach(StoredClip& clip);
    void Detach(StoredClip& clip);
    // Puts a stored clip made for the top level on top; pins it when its
    // recipe would take more memory than its shape, and then keeps its
    // recipe apart (m_pinned_recipe) in place of the last pinned one's.
    void Append(StoredClip&& clip);
    // Frees m_pinned_recipe (no clip's from then on).
    void DropPinnedRecipe();
    // The memory a recipe holds, and a shape.
    static size_t RecipeBytes(const std::vector<Step>& recipe);
    static size_t ShapeBytes(const ScanlineStorage& shape);
    // The memory of a recipe of one step, a path of `vertices`, as copied.
    static size_t OneStepBytes(size_t vertices);
    // Sets aside the stored clips the ruler gives up first while those held
    // pass the budget; never the one at position `keep`.
    void SetAsideOverBudget(uint64_t keep);
    // Makes the stored clip at `index` held again, and those below it that
    // it is made from.
    void MakePresent(size_t index);
    void Remake(size_t index);
    size_t IndexOf(uint64_t pos) const;
    bool IsRulerKept(uint64_t pos) const;

    std::deque<StoredClip> m_stored;
    // The stored clip the last Pop removed, kept for reuse.
    std::optional<StoredClip> m_reusable;
    // The recipe of the stored clip pinned last with a recipe of one step
    // (id m_pinned_id), while it is on the stack: the Pop that removes it
    // gives it back, for reuse. Counted in no budget.
    std::vector<Step> m_pinned_recipe;
    uint64_t m_pinned_id = 0;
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
    // Held stored clips that may be set aside, by the ruler's order (the
    // first goes first): trailing zero bits of the position, then position.
    std::set<uint64_t> m_candidates;
    size_t m_stored_bytes = 0;  // of those candidates and the ones kept by the ruler
    size_t m_kept_bytes = 0;    // recipes, and the shapes of pinned stored clips
    size_t m_stored_budget = kMaxStoredClipBytes;
    size_t m_kept_budget = kMaxKeptClipBytes;
    size_t m_set_aside = 0;
    uint64_t m_remade = 0;
    uint64_t m_made = 0;
    // The rasterizer stored clips are made again with, and the gamma table
    // it holds (an index into m_gammas, or none).
    std::unique_ptr<Rasterizer> m_scratch;
    int64_t m_scratch_gamma = -1;
    // Where stored clips are made before they are copied at their size.
    ScanlineStorage m_build;
    // The gamma tables the steps swept with, each once.
    std::vector<Rasterizer::GammaTable> m_gammas;
    std::deque<Rect> m_secondary;
    bool m_tracking = false;
    Rect m_fallback;  // all zero: an empty box
    Rect m_fallback_scratch;
};

} // namespace PDF
} // namespace vqz
