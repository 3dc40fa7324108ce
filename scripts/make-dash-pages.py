#!/usr/bin/env python3
"""Writes letter pages of dashed and dotted paths with many dashes, each page
one path, for the dash benchmark (scripts/bench-dash.sh) and for comparing
ink with other renderers:

  dashes.pdf    250 horizontal lines 572 pt long, 3 pt apart, as one path:
                0.5 w [0.7 0.7] 0 d (102,142 dashes)
  dots.pdf      180 rules 572 pt long, 4 pt apart, as one path of round-cap
                dots: 0.6 w 1 J [0 1] 0 d (102,960 dots)
  fine.pdf      the lines of dashes.pdf with [0.07 0.07] (1,021,428 dashes,
                1.2 pixels each at 1,200 dpi)
  offpage.pdf   250 lines from x = -1,000,000 to 1,000,000 pt with
                [0.7 0.7] (357 million dashes, 572 pt of each line on the
                page)
  curves.pdf    120 crossing cubic curves, 0.8 w 1 J [2.3 1.1 0.4 1.1] 0.9 d
  dense.pdf     a page of 600 x 600 pt: 330 lines across it, 1.5 pt apart,
                each dashed 16 times a point (3.2 million dashes, near the
                most that are drawn one by one, at 72 dpi)
  sparse.pdf    one path of 230,000 segments of 30 pt zigzagging up and
                down the page in rows 1.5 pt apart, 1 w [20 2000] 0 d
                (3,416 dashes)
  sparse-solid.pdf  the same path undashed

and, for drawing at high resolutions, NAME-band.pdf: the page of NAME.pdf
cut by its crop box to a band of 100 x 40 pt in its middle (4,167 x 1,667
pixels at 3,000 dpi).

Usage: make-dash-pages.py OUTPUT_FOLDER
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from minipdf import stream, write_pages_main, write_pdf  # noqa: E402

W, H = 612, 792
BAND = "300 380 400 420"


def page(content, crop=None, size=(W, H)):
    entries = f"/CropBox [{crop}] " if crop else ""
    return write_pdf([
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {size[0]} {size[1]}] {entries}/Resources << >> "
        "/Contents 4 0 R >>",
        stream(content),
    ])


def lines(count, step, x1, x2, y0=20):
    return " ".join(f"{x1} {y0 + step * i} m {x2} {y0 + step * i} l" for i in range(count))


def curves():
    parts = []
    for i in range(120):
        y = 40 + 6 * i
        parts.append(f"20 {y} m 200 {y + 300} 420 {y - 300} 592 {y + 40} c")
    return " ".join(parts)


CONTENTS = {
    "dashes": "0.5 w [0.7 0.7] 0 d " + lines(250, 3, 20, 592) + " S",
    "dots": "0.6 w 1 J [0 1] 0 d " + lines(180, 4, 20, 592, 26) + " S",
    "fine": "0.5 w [0.07 0.07] 0 d " + lines(250, 3, 20, 592) + " S",
    "offpage": "0.5 w [0.7 0.7] 0 d " + lines(250, 3, -1000000, 1000000) + " S",
    "curves": "0.8 w 1 J [2.3 1.1 0.4 1.1] 0.9 d " + curves() + " S",
}


def dense():
    pattern = "[" + "0.03 0.0325 " * 16 + "]"
    return "0.5 w " + pattern + " 0 d " + lines(330, 1.5, 0, 600, 0.75) + " S"


def zigzag(segments):
    """One path of `segments` segments of 30 pt: rows of 18 segments across
    the page, joined by slanting segments that climb 3 pt, up the page and
    back down it between the rows of the way up."""
    step = (30 * 30 - 3 * 3) ** 0.5
    x, y, dy = 36.0, 20.0, 3.0
    out = [f"{x:.3f} {y:.3f} m"]
    made = 0
    while made < segments:
        for direction in (1, -1):
            for _ in range(18):
                if made == segments:
                    break
                x += 30 * direction
                out.append(f"{x:.3f} {y:.3f} l")
                made += 1
            if made == segments:
                break
            if not 20 <= y + dy <= 772:
                dy = -dy / 2 if abs(dy) == 3 else -2 * dy
            x -= step * direction
            y += dy
            out.append(f"{x:.3f} {y:.3f} l")
            made += 1
            if abs(dy) != 3:
                dy = 3.0 if dy > 0 else -3.0
    return " ".join(out)


def pages():
    out = []
    for name, content in CONTENTS.items():
        out.append((name, page(content)))
        out.append((name + "-band", page(content, BAND)))
    out.append(("dense", page(dense(), size=(600, 600))))
    path = zigzag(230000)
    out.append(("sparse", page("1 w [20 2000] 0 d " + path + " S")))
    out.append(("sparse-solid", page("1 w " + path + " S")))
    return out


if __name__ == "__main__":
    write_pages_main(__doc__, pages)
