#!/usr/bin/env python3
"""Writes seeds for the page-drawing fuzz target (fuzz/RenderPageFuzzer.cpp):
small pages, each behind the 8-byte header that draws it where the
renderer's large-page code runs (the header is described in the target's
comment). Each seed is named after what it reaches:

  png8-library          a colourful page in png8 through the quantiser's own counts
  png8-histogram        the same page in png8 through the 64-bit colour histogram
                        (lowered thresholds), which posterises its colours
  tif8-octree-wide      the colourful page in tif8 at 9 million pixels: the
                        octree reduction with 64-bit sums at its own threshold
  tif8-dither-wide      the same, dithered, through the lowered threshold
  mono-dither           the colourful page as 1-bit TIFF, dithered
  mono-png              the colourful page as 1-bit PNG
  cmyk-tiff             the colourful page as CMYK TIFF, in strips
  wide-windows          a page 2000 points wide at 1200 dpi in windows of columns
                        (512 asked; the target widens them to 8 a strip)
  wide-row-pieces       the same page, its long flat rows swept in pieces
  pattern-cells         a letter page filled through one 300-point pattern cell
                        at 3000 dpi: the repeat passes 4096 x 4096 pixels, so it
                        is drawn cell by cell
  glyph-batches         dense text at 2400 dpi: text runs spread over more than
                        4,194,304 pixels, painted in batches
  glyph-batches-rotated the same text turned a quarter, in strips and windows

Usage: make-fuzz-seeds.py OUTPUT_FOLDER
"""
import math
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from minipdf import ellipse, one_page, stream  # noqa: E402

# The target's outputs (kOutputs), by name.
OUTPUTS = ["bgra", "rgb", "gray_alpha", "cmyk", "png", "png-gray", "png8", "png-mono", "jpeg",
           "tif8", "tif8-dither", "tiff-mono", "tiff-mono-dither", "tiff-cmyk", "bmp", "raw", "raw-gray"]
AREAS = [1 << 14, 1 << 16, 1 << 18, 1 << 20, 1 << 21, 1 << 22, 9e6, 16e6]
MIN_DPI, MAX_DPI = 9, 6000


