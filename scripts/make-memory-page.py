#!/usr/bin/env python3
"""Writes the letter page of the memory benchmark (scripts/bench-memory.sh).

One page of 612 x 792 points, the same every run: 187 filled squares with a
stroked curve on each over the top half, 30 lines of 9-point text and a
600 x 450 RGB image (Flate, hex-encoded) beside the text.

Usage: make-memory-page.py OUTPUT_PDF
"""
import math
import os
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import minipdf  # noqa: E402

WORDS = "the quick brown fox jumps over a lazy dog while seven wizards box quite jovially".split()


def content():
    ops = []
    for row in range(11):
        for col in range(17):
            x, y = 16 + col * 34, 400 + row * 34
            ops.append("%.3f %.3f %.3f rg %d %d 28 28 re f" % (col / 17, row / 11, 0.5, x, y))
            ops.append("0 0 0 RG 0.7 w %d %d m %d %d %d %d %d %d c S" %
                       (x, y, x + 10, y + 40, x + 20, y - 10, x + 28, y + 28))
    ops.append("0 g BT /F1 9 Tf 11 TL 36 380 Td")
    for line in range(30):
        ops.append("(%s) '" % " ".join(WORDS[(line * 5 + i) % len(WORDS)] for i in range(12)))
    ops.append("ET q 200 0 0 150 380 60 cm /Im0 Do Q")
    return "\n".join(ops)


def image(width, height):
    samples = bytearray()
    for y in range(height):
        for x in range(width):
            v = 128 + 100 * math.sin(x / 37.0) * math.cos(y / 29.0)
            samples += bytes((int(v), int(255 - v / 2), y * 255 // height))
    data = zlib.compress(bytes(samples), 6).hex() + ">"
    return ("<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB /BitsPerComponent 8 "
            "/Filter [/ASCIIHexDecode /FlateDecode] /Length %d >>\nstream\n%s\nendstream" %
            (width, height, len(data), data))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    page = content()
    objects = [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> /XObject << /Im0 6 0 R >> >> >>",
        "<< /Length %d >>\nstream\n%s\nendstream" % (len(page), page),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        image(600, 450),
    ]
    with open(sys.argv[1], "wb") as f:
        f.write(minipdf.write_pdf(objects))


if __name__ == "__main__":
    main()
