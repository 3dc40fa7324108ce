#!/usr/bin/python3
"""Writes the image fixtures of the render tests (tests/data/PDF/Render/images),
each a one-page document of 16 x 16 points whose images fill the page:

  jpx-soft-masks.pdf  page 1: a blue image whose soft mask is JPEG 2000 grey
                      with /ColorSpace /DeviceGray (left half 0, right half
                      255); page 2: the same mask without /ColorSpace, its
                      codestream holding three equal components
  jpx-indexed.pdf     a JPEG 2000 image of palette indices (left half 1,
                      right half 2) under /ColorSpace [/Indexed /DeviceRGB 2
                      <FF0000 00FF00 0000FF>]: green, then blue

  jpx-motion.pdf      a Motion JPEG 2000 image (a codestream of left half red,
                      right half blue as the first sample of its video track,
                      behind a sound track with a lower number)

  jpx-smaskindata.pdf two pages, each drawing a JPEG 2000 image of left half
                      red, right half green (no alpha channel) with
                      /SMaskInData 1 and 2, which is not supported: told of
                      once

  jbig2-intermediate-region.pdf
                      two pages of 399 x 400 points drawing one JBIG2 image
                      (object 7) whose region segment has the type of an
                      intermediate generic region, which the decoder does not
                      implement: the image is reported once, on page 1

  jbig2-long-header.pdf
                      the JBIG2 image of one page whose region segment refers
                      to the page information six times, in the long form of
                      its header, which the decoder reads one byte short: it
                      takes the region for another page's and leaves it out

  image-strips.pdf    pages of 240 x 320 points, each drawing 360 x 480
                      images (photograph-like, scripts/photo.py) in one way,
                      for drawing in strips; the images
                      are a baseline JPEG (4:2:0), the same progressive, the
                      baseline cut after 55% of its bytes, a lossy JPEG 2000
                      image (1:30), the same cut after 60%, Flate-compressed RGB
                      samples, the same cut after half of its bytes, the
                      baseline JPEG with the Flate samples in grey at twice
                      the size as its soft mask, and an image mask of an
                      ellipse of 2880 x 3840 (the masks too large to keep
                      decoded in strips under a small budget). The pages,
                      in order: the baseline JPEG upright, flipped upside
                      down, turned by 30 degrees, drawn twice side by side,
                      10 points apart in height, and turned by a quarter;
                      then upright each: the progressive JPEG, the cut JPEG,
                      the JPEG 2000 image, the cut one, the Flate samples,
                      the cut ones, the JPEG with its soft mask, and the
                      image mask filled with blue

and, into the render fuzz findings (tests/data/PDF/Render/fuzz, when the
output folder is tests/data/PDF/Render/images):

  slow-jbig2-wide-region.pdf
                      a 399 x 400 JBIG2 image whose generic region declares a
                      width of 13,500,000 pixels
  slow-jbig2-long-row.pdf
                      the same with a region of one row of 250,000,000 pixels

JPEG 2000 data is written by Pillow (python3-pil with OpenJPEG) and stored
hex-encoded. Usage: make-image-fixtures.py OUTPUT_FOLDER
"""
import io
import math
import os
import struct
import sys
import zlib

from PIL import Image, ImageDraw

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from minipdf import write_pdf  # noqa: E402
from photo import photo  # noqa: E402

SIZE = 16


def jp2(mode, pixel):
    """A lossless JP2 file of SIZE x SIZE pixels; pixel(x, y) gives each."""
    im = Image.new(mode, (SIZE, SIZE))
    im.putdata([pixel(x, y) for y in range(SIZE) for x in range(SIZE)])
    out = io.BytesIO()
    im.save(out, "JPEG2000", irreversible=False)
    return out.getvalue()


def j2k(mode, pixel):
    """A lossless raw codestream of SIZE x SIZE pixels."""
    im = Image.new(mode, (SIZE, SIZE))
    im.putdata([pixel(x, y) for y in range(SIZE) for x in range(SIZE)])
    out = io.BytesIO()
    im.save(out, "JPEG2000", irreversible=False, no_jp2=True)
    return out.getvalue()


def box(kind, payload):
    return struct.pack(">I", 8 + len(payload)) + kind + payload


def full_box(kind, payload):
    """A box of version 0 with no flags."""
    return box(kind, bytes(4) + payload)


