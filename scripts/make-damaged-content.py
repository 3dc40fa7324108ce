#!/usr/bin/env python3
"""Writes pages whose content streams break off part-way, with the intact
page they come from, into the folder given:

  intact       a page of 400 coloured bars in one Flate stream
  flate-half   the same, its Flate data cut at half (/Length is that half)
  array-middle the bars in three streams, the middle one cut at half
  a85-flate    the cut Flate data of flate-half, ASCII85-encoded whole
  form-twice   a form XObject of the bars, cut at half, drawn twice
  annot-half   the cut stream as the appearance of a square annotation
  short-bad    a 10-byte Flate stream of a damaged block, which decodes to
               nothing (a blank page)
  garbled      the intact page with 8 bytes of its Flate data changed in
               the middle, /Length right: the data decode to their end,
               wrong in the middle, and only their check value tells
  empty        a square, and a form, a pattern cell, a Type 3 glyph, a
               soft mask's group and an annotation's appearance that are
               each an empty Flate stream (/Length 0): nothing is lost

Each stream cut short decodes to about half of its bars; what comes before
the cut is drawn."""
import base64
import zlib

from minipdf import stream, write_pages_main, write_pdf

W, H = 612, 792


def bars(count=400, dx=0):
    ops = []
    for i in range(count):
        r, g, b = (i * 37 % 256) / 255, (i * 91 % 256) / 255, (i * 53 % 256) / 255
        x = 20 + (i % 20) * 28 + dx
        y = 20 + (i // 20) * 37
        ops.append(f"{r:.3f} {g:.3f} {b:.3f} rg {x} {y} 24.5 33.25 re f")
    return "\n".join(ops).encode("ascii")


def half(data):
    packed = zlib.compress(data, 9)
    return packed[: len(packed) // 2]


def garbled(data):
    """The Flate data of `data` with 8 bytes changed from the middle on, at
    the first place where the deflate data still end where they did."""
    packed = zlib.compress(data, 9)
    for at in range(len(packed) // 2, len(packed) - 12):
        bad = packed[:at] + bytes(b ^ 0x55 for b in packed[at:at + 8]) + packed[at + 8:]
        raw = zlib.decompressobj(-15)
        try:
            out = raw.decompress(bad[2:])
        except zlib.error:
            continue
        if raw.eof and raw.unused_data == packed[-4:] and out != data:
            return bad
    raise ValueError("no place decodes to the end")


def page(contents, resources="<< >>", extra_objects=(), annots=""):
    objs = [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {W} {H}] /Resources {resources} "
        f"/Contents {contents} {annots} >>",
    ]
    objs.extend(extra_objects)
    return write_pdf(objs)


def pages():
    data = bars()
    yield "intact", page("4 0 R", extra_objects=[stream(zlib.compress(data, 9), "/Filter /FlateDecode")])
    yield "flate-half", page("4 0 R", extra_objects=[stream(half(data), "/Filter /FlateDecode")])
    thirds = [bars(130), bars(140, 4), bars(130, 8)]
    yield "array-middle", page("[4 0 R 5 0 R 6 0 R]", extra_objects=[
        stream(zlib.compress(thirds[0]), "/Filter /FlateDecode"),
        stream(half(thirds[1]), "/Filter /FlateDecode"),
        stream(zlib.compress(thirds[2]), "/Filter /FlateDecode"),
    ])
    yield "a85-flate", page("4 0 R", extra_objects=[
        stream(base64.a85encode(half(data)) + b"~>", "/Filter [/ASCII85Decode /FlateDecode]")])
    form = stream(half(data), f"/Type /XObject /Subtype /Form /BBox [0 0 {W} {H}] /Filter /FlateDecode")
    yield "form-twice", page("4 0 R", "<< /XObject << /Bars 5 0 R >> >>", extra_objects=[
        stream("q 0.5 0 0 0.5 0 0 cm /Bars Do Q q 0.5 0 0 0.5 306 396 cm /Bars Do Q"), form])
    yield "annot-half", page("4 0 R", annots="/Annots [5 0 R]", extra_objects=[
        stream("0 0 1 rg 10 10 50 50 re f"),
        f"<< /Type /Annot /Subtype /Square /Rect [0 0 {W} {H}] /AP << /N 6 0 R >> >>",
        stream(half(data), f"/Type /XObject /Subtype /Form /BBox [0 0 {W} {H}] /Filter /FlateDecode")])
    yield "short-bad", page("4 0 R", extra_objects=[stream(b"x\x9c" + b"\xff" * 8, "/Filter /FlateDecode")])
    yield "garbled", page("4 0 R", extra_objects=[stream(garbled(data), "/Filter /FlateDecode")])
    empty = "/Filter /FlateDecode"
    form = f"/Type /XObject /Subtype /Form /BBox [0 0 {W} {H}]"
    yield "empty", page(
        "4 0 R",
        "<< /XObject << /X 5 0 R >> /Pattern << /P 6 0 R >> /Font << /T 7 0 R >> "
        "/ExtGState << /G 9 0 R >> >>",
        annots="/Annots [11 0 R]",
        extra_objects=[
            stream("0 g 100 100 200 200 re f /X Do /Pattern cs /P scn 300 300 100 100 re f "
                   "BT /T 50 Tf 100 400 Td (a) Tj ET /G gs 400 100 100 100 re f"),
            stream(b"", f"{form} {empty}"),
            stream(b"", "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] "
                        f"/XStep 10 /YStep 10 /Resources << >> {empty}"),
            "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
            "/CharProcs << /a 8 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
            "/Widths [1000] >>",
            stream(b"", empty),
            "<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 10 0 R >> >>",
            stream(b"", f"{form} /Group << /S /Transparency >> {empty}"),
            "<< /Type /Annot /Subtype /Square /Rect [100 500 200 600] /AP << /N 12 0 R >> >>",
            stream(b"", f"/Type /XObject /Subtype /Form /BBox [0 0 100 100] {empty}"),
        ])


if __name__ == "__main__":
    write_pages_main(__doc__, pages)
