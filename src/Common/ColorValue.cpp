/*
 * Keeps colour components behind one pointer that addresses either the object's own four slots or
 * a heap array it owns. That pointer is also the mode flag: equal to m_inline means inline, and
 * anything else means slots 0 and 1 hold the count and capacity. Copies and moves therefore must
 * not take over a pointer to another object's slots.
 */
#include "Common/ColorValue.h"

#include "Common/Exception.h"

#include <algorithm>
#include <new>

namespace vqz {
namespace PDF {

ColorValue::ColorValue() : mp_comps(m_inline), m_inline{0, 0, 0, 0} {}

ColorValue::ColorValue(std::initializer_list<double> comps) : ColorValue()
{
    Resize(static_cast<int32_t>(comps.size()));
    std::copy(comps.begin(), comps.end(), mp_comps);
}

// The delegated constructor has finished by the time AllocateHeap can throw, so the destructor
// still runs and finds an inline value with nothing to free.
ColorValue::ColorValue(const ColorValue& other) : ColorValue()
{
    if (other.IsInline()) {
        std::copy(other.m_inline, other.m_inline + kInlineSlots, m_inline);
        return;
    }
    const int32_t n = other.GetCount();
    AllocateHeap(n);
    std::copy(other.mp_comps, other.mp_comps + n, mp_comps);
}

ColorValue::ColorValue(ColorValue&& other) noexcept : ColorValue()
{
    std::copy(other.m_inline, other.m_inline + kInlineSlots, m_inline);
    if (!other.IsInline()) {
        mp_comps = other.mp_comps;
        // Sends the source back to inline so that only one object deletes the array; its slots
        // still hold the old count and capacity, not components.
        other.mp_comps = other.m_inline;
    }
}

ColorValue& ColorValue::operator=(const ColorValue& other)
{
    if (this == &other)
        return *this;
    if (other.IsInline()) {
        if (!IsInline()) {
            // A heap array can be smaller than four: Resize(2) on a heap value sets its count to
            // 2, and a copy of it gets capacity 2.
            if (GetCapacity() >= kInlineSlots) {
                m_inline[0] = kInlineSlots;
            } else {
                FreeHeap();
                AllocateHeap(kInlineSlots);
            }
        }
        std::copy(other.m_inline, other.m_inline + kInlineSlots, mp_comps);
        return *this;
    }
    const int32_t n = other.GetCount();
    Resize(n);
    std::copy(other.mp_comps, other.mp_comps + n, mp_comps);
    return *this;
}

ColorValue& ColorValue::operator=(ColorValue&& other) noexcept
{
    // Without this test FreeHeap would delete the very array about to be taken over.
    if (this == &other)
        return *this;
    FreeHeap();
    std::copy(other.m_inline, other.m_inline + kInlineSlots, m_inline);
    if (!other.IsInline()) {
        mp_comps = other.mp_comps;
        other.mp_comps = other.m_inline;
    }
    return *this;
}

ColorValue::~ColorValue()
{
    FreeHeap();
}

void ColorValue::Resize(int32_t n)
{
    if (n < 0)
        n = 0;  // a negative count would be recorded and later sized an array
    if (IsInline()) {
        if (n > kInlineSlots)
            AllocateHeap(n);
        return;
    }
    if (GetCapacity() >= n) {
        // The capacity slot stays, so with capacity 8 a Resize(5) followed by Resize(7) reuses the
        // same array.
        m_inline[0] = n;
        return;
    }
    FreeHeap();
    AllocateHeap(n);
}

int32_t ColorValue::GetCount() const
{
    return IsInline() ? kInlineSlots : static_cast<int32_t>(m_inline[0]);
}

int32_t ColorValue::GetCapacity() const
{
    return IsInline() ? kInlineSlots : static_cast<int32_t>(m_inline[1]);
}

void ColorValue::AllocateHeap(int32_t n)
{
    double* comps = new (std::nothrow) double[static_cast<size_t>(n)];
    if (!comps)
        VQZ_THROW_BAD_ALLOC(static_cast<uint64_t>(n) * sizeof(double));
    mp_comps = comps;
    m_inline[0] = n;
    m_inline[1] = n;
}

void ColorValue::FreeHeap()
{
    if (!IsInline()) {
        delete[] mp_comps;
        mp_comps = m_inline;
    }
}

} // namespace PDF
} // namespace vqz
