#!/usr/bin/env python3
"""Writes the generated vector pages of the conversion benchmark.

Each PDF holds one letter-sized page of vector content only, made from a
fixed seed so that every run draws the same thing:

  beziers.pdf  20,000 random cubic paths (each within 160 pt), stroked with dashes or filled,
               under a few rectangle and curved clips
  strokes.pdf  200,000 short stroked lines
  rects.pdf    120,000 small filled rectangles
  star.pdf     one even-odd star of 10,000 vertices reaching the page corners
  blank.pdf    an empty page of one inch square (the cost of starting up)
  image.pdf    a photograph-like image of 1600 x 1200 RGB samples (Flate) over
               the page, with a grey caption bar (not vector, for the
               benchmark's image row)
  pattern.pdf  48 small squares filled with a tiling pattern whose cell, larger
               than the page, paints a half-transparent group of page-sized
               shapes (each fill shows the area of the cell under it)
  vectors.pdf  beziers, strokes, rects and star as the four pages of one
               document (the cost per page of a document)

Usage: make-vector-pages.py OUTPUT_FOLDER
"""
import math
import os
import random
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from minipdf import write_pdf as write_pdf_bytes  # noqa: E402

W, H = 612, 792


def write_pdf(path, content, width=W, height=H, resources=b"<< >>", extra=()):
    """extra: bodies of objects 5, 6, ... that `resources` may refer to."""
    data = zlib.compress(content.encode("ascii"), 6)
    objs = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents 4 0 R /Resources %s >>" % (width, height,
                                                                                               resources),
        b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream",
    ] + list(extra)
    write_objects(path, objs)


