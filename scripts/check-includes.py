#!/usr/bin/env python3
"""Checks that includes run one way, from higher layers to lower ones.

Every quoted #include of a source file under src/ names a header by its path
below src/. A file may include headers of its own folder and of folders of a
lower rank; an include of a folder of a higher (or equal but different) rank
is reported and the check fails.

usage: check-includes.py [SRC_DIR]
"""
import os
import re
import sys

# Folders below src/ from the lowest layer up. A folder not listed takes the
# rank of the nearest listed folder above it in the tree.
RANKS = [
    ("Platform", 10),
    ("Common", 20),
    ("Filters", 30),
    ("Filters/JBIG2Enc", 33),
    ("Expat", 31),
    ("Image", 32),
    ("SDF", 40),
    ("SDF/Save", 45),
    ("CMS", 50),
    ("FontSupport", 51),
    ("PDF", 60),
    ("PDF/Function", 70),
    ("PDF/Color", 71),
    ("PDF/Shading", 72),
    ("PDF/Font", 73),
    ("PDF/Image", 74),
    ("PDF/Content", 75),
    ("PDF/Annots", 76),
    ("PDF/BitmapCache", 77),
    ("PDF/Render/PDFAGG", 80),
    ("PDF/Render", 81),
    ("Apps", 90),
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path):
    """The listed folder a path (relative to src/) belongs to, and its rank."""
    best = None
    for folder, rank in RANKS:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best[0]):
                best = (folder, rank)
    return best


def main():
    src = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                          os.path.join(os.path.dirname(__file__), "..", "src"))
    problems = []
    checked = 0
    for dirpath, _, files in os.walk(src):
        for name in files:
            if not name.endswith((".h", ".hpp", ".c", ".cpp", ".inc")):
                continue
            full = os.path.join(dirpath, name)
            rel = os.path.relpath(full, src)
            here = folder_of(rel)
            if here is None:
                continue
            with open(full, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    there = folder_of(target)
                    if there is None or not os.path.exists(os.path.join(src, target)):
                        continue  # a header of the same folder or a library's
                    checked += 1
                    if there[0] == here[0]:
                        continue
                    if there[1] >= here[1]:
                        problems.append(f"{rel}:{number}: {here[0]} includes {target} "
                                        f"of the higher layer {there[0]}")
    for p in problems:
        print(p)
    print(f"{checked} includes checked, {len(problems)} against the layer order")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
