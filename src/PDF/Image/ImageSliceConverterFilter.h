// The second stage of the image pipeline: turns a slice's raw samples into
// the output pixel format (its converted view). Runs concurrently on
// different slices; skipped slices pass untouched.
#pragma once

#include "PDF/Image/ImageSlice.h"
#include "PDF/Image/OneBitRowExpander.h"

namespace vqz {
namespace PDF {
namespace parallel_pipeline {

class ImageSliceConverterFilter {
public:
    // One-bit grey images and stencils that need levels above 0, or have no
    // pixel buffer, are expanded through the image's 1-bit table; every
    // other image goes through the image's sample converter.
    ImageSliceConverterFilter(const CachedImage& image, int options);

    ImageSlice* operator()(ImageSlice* slice) const;

    bool UsesOneBitTable() const { return static_cast<bool>(m_table); }

private:
    void Convert(ImageSlice& slice) const;

    OneBitTable m_table;
    int m_options = 0;
};

} // namespace parallel_pipeline
} // namespace PDF
} // namespace vqz
