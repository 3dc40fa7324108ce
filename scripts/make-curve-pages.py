#!/usr/bin/env python3
"""Writes pages of solid curved strokes partly off the page, for drawing them
whole and in strips (scripts/strips-check.py checks them with the corpus).

Each PDF holds one page of 200 x 200 points, made from a fixed seed so that
every run draws the same thing:

  curves-off-the-page.pdf        a 3-point stroke of a circle of radius 10^6
                                 across the page, a 4-point circle over its
                                 corner, and 16 curves (widths 0.5 to 10,
                                 some closed, some with round joins) running
                                 off the page and back
  curves-in-a-group.pdf          the 16 curves in a transparency group
  curves-in-a-soft-mask.pdf      the 16 curves as a luminosity soft mask
  curves-in-a-pattern-cell.pdf   the 16 curves as a tiling pattern's cell,
                                 larger than the page
  curves-in-a-type3-glyph.pdf    the 16 curves as a Type 3 glyph

Usage: make-curve-pages.py OUTPUT_FOLDER
"""
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from minipdf import write_pdf as write_pdf_bytes  # noqa: E402

SIZE = 200
# The circle's control points lie this far along its tangents, per radius.
KAPPA = 0.5522847498


def circle(cx, cy, r):
    k = KAPPA * r
    pts = [(cx + r, cy),
           (cx + r, cy + k), (cx + k, cy + r), (cx, cy + r),
           (cx - k, cy + r), (cx - r, cy + k), (cx - r, cy),
           (cx - r, cy - k), (cx - k, cy - r), (cx, cy - r),
           (cx + k, cy - r), (cx + r, cy - k), (cx + r, cy)]
    ops = ["%.4f %.4f m" % pts[0]]
    for i in range(1, 13, 3):
        ops.append("%.4f %.4f %.4f %.4f %.4f %.4f c" % (*pts[i], *pts[i + 1], *pts[i + 2]))
    return " ".join(ops) + " h"


def curves(seed=20261216):
    """Stroked cubic curves whose control points reach 150 points beyond the
    page: their flattened edges run into it from far outside."""
    rng = random.Random(seed)
    out = []
    for i in range(16):
        width = rng.choice([0.5, 1, 1, 2, 3, 6, 10])
        pts = [rng.uniform(-150, SIZE + 150) for _ in range(8)]
        grey = rng.uniform(0, 0.6)
        join = "1 j " if i % 4 == 3 else ""
        close = " h" if i % 5 == 4 else ""
        out.append("%.3f G %s%g w %.2f %.2f m %.2f %.2f %.2f %.2f %.2f %.2f c%s S" % (grey, join, width, *pts, close))
    return "\n".join(out)


def page(path, content, resources="<< >>", extra=()):
    """extra: bodies of objects 5, 6, ... that `resources` may refer to; a
    (dictionary entries, data) pair is a stream."""
    def stream(entries, data):
        data = data.encode("ascii")
        return b"<< " + entries.encode("ascii") + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"

    objs = [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Resources %s /Contents 4 0 R >>"
        % (SIZE, SIZE, resources),
        stream("", content),
    ]
    objs += [stream(*o) if isinstance(o, tuple) else o for o in extra]
    with open(path, "wb") as f:
        f.write(write_pdf_bytes(objs))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    radius = 1e6
    drawn = curves()
    page(os.path.join(folder, "curves-off-the-page.pdf"),
         "0 0 1 RG 3 w %s S\n1 0 0 RG 4 w %s S\n%s" % (circle(100, 120 - radius, radius), circle(190, 20, 40), drawn))
    page(os.path.join(folder, "curves-in-a-group.pdf"), "/G Do", "<< /XObject << /G 5 0 R >> >>",
         [("/Type /XObject /Subtype /Form /BBox [0 0 %d %d] /Group << /S /Transparency /I true >>" % (SIZE, SIZE),
           drawn)])
    page(os.path.join(folder, "curves-in-a-soft-mask.pdf"), "/M gs 0 0 1 rg 0 0 %d %d re f" % (SIZE, SIZE),
         "<< /ExtGState << /M 5 0 R >> >>",
         ["<< /SMask << /S /Luminosity /G 6 0 R >> >>",
          ("/Type /XObject /Subtype /Form /BBox [0 0 %d %d] /Group << /S /Transparency /CS /DeviceGray >>"
           % (SIZE, SIZE), "1 g 0 0 %d %d re f\n%s" % (SIZE, SIZE, drawn))])
    page(os.path.join(folder, "curves-in-a-pattern-cell.pdf"), "/Pattern cs /P scn 0 0 %d %d re f" % (SIZE, SIZE),
         "<< /Pattern << /P 5 0 R >> >>",
         [("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [-500 -500 500 500] /XStep 5000 /YStep 5000",
           drawn)])
    page(os.path.join(folder, "curves-in-a-type3-glyph.pdf"), "BT /T 1 Tf (a) Tj ET", "<< /Font << /T 5 0 R >> >>",
         ["<< /Type /Font /Subtype /Type3 /FontBBox [-500 -500 500 500] /FontMatrix [1 0 0 1 0 0] "
          "/CharProcs << /a 6 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> "
          "/FirstChar 97 /LastChar 97 /Widths [10] >>",
          ("", "10 0 d0\n" + drawn)])


if __name__ == "__main__":
    main()
