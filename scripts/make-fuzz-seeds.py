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

Tiling patterns whose repeat passes the tile bound at the target's
resolution, painted through windows of the area (or the layer route):

  lattice-turned-cells  a 300 x 300-point page of 13.037-point cells turned 30
                        degrees at 2400 dpi, in a band 10,000 pixels wide and
                        fewer rows high than one period
  lattice-turned-flat   a flat 130.37-point cell turned 30 degrees at 2400 dpi
                        (a period of 4,346 pixels)
  lattice-sheared-4     a 30.37-point cell on a lattice whose axes lie 4
                        degrees apart, at 1200 dpi
  lattice-shear-89.9    a letter page of flat 130-point cells under /Matrix
                        [1 572.96 0 1 0 0] (the first axis turned 89.9
                        degrees), at 300 dpi in a band
  lattice-shear-89.999  the same under /Matrix [1 57295.78 0 1 0 0]
  lattice-shear-89.999-transposed
                        the same under /Matrix [1 0 57295.78 1 0 0]
  hatch-wide-bbox       a 400 x 500-point rectangle filled by a hatch of
                        /XStep 2.4 /YStep 2.4 whose /BBox is the whole page, at
                        72 dpi
  hatch-wide-bbox-300   the same at 300 dpi, in a band

JPEG 2000 images of 40 x 280 pixels drawn under a memory budget of 32 KiB,
so that the page is drawn in strips of a few rows and each image decoded in
bands of rows (made with opj_compress; left out, with a warning, where it
is missing):

  jpx-lossless-tiled    RGB, lossless, in tiles of 32 x 32 pixels
  jpx-lossy             RGB, the lossy wavelet at 1:30 with 4 resolutions, as a
                        JP2 file (the others are raw codestreams)
  jpx-cut-short         the lossless tiled image cut after 60 percent of its data
  jpx-cmyk              four components as /DeviceCMYK, lossy

Long dashed paths:

  dash-sparse           1,500 short segments dashed [20 2000]: few dashes over a
                        long path, the phase carried across every segment
  dash-dense            a spiral of curves dashed [0.3 0.2], at 600 dpi in strips

