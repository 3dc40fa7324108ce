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

JPEG 2000 data is written by Pillow (python3-pil with OpenJPEG) and stored
hex-encoded. Usage: make-image-fixtures.py OUTPUT_FOLDER
"""
import io
import os
import sys

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from minipdf import write_pdf  # noqa: E402

SIZE = 16


def jp2(mode, pixel):
    """A lossless JP2 file of SIZE x SIZE pixels; pixel(x, y) gives each."""
    im = Image.new(mode, (SIZE, SIZE))
    im.putdata([pixel(x, y) for y in range(SIZE) for x in range(SIZE)])
    out = io.BytesIO()
    im.save(out, "JPEG2000", irreversible=False)
    return out.getvalue()


def stream(entries, data):
    hexed = data.hex() + ">"
    return f"<< {entries} /Length {len(hexed)} >>\nstream\n{hexed}\nendstream"


def image_page_objects(page_count):
    """Catalog, page tree, and `page_count` pages drawing /I (objects 3 on,
    each page followed by its content)."""
    kids = " ".join(f"{3 + 2 * i} 0 R" for i in range(page_count))
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", f"<< /Type /Pages /Kids [{kids}] /Count {page_count} >>"]
    content = f"q {SIZE} 0 0 {SIZE} 0 0 cm /I Do Q"
    for i in range(page_count):
        image = 3 + 2 * page_count + 2 * i
        objects.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {SIZE} {SIZE}] "
                       f"/Resources << /XObject << /I {image} 0 R >> >> /Contents {4 + 2 * i} 0 R >>")
        objects.append(f"<< /Length {len(content)} >>\nstream\n{content}\nendstream")
    return objects


def image_entries(extra):
    return f"/Type /XObject /Subtype /Image /Width {SIZE} /Height {SIZE} {extra}"


def jpx_soft_masks():
    objects = image_page_objects(2)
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
    objects = image_page_objects(1)
    objects.append(stream(image_entries("/ColorSpace [/Indexed /DeviceRGB 2 <FF000000FF000000FF>] "
                                        "/BitsPerComponent 8 /Filter [/AHx /JPXDecode]"),
                          jp2("L", lambda x, y: 1 if x < SIZE // 2 else 2)))
    return objects


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, objects in (("jpx-soft-masks.pdf", jpx_soft_masks()), ("jpx-indexed.pdf", jpx_indexed())):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(write_pdf(objects))


if __name__ == "__main__":
    main()
