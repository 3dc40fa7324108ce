#!/usr/bin/env python3
"""Writes text pages whose glyphs are large in device pixels at the top of the
resolutions the converter takes (scripts/top-range-check.py draws them).

  text-10pt.pdf  a letter page of 60 lines of 10-point text, 100 characters a
                 line, alternately in Helvetica and in DejaVu Sans embedded as
                 a TrueType program: at -d 3000 an em is 417 pixels
  type-96pt.pdf  a 22 x 28 inch poster of 18 lines of 96-point text, 29
                 characters a line, in the same two fonts: at 1,200 dpi an em
                 is 1,600 pixels

Usage: make-large-type-pages.py OUTPUT_FOLDER [FONT_FILE]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from minipdf import write_pdf  # noqa: E402

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
TEXT = ("The quick brown fox jumps over the lazy dog while packing my box with five dozen "
        "liquor jugs; Sphinx of black quartz, judge my vow. 0123456789 ")


def content(lines, chars, size, leading, top, left):
    out = ["0 g BT %g TL %g %g Td" % (leading, left, top)]
    pos = 0
    for line in range(lines):
        text = []
        for _ in range(chars):
            text.append(TEXT[pos])
            pos = (pos + 1) % len(TEXT)
        out.append("/F%d %g Tf (%s) '" % (1 + line % 2, size, "".join(text)))
    return "\n".join(out) + "\nET"


def stream(dictionary, data):
    return "<< %s /Length %d >>\nstream\n%s\nendstream" % (dictionary, len(data), data)


def write(path, page_box, page_content, program):
    widths = " ".join("550" for _ in range(32, 127))
    objects = [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [7 0 R] /Count 1 >>",
        stream("", page_content),
        "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 126 "
        "/Widths [%s] /Encoding /WinAnsiEncoding /FontDescriptor 5 0 R >>" % widths,
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
        "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 6 0 R >>",
        stream("/Length1 %d /Filter /ASCIIHexDecode" % len(program), program.hex() + ">"),
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %g %g] /Resources << /Font << "
        "/F1 8 0 R /F2 4 0 R >> >> /Contents 3 0 R >>" % page_box,
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    ]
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
    write(os.path.join(out, "text-10pt.pdf"), (612, 792), content(60, 100, 10, 12.4, 770, 20), program)
    write(os.path.join(out, "type-96pt.pdf"), (1584, 2016), content(18, 29, 96, 110, 1930, 20), program)


if __name__ == "__main__":
    main()
