// The Indexed colour space, [/Indexed base hival lookup] (also /I): one
// component, an index 0..hival, looked up in a table of base-space colours of
// m bytes each (m the base's component count), each byte spread over the
// base component's range.
//
// Conversions look the index up and let the base space convert that colour.
// A lookup stream shorter than the table leaves the missing entries zero; a
// lookup string must cover the whole table.
#pragma once

#include <vector>

#include "PDF/Color/ColorSpaceImpl.h"

namespace vqz {
namespace PDF {
namespace Color {

class Indexed : public ColorSpaceImpl {
public:
    explicit Indexed(SDF::Obj* obj);
    ~Indexed() override;

    ColorSpace::Type GetType() const override { return ColorSpace::e_indexed; }
    int GetComponentNum() const override { return 1; }
    void InitColor(ColorValue& out) const override;
    // Low 0, range hival.
    void InitComponentRanges(std::vector<double>& low, std::vector<double>& range) const override;

    // The row to grey keeps the base class's: each byte is an index.
    void Convert2Gray(const ColorValue& in, ColorValue& out) const override;
    // Rows of index bytes; an index above hival repeats the previous pixel's
    // output (zeros for the first pixel). `out` must not overlap `in`.
    void Convert2RGB(const uint8_t* in, int bytes, uint8_t* out) const override;
    void Convert2RGB(const ColorValue& in, ColorValue& out) const override;
    void Convert2CMYK(const uint8_t* in, int bytes, uint8_t* out) const override;
    void Convert2CMYK(const ColorValue& in, ColorValue& out) const override;

    ColorSpace GetBaseColorSpace() const override { return m_base; }
    // Replaces the base space; the table, m and the ranges stay as read.
    void SetBaseColorSpace(const ColorSpace& cs) override { m_base = cs; }
    int GetHighVal() const override { return m_hival; }
    const uint8_t* GetLookupTable() const override { return m_table.data(); }
    int GetBaseCompNum() const override { return m_base_n; }
    // The base colour of `index` (resized to m); an index above hival leaves
    // `out` as it is.
    void GetBaseColor(uint8_t index, ColorValue& out) const override;

private:
    // Reads the array: base, hival, the table and the base's ranges.
    void Init(SDF::Obj* arr);
    // The index of a single colour: its component rounded, low 8 bits.
    static uint8_t IndexOf(const ColorValue& in);
    void ConvertRow(const uint8_t* in, int bytes, uint8_t* out, int out_n,
                    void (ColorSpace::*convert)(const ColorValue&, ColorValue&) const) const;

    int m_hival = 0;
    ColorSpace m_base;
    int m_base_n = 0;
    std::vector<double> m_low, m_range;
    std::vector<uint8_t> m_table;
};

} // namespace Color
} // namespace PDF
} // namespace vqz
