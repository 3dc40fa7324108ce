#!/usr/bin/env python3
"""Writes one-page documents of deeply nested or unmatched saves (q), for
scripts/bench-memory.sh (time and peak memory; DPIS=72 is enough):

  balanced-q.pdf     100,000 levels of q with a small cm each, the Q that
                     close them, then a square: drawn at the origin
  unmatched-q.pdf    1,000,000 q never closed, then a square
  unmatched-qcm.pdf  1,000,000 q 1 0 0 1 0 0 cm never closed, then a square
  unmatched-clip.pdf 1,000,000 q with a rectangle clip each, never closed

Usage: make-nesting-pages.py OUTPUT_FOLDER
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import minipdf  # noqa: E402


def page(content):
    data = content.encode("ascii")
    return minipdf.write_pdf([
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>",
        b"<< /Length %d >>\nstream\n" % len(data) + data + b"\nendstream",
    ])


SQUARE = "0 0 1 rg 0 0 20 20 re f\n"
PAGES = {
    "balanced-q.pdf": "q 1 0 0 1 0.01 0 cm\n" * 100000 + "Q\n" * 100000 + SQUARE,
    "unmatched-q.pdf": "q\n" * 1000000 + SQUARE,
    "unmatched-qcm.pdf": "q 1 0 0 1 0 0 cm\n" * 1000000 + SQUARE,
    "unmatched-clip.pdf": "q 0 0 50 50 re W n\n" * 1000000 + SQUARE,
}

if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    os.makedirs(sys.argv[1], exist_ok=True)
    for name, content in PAGES.items():
        with open(os.path.join(sys.argv[1], name), "wb") as out:
            out.write(page(content))
