#!/usr/bin/env python3
"""Writes letter pages covered by Square annotations that have no appearance
streams, so that a renderer must generate every one of them:

  squares-3000.pdf  3,000 squares on one page
  squares-5000.pdf  5,000 squares on one page
  squares-N.pdf     N squares, for each count N given after the folder
  small-N.pdf       N small squares, for each of the same counts
  oc-N.pdf          N small squares, each marked by /OC as belonging to its
                    own one of N optional-content groups (all on), for each
                    count N given after "--oc"

The squares fill a grid over the page, row by row from the top left. They
take turns through six border colours; every second one has an interior
colour, every third a border 2 points wide (else 1), every fifth a dashed
border. The page content is one grey bar, so that the page itself costs
next to nothing.

The small squares are 8 x 10 points, each with a border colour, an
interior colour and a /Border array (1 point wide), on a grid of 60
columns 10 points apart and rows 15 points apart from the top left (closer,
overlapping, where more rows must fit on the page): a page
where generating the appearances, not drawing them, is nearly all the
work.

The optional-content page draws as its small-N twin does: its groups are
all on in the default configuration, so every square shows; only the
question whether each square's group lets it show comes on top.

Usage: scripts/make-annots-pages.py OUTPUT_FOLDER [N ...] [--oc N ...]
"""

import importlib.util
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
# The document layout is that of the other annotation fixtures.
_spec = importlib.util.spec_from_file_location(
    "make_annots_fixture", os.path.join(HERE, "make-annots-fixture.py"))
_fixtures = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_fixtures)
build = _fixtures.build
write_pdf = _fixtures.write_pdf

W, H = 612, 792
CONTENT = "0.85 g 36 380 540 32 re f\n"
COLORS = ["0 0 1", "1 0 0", "0 0.5 0", "0.6 0 0.6", "0 0 0", "1 0.5 0"]
FILLS = ["1 1 0", "0.8 0.9 1", "0.9 1 0.9"]


def squares(count):
    columns = max(1, math.ceil(math.sqrt(count * W / H)))
    rows = math.ceil(count / columns)
    cell_w, cell_h = W / columns, H / rows
    annots = []
    for i in range(count):
        x = (i % columns) * cell_w
        y = H - (i // columns + 1) * cell_h
        rect = f"{x + 1:.2f} {y + 1:.2f} {x + cell_w - 1:.2f} {y + cell_h - 1:.2f}"
        width = 2 if i % 3 == 0 else 1
        style = f"/BS << /W {width} /S /D /D [2 1] >>" if i % 5 == 0 else f"/BS << /W {width} >>"
        fill = f" /IC [{FILLS[i % len(FILLS)]}]" if i % 2 == 0 else ""
        annots.append(f"<< /Type /Annot /Subtype /Square /Rect [{rect}]"
                      f" /C [{COLORS[i % len(COLORS)]}]{fill} {style} /F 4 /P 3 0 R >>")
    return annots


def small_squares(count, oc_first=None):
    columns = 60
    rows = math.ceil(count / columns)
    # Rows closer than 15 points (overlapping) where more are needed to
    # keep them all on the page.
    step = min(15, (H - 14) / max(1, rows - 1))
    annots = []
    for i in range(count):
        x = 2 + (i % columns) * 10
        y = round(H - 12 - (i // columns) * step, 2)
        oc = f" /OC {oc_first + i} 0 R" if oc_first is not None else ""
        annots.append(f"<< /Type /Annot /Subtype /Square /Rect [{x} {y:g} {x + 8} {y + 10:g}]"
                      f" /C [{COLORS[i % len(COLORS)]}] /IC [{FILLS[i % len(FILLS)]}]"
                      f" /Border [0 0 1] /F 4 /P 3 0 R{oc} >>")
    return annots


def optional_squares(count):
    """The small squares, each marked by its own optional-content group; the
    groups follow the annotations and are all listed in the catalog's
    /OCProperties, whose default configuration turns them all on."""
    first_annot = 5
    first_group = first_annot + count
    refs = " ".join(f"{first_annot + i} 0 R" for i in range(count))
    groups = " ".join(f"{first_group + i} 0 R" for i in range(count))
    objects = [
        f"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [{groups}]"
        f" /D << /BaseState /ON >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {W} {H}] /Resources << >>"
        f" /Contents 4 0 R /Annots [{refs}] >>",
        f"<< /Length {len(CONTENT)} >>\nstream\n{CONTENT}endstream",
    ] + small_squares(count, first_group) + [
        f"<< /Type /OCG /Name (Square {i + 1}) >>" for i in range(count)]
    return write_pdf(objects, "1.7")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    args = sys.argv[2:]
    oc_at = args.index("--oc") if "--oc" in args else len(args)
    counts = [int(n) for n in args[:oc_at]]
    oc_counts = [int(n) for n in args[oc_at + 1:]]
    if not counts and "--oc" not in args:
        counts = [3000, 5000]
    os.makedirs(folder, exist_ok=True)
    for count in counts:
        with open(os.path.join(folder, f"squares-{count}.pdf"), "wb") as f:
            f.write(build(CONTENT, squares(count), W, H))
        with open(os.path.join(folder, f"small-{count}.pdf"), "wb") as f:
            f.write(build(CONTENT, small_squares(count), W, H))
    for count in oc_counts:
        with open(os.path.join(folder, f"oc-{count}.pdf"), "wb") as f:
            f.write(optional_squares(count))


if __name__ == "__main__":
    main()
