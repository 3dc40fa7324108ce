#!/usr/bin/env python3
"""Writes one-page documents of deeply nested or unmatched saves (q), for
scripts/bench-memory.sh (time and peak memory; DPIS=72 is enough) and
scripts/bench-clip-nesting.sh:

  balanced-q.pdf       100,000 levels of q with a small cm each, the Q that
                       close them, then a square: drawn at the origin
  unmatched-q.pdf      1,000,000 q never closed, then a square
  unmatched-qcm.pdf    1,000,000 q 1 0 0 1 0 0 cm never closed, then a square
  unmatched-clip.pdf   1,000,000 q with a rectangle clip each, never closed
  deep-shape-clip.pdf  300,000 nested levels, each clipping to the same small
                       triangle, a square drawn inside them all, the Q that
                       close them, and a square drawn after
  unmatched-shape-clip.pdf
                       1,000,000 q with a small triangle clip each, never
                       closed, then a square
  octagons-80.pdf      a letter page of 80 concentric regular octagons, each
                       2 pt smaller (in radius) than the last, each the clip
                       of a level nested in the one before (q ... W n);
                       full-width stripes are filled on the way out while 80,
                       60, 40, 20, 1 and 0 levels are open
  octagons-80-flat.pdf its flat twin: the same stripes, each drawn inside one
                       q ... Q that applies the clips of the levels open
                       above it in sequence (nothing nested); it must give
                       the same pixels
  octagons-1000.pdf, octagons-1000-flat.pdf
                       the same with 1,000 octagons each 0.15 pt smaller,
                       stripes at 1000, 750, 500, 250, 1 and 0 levels
  polygons-1m.pdf      a letter page of 7 nested clips, each a polygon of
                       1,000,000 vertices around the page's centre (a circle
                       20 pt smaller than the last, its edge waving 2 pt in
                       and out 2,000 times); stripes are filled on the way
                       out while 7, 5, 3, 1 and 0 levels are open. Each
                       polygon is a compressed stream of its own, and the
                       page's contents an array of streams
  polygons-1m-flat.pdf its flat twin, made alike: the polygon streams are
                       named again for each stripe that they clip
  repeated-clip.pdf    a letter page of 100 squares in a 10 by 10 grid, each
                       drawn in a q ... Q of its own that sets the same clip
                       first (q <clip> W n <square> Q, as maps wrap every
                       object): a polygon of 20,000 vertices around the
                       page's centre (a circle of 200 pt whose edge waves
                       2 pt in and out 200 times), in one stream that the
                       page's contents name 100 times
  repeated-clip-unclipped.pdf
                       its twin without the clip: the same path ended by n
                       alone, the same squares
  repeated-small-clip.pdf, repeated-small-clip-unclipped.pdf
                       the same with a polygon of 800 vertices around a
                       small area (a circle of 30 pt waving 16 times) and
                       squares a tenth as large (measured at 36 dpi)

Usage: make-nesting-pages.py OUTPUT_FOLDER [NAME...]
(only the named pages when names are given)
"""
import functools
import math
import os
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import minipdf  # noqa: E402


def page(content, media_box="0 0 100 100"):
    data = content.encode("ascii")
    return minipdf.write_pdf([
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [%s] /Contents 4 0 R >>" % media_box,
        b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream",
    ])


SQUARE = "0 0 1 rg 0 0 20 20 re f\n"
TRIANGLE_CLIP = "q 5 5 m 45 5 l 25 45 l h W n\n"
LETTER = "0 0 612 792"
CENTER = (306.0, 396.0)
STRIPE_COLOURS = ["1 0 0", "0 0.6 0", "0 0 1", "0.9 0.6 0", "0.6 0 0.8", "0 0.7 0.7"]


def octagon_clip(radius):
    """The clip of a regular octagon around the page's centre, its sides
    horizontal and vertical."""
    cx, cy = CENTER
    points = []
    for k in range(8):
        a = math.radians(22.5 + 45 * k)
        points.append("%.4f %.4f" % (cx + radius * math.cos(a), cy + radius * math.sin(a)))
    return points[0] + " m " + " l ".join(points[1:]) + " l h W n\n"


def stripe(index):
    """A full-width stripe 24 pt high, one of six across the middle."""
    y = CENTER[1] - 80 + 30 * index
    return "%s rg 0 %.1f 612 24 re f\n" % (STRIPE_COLOURS[index], y)


def octagons(levels, step, depths, flat):
    """Stripes drawn while depths[i] levels are open: nested (each level
    clips to the next octagon) or flat (each stripe in one q ... Q that
    applies the same clips in sequence)."""
    clips = [octagon_clip(300.0 - step * i) for i in range(levels)]
    out = []
    if flat:
        for i, depth in enumerate(depths):
            out.append("q\n" + "".join(clips[:depth]) + stripe(i) + "Q\n")
        return "".join(out)
    open_levels = 0
    for i, depth in enumerate(depths):
        while open_levels < depth:
            out.append("q " + clips[open_levels])
            open_levels += 1
        while open_levels > depth:
            out.append("Q\n")
            open_levels -= 1
        out.append(stripe(i))
    out.append("Q\n" * open_levels)
    return "".join(out)