def mjp2(tracks):
    """A Motion JPEG 2000 file whose tracks, given as (number, handler,
    sample), hold one sample each: the signature and file-type boxes, the
    media data, then the movie box with one track box per track."""
    head = box(b"jP  ", b"\r\n\x87\n") + box(b"ftyp", b"mjp2" + bytes(4) + b"mjp2")
    samples = b""
    offsets = []
    for _, _, sample in tracks:
        offsets.append(len(head) + 8 + len(samples))
        samples += sample
    traks = b""
    for (number, handler, sample), offset in zip(tracks, offsets):
        tkhd = full_box(b"tkhd", struct.pack(">IIII", 0, 0, number, 0) + bytes(60) + struct.pack(">II", SIZE << 16,
                                                                                              SIZE << 16))
        hdlr = full_box(b"hdlr", bytes(4) + handler + bytes(13))
        stsd = full_box(b"stsd", struct.pack(">I", 1) + box(b"mjp2", bytes(6) + struct.pack(">H", 1)))
        stsz = full_box(b"stsz", struct.pack(">III", 0, 1, len(sample)))
        stsc = full_box(b"stsc", struct.pack(">IIII", 1, 1, 1, 1))
        stco = full_box(b"stco", struct.pack(">II", 1, offset))
        stbl = box(b"stbl", stsd + stsz + stsc + stco)
        traks += box(b"trak", tkhd + box(b"mdia", hdlr + box(b"minf", stbl)))
    return head + box(b"mdat", samples) + box(b"moov", full_box(b"mvhd", bytes(96)) + traks)


