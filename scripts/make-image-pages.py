#!/usr/bin/env python3
"""Writes the pages of the image benchmark (scripts/bench-images.sh).

Every file is the same from run to run (fixed seeds, fixed JPEG settings):

  rect-rgb.pdf   a letter page with one DeviceRGB rectangle
  rect-cmyk.pdf  the same page with the rectangle in DeviceCMYK
  jpegs.pdf      a letter page of four photograph-like 2550 x 3300 RGB JPEGs,
                 one in each quarter of the page
  repeated.pdf   20 letter pages, each drawing the same 2550 x 3300 RGB JPEG
                 (one image object) over the whole page, with a line of text
                 naming the page
  repeated-1.pdf the first page of repeated.pdf alone, so that the cost of
                 each page after the first can be told from the cost of one
  strips.pdf     a letter page at 600 ppi stored as a print driver or a
                 scanner writes it: 413 Flate-compressed RGB strips of
                 5100 x 16 samples (the last one 8 rows), top to bottom, of
                 lines of word-like blocks around a photograph
  strips-1bit.pdf the same page scanned to 1 bit (the photograph dithered):
                 825 Flate-compressed strips of 5100 x 8 1-bit DeviceGray
                 samples
  scan.pdf       a letter page scanned at 600 ppi into one baseline JPEG
                 (5100 x 6600 photograph-like RGB, 4:2:0) over the whole
                 page, for drawing in strips (scripts/bench-image-strips.sh);
                 written alone, with SCAN as the second argument (it takes
                 some seconds)

Usage: make-image-pages.py OUTPUT_FOLDER [SCAN]
"""
import io
import os
import random
import sys
import zlib

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import minipdf  # noqa: E402
from photo import photo  # noqa: E402

W, H = 612, 792
IW, IH = 2550, 3300


def write_pdf(path, objects):
    """objects: bodies (bytes) of objects 1, 2, ...; object 1 is the catalog."""
    with open(path, "wb") as f:
        f.write(minipdf.write_pdf(objects, "1.4"))


def stream(dictionary, data):
    return b"<< %s /Length %d >>\nstream\n" % (dictionary, len(data)) + data + b"\nendstream"


def content(text):
    return stream(b"/Filter /FlateDecode", zlib.compress(text.encode("ascii"), 6))


def pages_pdf(path, contents, resources, extra):
    """One page per content string, all with `resources`; `extra` are the
    bodies of the objects after the pages and their contents (the first is
    object 3 + 2 x pages)."""
    n = len(contents)
    kids = b" ".join(b"%d 0 R" % (3 + 2 * i) for i in range(n))
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, n)]
    for i, text in enumerate(contents):
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents %d 0 R /Resources %s >>" %
                       (W, H, 4 + 2 * i, resources))
        objects.append(content(text))
    write_pdf(path, objects + list(extra))


def jpeg_xobject(seed):
    buf = io.BytesIO()
    photo(seed, (IW, IH)).save(buf, "JPEG", quality=85, subsampling=2)
    return stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                  b"/BitsPerComponent 8 /Filter /DCTDecode" % (IW, IH), buf.getvalue())


def scan_pdf(path):
    """A letter page of one 600-ppi JPEG scan."""
    width, height = 600 * W // 72, 600 * H // 72
    buf = io.BytesIO()
    photo(9, (width, height)).save(buf, "JPEG", quality=85, subsampling=2)
    image = stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                   b"/BitsPerComponent 8 /Filter /DCTDecode" % (width, height), buf.getvalue())
    pages_pdf(path, ["q %d 0 0 %d 0 0 cm /Im0 Do Q" % (W, H)], b"<< /XObject << /Im0 5 0 R >> >>", [image])


