#include "PDF/Render/PDFAGG/ClipStack.h"

#include "PDF/Render/PDFAGG/ScanlineBoolean.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <utility>

namespace vqz {
namespace PDF {

namespace {
constexpr uint8_t kOwnsStoredClip = 1;
constexpr uint8_t kPushedBox = 2;

std::atomic<size_t> s_stored_budget{0};
std::atomic<size_t> s_kept_budget{0};

// The ruler's order of a position (not 0): fewer trailing zero bits first,
// then the lower position. Positions stay far below 2^58.
constexpr int kPosBits = 58;
constexpr uint64_t kPosMask = (uint64_t{1} << kPosBits) - 1;
// The most room kept for making the next stored clip in.
constexpr size_t kMaxKeptBuildBytes = size_t{1} << 20;
uint64_t RulerKey(uint64_t pos)
{
    return (static_cast<uint64_t>(std::countr_zero(pos)) << kPosBits) | pos;
}

} // namespace

void ClipStack::SetBudgetsForTesting(size_t stored_bytes, size_t kept_bytes)
{
    s_stored_budget.store(stored_bytes, std::memory_order_relaxed);
    s_kept_budget.store(kept_bytes, std::memory_order_relaxed);
}

ClipStack::ClipStack()
{
    Reset();
}

ClipStack::~ClipStack() = default;

void ClipStack::Reset()
{
    m_stored.clear();
    m_reusable.reset();
    DropPinnedRecipe();
    m_candidates.clear();
    m_stored_bytes = 0;
    m_kept_bytes = 0;
    m_set_aside = 0;
    m_remade = 0;
    m_made = 0;
    const size_t stored = s_stored_budget.load(std::memory_order_relaxed);
    const size_t kept = s_kept_budget.load(std::memory_order_relaxed);
    m_stored_budget = stored != 0 ? stored : kMaxStoredClipBytes;
    m_kept_budget = kept != 0 ? kept : kMaxKeptClipBytes;
    m_scratch.reset();
    m_scratch_gamma = -1;
    m_build = ScanlineStorage();
    m_gammas.clear();
    m_boxes.clear();
    m_secondary.clear();
    m_levels.clear();
    m_levels.push_back(Level{});
    m_depth = 1;
    m_folded = 0;
}

void ClipStack::Swap(ClipStack& other) noexcept
{
    m_stored.swap(other.m_stored);
    m_reusable.swap(other.m_reusable);
    m_pinned_recipe.swap(other.m_pinned_recipe);
    std::swap(m_pinned_id, other.m_pinned_id);
    std::swap(m_next_id, other.m_next_id);
    m_boxes.swap(other.m_boxes);
    m_levels.swap(other.m_levels);
    std::swap(m_depth, other.m_depth);
    std::swap(m_folded, other.m_folded);
    m_candidates.swap(other.m_candidates);
    std::swap(m_stored_bytes, other.m_stored_bytes);
    std::swap(m_kept_bytes, other.m_kept_bytes);
    std::swap(m_stored_budget, other.m_stored_budget);
    std::swap(m_kept_budget, other.m_kept_budget);
    std::swap(m_set_aside, other.m_set_aside);
    std::swap(m_remade, other.m_remade);
    std::swap(m_made, other.m_made);
    m_scratch.swap(other.m_scratch);
    m_build.Swap(other.m_build);
    std::swap(m_scratch_gamma, other.m_scratch_gamma);
    m_gammas.swap(other.m_gammas);
    m_secondary.swap(other.m_secondary);
    std::swap(m_tracking, other.m_tracking);
}

void ClipStack::Push()
{
    ++m_depth;
    // A level that clips nothing joins the run of such levels on top.
    if (!m_levels.empty() && m_levels.back().flags == 0) {
        ++m_levels.back().count;
        return;
    }
    m_levels.push_back(Level{});
    while (OverBudget())
        FoldOldestLevels();
}

// ---- stored clips: held, set aside, made again ------------------------------

size_t ClipStack::RecipeBytes(const std::vector<Step>& recipe)
{
    size_t bytes = recipe.capacity() * sizeof(Step);
    for (const Step& step : recipe)
        bytes += step.key.path.capacity() * sizeof(step.key.path[0]);
    return bytes;
}

size_t ClipStack::OneStepBytes(size_t vertices)
{
    return sizeof(Step) + vertices * sizeof(Rasterizer::Vertex);
}

size_t ClipStack::ShapeBytes(const ScanlineStorage& shape)
{
    return sizeof(ScanlineStorage) + shape.Bytes();
}

void ClipStack::Attach(StoredClip& clip)
{
    clip.shape_bytes = clip.shape ? ShapeBytes(*clip.shape) : 0;
    size_t kept = RecipeBytes(clip.recipe);
    if (clip.pinned)
        kept += clip.shape_bytes;
    clip.kept_bytes = kept;
    m_kept_bytes += kept;
    if (!clip.shape) {
        ++m_set_aside;
    } else if (!clip.pinned) {
        m_stored_bytes += clip.shape_bytes;
        if (clip.pos != 0)
            m_candidates.insert(RulerKey(clip.pos));
    }
}

void ClipStack::Detach(StoredClip& clip)
{
    m_kept_bytes -= clip.kept_bytes;
    if (!clip.shape) {
        --m_set_aside;
    } else if (!clip.pinned) {
        m_stored_bytes -= clip.shape_bytes;
        if (clip.pos != 0)
            m_candidates.erase(RulerKey(clip.pos));
    }
}

void ClipStack::Append(StoredClip&& clip)
{
    // What cannot be set aside is the lighter of the two: a shape that takes
    // less memory than its recipe (a long path that covers few pixels) is
    // held instead, always. Each stored clip then counts against the budget
    // of what cannot be set aside at most what its recipe would have.
    if (!clip.pinned && clip.shape && RecipeBytes(clip.recipe) > ShapeBytes(*clip.shape))
        clip.pinned = true;
    if (clip.pinned) {
        // A recipe of one step, which a clip set again may match, is kept
        // apart in place of the last one, until its level closes (Pop).
        if (clip.recipe.size() == 1) {
            m_pinned_recipe = std::move(clip.recipe);
            m_pinned_id = clip.id;
        }
        std::vector<Step>().swap(clip.recipe);
    }
    clip.pos = m_stored.empty() ? 0 : m_stored.back().pos + 1;
    m_stored.push_back(std::move(clip));
    Attach(m_stored.back());
    SetAsideOverBudget(m_stored.back().pos);
}

size_t ClipStack::IndexOf(uint64_t pos) const
{
    const auto it = std::lower_bound(m_stored.begin(), m_stored.end(), pos,
                                     [](const StoredClip& c, uint64_t p) { return c.pos < p; });
    return static_cast<size_t>(it - m_stored.begin());
}

bool ClipStack::IsRulerKept(uint64_t pos) const
{
    // The top's position with its bits below pos's lowest set bit cleared.
    const uint64_t top = m_stored.back().pos;
    const uint64_t low = (uint64_t{1} << std::countr_zero(pos)) - 1;
    return (top & ~low) == pos;
}

void ClipStack::SetAsideOverBudget(uint64_t keep)
{
    // The ruler keeps at most one position per bit: the loop passes over
    // few of them.
    for (auto it = m_candidates.begin(); m_stored_bytes > m_stored_budget && it != m_candidates.end();) {
        const uint64_t pos = *it & kPosMask;
        if (pos == keep || IsRulerKept(pos)) {
            ++it;
            continue;
        }
        it = m_candidates.erase(it);
        StoredClip& clip = m_stored[IndexOf(pos)];
        m_stored_bytes -= clip.shape_bytes;
        clip.shape.reset();
        clip.shape_bytes = 0;
        ++m_set_aside;
    }
}

std::unique_ptr<ScanlineStorage> ClipStack::MakeStep(ScanlineStorage* below, Rasterizer& ras)
{
    // Made in a storage kept for it, then copied at its size: no room is
    // left over, and the storage grows only once for many shapes.
    m_build.prepare();
    ScanlineAA sl;
    if (below != nullptr) {
        ScanlineAA sl_clip;
        ScanlineU sl_result;
        CombineShapes(e_shape_and, *below, ras, sl_clip, sl, sl_result, m_build, nullptr);
    } else {
        RenderScanlines(ras, sl, m_build, nullptr);
    }
    return TakeBuilt();
}

std::unique_ptr<ScanlineStorage> ClipStack::TakeBuilt()
{
    auto shape = std::make_unique<ScanlineStorage>(m_build);
    // The room of a large shape is not kept for the next one.
    if (m_build.Bytes() > kMaxKeptBuildBytes)
        m_build = ScanlineStorage();
    return shape;
}

void ClipStack::Remake(size_t index)
{
    StoredClip& clip = m_stored[index];
    ScanlineStorage* below = index > 0 ? m_stored[index - 1].shape.get() : nullptr;
    std::unique_ptr<ScanlineStorage> made;
    for (const Step& step : clip.recipe) {
        // The same operations on the same shapes as when it was made.
        if (!m_scratch)
            m_scratch = std::make_unique<Rasterizer>();
        m_scratch->LoadShapeKey(step.key);
        if (m_scratch_gamma != step.gamma) {
            m_scratch->SetGammaTable(m_gammas[step.gamma]);
            m_scratch_gamma = step.gamma;
        }
        m_scratch->sort();
        made = MakeStep(below, *m_scratch);
        below = made.get();
    }
    if (!made)
        made = std::make_unique<ScanlineStorage>();
    Detach(clip);
    clip.shape = std::move(made);
    Attach(clip);
    ++m_remade;
}

void ClipStack::MakePresent(size_t index)
{
    if (m_stored[index].shape)
        return;
    // Made from the nearest one held below (the bottom one always is).
    size_t first = index;
    while (first > 0 && !m_stored[first - 1].shape)
        --first;
    for (size_t i = first; i <= index; ++i) {
        Remake(i);
        SetAsideOverBudget(m_stored[i].pos);
    }
}

void ClipStack::DropPinnedRecipe()
{
    std::vector<Step>().swap(m_pinned_recipe);
    m_pinned_id = 0;
}

uint32_t ClipStack::ShareGamma(const Rasterizer& ras)
{
    // Few tables: the renders' gamma and the library's own.
    Rasterizer::GammaTable table;
    ras.GetGammaTable(table);
    for (size_t i = m_gammas.size(); i > 0; --i)
        if (m_gammas[i - 1] == table)
            return static_cast<uint32_t>(i - 1);
    m_gammas.push_back(table);
    return static_cast<uint32_t>(m_gammas.size() - 1);
}

bool ClipStack::OverBudget() const
{
    if (m_levels.size() <= 2)
        return false;  // the base level and one above it are never folded
    return m_levels.size() > kMaxEntries || m_kept_bytes > m_kept_budget;
}

void ClipStack::FoldOldestLevels()
{
    // The entries above the base level: what the upper one narrowed is the
    // intersection with the lower one's, so where both pushed a box or own a
    // stored clip, the lower one's goes.
    const uint8_t base = m_levels[0].flags;
    const Level lower = m_levels[1];
    Level& upper = m_levels[2];
    if ((lower.flags & kPushedBox) && (upper.flags & kPushedBox)) {
        const size_t index = (base & kPushedBox) ? 1 : 0;
        if (index < m_boxes.size())
            m_boxes.erase(m_boxes.begin() + static_cast<std::ptrdiff_t>(index));
        if (m_tracking && index < m_secondary.size())
            m_secondary.erase(m_secondary.begin() + static_cast<std::ptrdiff_t>(index));
    }
    if ((lower.flags & kOwnsStoredClip) && (upper.flags & kOwnsStoredClip)) {
        const size_t index = (base & kOwnsStoredClip) ? 1 : 0;
        if (index + 1 < m_stored.size()) {
            // The upper one was cut from the lower one: without it, its
            // recipe cannot be followed, so its shape is held from now on.
            MakePresent(index + 1);
            StoredClip& up = m_stored[index + 1];
            if (m_pinned_id == up.id)
                DropPinnedRecipe();
            if (!up.pinned) {
                Detach(up);
                up.pinned = true;
                std::vector<Step>().swap(up.recipe);
                Attach(up);
            }
        }
        if (index < m_stored.size()) {
            if (m_pinned_id == m_stored[index].id)
                DropPinnedRecipe();
            Detach(m_stored[index]);
            m_stored.erase(m_stored.begin() + static_cast<std::ptrdiff_t>(index));
        }
    }
    upper.flags = static_cast<uint8_t>(lower.flags | upper.flags);
    upper.count += lower.count;
    m_levels.erase(m_levels.begin() + 1);
    ++m_folded;
}

uint8_t& ClipStack::TopFlag()
{
    // Content with more Q than q closes the base level; a clip then acts on a
    // fresh base level instead of reading a flag byte that is not there.
    if (m_levels.empty()) {
        m_levels.push_back(Level{});
        m_depth = 1;
    }
    // A clip changes the top level alone, not the run or folded levels it
    // stands on.
    if (m_levels.back().count > 1) {
        --m_levels.back().count;
        m_levels.push_back(Level{});
        while (OverBudget())
            FoldOldestLevels();
    }
    return m_levels.back().flags;
}

const Rect& ClipStack::GetClipBox() const
{
    return m_boxes.empty() ? m_fallback : m_boxes.back();
}

const Rect& ClipStack::GetSecondaryBox() const
{
    return m_secondary.empty() ? m_fallback : m_secondary.back();
}

ScanlineStorage* ClipStack::GetStoredClip()
{
    return m_stored.empty() ? nullptr : m_stored.back().shape.get();
}

const ScanlineStorage* ClipStack::GetStoredClip() const
{
    return m_stored.empty() ? nullptr : m_stored.back().shape.get();
}

Rect& ClipStack::CurrentBoxRef()
{
    if (m_boxes.empty()) {
        m_fallback_scratch = m_fallback;  // the fallback box itself never changes
        return m_fallback_scratch;
    }
    return m_boxes.back();
}

void ClipStack::ApplyClipBox(Rasterizer& ras) const
{
    const Rect& b = GetClipBox();
    ras.clip_box(b.x1, b.y1, b.x2, b.y2);
}

bool ClipStack::NarrowBox(const Rect& bounds)
{
    if (TopFlag() != 0) {
        Rect& cur = CurrentBoxRef();
        return Rect::Intersect(cur, cur, bounds);
    }
    Rect r;
    const bool ok = Rect::Intersect(r, GetClipBox(), bounds);
    m_boxes.push_back(r);
    return ok;
}

void ClipStack::TrackRect(const Rect& r)
{
    if (TopFlag() != 0) {
        if (m_secondary.empty()) {
            m_fallback_scratch = m_fallback;
            Rect::Intersect(m_fallback_scratch, m_fallback_scratch, r);
        } else {
            Rect::Intersect(m_secondary.back(), m_secondary.back(), r);
        }
    } else if (m_secondary.empty()) {
        m_secondary.push_back(r);
    } else {
        Rect s;
        Rect::Intersect(s, m_secondary.back(), r);
        m_secondary.push_back(s);
    }
}

bool ClipStack::ClipToRect(Rasterizer& ras, const Rect& r)
{
    bool result;
    if (TopFlag() != 0) {
        Rect& cur = CurrentBoxRef();
        result = Rect::Intersect(cur, cur, r);
    } else if (m_boxes.empty()) {
        m_boxes.push_back(r);
        result = true;
    } else {
        Rect s;
        result = Rect::Intersect(s, m_boxes.back(), r);
        m_boxes.push_back(s);
    }
    if (m_tracking) {
        TrackRect(r);
        result = true;
    }
    ApplyClipBox(ras);
    TopFlag() |= kPushedBox;
    return result;
}

namespace {

// Pixel bounds of a shape whose cells run from min to max: the box holds
// the last column and row whole, so that narrowing the clip box to it
// drops none of the shape's coverage (the shape clips anyway). Otherwise
// the coverage of the last column would be lost, and a page drawn in bands
// would lose it in the last row of every band, where a band's last column
// lies. No shape gives all zeros.
Rect PixelBounds(int min_x, int min_y, int max_x, int max_y)
{
    if (max_x < min_x || max_y < min_y)
        return Rect(0, 0, 0, 0);
    return Rect(min_x, min_y, static_cast<double>(max_x) + 1, static_cast<double>(max_y) + 1);
}

// Pixel bounds of the sorted shape of a clip path: its rows as swept, its
// columns from the path (Rasterizer::PathColumns). The clip box narrowed to
// them is the rasterizer's clip box for what is drawn through the clip, and
// the rasterizer cuts a line that leaves the box by its sides with a rounding
// step of its own, moving the cells of the piece inside: a box whose sides
// followed the shape's cells within a strip's rows would move them in a
// strip and not in the whole page. Rows are cut exactly (BandedRasterizer.h).
Rect PathBounds(const Rasterizer& ras)
{
    int x1 = 0;
    int x2 = 0;
    if (ras.max_y() < ras.min_y() || !ras.PathColumns(x1, x2))
        return Rect(0, 0, 0, 0);
    return PixelBounds(x1, ras.min_y(), x2, ras.max_y());
}

} // namespace

bool ClipStack::ClipToPath(Rasterizer& ras)
{
    ras.close_polygon();
    const uint64_t below = TopId();
    const uint32_t gamma = ShareGamma(ras);
    const bool reuse = m_reusable && m_reusable->below == below && m_reusable->recipe.size() == 1 &&
                       m_reusable->recipe[0].gamma == gamma && ras.HasShapeKey(m_reusable->recipe[0].key);
    Rect bounds;
    if (reuse) {
        const int32_t* b = m_reusable->bounds;
        bounds = Rect(b[0], b[1], b[2], b[3]);
    } else {
        // A pinned clip kept for reuse holds a long path: it goes before
        // another clip is swept, so that making that one takes no more
        // memory for it (the clip it replaces, at the next Pop, is rarely
        // set again after this one).
        if (m_reusable && m_reusable->pinned)
            m_reusable.reset();
        ras.sort();
        bounds = PathBounds(ras);
    }

    const uint8_t flag_on_entry = TopFlag();
    bool result = NarrowBox(bounds);
    if (m_tracking) {
        TrackRect(bounds);
        result = true;
    }

    StoredClip made;
    if (reuse) {
        made = std::move(*m_reusable);
        m_reusable.reset();
    } else {
        made.id = m_next_id++;
        made.below = below;
        made.bounds[0] = static_cast<int32_t>(bounds.x1);
        made.bounds[1] = static_cast<int32_t>(bounds.y1);
        made.bounds[2] = static_cast<int32_t>(bounds.x2);
        made.bounds[3] = static_cast<int32_t>(bounds.y2);
        Step& step = made.recipe.emplace_back();
        step.gamma = gamma;
        // The path is copied before the shape is made (the order in which
        // the heap serves many small clips fastest), but with a pinned path
        // kept, once the shape is made, where memory peaks: a level's first
        // clip whose path outweighs its shape is pinned (Append) and its
        // path takes the place of the kept one, which goes first. So the
        // kept path adds nothing to the memory of making a clip.
        const bool copy_first = m_pinned_recipe.empty();
        if (copy_first)
            ras.CopyShapeKey(step.key);
        made.shape = MakeStep(m_stored.empty() ? nullptr : m_stored.back().shape.get(), ras);
        ++m_made;
        if (!copy_first) {
            const bool first = m_stored.empty() || !(flag_on_entry & kOwnsStoredClip);
            if (first && OneStepBytes(ras.GetPathSize()) > ShapeBytes(*made.shape))
                DropPinnedRecipe();
            ras.CopyShapeKey(step.key);
        }
    }
    if (!m_stored.empty() && (flag_on_entry & kOwnsStoredClip)) {
        // A second clip of the level: it replaces the level's stored clip,
        // which it was cut from, so its recipe goes on from that one's.
        // (A pinned one has no recipe to go on from: this one is pinned too.)
        StoredClip& prev = m_stored.back();
        Detach(prev);
        if (prev.pinned) {
            // Nor is it taken back: it was cut from prev, which goes for good.
            made.pinned = true;
            made.recipe.clear();
            if (m_pinned_id == prev.id)
                DropPinnedRecipe();
        } else {
            for (Step& step : made.recipe)
                prev.recipe.push_back(std::move(step));
            made.recipe = std::move(prev.recipe);
        }
        m_stored.pop_back();
    }
    Append(std::move(made));

    TopFlag() |= kOwnsStoredClip;
    if (flag_on_entry == 0)
        TopFlag() |= kPushedBox;
    ApplyClipBox(ras);
    return result;
}

bool ClipStack::ClipToShape(ScanlineStorage& shape, const Rect& r)
{
    const Rect bounds = PixelBounds(shape.min_x(), shape.min_y(), shape.max_x(), shape.max_y());
    const uint8_t flag_on_entry = TopFlag();
    bool result = NarrowBox(bounds);
    if (m_tracking) {
        TrackRect(r);
        result = true;
    }

    // Not made from a path: no recipe, so it is always held.
    StoredClip made;
    made.id = m_next_id++;
    made.pinned = true;
    m_build.prepare();
    ScanlineAA sl;
    if (!m_stored.empty()) {
        ScanlineAA sl_prev;
        ScanlineU sl_result;
        CombineShapes(e_shape_and, shape, *m_stored.back().shape, sl, sl_prev, sl_result, m_build, nullptr);
        if (flag_on_entry & kOwnsStoredClip) {
            if (m_pinned_id == m_stored.back().id)
                DropPinnedRecipe();
            Detach(m_stored.back());
            m_stored.pop_back();
        }
    } else {
        CopyShape(shape, m_build, sl);
    }
    made.shape = TakeBuilt();
    Append(std::move(made));

    TopFlag() |= kOwnsStoredClip;
    if (flag_on_entry == 0)
        TopFlag() |= kPushedBox;
    return result;
}

void ClipStack::Pop(Rasterizer& ras)
{
    if (m_levels.empty())
        return;
    --m_depth;
    // A run, or folded levels: the clip of the entry stays for the rest.
    if (m_levels.back().count > 1) {
        --m_levels.back().count;
        return;
    }
    const uint8_t f = m_levels.back().flags;
    if ((f & kOwnsStoredClip) && !m_stored.empty()) {
        StoredClip& top = m_stored.back();
        Detach(top);
        if (top.pinned && m_pinned_id == top.id) {
            // Pinned last: its recipe goes with it, to be taken back alike.
            top.recipe = std::move(m_pinned_recipe);
            DropPinnedRecipe();
        }
        if (top.recipe.size() == 1)
            m_reusable = std::move(top);
        m_stored.pop_back();
        // The clip in force is always held.
        if (!m_stored.empty())
            MakePresent(m_stored.size() - 1);
    }
    if ((f & kPushedBox) && !m_boxes.empty()) {
        m_boxes.pop_back();
        if (!m_boxes.empty())
            ApplyClipBox(ras);
        if (m_tracking && !m_secondary.empty())
            m_secondary.pop_back();
    }
    m_levels.pop_back();
}

} // namespace PDF
} // namespace vqz
