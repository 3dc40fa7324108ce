#!/usr/bin/env python3
"""Writes the document of the conversion benchmark (scripts/bench-convert.sh):
letter pages as a report has them, the same every run. Each page has a
heading (Helvetica-Bold), two columns of 10-point body text (Times-Roman,
76 lines), a table of figures (Courier) with ruled lines, and a bar
chart of filled and stroked shapes. The standard fonts are not embedded.

Usage: make-convert-document.py OUTPUT_PDF [PAGES]   (40 pages by default)
"""
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from minipdf import write_pdf  # noqa: E402

WORDS = ("the quick brown fox jumps over a lazy dog while seven wizards box quite jovially and "
         "pack my box with five dozen liquor jugs as the report of the quarter shows sales rising "
         "across every region of the market").split()


def escape(text):
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def page_content(number, rng):
    ops = ["BT /F2 18 Tf 54 740 Td (%s) Tj ET" % escape("Section %d: quarterly figures" % number)]
    # Two columns of body text.
    for column in range(2):
        ops.append("BT /F1 10 Tf 12 TL %d 712 Td" % (54 + 258 * column))
        for _ in range(38):
            line = " ".join(rng.choice(WORDS) for _ in range(9))
            ops.append("(%s) '" % escape(line))
        ops.append("ET")
    # A ruled table of figures.
    top = 150
    ops.append("0.6 w 0 G")
    for row in range(7):
        ops.append("54 %d m 558 %d l S" % (top - 14 * row, top - 14 * row))
    for col in range(6):
        x = 54 + col * 100.8
        ops.append("%.1f %d m %.1f %d l S" % (x, top, x, top - 84))
    ops.append("BT /F3 8 Tf")
    for row in range(6):
        for col in range(5):
            ops.append("1 0 0 1 %.1f %d Tm (%s) Tj" % (58 + col * 100.8, top - 11 - 14 * row,
                                                      "%9.2f" % (rng.random() * 10000)))
    ops.append("ET")
    # A bar chart.
    for i in range(12):
        h = 10 + rng.random() * 40
        ops.append("%.2f %.2f %.2f rg %d 166 18 %.1f re f" % (rng.random(), rng.random(), 0.6, 60 + 40 * i, h))
    ops.append("1 0 0 RG 1.5 w 60 170 m 200 215 300 160 520 210 c S")
    return "\n".join(ops)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    pages = int(sys.argv[2]) if len(sys.argv) == 3 else 40
    rng = random.Random("convert")
    fonts = ("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
             "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>",
             "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>")
    first_page = 3 + len(fonts)
    kids = " ".join("%d 0 R" % (first_page + 2 * i) for i in range(pages))
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, pages)]
    objects += fonts
    resources = "<< /Font << /F1 3 0 R /F2 4 0 R /F3 5 0 R >> >>"
    for i in range(pages):
        content = page_content(i + 1, rng)
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R /Resources %s >>" %
                       (first_page + 2 * i + 1, resources))
        objects.append("<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content))
    with open(sys.argv[1], "wb") as f:
        f.write(write_pdf(objects))


if __name__ == "__main__":
    main()
