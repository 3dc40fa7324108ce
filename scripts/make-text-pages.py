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
    return ("\n".join(lines) + "\nET").encode("ascii")


def stream(dictionary, data):
    return b"<< %s /Length %d >>\nstream\n" % (dictionary, len(data)) + data + b"\nendstream"


def write(path, pages, program):
    # 1 catalog, 2 page tree, 3 content, 4 font, 5 descriptor, 6 program,
    # then the pages.
    first_page = 7
    kids = b" ".join(b"%d 0 R" % (first_page + i) for i in range(pages))
    widths = b" ".join(b"550" for _ in range(32, 127))
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, pages),
        stream(b"", content()),
        b"<< /Type /Font /Subtype /TrueType /BaseFont /DejaVuSans /FirstChar 32 /LastChar 126 "
        b"/Widths [%s] /Encoding /WinAnsiEncoding /FontDescriptor 5 0 R >>" % widths,
        b"<< /Type /FontDescriptor /FontName /DejaVuSans /Flags 32 /FontBBox [-1021 -463 1793 1232] "
        b"/ItalicAngle 0 /Ascent 928 /Descent -236 /CapHeight 729 /StemV 80 /FontFile2 6 0 R >>",
        stream(b"/Length1 %d" % len(program), program),
    ]
    objects += [b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                b"/Resources << /Font << /F1 4 0 R >> >> /Contents 3 0 R >>"] * pages
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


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
