#!/usr/bin/env python3
"""Writes the dense text pages of the text benchmarks.

  text.pdf     one letter page of 100 lines of 100 characters of running text
               in 6-point type (10,000 glyphs) of DejaVu Sans, embedded as a
               TrueType program
  text-20.pdf  20 pages of that page (one content stream and one font shared
               by all), for the cost per page of a document

The content is the page of bench/bench_text_render, so both measure the
same glyphs.

Usage: make-text-pages.py OUTPUT_FOLDER [FONT_FILE]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from minipdf import write_pdf  # noqa: E402

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
TEXT = ("The quick brown fox jumps over the lazy dog while packing my box with five dozen "
        "liquor jugs; Sphinx of black quartz, judge my vow. 0123456789 ")


def content():
    lines = ["0 g BT /F1 6 Tf 7.2 TL 20 770 Td"]
    pos = 0
    for _ in range(100):
        chars = []
        for _ in range(100):
            chars.append(TEXT[pos])
            pos = (pos + 1) % len(TEXT)
        lines.append("(" + "".join(chars) + ") '")
    return "\n".join(lines) + "\nET"


def stream(dictionary, data):
    return "<< %s /Length %d >>\nstream\n%s\nendstream" % (dictionary, len(data), data)


def write(path, pages, program):
    # 1 catalog, 2 page tree, 3 content, 4 font, 5 descriptor, 6 program (in
    # hexadecimal, so that every object is text), then the pages.
    first_page = 7
    kids = " ".join("%d 0 R" % (first_page + i) for i in range(pages))
    widths = " ".join("550" for _ in range(32, 127))
    objects = [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, pages),
        stream("", content()),
        "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 126 "
        "/Widths [%s] /Encoding /WinAnsiEncoding /FontDescriptor 5 0 R >>" % widths,
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
        "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 6 0 R >>",
        stream("/Length1 %d /Filter /ASCIIHexDecode" % len(program), program.hex() + ">"),
    ]
    objects += ["<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                "/Resources << /Font << /F1 4 0 R >> >> /Contents 3 0 R >>"] * pages
    with open(path, "wb") as f:
        f.write(write_pdf(objects, "1.4"))


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    out = sys.argv[1]
    font = sys.argv[2] if len(sys.argv) == 3 else FONT
    with open(font, "rb") as f:
        program = f.read()
    os.makedirs(out, exist_ok=True)
    write(os.path.join(out, "text.pdf"), 1, program)
    write(os.path.join(out, "text-20.pdf"), 20, program)


if __name__ == "__main__":
    main()
