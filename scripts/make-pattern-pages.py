#!/usr/bin/env python3
"""Writes pages filled through tiling patterns whose repeat is large against
the page, for comparing the converter with other renderers at high
resolutions (the same pages every run):

  letter-cell-300pt.pdf    a letter page filled with a pattern of one
                           300 x 300-point cell (shapes and curves)
  letter-page-cell.pdf     a letter page filled with a pattern whose cell
                           is the size of the page
  photo-cell.pdf           a 720 x 540-point page whose inner rectangle is
                           filled with a photo-like image drawn through a
                           400 x 300-point cell
  poster.pdf               a 36 x 48-inch poster whose background cell is
                           18 x 24 inches, with a title block over it
  letter-cell-300pt-turned.pdf
                           the letter page's 300-point cell turned by 30
                           degrees
  flat-cell-130pt.pdf      a 300 x 300-point page filled with a pattern whose
                           130-point cell is one flat rectangle, edge to
                           edge (4,333.3 pixels at 2,400 dpi)
  flat-cell-250.3pt.pdf    the same with a 250.3-point cell (4,171.7 pixels
                           at 1,200 dpi)
  shading-cell-100pt.pdf   the same with a 100-point cell whose content is
                           an axial shading clipped to the cell (4,111.1
                           pixels at 2,960 dpi)
  flat-cell-60pt.pdf       the same with a 60-point cell, drawn through one
                           tile (125 pixels at 150 dpi, a period that comes
                           out a rounding error over a whole number)
  letter-flat-cell-130pt.pdf, letter-flat-cell-130pt-turned.pdf
                           a letter page filled with the 130-point flat
                           cell, along the page's axes and turned by 30
                           degrees
  letter-hatch-13.37pt.pdf, letter-hatch-13.37pt-turned.pdf
                           a letter page filled with a 13.37-point hatch
                           cell (a diagonal line and a small square), along
                           the page's axes and turned by 30 degrees
  sheared-flat-cell-130pt.pdf
                           the 300 x 300-point page of the 130-point flat
                           cell, its lattice sheared so that its axes are 25
                           degrees apart, on either side of the diagonal
  letter-sheared-cell-300.37pt-A.pdf
                           a letter page filled with a 300.37-point cell (a
                           pale ground over the period, a disk and a
                           stroke), its lattice's second axis A degrees from
                           the first (/Matrix [1 0 cos A sin A 0 0]); A = 90
                           is the level lattice
  sheared-flat-cell-130.37pt-A.pdf
                           a 300 x 300-point page filled with the flat
                           130.37-point cell, sheared alike (A = 90: level)
  letter-sheared-cell-Spt-A.pdf
                           the letter page of the disk cell of S points
                           (122.89, 122.9, 500 and 700) sheared alike, at the
                           angles SHEARED_CELLS names, and level (A = 90)
  letter-sheared-diagonal-cell-Spt-A.pdf
                           the letter page of the disk cell of S points
                           (30.7, 30.75, 122.89 and 122.9: one tile of 1,023,
                           1,025, 4,096 and 4,097 pixels at 2,400 dpi), its
                           axes A degrees apart on either side of the
                           diagonal (A = 90: level)
  letter-sheared-square-300.37pt-A.pdf
                           a letter page whose 1-inch square is filled with
                           the 300.37-point disk cell sheared alike (A = 29.9
                           and its level twin, 90)
  letter-six-sheared-cells-300.37pt.pdf, letter-six-level-cells-300.37pt.pdf
                           a letter page of six bands, each filled with a
                           300.37-point disk cell of its own ground, its
                           lattice sheared 27.5 to 29.9 degrees, and the
                           same page of level lattices
  flat-cell-130.37pt-turned.pdf
                           the 300 x 300-point page of the flat 130.37-point
                           cell turned by 30 degrees
  letter-two-tone-300pt-turned.pdf
                           a letter page filled with a 300-point cell of two
                           flat halves, turned by 30 degrees
  letter-flat-cell-130pt-steep-A-x.pdf, letter-flat-cell-130pt-steep-A-y.pdf
                           a letter page filled with the flat 130-point cell
                           whose first (x) or second (y) axis is turned A
                           degrees towards the other, A = 89.9, 89.99 and
                           89.999: a lattice sheared nearly flat
  letter-plain.pdf         a letter page filled with the flat cell's colour,
                           no pattern: what the fill costs alone
  wide-turned-cell.pdf     a 4,000 x 21-point strip filled with a 130.37-point
                           cell turned by 30 degrees (133,334 pixels wide at
                           2,400 dpi)
  banner-turned-cell.pdf   a 200 x 2-inch banner filled with the letter
                           page's cell art in a 500-point cell turned by 30
                           degrees (144,000 pixels wide at 720 dpi)

  letter-hatch-page-box.pdf
                           a letter page whose 400 x 500-point rectangle is
                           filled with a 2.4-point hatch (a 0.3-point line
                           from corner to corner) whose /BBox is the whole
                           page, 255 x 330 steps
  letter-dots-1pt-box-B.pdf, letter-dots-2pt-box-B.pdf
                           a letter page filled with a screen of black dots
                           (radius 0.3 at 0.5 0.5 every point; radius 0.5
                           at 1 1 every 2 points) whose /BBox is B (0_0_1_1
                           is [0 0 1 1], m2_m2_3_3 is [-2 -2 3 3]): one
                           step, or larger and overlapping the next cells
                           (whole or fractional), which must not change its
                           tone

Usage: make-pattern-pages.py OUTPUT_FOLDER
"""
import math
import os
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import minipdf  # noqa: E402

