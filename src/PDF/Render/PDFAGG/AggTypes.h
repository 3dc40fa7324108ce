// The anti-aliasing library types the page renderer draws with, named once so
// that the clip stack, the fills and the page renderer agree on them.
#pragma once

#include "PDF/Render/PDFAGG/BandedRasterizer.h"
#include "PDF/Render/PDFAGG/WideScanlines.h"

#include <agg_rasterizer_scanline_aa.h>
#include <agg_rendering_buffer.h>

#include <cstdint>

namespace vqz {
namespace PDF {

// Paths are added in device pixels (doubles); the rasterizer keeps 24.8 fixed
// point, so callers keep coordinates inside a guard band around the device
// area before adding them. Shapes too complex for one sweep are swept in
// bands (BandedRasterizer.h).
using Rasterizer = BandedRasterizer;
// Rows keep x and lengths in 32 bits, so that pages of any width up to the
// guard band sweep whole (WideScanlines.h).
// Packed anti-aliased rows: what fills and boolean operations sweep into.
using ScanlineAA = PackedScanline;
// Unpacked anti-aliased rows, used as the result row of boolean operations.
using ScanlineU = UnpackedScanline;
// Bi-level rows for renders with anti-aliasing off.
using ScanlineBin = BinaryScanline;

// The cancel byte: owned by the caller, only read here; null means "never".
using CancelFlag = const volatile uint8_t*;

inline bool IsCancelled(CancelFlag cancel)
{
    return cancel != nullptr && *cancel != 0;
}

} // namespace PDF
} // namespace vqz
