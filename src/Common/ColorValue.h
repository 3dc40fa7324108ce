// The components of one colour, as doubles.
//
// Up to four components (gray, RGB, CMYK) live inline and never touch the
// heap. Resize to five or more moves the value to a heap array; it then records
// its component count and array capacity in the first two inline slots. An
// inline value does not record how many of its four slots are in use: that is
// the colour space's component count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace vqz {
namespace PDF {

class ColorValue {
public:
    static constexpr int32_t kInlineSlots = 4;

    // Inline, four zero components.
    ColorValue();
    // Resize(list size), then the listed components.
    ColorValue(std::initializer_list<double> comps);
    ColorValue(const ColorValue& other);
    ColorValue(ColorValue&& other) noexcept;
    ColorValue& operator=(const ColorValue& other);
    ColorValue& operator=(ColorValue&& other) noexcept;
    ~ColorValue();

    // Makes room for n components; old component values are not kept.
    // Inline with n <= 4: nothing changes. Inline with n >= 5: moves to a heap
    // array of n. On the heap: keeps the array when its capacity is at least n
    // (the count becomes n), else replaces it. Throws BadAllocException when
    // the array cannot be had.
    void Resize(int32_t n);

    double& operator[](size_t i) { return mp_comps[i]; }
    const double& operator[](size_t i) const { return mp_comps[i]; }
    double* Data() { return mp_comps; }
    const double* Data() const { return mp_comps; }

    bool IsInline() const { return mp_comps == m_inline; }
    // Heap: the recorded component count. Inline: the four slots.
    int32_t GetCount() const;
    // Heap: the array's capacity. Inline: the four slots.
    int32_t GetCapacity() const;

private:
    void AllocateHeap(int32_t n);  // count and capacity n
    void FreeHeap();               // back to inline (contents undefined)

    double* mp_comps;
    double m_inline[kInlineSlots];
};

} // namespace PDF
} // namespace vqz
