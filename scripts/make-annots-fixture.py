#!/usr/bin/env python3
"""Writes tests/data/PDF/Annots/no-appearance.pdf: one page of 300 x 200
points whose annotations have no appearance streams, so that a renderer must
generate them: a square with an interior colour and a dashed border, a circle,
a line with arrow endings, a highlight over a grey bar, and, for the
visibility rules, a hidden square and a popup.

Usage: scripts/make-annots-fixture.py [output-file]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from minipdf import write_pdf  # noqa: E402

CONTENT = """0.85 g 40 40 220 16 re f
"""

ANNOTS = [
    "<< /Type /Annot /Subtype /Square /Rect [20 110 120 180] /C [0 0 1] /IC [1 1 0]"
    " /BS << /W 3 /S /D /D [6 3] >> /F 4 /P 3 0 R >>",
    "<< /Type /Annot /Subtype /Circle /Rect [150 110 280 180] /C [1 0 0] /Border [0 0 2] /F 4"
    " /P 3 0 R >>",
    "<< /Type /Annot /Subtype /Line /Rect [20 60 280 100] /L [30 80 270 80] /C [0 0.5 0]"
    " /LE [/OpenArrow /ClosedArrow] /IC [0 0.5 0] /BS << /W 2 >> /F 4 /P 3 0 R >>",
    "<< /Type /Annot /Subtype /Highlight /Rect [40 40 260 56]"
    " /QuadPoints [40 56 260 56 40 40 260 40] /C [1 0.8 0] /F 4 /P 3 0 R >>",
    # Hidden: never drawn.
    "<< /Type /Annot /Subtype /Square /Rect [0 0 300 200] /C [1 0 0] /IC [1 0 0] /F 6"
    " /P 3 0 R >>",
    # A popup without appearance: never drawn.
    "<< /Type /Annot /Subtype /Popup /Rect [0 0 300 200] /Parent 5 0 R /Open true >>",
]


def build():
    first_annot = 5
    refs = " ".join(f"{first_annot + i} 0 R" for i in range(len(ANNOTS)))
    objects = [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << >>"
        f" /Contents 4 0 R /Annots [{refs}] >>",
        f"<< /Length {len(CONTENT)} >>\nstream\n{CONTENT}endstream",
    ] + ANNOTS

    return write_pdf(objects, "1.7")


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        root, "tests", "data", "PDF", "Annots", "no-appearance.pdf")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(build())


if __name__ == "__main__":
    main()