def header(output, dpi, area, place=0, memory=1 << 28, band=1 << 26, window=None, rotation=0,
           cell_budget=0, low_reductions=False, transparent=False):
    """The 8 bytes that draw a page so; `area` is an index of AREAS, `place`
    0..31, memory and band budgets powers of two, window a power of two from
    8 (None: the default), cell_budget an index of the target's
    kCellBudgets."""
    level = round(65535 * math.log(dpi / MIN_DPI) / math.log(MAX_DPI / MIN_DPI))
    memory_byte = int(math.log2(memory)) - 14
    band_byte = int(math.log2(band)) - 10
    window_byte = 0 if window is None else 128 + (int(math.log2(window // 8)) - 128) % 13
    flags = rotation | cell_budget << 2 | (0x10 if low_reductions else 0) | (0x20 if transparent else 0)
    assert 0 <= memory_byte < 16 and 0 <= band_byte < 17 and 0 <= area < 8 and 0 <= place < 32
    return struct.pack(">BHBBBBB", OUTPUTS.index(output), level, area | place << 3, memory_byte, band_byte,
                       window_byte, flags)


def window_byte_check():
    # 8 << (b % 13) == window for the byte header() writes.
    for k in range(13):
        b = header("bgra", 72, 0, window=8 << k)[6]
        assert 8 << (b % 13) == 8 << k, (k, b)


def colourful_page():
    """A letter page of many colours: an axial shading behind, a photo-like
    image, a grid of coloured squares and a line of text."""
    w, h = 64, 64
    pixels = bytearray()
    for y in range(h):
        for x in range(w):
            pixels += bytes(((x * 4 + y) & 255, (y * 4 + (x * y) % 37) & 255, ((x ^ y) * 5) & 255))
    image = stream(zlib.compress(bytes(pixels)),
                   f"/Type /XObject /Subtype /Image /Width {w} /Height {h} /ColorSpace /DeviceRGB "
                   "/BitsPerComponent 8 /Filter /FlateDecode")
    shading = ("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 792] /Function "
               "<< /FunctionType 2 /Domain [0 1] /C0 [0.9 0.2 0.1] /C1 [0.1 0.3 0.9] /N 1 >> "
               "/Extend [true true] >>")
    ops = ["q 0 0 612 792 re W n /Sh1 sh Q", "q 400 0 0 300 100 400 cm /Im1 Do Q"]
    for row in range(8):
        for col in range(8):
            ops.append(f"{col / 8:.3f} {row / 8:.3f} 0.5 rg {60 + col * 40} {60 + row * 40} 30 30 re f")
    ops.append("0.2 0.6 0.2 rg " + ellipse(450, 200, 120, 80) + " f")
    ops.append("BT /F1 24 Tf 60 740 Td (Colours of a page) Tj ET")
    resources = ("<< /Shading << /Sh1 6 0 R >> /XObject << /Im1 5 0 R >> "
                 "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>")
    return one_page(612, 792, "\n".join(ops), resources, [image, shading])


def wide_page():
    """2000 x 40 points: a filled ellipse across the page, a nearly level
    stroke and a thin slanted bar near the top, all reaching both ends: at
    1200 dpi each row the bar crosses holds edges thousands of pixels long."""
    content = "\n".join([
        "0.2 0.4 0.8 rg " + ellipse(1000, 20, 995, 18) + " f",
        "0.8 0.1 0.1 RG 0.5 w 2 5 m 1998 6 l S",
        "0 0.5 0 rg 3 37.2 m 1997 37.5 l 1997 37.9 l 3 37.6 l h f",
    ])
    return one_page(2000, 40, content)


def pattern_page():
    """A letter page filled with a tiling pattern of one 300 x 300-point cell."""
    cell = "\n".join([
        "0.93 0.95 0.98 rg 0 0 300 300 re f",
        "0.8 0.2 0.2 rg " + ellipse(150, 150, 120, 90) + " f",
        "0 0 0.7 RG 3 w 10 290 m 290 10 l S",
    ])
    pattern = stream(cell, "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 "
                           "/BBox [0 0 300 300] /XStep 300 /YStep 300 /Resources << >>")
    return one_page(612, 792, "/Pattern cs /P1 scn 0 0 612 792 re f",
                    "<< /Pattern << /P1 5 0 R >> >>", [pattern])


def text_page():
    """A letter page of dense text: 60 lines of 9-point text in one run each."""
    line = "The quick brown fox jumps over the lazy dog and runs on and on. " * 2
    ops = ["BT /F1 9 Tf 11 TL 36 756 Td"]
    for _ in range(60):
        ops.append(f"({line}) '")
    ops.append("ET")
    ops.append("BT /F2 40 Tf 0.3 0 0.6 rg 36 60 Td (LARGE TYPE ACROSS THE PAGE) Tj ET")
    resources = ("<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> "
                 "/F2 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >> >> >>")
    return one_page(612, 792, "\n".join(ops), resources)


def seeds():
    colourful, wide, pattern, text = colourful_page(), wide_page(), pattern_page(), text_page()
    return [
        ("png8-library", header("png8", 110, 3, place=12), colourful),
        ("png8-histogram", header("png8", 110, 3, place=12, low_reductions=True), colourful),
        ("tif8-octree-wide", header("tif8", 400, 6, place=10), colourful),
        ("tif8-dither-wide", header("tif8-dither", 110, 3, place=12, low_reductions=True), colourful),
        ("mono-dither", header("tiff-mono-dither", 150, 3, place=8), colourful),
        ("mono-png", header("png-mono", 150, 3, place=20, memory=1 << 22), colourful),
        ("cmyk-tiff", header("tiff-cmyk", 200, 3, place=16, band=1 << 16), colourful),
        ("wide-windows", header("raw", 1200, 3, place=16, band=1 << 20, window=512), wide),
        ("wide-row-pieces", header("bgra", 1200, 3, place=1, window=1 << 14, cell_budget=1), wide),
        ("pattern-cells", header("bgra", 3000, 4, place=12, band=1 << 22), pattern),
        ("glyph-batches", header("raw-gray", 2400, 5, place=4, band=1 << 22), text),
        ("glyph-batches-rotated", header("png", 2400, 5, place=28, band=1 << 18, window=4096, rotation=1),
         text),
    ]


def main():
    if len(sys.argv) != 2 or sys.argv[1].startswith("-"):
        print(__doc__.rstrip(), file=sys.stderr)
        sys.exit(2)
    window_byte_check()
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, head, pdf in seeds():
        with open(os.path.join(folder, name + ".bin"), "wb") as f:
            f.write(head + pdf)


if __name__ == "__main__":
    main()