KAPPA = 0.5522847498


def circle(cx, cy, r):
    k = KAPPA * r
    return ("%.3f %.3f m %.3f %.3f %.3f %.3f %.3f %.3f c %.3f %.3f %.3f %.3f %.3f %.3f c "
            "%.3f %.3f %.3f %.3f %.3f %.3f c %.3f %.3f %.3f %.3f %.3f %.3f c h" %
            (cx + r, cy, cx + r, cy + k, cx + k, cy + r, cx, cy + r,
             cx - k, cy + r, cx - r, cy + k, cx - r, cy,
             cx - r, cy - k, cx - k, cy - r, cx, cy - r,
             cx + k, cy - r, cx + r, cy - k, cx + r, cy))


def cell_art(w, h):
    """Content of a w x h cell: a pale ground, a grid of coloured squares,
    a ring and two stroked curves, all inside the cell."""
    ops = ["0.93 0.95 0.98 rg 0 0 %.3f %.3f re f" % (w, h)]
    n = 6
    for row in range(n):
        for col in range(n):
            ops.append("%.3f %.3f %.3f rg %.3f %.3f %.3f %.3f re f" %
                       (col / n, row / n, 0.6, w * (col + 0.15) / n, h * (row + 0.15) / n, w * 0.7 / n, h * 0.7 / n))
    r = min(w, h) * 0.3
    ops.append("0.1 0.1 0.1 RG %.3f w %s S" % (r * 0.08, circle(w / 2, h / 2, r)))
    ops.append("0.8 0.1 0.1 RG %.3f w %.3f %.3f m %.3f %.3f %.3f %.3f %.3f %.3f c S" %
               (min(w, h) / 100, w * 0.05, h * 0.1, w * 0.4, h * 1.1, w * 0.6, -h * 0.1, w * 0.95, h * 0.9))
    ops.append("0 0 0.7 RG %.3f w %.3f %.3f m %.3f %.3f l S" % (min(w, h) / 200, w * 0.02, h * 0.98, w * 0.98, h * 0.02))
    return "\n".join(ops)


def stream(entries, data):
    if isinstance(data, str):
        data = data.encode("ascii")
    return b"<< " + entries.encode("ascii") + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def pattern(w, h, content, resources="<< >>"):
    return stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 %g %g] /XStep %g /YStep %g /Resources %s" %
                  (w, h, w, h, resources), content)


def flat_cell(size):
    """A cell of `size` points filled edge to edge with one colour."""
    return pattern(size, size, "0.2 0.4 0.6 rg 0 0 %g %g re f" % (size, size))


