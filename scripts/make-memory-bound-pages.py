#!/usr/bin/env python3
"""Writes the pages of scripts/bench-memory-bounds.sh, which measures what
--max_memory does not bound. Every file is the same from run to run.

From the JPEG of SCAN_PDF (scan.pdf of scripts/make-image-pages.py, a
letter page of one 5,100 x 6,600 baseline JPEG at 600 ppi):

  scan-flipped.pdf      the same image over the page, drawn upside down
  scan-turned.pdf       the same image over the page, turned by 90 degrees
  scan-progressive.pdf  the image re-encoded as a progressive JPEG (4:2:0,
                        quality 85), drawn upright

and, without an input:

  polygon-1m.pdf        a letter page of one filled polygon of 1,000,000
                        vertices (a circle whose edge waves 2,000 times)
  polygon-4m.pdf        the same with 4,000,000 vertices

Usage: make-memory-bound-pages.py SCAN_PDF OUTPUT_FOLDER
"""
import io
import math
import os
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import minipdf  # noqa: E402

W, H = 612, 792
IMAGE = "/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB /BitsPerComponent 8 " \
        "/Filter /DCTDecode"


def image_page(path, jpeg, size, matrix):
    image = minipdf.stream(jpeg, IMAGE % size)
    with open(path, "wb") as f:
        f.write(minipdf.one_page(W, H, "q %s cm /Im0 Do Q" % matrix, "<< /XObject << /Im0 5 0 R >> >>", [image]))


def polygon_page(path, vertices):
    points = []
    for i in range(vertices):
        a = 2 * math.pi * i / vertices
        r = 250 + 2 * math.sin(a * 2000)
        points.append("%.3f %.3f %s" % (W / 2 + r * math.cos(a), H / 2 + r * math.sin(a), "l" if i else "m"))
    data = zlib.compress(("0 0 1 rg\n" + "\n".join(points) + "\nh f\n").encode("ascii"), 6)
    with open(path, "wb") as f:
        f.write(minipdf.write_pdf([
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {W} {H}] /Resources << >> /Contents 4 0 R >>",
            minipdf.stream(data, "/Filter /FlateDecode"),
        ]))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    scan, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    with open(scan, "rb") as f:
        data = f.read()
    start = data.index(b"stream\n", data.index(b"/DCTDecode")) + len(b"stream\n")
    jpeg = data[start:data.index(b"\nendstream", start)]

    from PIL import Image
    image = Image.open(io.BytesIO(jpeg))
    size = image.size
    image_page(os.path.join(out, "scan-flipped.pdf"), jpeg, size, "%d 0 0 %d 0 %d" % (W, -H, H))
    image_page(os.path.join(out, "scan-turned.pdf"), jpeg, size, "0 %d %d 0 %d 0" % (H, -W, W))
    progressive = io.BytesIO()
    image.save(progressive, "JPEG", quality=85, subsampling=2, progressive=True)
    image_page(os.path.join(out, "scan-progressive.pdf"), progressive.getvalue(), size, "%d 0 0 %d 0 0" % (W, H))

    polygon_page(os.path.join(out, "polygon-1m.pdf"), 1_000_000)
    polygon_page(os.path.join(out, "polygon-4m.pdf"), 4_000_000)


if __name__ == "__main__":
    main()
