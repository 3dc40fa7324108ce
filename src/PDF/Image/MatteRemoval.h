// Undoes the pre-multiplication of an image's samples with the /Matte colour
// of its soft mask, so that compositing through the mask shows the colours
// without a halo of the matte colour.
//
// Every colour value c of a pixel whose mask value a (0 to 1) is above 0
// becomes m + (c - m) / a, m being the matte colour's value of that
// component, held within the component's range; pixels of mask value 0 keep
// their samples (nothing of them shows). Values are those of the Decode
// array (or 0 to 1 without one).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Filters/BufFilter.h"
#include "Filters/FilterReader.h"

namespace vqz {
namespace PDF {

class MatteRemoval : public Filters::BufFilter {
public:
    // Takes `samples` (8 bits per component, `components` per pixel) and
    // `mask` (one byte per pixel, the soft mask's samples widened to 8 bits)
    // of the same `width` x rows. `matte` holds one value per component,
    // `low` and `high` each component's decoded range.
    MatteRemoval(std::unique_ptr<Filters::Filter> samples, std::unique_ptr<Filters::Filter> mask, int width,
                 int components, const std::vector<double>& matte, const std::vector<double>& low,
                 const std::vector<double>& high);
    ~MatteRemoval() override;

    const char* GetName() const override { return "MatteRemoval"; }
    void Flush() override;
    // One row per call; 0 at the end of either source.
    uint64_t Process() override;

private:
    std::unique_ptr<Filters::Filter> mp_mask;
    Filters::FilterReader m_samples;
    Filters::FilterReader m_mask_reader;
    int m_components;
    std::vector<uint8_t> m_alpha;
    std::vector<double> m_matte;  // per component, in sample units (0 to 255)
    bool m_ended = false;
};

} // namespace PDF
} // namespace vqz
