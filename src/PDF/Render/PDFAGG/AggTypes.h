// The anti-aliasing library types the page renderer draws with, named once so
// that the clip stack, the fills and the page renderer agree on them.
#pragma once

#include "PDF/Render/PDFAGG/BandedRasterizer.h"

#include <agg_rasterizer_scanline_aa.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_bin.h>
#include <agg_scanline_p.h>
#include <agg_scanline_u.h>

#include <cstdint>

namespace vqz {
namespace PDF {

// Paths are added in device pixels (doubles); the rasterizer keeps 24.8 fixed
// point, so callers keep coordinates inside a guard band around the device
// area before adding them. Shapes too complex for one sweep are swept in
// bands (BandedRasterizer.h).
using Rasterizer = BandedRasterizer;
// Packed anti-aliased rows: what fills and boolean operations sweep into.
using ScanlineAA = agg::scanline_p8;
// Unpacked anti-aliased rows, used as the result row of boolean operations.
using ScanlineU = agg::scanline_u8;
// Bi-level rows for renders with anti-aliasing off.
using ScanlineBin = agg::scanline_bin;

// The cancel byte: owned by the caller, only read here; null means "never".
using CancelFlag = const volatile uint8_t*;

inline bool IsCancelled(CancelFlag cancel)
{
    return cancel != nullptr && *cancel != 0;
}

} // namespace PDF
} // namespace vqz
