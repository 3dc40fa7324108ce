#!/usr/bin/env python3
"""Writes tests/data/SDF/Save/aes256-form-linearized.pdf: a one-page form
(a text field with its appearance, a check box showing /Off) encrypted by
qpdf with AES-256 (empty user password, owner password "owner"), with object
streams, and linearized by qpdf. The page draws a blue square after an
empty content stream, and the check box's /Off appearance is empty too;
both empty streams are then cut to no bytes at all (/Length 0, without the
initialisation vector and padding AES would give them), as some programs
write empty encrypted streams. Offsets stay as they were: the cut bytes
become spaces.

Usage: scripts/make-aes-form-fixture.py [output-file]
"""

import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from minipdf import write_pdf  # noqa: E402


def stream(content, entries=""):
    return f"<< {entries} /Length {len(content)} >>\nstream\n{content}\nendstream"


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "SDF", "Save",
        "aes256-form-linearized.pdf")
    text_ap = "/Tx BMC BT /Helv 12 Tf 2 6 Td (Hello) Tj ET EMC"
    objects = [
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R]"
        " /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 6 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents [9 0 R 8 0 R]"
        " /Annots [4 0 R 5 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Hello) /DA (/Helv 12 Tf 0 g)"
        " /Rect [20 150 180 174] /P 3 0 R /AP << /N 7 0 R >> >>",
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (box) /V /Off /AS /Off"
        " /Rect [20 120 40 140] /P 3 0 R /AP << /N << /Off 10 0 R >> >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        stream(text_ap, "/Type /XObject /Subtype /Form /BBox [0 0 160 24]"
                        " /Resources << /Font << /Helv 6 0 R >> >>"),
        stream("0 0 1 rg 20 20 80 80 re f"),
        stream("", "/Cut true"),
        stream("", "/Type /XObject /Subtype /Form /BBox [0 0 20 20] /Cut true"),
    ]
    with tempfile.TemporaryDirectory() as tmp:
        plain = os.path.join(tmp, "plain.pdf")
        encrypted = os.path.join(tmp, "encrypted.pdf")
        with open(plain, "wb") as f:
            f.write(write_pdf(objects))
        subprocess.run(["qpdf", "--object-streams=generate", "--compress-streams=n",
                        "--encrypt", "", "owner", "256", "--", "--linearize", plain, encrypted],
                       check=True)
        with open(encrypted, "rb") as f:
            data = f.read()

    # Each empty stream's data (vector and padding) becomes spaces and its
    # /Length 0, padded to the width of the old number.
    count = 0
    for pattern in (rb"<<[^>]*/Cut true[^>]*/Length (\d+)[^>]*>>\s*stream\r?\n",
                    rb"<<[^>]*/Length (\d+)[^>]*/Cut true[^>]*>>\s*stream\r?\n"):
        for match in list(re.finditer(pattern, data)):
            length = int(match.group(1))
            data = (data[:match.start(1)] + b"0".ljust(len(match.group(1))) +
                    data[match.end(1):match.end()] + b" " * length + data[match.end() + length:])
            count += 1
    if count != 2:
        sys.exit("expected two empty streams to cut, found %d" % count)
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
