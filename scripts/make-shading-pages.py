#!/usr/bin/env python3
"""Writes the shading pages of the shading benchmark, the same pages that
bench/bench_shading_render.cpp draws:

  radial.pdf  a letter page filled by "/S0 sh" with a radial shading, red at
              the centre to blue at radius 500, both ends extended
  mesh.pdf    a letter page filled by "/S0 sh" with a lattice-form mesh of
              200 x 200 vertices over the whole page (16-bit coordinates,
              8-bit RGB colours)

Usage: make-shading-pages.py OUTPUT_FOLDER
"""
import os
import sys


def write_pdf(path, shading_dict, data=None):
    objs = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Shading << /S0 5 0 R >> >> "
        b"/Contents 4 0 R >>",
        b"<< /Length 6 >>\nstream\n/S0 sh\nendstream",
    ]
    if data is None:
        objs.append(b"<< " + shading_dict + b" >>")
    else:
        objs.append(b"<< " + shading_dict + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream")
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for i, body in enumerate(objs, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    for off in offsets:
        out += b"%010d 00000 n \n" % off
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    write_pdf(os.path.join(folder, "radial.pdf"),
              b"/ShadingType 3 /ColorSpace /DeviceRGB /Coords [306 396 0 306 396 500] /Extend [true true] "
              b"/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>")
    n = 200
    data = bytearray()
    for j in range(n):
        for i in range(n):
            x = i * 65535 // (n - 1)
            y = j * 65535 // (n - 1)
            data += bytes([x >> 8, x & 0xFF, y >> 8, y & 0xFF, i * 255 // n, j * 255 // n, (i + j) % 256])
    write_pdf(os.path.join(folder, "mesh.pdf"),
              b"/ShadingType 5 /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 "
              b"/VerticesPerRow 200 /Decode [0 612 0 792 0 1 0 1 0 1]", bytes(data))


if __name__ == "__main__":
    main()