def write_document(path, contents):
    """Letter pages without resources, one per content stream."""
    n = len(contents)
    kids = b" ".join(b"%d 0 R" % (3 + 2 * i) for i in range(n))
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, n)]
    for i, content in enumerate(contents):
        data = zlib.compress(content.encode("ascii"), 6)
        objs.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents %d 0 R /Resources << >> >>" %
                    (W, H, 4 + 2 * i))
        objs.append(b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream")
    write_objects(path, objs)


def write_objects(path, objs):
    with open(path, "wb") as f:
        f.write(write_pdf_bytes(objs, "1.4"))


def f(v):
    return ("%.2f" % v).rstrip("0").rstrip(".")


def colour(rng, op):
    return "%s %s %s %s" % (f(rng.random()), f(rng.random()), f(rng.random()), op)


def beziers(rng):
    parts = []
    for block in range(20):
        parts.append("q")
        if block % 3 == 0:  # a rectangle clip
            x, y = rng.uniform(0, W / 2), rng.uniform(0, H / 2)
            parts.append("%s %s %s %s re W n" % (f(x), f(y), f(rng.uniform(150, W - x)), f(rng.uniform(150, H - y))))
        elif block % 3 == 1:  # a curved clip
            cx, cy, r = rng.uniform(150, W - 150), rng.uniform(150, H - 150), rng.uniform(100, 300)
            k = 0.5523 * r
            parts.append("%s %s m %s %s %s %s %s %s c %s %s %s %s %s %s c %s %s %s %s %s %s c %s %s %s %s %s %s c W n" % tuple(
                f(v) for v in (cx + r, cy, cx + r, cy + k, cx + k, cy + r, cx, cy + r, cx - k, cy + r, cx - r, cy + k,
                               cx - r, cy, cx - r, cy - k, cx - k, cy - r, cx, cy - r, cx + k, cy - r, cx + r, cy - k,
                               cx + r, cy)))
        for _ in range(1000):
            ox, oy = rng.uniform(0, W), rng.uniform(0, H)
            pts = [f(ox + rng.uniform(-80, 80)) if i % 2 == 0 else f(oy + rng.uniform(-80, 80)) for i in range(8)]
            if rng.random() < 0.5:
                parts.append(colour(rng, "RG"))
                parts.append("%s w [%s %s] 0 d" % (f(rng.uniform(0.2, 3)), f(rng.uniform(1, 9)), f(rng.uniform(1, 9))))
                parts.append("%s %s m %s %s %s %s %s %s c S" % tuple(pts))
            else:
                parts.append(colour(rng, "rg"))
                parts.append("%s %s m %s %s %s %s %s %s c f" % tuple(pts))
        parts.append("Q")
    return "\n".join(parts)


def strokes(rng):
    parts = ["0.3 w 1 J"]
    for i in range(200000):
        if i % 500 == 0:
            parts.append(colour(rng, "RG"))
        x, y = rng.uniform(0, W), rng.uniform(0, H)
        a = rng.uniform(0, 2 * math.pi)
        d = rng.uniform(1, 6)
        parts.append("%s %s m %s %s l S" % (f(x), f(y), f(x + d * math.cos(a)), f(y + d * math.sin(a))))
    return "\n".join(parts)


def rects(rng):
    parts = []
    for i in range(120000):
        if i % 100 == 0:
            parts.append(colour(rng, "rg"))
        parts.append("%s %s %s %s re f" % (f(rng.uniform(0, W)), f(rng.uniform(0, H)), f(rng.uniform(0.5, 5)),
                                           f(rng.uniform(0.5, 5))))
    return "\n".join(parts)


def star(_rng):
    n = 10000
    cx, cy = W / 2, H / 2
    outer = math.hypot(W, H) / 2
    inner = outer / 2
    pts = []
    for i in range(n):
        r = outer if i % 2 == 0 else inner
        a = 2 * math.pi * i / n
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    parts = ["0 0 0.4 rg", "%s %s m" % (f(pts[0][0]), f(pts[0][1]))]
    parts += ["%s %s l" % (f(x), f(y)) for x, y in pts[1:]]
    parts.append("h f*")
    return "\n".join(parts)


def image_pdf(path, rng):
    # Smooth tones with a little noise, as a scanned photograph has.
    iw, ih = 1600, 1200
    sx = [math.sin(x / 97.0) for x in range(iw)]
    noise = bytes(rng.randint(0, 12) for _ in range(4096))
    rows = bytearray()
    for y in range(ih):
        cy = math.cos(y / 73.0)
        blue = int(y * 255 / ih)
        line = bytearray(3 * iw)
        for x in range(iw):
            base = 128 + 100 * sx[x] * cy
            n = noise[(x * 7 + y * 13) % 4096] - 6
            line[3 * x] = max(0, min(255, int(base) + n))
            line[3 * x + 1] = max(0, min(255, int(255 - base / 2) + n))
            line[3 * x + 2] = max(0, min(255, blue + n))
        rows += line
    data = zlib.compress(bytes(rows), 6)
    image = (b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
             b"/BitsPerComponent 8 /Filter /FlateDecode /Length %d >>\nstream\n" % (iw, ih, len(data)) + data +
             b"\nendstream")
    content = "q %d 0 0 %d 0 0 cm /Im0 Do Q 0.3 g 0 0 %d 60 re f" % (W, H, W)
    write_pdf(path, content, resources=b"<< /XObject << /Im0 5 0 R >> >>", extra=(image,))


def pattern_pdf(path):
    # Each fill draws the cell into a buffer of its own box, with the group
    # in it: a renderer that works on page-sized buffers instead pays for
    # the whole page on every fill.
    fills = ["/Pattern cs /P scn"]
    for i in range(6):
        for j in range(8):
            fills.append("%s %s 10 10 re f" % (f(30 + i * 550 / 6), f(30 + j * 730 / 8)))
    cell = b"/G Do"
    shapes = (b"/A gs 0.9 0.2 0.1 rg 0 0 612 792 re f "
              b"/B gs 0.1 0.3 0.9 rg 0 0 m 612 300 l 300 792 l h f 0.2 0.7 0.3 rg 100 100 m 500 150 l 300 600 l h f")
    extra = (
        b"<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1000 1000] /XStep 1000 "
        b"/YStep 1000 /Resources << /XObject << /G 6 0 R >> >> /Length %d >>\nstream\n" % len(cell) + cell +
        b"\nendstream",
        b"<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency >> /Resources << "
        b"/ExtGState << /A << /ca 0.6 >> /B << /ca 0.5 /BM /Multiply >> >> >> /Length %d >>\nstream\n" % len(shapes) +
        shapes + b"\nendstream",
    )
    write_pdf(path, "\n".join(fills), resources=b"<< /Pattern << /P 5 0 R >> >>", extra=extra)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    pages = []
    for name, make in (("beziers", beziers), ("strokes", strokes), ("rects", rects), ("star", star)):
        pages.append(make(random.Random(name)))
        write_pdf(os.path.join(out, name + ".pdf"), pages[-1])
    write_document(os.path.join(out, "vectors.pdf"), pages)
    pattern_pdf(os.path.join(out, "pattern.pdf"))
    write_pdf(os.path.join(out, "blank.pdf"), "", 72, 72)
    image_pdf(os.path.join(out, "image.pdf"), random.Random("image"))


if __name__ == "__main__":
    main()
