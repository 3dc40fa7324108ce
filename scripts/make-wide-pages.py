#!/usr/bin/env python3
"""Writes long, narrow pages whose content runs across their whole width, for
drawing them wider than 32,767 pixels (2000 x 40 points is 33,333 pixels
wide at 1,200 dpi and 100,000 at 3,600): every kind of content the renderer
sweeps into rows of pixels, one kind per page, each reaching both ends of
the page so that rows hold runs longer than 32,767 pixels and runs that
start beyond it.

  ellipse.pdf        a filled ellipse across the page
  quad.pdf           a slanted quadrilateral
  stroke.pdf         a slanted stroke 20 points wide, and a dashed one
  evenodd.pdf        two overlapping ellipses filled even-odd
  shading.pdf        an axial shading clipped to an ellipse
  radial.pdf         a radial shading stretched across the page
  mesh.pdf           a Gouraud-shaded triangle mesh
  text.pdf           a line of text, and the same text as a clip
  clip-fill.pdf      a full-width fill under an elliptic clip
  clip-image.pdf     an image under the same clip
  nested-clips.pdf   a fill under two nested curved clips
  right-circle.pdf   a small circle clip at the right end of the page
  pattern.pdf        an ellipse filled with a tiling pattern
  soft-mask.pdf      a fill through a luminosity soft mask
  group.pdf          two half-transparent ellipses in an isolated group
  annotation.pdf     a Square annotation with its own appearance

Usage: make-wide-pages.py OUTPUT_FOLDER
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from minipdf import ellipse, one_page, stream, write_pages_main  # noqa: E402

W, H = 2000, 40




CLIP = ellipse(1000, 20, 995, 18) + " W n"
FULL = f"0 0 {W} {H} re f"







def page(content, resources="<< >>", extra_objects=(), annots=""):
    """A page of the long, narrow size."""
    return one_page(W, H, content, resources, extra_objects, annots)


AXIAL = f"<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 {W} 0] /Function " \
        "<< /FunctionType 2 /Domain [0 1] /C0 [0.1 0.2 0.8] /C1 [0.9 0.3 0.1] /N 1 >> /Extend [true true] >>"
FONT = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>"
TEXT = "BT /F1 36 Tf 4 8 Td 1.6 Tc (" + "WIDE PAGES DRAW EVERY ROW " * 4 + ") Tj ET"


def mesh():
    # Two triangles covering the page, free-form, 8-bit coordinates over the page.
    data = bytearray()
    for flag, x, y, rgb in [(0, 0, 0, (255, 0, 0)), (0, 255, 0, (0, 255, 0)), (0, 0, 255, (0, 0, 255)),
                            (0, 255, 255, (255, 255, 0)), (0, 255, 0, (0, 255, 0)), (0, 0, 255, (0, 0, 255))]:
        data += bytes([flag, x, y, *rgb])
    return stream(bytes(data), f"/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 "
                               f"/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 {W} 0 {H} 0 1 0 1 0 1]")


def image():
    w, h = 64, 4
    data = bytes((x * 4 + y * 30) & 255 for y in range(h) for x in range(w))
    return stream(data, f"/Type /XObject /Subtype /Image /Width {w} /Height {h} "
                        "/ColorSpace /DeviceGray /BitsPerComponent 8")


def pages():
    yield "ellipse", page("0 0 0.5 rg " + ellipse(1000, 20, 999, 19) + " f")
    yield "quad", page(f"0.2 0.4 0.1 rg 2 4 m {W - 2} 14 l {W - 6} 37 l 6 26 l h f")
    yield "stroke", page(f"0 0 1 RG 20 w 0 J 5 12 m {W - 5} 28 l S "
                         f"1 0 0 RG 3 w [40 7] 3 d 5 36 m {W - 5} 4 l S")
    yield "evenodd", page("0.5 0 0.5 rg " + ellipse(900, 20, 890, 18) + " " + ellipse(1100, 20, 890, 15) + " f*")
    yield "shading", page(f"q {CLIP} /Sh1 sh Q", f"<< /Shading << /Sh1 {AXIAL} >> >>")
    yield "radial", page(f"q {W / 80} 0 0 1 0 0 cm /Sh1 sh Q",
                         "<< /Shading << /Sh1 << /ShadingType 3 /ColorSpace /DeviceRGB "
                         "/Coords [40 20 2 40 20 30] /Function << /FunctionType 2 /Domain [0 1] "
                         "/C0 [1 1 0] /C1 [0 0.3 0.6] /N 1 >> /Extend [true true] >> >> >>")
    yield "mesh", page("/Sh1 sh", "<< /Shading << /Sh1 5 0 R >> >>", [mesh()])
    yield "text", page(f"0 0 0 rg {TEXT} q BT 7 Tr /F1 36 Tf 4 8 Td 1.6 Tc (" + "WIDE PAGES DRAW EVERY ROW " * 4 +
                       ") Tj ET 0 0 1 rg " + FULL + " Q", FONT)
    yield "clip-fill", page(f"q {CLIP} 0.3 0.3 0.3 rg {FULL} Q")
    yield "clip-image", page(f"q {CLIP} {W} 0 0 {H} 0 0 cm /Im1 Do Q", "<< /XObject << /Im1 5 0 R >> >>",
                             [image()])
    yield "nested-clips", page(f"q {CLIP} q " + ellipse(1000, 20, 990, 10) + f" W n 0.6 0 0 rg {FULL} Q Q")
    yield "right-circle", page(f"q {ellipse(W - 16, 20, 14, 14)} W n 0 0.5 0 rg {FULL} Q")
    yield "pattern", page("/Pattern cs /P1 scn " + ellipse(1000, 20, 999, 19) + " f",
                          "<< /Pattern << /P1 5 0 R >> >>",
                          [stream("0 0 0.6 rg 0 0 m 8 0 l 0 8 l h f",
                                  "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 "
                                  "/BBox [0 0 10 10] /XStep 10 /YStep 10 /Resources << >>")])
    yield "soft-mask", page(f"/GS1 gs 0 0 0 rg {FULL}", "<< /ExtGState << /GS1 << /SMask << /S /Luminosity "
                            "/G 5 0 R >> >> >> >>",
                            [stream(f"/Sh1 sh", f"/Type /XObject /Subtype /Form /BBox [0 0 {W} {H}] "
                                                f"/Group << /S /Transparency /CS /DeviceRGB >> "
                                                f"/Resources << /Shading << /Sh1 {AXIAL} >> >>")])
    yield "group", page("/Fm1 Do", "<< /XObject << /Fm1 5 0 R >> >>",
                        [stream("/GS1 gs 1 0 0 rg " + ellipse(900, 20, 890, 18) + " f 0 0 1 rg " +
                                ellipse(1100, 20, 890, 18) + " f",
                                f"/Type /XObject /Subtype /Form /BBox [0 0 {W} {H}] "
                                "/Group << /S /Transparency /I true >> "
                                "/Resources << /ExtGState << /GS1 << /ca 0.5 >> >> >>")])
    yield "annotation", page("", "<< >>",
                             [f"<< /Type /Annot /Subtype /Square /Rect [0 0 {W} {H}] /F 4 "
                              "/AP << /N 6 0 R >> >>",
                              stream("0 0.4 0.4 rg " + ellipse(1000, 20, 999, 19) + " f",
                                     f"/Type /XObject /Subtype /Form /BBox [0 0 {W} {H}] /Resources << >>")],
                             annots="/Annots [5 0 R]")



def main():
    write_pages_main(__doc__, pages)


if __name__ == "__main__":
    main()