def hatch_cell(size):
    """A cell of `size` points on a pale ground: a diagonal line from corner
    to corner and a small square."""
    return pattern(size, size, "0.95 0.95 0.9 rg 0 0 %g %g re f 0.1 0.2 0.5 RG %g w 0 0 m %g %g l S "
                   "0.7 0.1 0.1 rg %g %g %g %g re f" %
                   (size, size, size / 12, size, size, size * 0.6, size * 0.15, size * 0.25, size * 0.25))


def sheared(pattern_stream, degrees):
    """The pattern with a /Matrix whose axes lie `degrees` apart on the page,
    on either side of the diagonal."""
    a, b = math.radians(45 - degrees / 2), math.radians(45 + degrees / 2)
    return pattern_stream.replace(b"/PatternType 1 ", b"/PatternType 1 /Matrix [%.6f %.6f %.6f %.6f 0 0] " %
                                  (math.cos(a), math.sin(a), math.cos(b), math.sin(b)), 1)


def disk_cell(size, ground="0.93 0.95 0.98"):
    """A cell of `size` points: a pale ground over the whole period, a disk
    and a stroke across it."""
    return pattern(size, size, "%s rg 0 0 %g %g re f 0.2 0.4 0.6 rg %s f 0.8 0.1 0.1 RG %g w "
                   "%g %g m %g %g l S" % (ground, size, size, circle(size / 2, size / 2, size / 3), size / 100,
                                          size * 0.05, size * 0.1, size * 0.95, size * 0.8))


def sheared_axes(pattern_stream, degrees):
    """The pattern with a /Matrix whose first axis lies along the page's rows
    and whose second lies `degrees` from it (90: the level lattice)."""
    a = math.radians(degrees)
    return pattern_stream.replace(b"/PatternType 1 ", b"/PatternType 1 /Matrix [1 0 %.9f %.9f 0 0] " %
                                  (math.cos(a), math.sin(a)), 1)


# The angles between the axes of the sheared lattices, in degrees (31 and 29
# on either side of where a lattice past the tile bound is drawn through its
# reduced tile rather than through windows).
SHEAR_ANGLES = [60, 46, 44, 40, 35, 31, 29.9, 29, 25, 20, 10, 4, 2, 1, 0.3, 0.1]
# Other cells sheared alike on a letter page, by size in points: the angles
# of each (90: its level twin). 122.89 and 122.9 points are 4,096.3 and
# 4,096.7 pixels at 2,400 dpi, on either side of the tile bound (a tile of
# 4096 x 4096 pixels); 500 points at 10 degrees pass the most pixels of one
# period that a reduced tile draws at 2,401 dpi, and 700 points at 4 degrees
# between 1,150 and 1,200 dpi.
SHEARED_CELLS = {122.89: [20, 90], 122.9: [20, 90], 500: [10, 90], 700: [4, 90]}
# Cells whose lattice is sheared on either side of the diagonal (so that
# its rows run across the page's), by size: the angles between the axes.
SHEARED_DIAGONAL = {30.7: [20, 90], 30.75: [20, 90], 122.89: [20, 90], 122.9: [20, 90]}
# The six sheared lattices of a letter page filled in six bands, one pattern
# to a band (and their level twins), with the grounds of their cells.
SIX_ANGLES = [29.9, 29.5, 29, 28.5, 28, 27.5]
SIX_GROUNDS = ["0.93 0.95 0.98", "0.98 0.93 0.93", "0.93 0.98 0.93", "0.98 0.98 0.9", "0.95 0.9 0.98",
               "0.9 0.97 0.97"]


def shading_cell(size):
    """A cell of `size` points filled edge to edge with an axial shading
    from corner to corner, clipped to the cell."""
    return pattern(size, size, "q 0 0 %g %g re W n /Sh sh Q" % (size, size),
                   "<< /Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 %g %g] "
                   "/Function << /FunctionType 2 /Domain [0 1] /C0 [0.9 0.3 0.1] /C1 [0.1 0.3 0.8] /N 1 >> "
                   "/Extend [true true] >> >> >>" % (size, size))


def page_pdf(width, height, content, resources, extra):
    objects = [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %g %g] /Contents 4 0 R /Resources %s >>" %
        (width, height, resources),
        stream("", content),
    ] + extra
    return minipdf.write_pdf(objects)


