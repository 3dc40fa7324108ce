#!/usr/bin/env python3
"""Writes the page-tree-root fixtures of tests/data/Apps/Mornicle: documents
whose page tree root has no /Kids, read the same way by the converter and by
a linearized save.

- root-without-type.pdf: the root has no /Type and no /Count, but what a
  page has (/MediaBox, /Contents): no page, as other readers find none.
- root-without-type-count.pdf: the same with /Count 1: no page either.
- root-is-page.pdf: the root says /Type /Page: the document's one page.

Each draws a 180 x 180 point square on a 200 x 200 point page where it is a
page.

Usage: scripts/make-page-tree-roots.py [output-folder]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from minipdf import write_pdf  # noqa: E402

CONTENT = "10 10 180 180 re f"
STREAM = f"<< /Length {len(CONTENT)} >>\nstream\n{CONTENT}\nendstream"
PAGE_KEYS = "/MediaBox [0 0 200 200] /Contents 3 0 R"

FILES = {
    "root-without-type.pdf": f"<< {PAGE_KEYS} >>",
    "root-without-type-count.pdf": f"<< /Count 1 {PAGE_KEYS} >>",
    "root-is-page.pdf": f"<< /Type /Page {PAGE_KEYS} >>",
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        here, "..", "tests", "data", "Apps", "Mornicle")
    for name, root in FILES.items():
        objects = ["<< /Type /Catalog /Pages 2 0 R >>", root, STREAM]
        with open(os.path.join(folder, name), "wb") as f:
            f.write(write_pdf(objects))


if __name__ == "__main__":
    main()