def jpx_motion():
    objects = image_pages(1)
    frame = j2k("RGB", lambda x, y: (255, 0, 0) if x < SIZE // 2 else (0, 0, 255))
    sound = bytes(64)
    data = mjp2([(1, b"soun", sound), (2, b"vide", box(b"jp2c", frame))])
    objects.append(stream(image_entries("/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter [/AHx /JPXDecode]"),
                          data))
    return objects


def jpx_smaskindata():
    objects = image_pages(2)
    for value in (1, 2):
        objects.append(stream(image_entries(f"/BitsPerComponent 8 /SMaskInData {value} /Filter [/AHx /JPXDecode]"),
                              jp2("RGB", lambda x, y: (255, 0, 0) if x < SIZE // 2 else (0, 255, 0))))
        objects.append("null")
    return objects


def stream(entries, data):
    hexed = data.hex() + ">"
    return f"<< {entries} /Length {len(hexed)} >>\nstream\n{hexed}\nendstream"


def image_pages(page_count, width=SIZE, height=SIZE, shared_image=False):
    """Catalog, page tree, and `page_count` pages of width x height points
    whose image /I fills them (objects 3 on, each page followed by its
    content). The images follow: one for all pages when `shared_image`, else
    one for each page, two objects apart."""
    kids = " ".join(f"{3 + 2 * i} 0 R" for i in range(page_count))
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", f"<< /Type /Pages /Kids [{kids}] /Count {page_count} >>"]
    content = f"q {width} 0 0 {height} 0 0 cm /I Do Q"
    for i in range(page_count):
        image = 3 + 2 * page_count + (0 if shared_image else 2 * i)
        objects.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {width} {height}] "
                       f"/Resources << /XObject << /I {image} 0 R >> >> /Contents {4 + 2 * i} 0 R >>")
        objects.append(f"<< /Length {len(content)} >>\nstream\n{content}\nendstream")
    return objects


def image_entries(extra):
    return f"/Type /XObject /Subtype /Image /Width {SIZE} /Height {SIZE} {extra}"


def jpx_soft_masks():
    objects = image_pages(2)
    blue = bytes([0, 0, 255]) * (SIZE * SIZE)
    half = lambda x, y: 0 if x < SIZE // 2 else 255  # noqa: E731
    masks = [
        stream(image_entries("/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter [/AHx /JPXDecode]"),
               jp2("L", half)),
        stream(image_entries("/Filter [/AHx /JPXDecode]"), jp2("RGB", lambda x, y: (half(x, y),) * 3)),
    ]
    for i, mask in enumerate(masks):
        smask = len(objects) + 2
        objects.append(stream(image_entries(f"/ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask {smask} 0 R "
                                            "/Filter /AHx"), blue))
        objects.append(mask)
    return objects


def jpx_indexed():
    objects = image_pages(1)
    objects.append(stream(image_entries("/ColorSpace [/Indexed /DeviceRGB 2 <FF000000FF000000FF>] "
                                        "/BitsPerComponent 8 /Filter [/AHx /JPXDecode]"),
                          jp2("L", lambda x, y: 1 if x < SIZE // 2 else 2)))
    return objects


# An embedded JBIG2 stream of a 399 x 400 page: page information, then one
# immediate lossless generic region (segment 1, type 39) of 399 x 400 at
# (0, 0), template 1.
JBIG2_PAGE = bytes.fromhex(
    "00000000300001000000130000018f00000190000000000000000001000000000001270001000000ed0000018f00"
    "0001900000000000000000000203ffabf65b2f777b97f91dc7b39bad6c48ed5fa5ff8a6d5e3a8bf5234b2a7d778b"
    "4d0326f8f642e47310137f1ba23c22bfe62cb224b815c5e6578a904c0b97a013c715a9c2a292b004c8c2a34f3f58"
    "9fe60178b054933ac6c750c406eec59f6baa83452fd6fb13e96bbe0fde6caa366aa2d26df380a7a56e46cd202dbf"
    "5e59bab8a57782b4bceaaa7c3ac530ff04834ff4afe0e54a888e44900344376cb52f10ac7bca8defbb106faf9fa8"
    "a1e1e84d6e648641c40332c5c28db26fba9bd99d2a5eb30912127c070a81b8af39f845f067d90fa233e6560838c1"
    "ffac")
REGION_FLAGS = 34   # offset of segment 1's flags (its type in the low six bits)
REGION_WIDTH = 41   # offset of segment 1's region width


def jbig2_pages(data, pages):
    """`pages` pages of 399 x 400 points, each drawing the JBIG2 image."""
    objects = image_pages(pages, 399, 400, shared_image=True)
    objects.append(stream("/Type /XObject /Subtype /Image /Width 399 /Height 400 /ColorSpace /DeviceGray "
                          "/BitsPerComponent 1 /Filter [/AHx /JBIG2Decode]", data))
    return objects


def jbig2_intermediate_region():
    data = bytearray(JBIG2_PAGE)
    data[REGION_FLAGS] = (data[REGION_FLAGS] & 0xC0) | 36
    return jbig2_pages(bytes(data), 2)


def jbig2_wide_region(width=13500000, height=None):
    data = bytearray(JBIG2_PAGE)
    data[REGION_WIDTH:REGION_WIDTH + 4] = width.to_bytes(4, "big")
    if height is not None:
        data[REGION_WIDTH + 4:REGION_WIDTH + 8] = height.to_bytes(4, "big")
    return jbig2_pages(bytes(data), 1)


def jbig2_long_header():
    # Segment 1's header: number, flags, then the long form of the referred
    # segments (count 6, one byte of retention flags, six numbers of one
    # byte), the page (1) and the data length.
    number_and_flags = JBIG2_PAGE[REGION_FLAGS - 4:REGION_FLAGS + 1]
    length = JBIG2_PAGE[REGION_FLAGS + 3:REGION_FLAGS + 7]
    header = number_and_flags + (0xE0000000 | 6).to_bytes(4, "big") + bytes(1) + bytes(6) + b"\x01" + length
    return jbig2_pages(JBIG2_PAGE[:REGION_FLAGS - 4] + header + JBIG2_PAGE[REGION_FLAGS + 7:], 1)


STRIP_W, STRIP_H = 360, 480


def image_strips():
    img = photo(3, (STRIP_W, STRIP_H))
    baseline, progressive, jpx = io.BytesIO(), io.BytesIO(), io.BytesIO()
    img.save(baseline, "JPEG", quality=60, subsampling=2)
    img.save(progressive, "JPEG", quality=60, subsampling=2, progressive=True)
    img.save(jpx, "JPEG2000", irreversible=True, quality_mode="rates", quality_layers=[30], no_jp2=True)
    baseline, progressive, jpx = baseline.getvalue(), progressive.getvalue(), jpx.getvalue()
    # Flat tones and shapes without the noise: Flate keeps them small.
    flat = Image.merge("RGB", [Image.linear_gradient("L").resize((STRIP_W, STRIP_H))] * 3)
    ImageDraw.Draw(flat).ellipse((60, 100, 300, 380), fill=(200, 40, 90))
    samples = zlib.compress(flat.tobytes(), 9)
    # The masks are larger, so that they are not kept decoded either.
    soft = flat.convert("L").resize((2 * STRIP_W, 2 * STRIP_H))
    shape = Image.new("1", (8 * STRIP_W, 8 * STRIP_H), 1)
    ImageDraw.Draw(shape).ellipse((240, 320, 2640, 3520), fill=0)
    image = "/Type /XObject /Subtype /Image /Width {} /Height {}"
    size = image.format(STRIP_W, STRIP_H)
    rgb = size + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter [/AHx /{}]"
    first_image = 3 + 2 * 13
    images = [("B", rgb.format("DCTDecode"), baseline), ("P", rgb.format("DCTDecode"), progressive),
              ("T", rgb.format("DCTDecode"), baseline[:len(baseline) * 55 // 100]),
              ("X", rgb.format("JPXDecode"), jpx), ("Y", rgb.format("JPXDecode"), jpx[:len(jpx) * 3 // 5]),
              ("F", rgb.format("FlateDecode"), samples), ("G", rgb.format("FlateDecode"), samples[:len(samples) // 2]),
              ("S", rgb.format("DCTDecode") + f" /SMask {first_image + 8} 0 R", baseline),
              ("M", image.format(*soft.size) + " /ColorSpace /DeviceGray /BitsPerComponent 8 "
               "/Filter [/AHx /FlateDecode]", zlib.compress(soft.tobytes(), 9)),
              ("K", image.format(*shape.size) + " /ImageMask true /Filter [/AHx /FlateDecode]",
               zlib.compress(shape.tobytes(), 9))]
    upright = "q 220 0 0 300 10 10 cm /{} Do Q"
    c, s = math.cos(math.radians(30)), math.sin(math.radians(30))
    contents = [upright.format("B"), "q 220 0 0 -300 10 310 cm /B Do Q",
                f"q {150 * c:.4f} {150 * s:.4f} {-200 * s:.4f} {200 * c:.4f} 150 50 cm /B Do Q",
                "q 110 0 0 300 10 10 cm /B Do Q q 110 0 0 300 125 0 cm /B Do Q",
                "q 0 300 -220 0 230 10 cm /B Do Q"] + [upright.format(name) for name in "PTXYFGS"] + [
                    "0 0.5 0.8 rg " + upright.format("K")]
    count = len(contents)
    assert first_image == 3 + 2 * count
    names = " ".join(f"/{name} {first_image + i} 0 R" for i, (name, _, _) in enumerate(images))
    kids = " ".join(f"{3 + 2 * i} 0 R" for i in range(count))
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", f"<< /Type /Pages /Kids [{kids}] /Count {count} >>"]
    for i, content in enumerate(contents):
        objects.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 240 320] /Resources << /XObject << {names} >> "
                       f">> /Contents {4 + 2 * i} 0 R >>")
        objects.append(f"<< /Length {len(content)} >>\nstream\n{content}\nendstream")
    objects += [stream(entries, data) for _, entries, data in images]
    return objects


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, objects in (("jpx-soft-masks.pdf", jpx_soft_masks()), ("jpx-indexed.pdf", jpx_indexed()),
                          ("jpx-motion.pdf", jpx_motion()), ("jpx-smaskindata.pdf", jpx_smaskindata()),
                          ("jbig2-intermediate-region.pdf", jbig2_intermediate_region()),
                          ("jbig2-long-header.pdf", jbig2_long_header()),
                          ("image-strips.pdf", image_strips())):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(write_pdf(objects))
    findings = os.path.join(folder, "..", "fuzz")
    if os.path.isdir(findings):
        with open(os.path.join(findings, "slow-jbig2-wide-region.pdf"), "wb") as f:
            f.write(write_pdf(jbig2_wide_region()))
        with open(os.path.join(findings, "slow-jbig2-long-row.pdf"), "wb") as f:
            f.write(write_pdf(jbig2_wide_region(250000000, 1)))


if __name__ == "__main__":
    main()
