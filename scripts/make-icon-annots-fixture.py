#!/usr/bin/env python3
"""Writes tests/data/PDF/Annots/icons.pdf: one page of 300 x 200 points whose
annotations have no appearance streams, so that a renderer must generate
them:

- top row: the eight note icons (Comment, Key, Help, NewParagraph,
  Paragraph, Insert, Note and an unknown name) in yellow, 20 x 20 each at
  x = 10, 45, ..., 255, y = 170;
- second row: the file-attachment icons (Graph, PushPin, Paperclip, Tag and
  an unknown name) in light blue and the sound icons (Speaker, Mic) in
  orange, at x = 10, 45, ..., y = 130;
- an "Approved" stamp at (10 75 130 115) and a "Draft" stamp at
  (150 75 290 115);
- a free text with a blue border and a yellow fill at (10 10 150 60), a
  callout free text pointing at (280 20) from a box at (170 30 270 60), and
  a caret with the paragraph symbol at (275 45 285 60).

Usage: scripts/make-icon-annots-fixture.py [output-folder]
"""

import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
# The page and document layout are those of the other annotation fixtures.
_spec = importlib.util.spec_from_file_location(
    "make_annots_fixture", os.path.join(HERE, "make-annots-fixture.py"))
_fixtures = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_fixtures)
build = _fixtures.build

CONTENT = ""


def icon_row(subtype, names, color, y, first_x=10):
    annots = []
    for i, name in enumerate(names):
        x = first_x + 35 * i
        annots.append(
            f"<< /Type /Annot /Subtype /{subtype} /Name /{name} /Rect [{x} {y} {x + 20} {y + 20}]"
            f" /C [{color}] /F 4 /P 3 0 R >>")
    return annots


ANNOTS = (
    icon_row("Text", ["Comment", "Key", "Help", "NewParagraph", "Paragraph", "Insert", "Note",
                      "Star"], "1 1 0", 170)
    + icon_row("FileAttachment", ["Graph", "PushPin", "Paperclip", "Tag", "Star"],
               "0.6 0.8 1", 130)
    + icon_row("Sound", ["Speaker", "Mic"], "1 0.5 0", 130, first_x=185)
    + [
        "<< /Type /Annot /Subtype /Stamp /Name /Approved /Rect [10 75 130 115] /F 4"
        " /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Stamp /Name /Draft /Rect [150 75 290 115] /F 4 /P 3 0 R >>",
        "<< /Type /Annot /Subtype /FreeText /Rect [10 10 150 60] /Contents (Free text box)"
        " /DA (/Helv 14 Tf 0 g) /C [1 1 0.6] /TextColor [0 0 0] /LineColor [0 0 1]"
        " /BS << /W 2 >> /F 4 /P 3 0 R >>",
        "<< /Type /Annot /Subtype /FreeText /IT /FreeTextCallout /Rect [170 10 290 60]"
        " /RD [0 0 20 0] /CL [280 20 260 20 250 30] /LE /OpenArrow /Contents (Callout)"
        " /DA (/Helv 10 Tf) /TextColor [0 0.5 0] /LineColor [1 0 0] /F 4 /P 3 0 R >>",
        "<< /Type /Annot /Subtype /Caret /Rect [275 62 285 72] /Sy /P /C [0 0 1] /F 4"
        " /P 3 0 R >>",
    ]
)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        root, "tests", "data", "PDF", "Annots")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "icons.pdf"), "wb") as f:
        f.write(build(CONTENT, ANNOTS))


if __name__ == "__main__":
    main()
