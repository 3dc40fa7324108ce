#!/usr/bin/env python3
"""Writes examples/sample.pdf: a small two-page PDF of vector drawing only
(fills, strokes, curves, dashes, colours), with a correct cross-reference
table, so the converter's first run shows visible output without fonts.

Usage: scripts/make-sample-pdf.py [output-file]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from minipdf import write_pdf  # noqa: E402

PAGES = [
    # Page 1: squares in three colours, a thick diagonal and a dashed circle.
    """0.1 0.2 0.6 rg
40 40 120 120 re f
0.9 0.6 0.1 rg
200 40 120 120 re f
0 0 0 rg
360 40 120 120 re f
1 0 0 RG 6 w 1 J
40 200 m 480 380 l S
0 0.5 0 RG 3 w [12 6] 0 d
260 300 m
260 355.2 215.2 400 160 400 c
104.8 400 60 355.2 60 300 c
60 244.8 104.8 200 160 200 c
215.2 200 260 244.8 260 300 c
h S
""",
    # Page 2: nested squares in grey steps and an even-odd star.
    """0 g 50 50 420 320 re f
0.25 g 90 80 340 260 re f
0.5 g 130 110 260 200 re f
0.75 g 170 140 180 140 re f
0.8 0.1 0.1 rg
260 330 m 300 210 l 190 285 l 330 285 l 220 210 l h f*
""",
]


def build():
    objects = ["<< /Type /Catalog /Pages 2 0 R >>"]
    kids = " ".join(f"{3 + 2 * i} 0 R" for i in range(len(PAGES)))
    objects.append(f"<< /Type /Pages /Kids [{kids}] /Count {len(PAGES)} >>")
    for i, content in enumerate(PAGES):
        objects.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 520 420] /Contents {4 + 2 * i} 0 R >>")
        data = content.encode("ascii")
        objects.append(f"<< /Length {len(data)} >>\nstream\n" + content + "endstream")

    return write_pdf(objects, "1.4")


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "examples", "sample.pdf")
    with open(path, "wb") as f:
        f.write(build())


if __name__ == "__main__":
    main()
