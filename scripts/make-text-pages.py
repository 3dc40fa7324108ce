#!/usr/bin/env python3
"""Writes the dense text pages of the text benchmarks.

  text.pdf     one letter page of 100 lines of 100 characters of running text
               in 6-point type (10,000 glyphs) of DejaVu Sans, embedded as a
               TrueType program
  text-20.pdf  20 pages of that page (one content stream and one font shared
               by all), for the cost per page of a document
  text-10pt.pdf  a letter page of 60 lines of 10-point text, 100 characters
               a line, alternately in Helvetica and in the TrueType program:
               at -d 3000 an em is 417 pixels (scripts/top-range-check.py)
  type-96pt.pdf  a 22 x 28 inch poster of 18 lines of 96-point type, 29
               characters a line, in the same two fonts: at 1,200 dpi an em
               is 1,600 pixels (scripts/top-range-check.py)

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


def lines(count, chars, leading, top, left, fonts):
    """`count` lines of `chars` characters of TEXT, each in the next of `fonts`
    (font name and size)."""
    one = len(fonts) == 1
    out = ["0 g BT %s%g TL %g %g Td" % ("/%s %g Tf " % fonts[0] if one else "", leading, left, top)]
    pos = 0
    for line in range(count):
        text = []
        for _ in range(chars):
            text.append(TEXT[pos])
            pos = (pos + 1) % len(TEXT)
        out.append(("" if one else "/%s %g Tf " % fonts[line % len(fonts)]) + "(" + "".join(text) + ") '")
    return "\n".join(out) + "\nET"


def content():
    return lines(100, 100, 7.2, 770, 20, [("F1", 6)])


def stream(dictionary, data):
    return "<< %s /Length %d >>\nstream\n%s\nendstream" % (dictionary, len(data), data)


def write(path, pages, program, page_content=None, box=(612, 792), helvetica=False):
    # 1 catalog, 2 page tree, 3 content, 4 font, 5 descriptor, 6 program (in
    # hexadecimal, so that every object is text), 7 Helvetica (as /F2, when
    # asked for), then the pages.
    first_page = 8 if helvetica else 7
    kids = " ".join("%d 0 R" % (first_page + i) for i in range(pages))
    widths = " ".join("550" for _ in range(32, 127))
    objects = [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, pages),
        stream("", page_content or content()),
        "<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 126 "
        "/Widths [%s] /Encoding /WinAnsiEncoding /FontDescriptor 5 0 R >>" % widths,
        "<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
        "/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 6 0 R >>",
        stream("/Length1 %d /Filter /ASCIIHexDecode" % len(program), program.hex() + ">"),
    ]
    fonts = "/F1 4 0 R"
    if helvetica:
        objects.append("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
        fonts += " /F2 7 0 R"
    objects += ["<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %g %g] "
                "/Resources << /Font << %s >> >> /Contents 3 0 R >>" % (box[0], box[1], fonts)] * pages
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
    both = [("F2", 10), ("F1", 10)]
    write(os.path.join(out, "text-10pt.pdf"), 1, program, lines(60, 100, 12.4, 770, 20, both), helvetica=True)
    both = [("F2", 96), ("F1", 96)]
    write(os.path.join(out, "type-96pt.pdf"), 1, program, lines(18, 29, 110, 1930, 20, both), (1584, 2016),
          helvetica=True)


if __name__ == "__main__":
    main()
