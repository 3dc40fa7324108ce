#!/usr/bin/env python3
"""Writes two one-page documents of 300 x 200 points whose annotations have
no appearance streams, so that a renderer must generate them:

- tests/data/PDF/Annots/no-appearance.pdf: a square with an interior colour
  and a dashed border, a circle, a line with arrow endings, a highlight over
  a grey bar, and, for the visibility rules, a hidden square and a popup;
- tests/data/PDF/Annots/text-markup.pdf: an underline, a strike-out and a
  squiggly line over grey bars standing for text, and a redaction.

Usage: scripts/make-annots-fixture.py [output-folder]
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


MARKUP_CONTENT = """0.85 g 20 150 120 16 re f 160 150 120 16 re f 20 100 120 16 re f
"""

MARKUP_ANNOTS = [
    "<< /Type /Annot /Subtype /Underline /Rect [20 150 140 166]"
    " /QuadPoints [20 166 140 166 20 150 140 150] /C [1 0 0] /F 4 /P 3 0 R >>",
    "<< /Type /Annot /Subtype /StrikeOut /Rect [160 150 280 166]"
    " /QuadPoints [160 166 280 166 160 150 280 150] /C [0 0 1] /BS << /W 2 >> /F 4"
    " /P 3 0 R >>",
    "<< /Type /Annot /Subtype /Squiggly /Rect [20 100 140 116]"
    " /QuadPoints [20 116 140 116 20 100 140 100] /C [0 0.6 0] /F 4 /P 3 0 R >>",
    # Black at half opacity inside a red outline.
    "<< /Type /Annot /Subtype /Redact /Rect [160 90 280 130] /F 4 /P 3 0 R >>",
]


def build(content, annots, width=300, height=200):
    first_annot = 5
    refs = " ".join(f"{first_annot + i} 0 R" for i in range(len(annots)))
    objects = [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {width} {height}] /Resources << >>"
        f" /Contents 4 0 R /Annots [{refs}] >>",
        f"<< /Length {len(content)} >>\nstream\n{content}endstream",
    ] + annots

    return write_pdf(objects, "1.7")


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        root, "tests", "data", "PDF", "Annots")
    os.makedirs(folder, exist_ok=True)
    for name, content, annots in (("no-appearance.pdf", CONTENT, ANNOTS),
                                  ("text-markup.pdf", MARKUP_CONTENT, MARKUP_ANNOTS)):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(build(content, annots))


if __name__ == "__main__":
    main()
