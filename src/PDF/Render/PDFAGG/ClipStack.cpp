#include "PDF/Render/PDFAGG/ClipStack.h"

#include "PDF/Render/PDFAGG/ScanlineBoolean.h"

#include <cmath>
#include <utility>

namespace vqz {
namespace PDF {

namespace {
constexpr uint8_t kOwnsStoredClip = 1;
constexpr uint8_t kPushedBox = 2;
} // namespace

ClipStack::ClipStack()
{
    m_levels.push_back(Level{});
    m_depth = 1;
}

ClipStack::~ClipStack() = default;

void ClipStack::Reset()
{
    m_stored.clear();
    m_reusable.clear();
    m_stored_bytes = 0;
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
    std::swap(m_stored_bytes, other.m_stored_bytes);
    std::swap(m_next_id, other.m_next_id);
    m_boxes.swap(other.m_boxes);
    m_levels.swap(other.m_levels);
    std::swap(m_depth, other.m_depth);
    std::swap(m_folded, other.m_folded);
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

size_t ClipStack::Bytes(const StoredClip& clip)
{
    return sizeof(StoredClip) + clip.shape.Bytes() + clip.key.path.capacity() * sizeof(clip.key.path[0]);
}

void ClipStack::CountLastStored()
{
    StoredClip& clip = m_stored.back();
    clip.bytes = Bytes(clip);
    m_stored_bytes += clip.bytes;
}

void ClipStack::EraseStored(std::list<StoredClip>::iterator it)
{
    m_stored_bytes -= it->bytes;
    m_stored.erase(it);
}

void ClipStack::KeepReusable(std::list<StoredClip>::iterator it)
{
    m_stored_bytes -= it->bytes;
    m_reusable.clear();
    m_reusable.splice(m_reusable.end(), m_stored, it);
}

bool ClipStack::OverBudget() const
{
    if (m_levels.size() <= 2)
        return false;  // the base level and one above it are never folded
    return m_levels.size() > kMaxEntries ||
           (m_stored_bytes > kMaxStoredClipBytes && m_stored.size() > kKeptStoredClips);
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
        if (index < m_stored.size())
            EraseStored(std::next(m_stored.begin(), static_cast<std::ptrdiff_t>(index)));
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
    return m_stored.empty() ? nullptr : &m_stored.back().shape;
}

const ScanlineStorage* ClipStack::GetStoredClip() const
{
    return m_stored.empty() ? nullptr : &m_stored.back().shape;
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

} // namespace

bool ClipStack::ClipToPath(Rasterizer& ras)
{
    ras.close_polygon();
    const uint64_t below = TopId();
    const bool reuse = !m_reusable.empty() && m_reusable.front().below == below &&
                       ras.HasShapeKey(m_reusable.front().key);
    Rect bounds;
    if (reuse) {
        bounds = m_reusable.front().bounds;
    } else {
        ras.sort();
        bounds = PixelBounds(ras.min_x(), ras.min_y(), ras.max_x(), ras.max_y());
    }

    const uint8_t flag_on_entry = TopFlag();
    bool result = NarrowBox(bounds);
    if (m_tracking) {
        TrackRect(bounds);
        result = true;
    }

    const auto prev = m_stored.empty() ? m_stored.end() : std::prev(m_stored.end());
    if (reuse) {
        m_stored.splice(m_stored.end(), m_reusable);
        m_stored_bytes += m_stored.back().bytes;
    } else {
        StoredClip& made = m_stored.emplace_back();
        made.id = m_next_id++;
        made.below = below;
        made.bounds = bounds;
        made.has_key = true;
        ras.CopyShapeKey(made.key);
        ScanlineAA sl;
        if (prev != m_stored.end()) {
            ScanlineAA sl_clip;
            ScanlineU sl_result;
            CombineShapes(e_shape_and, prev->shape, ras, sl_clip, sl, sl_result, made.shape, nullptr);
        } else {
            RenderScanlines(ras, sl, made.shape, nullptr);
        }
        CountLastStored();
    }
    if (prev != m_stored.end() && (flag_on_entry & kOwnsStoredClip))
        EraseStored(prev);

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

    ScanlineAA sl;
    if (!m_stored.empty()) {
        auto prev = std::prev(m_stored.end());
        StoredClip& made = m_stored.emplace_back();
        made.id = m_next_id++;
        ScanlineAA sl_prev;
        ScanlineU sl_result;
        CombineShapes(e_shape_and, shape, prev->shape, sl, sl_prev, sl_result, made.shape, nullptr);
        CountLastStored();
        if (flag_on_entry & kOwnsStoredClip)
            EraseStored(prev);
    } else {
        StoredClip& made = m_stored.emplace_back();
        made.id = m_next_id++;
        CopyShape(shape, made.shape, sl);
        CountLastStored();
    }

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
        if (m_stored.back().has_key)
            KeepReusable(std::prev(m_stored.end()));
        else
            EraseStored(std::prev(m_stored.end()));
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
