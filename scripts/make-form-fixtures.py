#!/usr/bin/env python3
"""Writes the fixtures of form fields and annotations that draw from
generated or turned appearances, each one page of 300 x 200 points:

- tests/data/PDF/Annots/form-fields.pdf: widgets without appearances whose
  form supplies what they draw with: a text field whose font, size, colour
  and centring come from its parent field and the form's /DR; a radio group
  whose /FT and value sit on the parent, with kids "A" (off) and "B" (on);
  a check box showing /Off whose /N is a single stream (a black square); a
  check box whose on state is /On; and a check box whose states are /1 and
  /Off, showing /1. The form has no /NeedAppearances (tests set it).
- tests/data/PDF/Annots/free-text-link.pdf: a free text without /DA on a
  red /C fill, and three links without appearances, one with /Border
  [0 0 4] in blue, one with /BS /W 2 in green, and one 10 units high with
  /Border [0 0 40] in blue.
- tests/data/PDF/Annots/no-rotate.pdf: a page turned by /Rotate 90 with two
  square annotations whose appearances are a wide bar with a dark left end,
  the first with the NoRotate flag, the second without.

Usage: scripts/make-form-fixtures.py [output-folder]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from minipdf import write_pdf  # noqa: E402


def stream(content, entries=""):
    return f"<< {entries} /Length {len(content)} >>\nstream\n{content}endstream"


def page_doc(annots, extra_objects=(), catalog_entries="", page_entries="", content=""):
    """Catalog 1, pages 2, page 3, contents 4, then the annotations (5 on),
    then `extra_objects`."""
    first = 5
    refs = " ".join(f"{first + i} 0 R" for i in range(len(annots)))
    objects = [
        f"<< /Type /Catalog /Pages 2 0 R {catalog_entries} >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << >>"
        f" /Contents 4 0 R /Annots [{refs}] {page_entries} >>",
        stream(content),
    ] + list(annots) + list(extra_objects)
    return write_pdf(objects, "1.7")


def form_fields():
    # Objects: annotations 5 to 10, then 11 the font, 12 the text field,
    # 13 the radio group, 14 the square stream, 15 and 16 the /1 and /Off
    # states.
    annots = [
        # 5: the text field's widget; everything else comes from its parent.
        "<< /Type /Annot /Subtype /Widget /Rect [20 140 160 170] /F 4 /P 3 0 R /Parent 12 0 R >>",
        # 6, 7: radio kids A (off) and B (on), with a black border.
        "<< /Type /Annot /Subtype /Widget /Rect [20 90 40 110] /F 4 /P 3 0 R /Parent 13 0 R"
        " /AS /Off /MK << /BC [0 0 0] /BG [1 1 1] >> >>",
        "<< /Type /Annot /Subtype /Widget /Rect [50 90 70 110] /F 4 /P 3 0 R /Parent 13 0 R"
        " /AS /B /MK << /BC [0 0 0] /BG [1 1 1] >> >>",
        # 8: a check box showing /Off whose /N is one stream: a black square.
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (single) /Rect [100 90 120 110] /F 4"
        " /P 3 0 R /V /Off /AS /Off /MK << /BC [0 0 0] >> /AP << /N 14 0 R >> >>",
        # 9: a check box whose on state is /On, without an appearance.
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (on) /Rect [150 90 170 110] /F 4 /P 3 0 R"
        " /V /On /AS /On /MK << /BC [0 0 0] /CA (8) >> >>",
        # 10: a check box whose states are /1 and /Off, showing /1; the stored
        # states are empty.
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (one) /Rect [200 90 220 110] /F 4 /P 3 0 R"
        " /V /1 /AS /1 /MK << /BC [0 0 0] >> /AP << /N << /1 15 0 R /Off 16 0 R >> >> >>",
    ]
    extra = [
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /FT /Tx /T (name) /DA (/Helv 12 Tf 0 0 1 rg) /Q 1 /V (Hello) /Kids [5 0 R] >>",
        "<< /FT /Btn /Ff 49152 /T (r) /V /B /Kids [6 0 R 7 0 R] >>",
        stream("0 g 0 0 20 20 re f\n", "/Type /XObject /Subtype /Form /BBox [0 0 20 20]"),
        stream("", "/Type /XObject /Subtype /Form /BBox [0 0 20 20]"),
        stream("", "/Type /XObject /Subtype /Form /BBox [0 0 20 20]"),
    ]
    form = ("/AcroForm << /Fields [12 0 R 13 0 R 8 0 R 9 0 R 10 0 R]"
            " /DR << /Font << /Helv 11 0 R >> >> /DA (/Helv 0 Tf 0 g) >>")
    return page_doc(annots, extra, form)


def free_text_and_links():
    annots = [
        "<< /Type /Annot /Subtype /FreeText /Rect [20 120 180 180] /C [1 0 0]"
        " /Contents (IIIIIIII) /F 4 /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Link /Rect [20 20 120 80] /Border [0 0 4] /C [0 0 1] /F 4"
        " /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Link /Rect [160 20 260 80] /BS << /W 2 >> /C [0 1 0] /F 4"
        " /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Link /Rect [200 100 260 110] /Border [0 0 40] /C [0 0 1]"
        " /F 4 /P 3 0 R >>",
    ]
    return page_doc(annots)


def no_rotate():
    bar = "0.8 g 0 0 80 20 re f 0 g 0 0 20 20 re f\n"
    annots = [
        "<< /Type /Annot /Subtype /Square /Rect [40 140 120 160] /F 20 /P 3 0 R"
        " /AP << /N 7 0 R >> >>",
        "<< /Type /Annot /Subtype /Square /Rect [160 40 240 60] /F 4 /P 3 0 R"
        " /AP << /N 7 0 R >> >>",
    ]
    extra = [stream(bar, "/Type /XObject /Subtype /Form /BBox [0 0 80 20]")]
    return page_doc(annots, extra, page_entries="/Rotate 90")


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        root, "tests", "data", "PDF", "Annots")
    os.makedirs(folder, exist_ok=True)
    for name, data in (("form-fields.pdf", form_fields()),
                       ("free-text-link.pdf", free_text_and_links()),
                       ("no-rotate.pdf", no_rotate())):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