def main():
    if len(sys.argv) not in (2, 3) or (len(sys.argv) == 3 and sys.argv[2] != "SCAN"):
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    if len(sys.argv) == 3:
        scan_pdf(os.path.join(out, "scan.pdf"))
        return

    rect = "%s 72 144 468 504 re f"
    pages_pdf(os.path.join(out, "rect-rgb.pdf"), [rect % "0.2 0.4 0.6 rg"], b"<< >>", ())
    pages_pdf(os.path.join(out, "rect-cmyk.pdf"), [rect % "0.6 0.3 0.1 0.2 k"], b"<< >>", ())

    images = [jpeg_xobject(seed) for seed in range(4)]
    quarters = " ".join("q 306 0 0 396 %d %d cm /Im%d Do Q" % (306 * (i % 2), 396 * (i // 2), i) for i in range(4))
    # One page: its objects are 3 and 4, the images 5 to 8.
    resources = b"<< /XObject << " + b" ".join(b"/Im%d %d 0 R" % (i, 5 + i) for i in range(4)) + b" >> >>"
    pages_pdf(os.path.join(out, "jpegs.pdf"), [quarters], resources, images)

    font = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    for name, count in (("repeated.pdf", 20), ("repeated-1.pdf", 1)):
        contents = ["q %d 0 0 %d 0 0 cm /Im0 Do Q BT /F1 24 Tf 72 72 Td (Page %d) Tj ET" % (W, H, i + 1)
                    for i in range(count)]
        image = 3 + 2 * count  # the first object after the pages
        resources = b"<< /XObject << /Im0 %d 0 R >> /Font << /F1 %d 0 R >> >>" % (image, image + 1)
        pages_pdf(os.path.join(out, name), contents, resources, (images[0], font))

    strips_pdf(os.path.join(out, "strips.pdf"))
    strips_pdf(os.path.join(out, "strips-1bit.pdf"), rows=8, one_bit=True)


def printed_page(size):
    """A page as a print driver rasterises it: lines of word-like dark
    blocks on white, with a photograph in the middle third."""
    rng = random.Random(7)
    width, height = size
    page = Image.new("RGB", size, (255, 255, 255))
    draw = ImageDraw.Draw(page)
    margin, line, glyph = width // 10, height // 60, height // 110
    for y in range(margin, height - margin, line):
        if height // 3 - line < y < 2 * height // 3:
            continue
        x = margin
        while x < width - margin:
            word = rng.randint(2, 10) * glyph * 2 // 3
            draw.rectangle((x, y, min(x + word, width - margin), y + glyph), fill=(20, 20, 30))
            x += word + glyph
    picture = photo(5, (width - 2 * margin, height // 3 - line))
    page.paste(picture, (margin, height // 3))
    return page


def strips_pdf(path, rows=16, one_bit=False):
    """A letter page at 600 ppi in strips of `rows` rows, each one image
    XObject placed by its own cm, as print drivers and scanners store pages;
    in RGB, or with `one_bit` as a 1-bit scan (Floyd-Steinberg dithered)."""
    sw, sh = 600 * W // 72, 600 * H // 72
    page = printed_page((sw, sh))
    if one_bit:
        page = page.convert("1")
        row_bytes, kind = (sw + 7) // 8, b"/ColorSpace /DeviceGray /BitsPerComponent 1"
    else:
        row_bytes, kind = sw * 3, b"/ColorSpace /DeviceRGB /BitsPerComponent 8"
    raw = page.tobytes()
    strips, draws = [], []
    for i, top in enumerate(range(0, sh, rows)):
        n = min(rows, sh - top)
        data = zlib.compress(raw[top * row_bytes:(top + n) * row_bytes], 6)
        strips.append(stream(b"/Type /XObject /Subtype /Image /Width %d /Height %d %s /Filter /FlateDecode"
                             % (sw, n, kind), data))
        draws.append("q %d 0 0 %.4f 0 %.4f cm /S%d Do Q" % (W, n * 72 / 600, (sh - top - n) * 72 / 600, i))
    # One page: its objects are 3 and 4, the strips 5 on.
    resources = b"<< /XObject << " + b" ".join(b"/S%d %d 0 R" % (i, 5 + i) for i in range(len(strips))) + b" >> >>"
    pages_pdf(path, [" ".join(draws)], resources, strips)


if __name__ == "__main__":
    main()
