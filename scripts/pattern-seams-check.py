#!/usr/bin/python3
"""Draws the flat and shaded cells of scripts/make-pattern-pages.py at the
resolutions where their repeat is drawn cell by cell (and a small one through
one tile, and a lattice sheared so that its axes lie 25 degrees apart), in
grey and raw, and measures what seams between the cells would
show (not part of CI):

  - the pixels lighter than the fill (its most common value), and the
    lightest, for the flat cells;
  - against `pdftoppm -gray` at the same resolution: the mean difference of
    2 x 2-averaged pixels and how many of them are off by more than 40, and
    the pixels (not averaged) more than 16 levels lighter than the
    reference's, which a seam of any colour leaves.

    scripts/pattern-seams-check.py [--imprillo build/src/Apps/Mornicle/imprillo ...]
                                   [--pages flat-cell-130pt.pdf:2400 ...] [--keep DIR]

Every program named is measured on the same pages (one line each). Needs
python3-numpy (apt-get install it). The pages take up to about 150 MB of disk
each, twice, in a temporary folder.
"""
import argparse
import os
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = ["flat-cell-130pt.pdf:2400", "flat-cell-250.3pt.pdf:1200", "shading-cell-100pt.pdf:2960",
         "flat-cell-60pt.pdf:150", "sheared-flat-cell-130pt.pdf:2400"]
ROWS = 512  # rows compared at a time (even: the 2 x 2 blocks stay whole)


def pgm(path):
    """The grey samples of a binary PGM file, as a memory map."""
    with open(path, "rb") as f:
        fields = []
        while len(fields) < 4:
            line = f.readline()
            fields += line.split(b"#")[0].split()
        offset = f.tell()
    width, height = int(fields[1]), int(fields[2])
    return np.memmap(path, np.uint8, "r", offset, (height, width))


def raw(path, like):
    """The grey samples of a raw image about the size of `like` (the two
    programs may round a side of the page apart), as a memory map."""
    size = os.path.getsize(path)
    for height in (like.shape[0], like.shape[0] - 1, like.shape[0] + 1):
        for width in (like.shape[1], like.shape[1] - 1, like.shape[1] + 1):
            if width * height == size:
                return np.memmap(path, np.uint8, "r", 0, (height, width))
    raise RuntimeError("%s: %d bytes, not about %d x %d pixels" % (path, size, like.shape[1], like.shape[0]))


def blocks(a):
    """The means of the 2 x 2 blocks of a (whole blocks only)."""
    h, w = a.shape[0] // 2 * 2, a.shape[1] // 2 * 2
    a = a[:h, :w].astype(np.float32)
    return (a[0::2, 0::2] + a[0::2, 1::2] + a[1::2, 0::2] + a[1::2, 1::2]) / 4


def measure(ours, ref):
    h, w = min(ours.shape[0], ref.shape[0]), min(ours.shape[1], ref.shape[1])
    ours, ref = ours[:h, :w], ref[:h, :w]
    values = np.zeros(256, np.int64)
    for y in range(0, ours.shape[0], ROWS):
        values += np.bincount(ours[y:y + ROWS].ravel(), minlength=256)
    fill = int(values.argmax())
    lighter = int(values[fill + 1:].sum())
    lightest = int(np.nonzero(values)[0].max())
    total = 0.0
    off = 0
    count = 0
    paler = 0
    for y in range(0, ours.shape[0], ROWS):
        d = np.abs(blocks(ours[y:y + ROWS]) - blocks(ref[y:y + ROWS]))
        total += float(d.sum())
        off += int((d > 40).sum())
        count += d.size
        paler += int((ours[y:y + ROWS].astype(np.int16) - ref[y:y + ROWS] > 16).sum())
    return fill, lighter, lightest, total / max(count, 1), off, paler


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--imprillo", nargs="+", default=[os.path.join(HERE, "..", "build", "src", "Apps",
                                                                       "Mornicle", "imprillo")])
    parser.add_argument("--pages", nargs="+", default=PAGES, help="NAME:DPI of make-pattern-pages.py's pages")
    parser.add_argument("--keep", help="folder for the pages and images (a temporary one by default)")
    args = parser.parse_args()
    work = args.keep or tempfile.mkdtemp(prefix="pattern-seams-")
    os.makedirs(work, exist_ok=True)
    subprocess.run([sys.executable, os.path.join(HERE, "make-pattern-pages.py"), work], check=True)
    print("%-26s %5s %-40s %5s %9s %8s %9s %9s %9s" %
          ("page", "dpi", "program", "fill", "lighter", "lightest", "mean|d|", "off>40", "paler>16"))
    for item in args.pages:
        name, dpi = item.rsplit(":", 1)
        pdf = os.path.join(work, name)
        stem = os.path.splitext(name)[0]
        ref_base = os.path.join(work, stem + "-ref")
        subprocess.run(["pdftoppm", "-r", dpi, "-gray", "-singlefile", pdf, ref_base], check=True)
        ref = pgm(ref_base + ".pgm")
        for n, program in enumerate(args.imprillo):
            out = os.path.join(work, "%s-%d" % (stem, n))
            os.makedirs(out, exist_ok=True)
            subprocess.run([program, "--verb", "0", "-g", "-f", "raw", "-d", dpi, "-o", out, pdf], check=True,
                           stdout=subprocess.DEVNULL)
            ours = raw(os.path.join(out, stem + ".raw"), ref)
            fill, lighter, lightest, mean, off, paler = measure(ours, ref)
            print("%-26s %5s %-40s %5d %9d %8d %9.4f %9d %9d" % (name, dpi, program[-40:], fill, lighter, lightest,
                                                                 mean, off, paler))
            del ours
            if not args.keep:
                os.remove(os.path.join(out, stem + ".raw"))
        del ref
        if not args.keep:
            os.remove(ref_base + ".pgm")


if __name__ == "__main__":
    main()
