#!/usr/bin/env python3
"""Writes letter pages that each draw one photograph-like JPEG 2000 image over
the whole page, for drawing in strips (scripts/bench-image-strips.sh). The
images are encoded with opj_compress (OpenJPEG's tools) as raw codestreams;
every file is the same from run to run.

  jpx-tiled.pdf       3,000 x 4,000 RGB, lossless, in tiles of 512 x 512
  jpx-tiled-cut.pdf   the same, its data cut at 80%
  jpx-lossy.pdf       4,001 x 5,209 RGB, lossy (1:20), 8 decomposition
                      levels, one tile
  jpx-lossy-cut.pdf   2,001 x 2,603 RGB, lossy, in tiles of 512 x 512, its
                      data cut at half

Usage: make-jpx-pages.py OUTPUT_FOLDER [NAME...]
  NAME  only these pages (for example jpx-tiled-cut)
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import minipdf  # noqa: E402
from photo import photo  # noqa: E402

W, H = 612, 792

# name: (size, opj_compress options, share of the data kept)
PAGES = {
    "jpx-tiled": ((3000, 4000), ["-t", "512,512"], 1.0),
    "jpx-tiled-cut": ((3000, 4000), ["-t", "512,512"], 0.8),
    "jpx-lossy": ((4001, 5209), ["-I", "-r", "20", "-n", "9"], 1.0),
    "jpx-lossy-cut": ((2001, 2603), ["-I", "-r", "20", "-t", "512,512"], 0.5),
}


def codestream(size, options, seed=5):
    with tempfile.TemporaryDirectory() as tmp:
        src, out = os.path.join(tmp, "in.ppm"), os.path.join(tmp, "out.j2k")
        photo(seed, size).save(src)
        subprocess.run(["opj_compress", "-i", src, "-o", out] + options, check=True,
                       stdout=subprocess.DEVNULL)
        with open(out, "rb") as f:
            return f.read()


def page(size, data):
    image = minipdf.stream(data, f"/Type /XObject /Subtype /Image /Width {size[0]} /Height {size[1]} "
                                 "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /JPXDecode")
    return minipdf.one_page(W, H, f"q {W} 0 0 {H} 0 0 cm /Im0 Do Q", "<< /XObject << /Im0 5 0 R >> >>",
                            [image])


def main():
    if len(sys.argv) < 2 or any(name not in PAGES for name in sys.argv[2:]):
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name in sys.argv[2:] or PAGES:
        size, options, kept = PAGES[name]
        data = codestream(size, options)
        with open(os.path.join(out, name + ".pdf"), "wb") as f:
            f.write(page(size, data[:int(len(data) * kept)]))


if __name__ == "__main__":
    main()
