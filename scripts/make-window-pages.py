#!/usr/bin/env python3
"""Writes pages wider than the renderer draws at once, meant to be drawn at
72 dpi (one pixel a point), so that they are drawn in windows of columns
side by side. Each holds content that a window must draw as a narrower page
or a crop of the same area draws it.

  ellipse-annotation-2100000.pdf  a Square annotation whose appearance
  ellipse-annotation-3000000.pdf  strokes an ellipse just inside a page
                                  2,100,000 (3,000,000) points wide and 3
                                  high: the middle row of pixels holds the
                                  inner edges of the stroke's top and
                                  bottom, each nearly as long as the page
  ellipses-3000000.pdf            five ellipses one inside the other in
                                  one stroked path on the same page 3,000,000
                                  points wide: the middle row holds ten
                                  such edges, more cells than one sweep
                                  takes in a window of 1,048,576 columns
  images-near-2095000.pdf         on a page 2,100,000 x 4 points, an image
                                  0.3 points wide at x = 2,095,000.6 and
                                  one 3 points wide at x = 2,095,010.4,
                                  to compare with a crop of that area
                                  (-c 2094990,0,2095020,4)

Usage: make-window-pages.py OUTPUT_FOLDER
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from minipdf import ellipse, one_page as page, stream, write_pages_main  # noqa: E402









def ellipse_annotation(width):
    height = 3
    return page(width, height, "", "<< >>",
                [f"<< /Type /Annot /Subtype /Square /Rect [0 0 {width} {height}] /F 4 /AP << /N 6 0 R >> >>",
                 stream("0 0 0.6 RG 1 w " + ellipse(width / 2, 1.5, width / 2 - 1, 0.95) +
                        " S",
                        f"/Type /XObject /Subtype /Form /BBox [0 0 {width} {height}] /Resources << >>")],
                annots="/Annots [5 0 R]")


def gray_image(w, h):
    data = bytes(60 + (x * 50 + y * 20) % 120 for y in range(h) for x in range(w))
    return stream(data, f"/Type /XObject /Subtype /Image /Width {w} /Height {h} "
                        "/ColorSpace /DeviceGray /BitsPerComponent 8")


def pages():
    for width in (2100000, 3000000):
        yield f"ellipse-annotation-{width}", ellipse_annotation(width)
    yield "ellipses-3000000", page(3000000, 3, "0 0 0.6 RG 1 w " +
                                   " ".join(ellipse(1500000, 1.5, 1499999, ry) for ry in (0.55, 0.65, 0.75, 0.85, 0.95)) +
                                   " S")
    yield "images-near-2095000", page(2100000, 4,
                                      "q 0.3 0 0 3 2095000.6 0.5 cm /A Do Q "
                                      "q 3 0 0 3 2095010.4 0.5 cm /B Do Q",
                                      "<< /XObject << /A 5 0 R /B 6 0 R >> >>",
                                      [gray_image(1, 3), gray_image(3, 3)])



def main():
    write_pages_main(__doc__, pages)


if __name__ == "__main__":
    main()