@functools.lru_cache(maxsize=None)  # a flat twin made after its page uses them again
def wavy_polygon_clip(radius, vertices=1000000, waves=2000, amplitude=2.0, end="W n"):
    """The clip of a polygon of `vertices` vertices around the page's
    centre: a circle of `radius` whose edge waves in and out (with `end`
    "n" the same path is only dropped)."""
    cx, cy = CENTER
    step = 2 * math.pi / vertices
    points = []
    for k in range(vertices):
        a = k * step
        r = radius + amplitude * math.sin(waves * a)
        points.append("%.3f %.3f l\n" % (cx + r * math.cos(a), cy + r * math.sin(a)))
    points[0] = points[0][:-2] + "m\n"
    return "".join(points) + "h %s\n" % end


def streamed_page(parts, media_box):
    """A page whose contents are an array of streams: `parts` lists the
    streams' texts, the same text given again naming the same stream."""
    objects = [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        None,
    ]
    numbers = {}
    refs = []
    for text in parts:
        if text not in numbers:
            data = zlib.compress(text.encode("ascii"), 6)
            objects.append(b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data +
                           b"\nendstream")
            numbers[text] = len(objects)
        refs.append("%d 0 R" % numbers[text])
    objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [%s] /Contents [%s] >>" % (media_box, " ".join(refs))
    return minipdf.write_pdf(objects)


def polygons(levels, depths, flat):
    """Like octagons(), with the polygons of wavy_polygon_clip() 20 pt
    apart, each in a stream of its own."""
    clips = [wavy_polygon_clip(280.0 - 20 * i) for i in range(levels)]
    parts = []
    if flat:
        for i, depth in enumerate(depths):
            parts += ["q\n"] + clips[:depth] + [stripe(i) + "Q\n"]
        return streamed_page(parts, LETTER)
    open_levels = 0
    for i, depth in enumerate(depths):
        while open_levels < depth:
            parts += ["q\n", clips[open_levels]]
            open_levels += 1
        if open_levels > depth:
            parts.append("Q\n" * (open_levels - depth))
            open_levels = depth
        parts.append(stripe(i))
    parts.append("Q\n" * open_levels)
    return streamed_page(parts, LETTER)


def repeated_clip(radius, vertices, waves, square, clipped):
    """100 squares `square` pt wide in a 10 by 10 grid around the page's
    centre, each in a q ... Q of its own that first sets (or, not clipped,
    only builds) the same polygon of wavy_polygon_clip(), a stream named
    again for each square."""
    path = wavy_polygon_clip(radius, vertices, waves, end="W n" if clipped else "n")
    cx, cy = CENTER
    parts = []
    for i in range(100):
        x = cx + square * (i % 10 - 5)
        y = cy + square * (i // 10 - 5)
        colour = STRIPE_COLOURS[i % len(STRIPE_COLOURS)]
        parts += ["q\n", path, "%s rg %.2f %.2f %.2f %.2f re f\nQ\n" % (colour, x, y, square, square)]
    return streamed_page(parts, LETTER)


DEPTHS_80 = [80, 60, 40, 20, 1, 0]
DEPTHS_1000 = [1000, 750, 500, 250, 1, 0]
DEPTHS_POLYGONS = [7, 5, 3, 1, 0]

PAGES = {
    "balanced-q.pdf": lambda: page("q 1 0 0 1 0.01 0 cm\n" * 100000 + "Q\n" * 100000 + SQUARE),
    "unmatched-q.pdf": lambda: page("q\n" * 1000000 + SQUARE),
    "unmatched-qcm.pdf": lambda: page("q 1 0 0 1 0 0 cm\n" * 1000000 + SQUARE),
    "unmatched-clip.pdf": lambda: page("q 0 0 50 50 re W n\n" * 1000000 + SQUARE),
    "deep-shape-clip.pdf": lambda: page(TRIANGLE_CLIP * 300000 + SQUARE.replace("0 0 20", "10 10 30") +
                                        "Q\n" * 300000 + "1 0 0 rg 60 60 30 30 re f\n"),
    "unmatched-shape-clip.pdf": lambda: page(TRIANGLE_CLIP * 1000000 + SQUARE.replace("0 0 20", "10 10 30")),
    "octagons-80.pdf": lambda: page(octagons(80, 2.0, DEPTHS_80, False), LETTER),
    "octagons-80-flat.pdf": lambda: page(octagons(80, 2.0, DEPTHS_80, True), LETTER),
    "octagons-1000.pdf": lambda: page(octagons(1000, 0.15, DEPTHS_1000, False), LETTER),
    "octagons-1000-flat.pdf": lambda: page(octagons(1000, 0.15, DEPTHS_1000, True), LETTER),
    "polygons-1m.pdf": lambda: polygons(7, DEPTHS_POLYGONS, False),
    "polygons-1m-flat.pdf": lambda: polygons(7, DEPTHS_POLYGONS, True),
    "repeated-clip.pdf": lambda: repeated_clip(200.0, 20000, 200, 40.0, True),
    "repeated-clip-unclipped.pdf": lambda: repeated_clip(200.0, 20000, 200, 40.0, False),
    "repeated-small-clip.pdf": lambda: repeated_clip(30.0, 800, 16, 4.0, True),
    "repeated-small-clip-unclipped.pdf": lambda: repeated_clip(30.0, 800, 16, 4.0, False),
}

if __name__ == "__main__":
    if len(sys.argv) < 2 or sys.argv[1].startswith("-") or any(name not in PAGES for name in sys.argv[2:]):
        sys.exit(__doc__)
    os.makedirs(sys.argv[1], exist_ok=True)
    for name in sys.argv[2:] or PAGES:
        with open(os.path.join(sys.argv[1], name), "wb") as out:
            out.write(PAGES[name]())