Usage: make-fuzz-seeds.py OUTPUT_FOLDER
"""
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from minipdf import ellipse, one_page, stream, write_pdf  # noqa: E402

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


def cell_pattern(step, cell, matrix, bbox=None):
    """A tiling pattern object of one cell `step` points wide: `cell` is its
    content, `matrix` its /Matrix (six numbers), `bbox` its /BBox (the
    step by default)."""
    box = bbox or f"0 0 {step} {step}"
    numbers = " ".join(f"{v:.6f}".rstrip("0").rstrip(".") for v in matrix)
    return stream(cell, f"/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [{box}] "
                        f"/XStep {step} /YStep {step} /Matrix [{numbers}] /Resources << >>")


def lattice_page(size, step, matrix, flat=False):
    """A square page of `size` points filled with a pattern of one cell
    `step` points wide under `matrix`: a flat colour, or a light cell with
    a disk and a stroke across it."""
    if flat:
        cell = f"0.3 0.5 0.8 rg 0 0 {step} {step} re f"
    else:
        cell = "\n".join([
            f"0.93 0.95 0.98 rg 0 0 {step} {step} re f",
            "0.8 0.2 0.2 rg " + ellipse(step / 2, step / 2, step * 0.4, step * 0.3) + " f",
            f"0 0 0.7 RG {step / 100:.3f} w {step * 0.03:.3f} {step * 0.97:.3f} m "
            f"{step * 0.97:.3f} {step * 0.03:.3f} l S",
        ])
    return one_page(size, size, f"/Pattern cs /P1 scn 0 0 {size} {size} re f",
                    "<< /Pattern << /P1 5 0 R >> >>", [cell_pattern(step, cell, matrix)])


def turned(degrees):
    """Both axes turned `degrees`."""
    a = math.radians(degrees)
    return [math.cos(a), math.sin(a), -math.sin(a), math.cos(a), 0, 0]


def sheared(degrees):
    """Axes `degrees` apart: the second axis turned that far from the first."""
    a = math.radians(degrees)
    return [1, 0, math.cos(a), math.sin(a), 0, 0]


def hatch_page():
    """A letter page whose 400 x 500-point rectangle is filled by a hatch of
    2.4-point steps, its /BBox the whole page."""
    cell = "0 0 0 RG 0.3 w 0 0 m 2.4 2.4 l S"
    pattern = cell_pattern(2.4, cell, [1, 0, 0, 1, 0, 0], bbox="0 0 612 792")
    return one_page(612, 792, "/Pattern cs /P1 scn 100 150 400 500 re f",
                    "<< /Pattern << /P1 5 0 R >> >>", [pattern])


def smooth_planes(width, height, components):
    """Samples of a smooth picture, one plane after another: gradients and a
    soft disk, which JPEG 2000 compresses to a few KB."""
    out = bytearray()
    for c in range(components):
        for y in range(height):
            for x in range(width):
                d = math.hypot(x - width * 0.6, y - height * 0.4) / (width * 0.35)
                disk = max(0.0, 1 - d * d)
                v = (x * (c + 1) * 255 // width + y * (3 - c % 3) * 255 // height) // 3
                out.append(min(255, int(v * (1 - disk) + 230 * disk * (c % 2))))
    return bytes(out)


def opj(width, height, components, options, kind="j2k"):
    """JPEG 2000 data of smooth_planes made by opj_compress (a raw codestream,
    or a JP2 file for kind "jp2"), or None where that program is missing."""
    program = shutil.which("opj_compress")
    if program is None:
        return None
    with tempfile.TemporaryDirectory() as folder:
        raw, out = os.path.join(folder, "in.raw"), os.path.join(folder, "out." + kind)
        with open(raw, "wb") as f:
            f.write(smooth_planes(width, height, components))
        subprocess.run([program, "-i", raw, "-o", out, "-F", f"{width},{height},{components},8,u"] + options,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out, "rb") as f:
            return f.read()


def image_page(data, width, height, colour_space):
    """A 200 x 300-point page drawing one JPEG 2000 image over most of it,
    beside a stroke."""
    image = stream(data, f"/Type /XObject /Subtype /Image /Width {width} /Height {height} "
                         f"/ColorSpace /{colour_space} /BitsPerComponent 8 /Filter /JPXDecode")
    content = "q 180 0 0 270 10 20 cm /Im1 Do Q 0 0 1 RG 2 w 5 5 m 195 295 l S"
    return one_page(200, 300, content, "<< /XObject << /Im1 5 0 R >> >>", [image])


def jpx_seeds():
    # Narrow and tall: a strip of the page draws a few of its rows, and the
    # image is decoded in bands of them.
    w, h = 40, 280
    lossless = opj(w, h, 3, ["-t", "32,32", "-n", "3"])
    if lossless is None:
        print("make-fuzz-seeds.py: no opj_compress: the JPEG 2000 seeds are left out", file=sys.stderr)
        return []
    lossy = opj(w, h, 3, ["-I", "-r", "30", "-n", "4"], kind="jp2")
    cmyk = opj(w, h, 4, ["-I", "-r", "20", "-n", "3"])
    # 32 KiB: strips of a few rows, and an image cache of 8 KiB, smaller than
    # any of the images.
    head = header("raw", 100, 7, memory=1 << 15, band=1 << 10)
    return [
        ("jpx-lossless-tiled", head, image_page(lossless, w, h, "DeviceRGB")),
        ("jpx-lossy", header("png", 100, 7, memory=1 << 15, band=1 << 10), image_page(lossy, w, h, "DeviceRGB")),
        ("jpx-cut-short", head, image_page(lossless[:len(lossless) * 3 // 5], w, h, "DeviceRGB")),
        ("jpx-cmyk", header("tiff-cmyk", 100, 7, memory=1 << 15, band=1 << 10), image_page(cmyk, w, h, "DeviceCMYK")),
    ]


def dash_sparse_page():
    """1,500 segments of a zigzag across a letter page, dashed [20 2000]."""
    points = ["36 400 m"]
    for i in range(1, 1500):
        points.append(f"{36 + (i * 0.36):.2f} {400 + (200 if i % 2 else -200) * math.sin(i * 0.05):.1f} l")
    content = zlib.compress(("0 0 0 RG 1 w [20 2000] 3 d\n" + " ".join(points) + " S").encode("ascii"))
    return flate_page(612, 792, content)


def flate_page(width, height, compressed):
    """A page of no resources whose content is `compressed` (Flate)."""
    objs = [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {width} {height}] /Resources << >> /Contents 4 0 R >>",
        stream(compressed, "/Filter /FlateDecode"),
    ]
    return write_pdf(objs)


def dash_dense_page():
    """A spiral of 200 curves across a letter page, dashed [0.3 0.2]."""
    ops = ["0.1 0.3 0.1 RG 0.25 w 1 J [0.3 0.2] 0 d 306 396 m"]
    for i in range(200):
        r0, r1 = 1.4 * i, 1.4 * i + 0.7
        a0, a1 = i * 0.5, i * 0.5 + 0.5
        ops.append(f"{306 + r0 * math.cos(a0 + 0.2):.2f} {396 + r0 * math.sin(a0 + 0.2):.2f} "
                   f"{306 + r1 * math.cos(a1 - 0.2):.2f} {396 + r1 * math.sin(a1 - 0.2):.2f} "
                   f"{306 + r1 * math.cos(a1):.2f} {396 + r1 * math.sin(a1):.2f} c")
    ops.append("S")
    return flate_page(612, 792, zlib.compress("\n".join(ops).encode("ascii")))


def seeds():
    colourful, wide, pattern, text = colourful_page(), wide_page(), pattern_page(), text_page()
    hatch = hatch_page()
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
        ("lattice-turned-cells", header("raw", 2400, 4, place=15, band=1 << 22),
         lattice_page(300, 13.037, turned(30))),
        ("lattice-turned-flat", header("bgra", 2400, 4, place=9, band=1 << 22),
         lattice_page(300, 130.37, turned(30), flat=True)),
        ("lattice-sheared-4", header("raw", 1200, 3, place=14, band=1 << 20),
         lattice_page(300, 30.37, sheared(4))),
        ("lattice-shear-89.9", header("raw", 300, 3, place=10),
         lattice_page(612, 130, [1, 572.96, 0, 1, 0, 0], flat=True)),
        ("lattice-shear-89.999", header("raw", 300, 3, place=10),
         lattice_page(612, 130, [1, 57295.78, 0, 1, 0, 0], flat=True)),
        ("lattice-shear-89.999-transposed", header("raw", 300, 3, place=10),
         lattice_page(612, 130, [1, 0, 57295.78, 1, 0, 0], flat=True)),
        ("hatch-wide-bbox", header("raw-gray", 72, 7), hatch),
        ("hatch-wide-bbox-300", header("raw-gray", 300, 3, place=12), hatch),
    ] + jpx_seeds() + [
        ("dash-sparse", header("raw", 150, 7), dash_sparse_page()),
        ("dash-dense", header("raw-gray", 600, 4, place=14, band=1 << 18), dash_dense_page()),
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
