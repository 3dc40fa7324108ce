#!/usr/bin/env python3
"""Writes the shading pages of the shading benchmark, the same pages that
bench/bench_shading_render.cpp draws:

  radial.pdf  a letter page filled by "/S0 sh" with a radial shading, red at
              the centre to blue at radius 500, both ends extended
  mesh.pdf    a letter page filled by "/S0 sh" with a lattice-form mesh of
              200 x 200 vertices over the whole page (16-bit coordinates,
              8-bit RGB colours; the stream hex-encoded)

Usage: make-shading-pages.py OUTPUT_FOLDER
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from minipdf import write_pdf as pdf_bytes  # noqa: E402


def write_pdf(path, shading_dict, data=None):
    """One letter page painted by "/S0 sh"; the shading is object 5, a
    stream (its data hex-encoded) when `data` is given."""
    content = "/S0 sh"
    objects = [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Shading << /S0 5 0 R >> >> "
        "/Contents 4 0 R >>",
        f"<< /Length {len(content)} >>\nstream\n{content}\nendstream",
    ]
    if data is None:
        objects.append(f"<< {shading_dict} >>")
    else:
        hexed = data.hex() + ">"
        objects.append(f"<< {shading_dict} /Filter /ASCIIHexDecode /Length {len(hexed)} >>\nstream\n{hexed}\nendstream")
    with open(path, "wb") as f:
        f.write(pdf_bytes(objects))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    write_pdf(os.path.join(folder, "radial.pdf"),
              "/ShadingType 3 /ColorSpace /DeviceRGB /Coords [306 396 0 306 396 500] /Extend [true true] "
              "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>")
    n = 200
    data = bytearray()
    for j in range(n):
        for i in range(n):
            x = i * 65535 // (n - 1)
            y = j * 65535 // (n - 1)
            data += bytes([x >> 8, x & 0xFF, y >> 8, y & 0xFF, i * 255 // n, j * 255 // n, (i + j) % 256])
    write_pdf(os.path.join(folder, "mesh.pdf"),
              "/ShadingType 5 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 "
              "/VerticesPerRow 200 /Decode [0 612 0 792 0 1 0 1 0 1]", bytes(data))


if __name__ == "__main__":
    main()