def turned(pattern_stream, degrees):
    """The pattern with a /Matrix that turns it by `degrees` about the page's
    origin."""
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    return pattern_stream.replace(b"/PatternType 1 ", b"/PatternType 1 /Matrix [%.6f %.6f %.6f %.6f 0 0] " % (c, s, -s, c),
                                  1)


def photo(width, height):
    """A smooth photo-like RGB image (Flate)."""
    samples = bytearray()
    for y in range(height):
        for x in range(width):
            v = 128 + 100 * math.sin(x / 23.0) * math.cos(y / 17.0)
            samples += bytes((int(v), int(255 - v / 2), (x + y) * 255 // (width + height)))
    return stream("/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB /BitsPerComponent 8 "
                  "/Filter /FlateDecode" % (width, height), zlib.compress(bytes(samples), 6))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    fill = "/Pattern cs /P scn 0 0 %g %g re f"
    pages = {
        "letter-cell-300pt.pdf": page_pdf(612, 792, fill % (612, 792), "<< /Pattern << /P 5 0 R >> >>",
                                          [pattern(300, 300, cell_art(300, 300))]),
        "letter-page-cell.pdf": page_pdf(612, 792, fill % (612, 792), "<< /Pattern << /P 5 0 R >> >>",
                                         [pattern(612, 792, cell_art(612, 792))]),
        "photo-cell.pdf": page_pdf(720, 540, "0.2 g 0 0 720 540 re f /Pattern cs /P scn 20 20 680 500 re f",
                                   "<< /Pattern << /P 5 0 R >> >>",
                                   [pattern(400, 300, "q 400 0 0 300 0 0 cm /Im Do Q",
                                            "<< /XObject << /Im 6 0 R >> >>"),
                                    photo(400, 300)]),
        "poster.pdf": page_pdf(2592, 3456, fill % (2592, 3456) + " 1 g 288 2592 2016 576 re f 0 g 4 w "
                               "288 2592 2016 576 re S", "<< /Pattern << /P 5 0 R >> >>",
                               [pattern(1296, 1728, cell_art(1296, 1728))]),
        "letter-cell-300pt-turned.pdf": page_pdf(612, 792, fill % (612, 792), "<< /Pattern << /P 5 0 R >> >>",
                                                 [turned(pattern(300, 300, cell_art(300, 300)), 30)]),
    }
    square = "<< /Pattern << /P 5 0 R >> >>"
    pages["flat-cell-130pt.pdf"] = page_pdf(300, 300, fill % (300, 300), square, [flat_cell(130)])
    pages["flat-cell-250.3pt.pdf"] = page_pdf(300, 300, fill % (300, 300), square, [flat_cell(250.3)])
    pages["shading-cell-100pt.pdf"] = page_pdf(300, 300, fill % (300, 300), square, [shading_cell(100)])
    pages["flat-cell-60pt.pdf"] = page_pdf(300, 300, fill % (300, 300), square, [flat_cell(60)])
    letter = "<< /Pattern << /P 5 0 R >> >>"
    pages["letter-flat-cell-130pt.pdf"] = page_pdf(612, 792, fill % (612, 792), letter, [flat_cell(130)])
    pages["letter-flat-cell-130pt-turned.pdf"] = page_pdf(612, 792, fill % (612, 792), letter,
                                                          [turned(flat_cell(130), 30)])
    pages["letter-hatch-13.37pt.pdf"] = page_pdf(612, 792, fill % (612, 792), letter, [hatch_cell(13.37)])
    pages["letter-hatch-13.37pt-turned.pdf"] = page_pdf(612, 792, fill % (612, 792), letter,
                                                        [turned(hatch_cell(13.37), 30)])
    pages["sheared-flat-cell-130pt.pdf"] = page_pdf(300, 300, fill % (300, 300), square,
                                                    [sheared(flat_cell(130), 25)])
    for angle in SHEAR_ANGLES + [90]:
        pages["letter-sheared-cell-300.37pt-%g.pdf" % angle] = page_pdf(
            612, 792, fill % (612, 792), letter, [sheared_axes(disk_cell(300.37), angle)])
        pages["sheared-flat-cell-130.37pt-%g.pdf" % angle] = page_pdf(
            300, 300, fill % (300, 300), square, [sheared_axes(flat_cell(130.37), angle)])
    for size, angles in SHEARED_CELLS.items():
        for angle in angles:
            pages["letter-sheared-cell-%gpt-%g.pdf" % (size, angle)] = page_pdf(
                612, 792, fill % (612, 792), letter, [sheared_axes(disk_cell(size), angle)])
    for size, angles in SHEARED_DIAGONAL.items():
        for angle in angles:
            pages["letter-sheared-diagonal-cell-%gpt-%g.pdf" % (size, angle)] = page_pdf(
                612, 792, fill % (612, 792), letter, [sheared(disk_cell(size), angle)])
    for angle in (29.9, 90):
        pages["letter-sheared-square-300.37pt-%g.pdf" % angle] = page_pdf(
            612, 792, "/Pattern cs /P scn 100 100 72 72 re f", letter, [sheared_axes(disk_cell(300.37), angle)])
    for name, angles in (("sheared", SIX_ANGLES), ("level", [90] * 6)):
        bands = "".join("/Pattern cs /P%d scn 0 %g 612 132 re f " % (k, 132 * k) for k in range(6))
        pages["letter-six-%s-cells-300.37pt.pdf" % name] = minipdf.write_pdf([
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Pattern << %s >> "
            ">> >>" % " ".join("/P%d %d 0 R" % (k, 5 + k) for k in range(6)),
            stream("", bands),
        ] + [sheared_axes(disk_cell(300.37, SIX_GROUNDS[k]), angles[k]) for k in range(6)])
    pages["flat-cell-130.37pt-turned.pdf"] = page_pdf(300, 300, fill % (300, 300), square,
                                                      [turned(flat_cell(130.37), 30)])
    pages["letter-two-tone-300pt-turned.pdf"] = page_pdf(
        612, 792, fill % (612, 792), letter,
        [turned(pattern(300, 300, "0.2 0.4 0.6 rg 0 0 300 300 re f 0.8 0.6 0.3 rg 0 0 150 300 re f"), 30)])
    for angle in (89.9, 89.99, 89.999):
        t = math.tan(math.radians(angle))
        for axis, matrix in (("x", "1 %.6f 0 1 0 0" % t), ("y", "1 0 %.6f 1 0 0" % t)):
            pages["letter-flat-cell-130pt-steep-%g-%s.pdf" % (angle, axis)] = page_pdf(
                612, 792, fill % (612, 792), letter,
                [flat_cell(130).replace(b"/PatternType 1 ", b"/PatternType 1 /Matrix [%s] " % matrix.encode(), 1)])
    pages["letter-plain.pdf"] = page_pdf(612, 792, "0.2 0.4 0.6 rg 0 0 612 792 re f", "<< >>", [])
    pages["wide-turned-cell.pdf"] = page_pdf(4000, 21, fill % (4000, 21), letter, [turned(flat_cell(130.37), 30)])
    pages["banner-turned-cell.pdf"] = page_pdf(14400, 144, fill % (14400, 144), letter,
                                               [turned(pattern(500, 500, cell_art(500, 500)), 30)])
    pages["letter-hatch-page-box.pdf"] = page_pdf(
        612, 792, "/Pattern cs /P scn 100 100 400 500 re f", letter,
        [stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 612 792] /XStep 2.4 /YStep 2.4 "
                "/Resources << >>", "0.3 w 0 0 m 2.4 2.4 l S")])
    for step, (cx, r), boxes in ((1, (0.5, 0.3), ("0 0 1 1", "0 0 10 10", "-2 -2 3 3")),
                                 (2, (1, 0.5), ("0 0 2 2", "0 0 4 4", "0 0 3.5 3.5", "0 0 2.5 2.5"))):
        for box in boxes:
            name = box.replace("-", "m").replace(" ", "_")
            pages["letter-dots-%dpt-box-%s.pdf" % (step, name)] = page_pdf(
                612, 792, fill % (612, 792), letter,
                [stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [%s] /XStep %g /YStep %g /Resources << >>" %
                        (box, step, step), "0 g %s f" % circle(cx, cx, r))])
    for name, data in pages.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
