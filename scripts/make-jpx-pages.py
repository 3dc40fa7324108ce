#!/usr/bin/env python3
"""Writes pages that each draw one photograph-like JPEG 2000 image over the
whole page, for drawing in strips (scripts/bench-image-strips.sh,
scripts/bench-jpx-damaged.sh). The images are encoded with opj_compress
(OpenJPEG's tools) as raw codestreams; every file is the same from run to
run.

Letter pages:
  jpx-tiled.pdf       3,000 x 4,000 RGB, lossless, in tiles of 512 x 512
  jpx-tiled-cut.pdf   the same, its data cut at 80%
  jpx-lossy.pdf       4,001 x 5,209 RGB, lossy (1:20), 8 decomposition
                      levels, one tile
  jpx-lossy-cut.pdf   2,001 x 2,603 RGB, lossy, in tiles of 512 x 512, its
                      data cut at half

Pages of 300 x 400 points, one tile unless named "tiled" (16 tiles); each
damaged image beside its intact twin (the name without the damage). Decoded
whole, the images of 4,800 pass 64 MiB and those of 4,600 do not:
  jpx-4800-lossless[-cut]    4,800 x 4,700, lossless, cut at 80%
  jpx-4600-lossless[-cut]    4,600 x 4,600, the same
  jpx-4800-lossy[-cut]       4,800 x 4,800, lossy (1:20), cut at half
  jpx-4600-lossy[-cut]       4,600 x 4,600, the same
  jpx-4800-lossless-wrong-length  its tile-part's length 1,024 bytes short
  jpx-3000[-tiled][-to-end]  3,000 x 4,000, lossless; its last tile-part's
                             length 0 ("to the end of the codestream") and
                             an end of line past the end marker
  jpx-3000[-tiled]-no-end    the same without its end marker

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

LETTER = (612, 792)
SMALL = (300, 400)
LOSSY = ["-I", "-r", "20"]
TILED = ["-t", "750,1000"]

# name: (image size, opj_compress options, damage, page size in points).
# Damage: None; ("cut", share of the data kept); "wrong length" (the first
# tile-part's length 1,024 bytes short); "to the end" (the last tile-part's
# length 0, and an end of line past the end marker); "no end" (the end
# marker left out).
PAGES = {
    "jpx-tiled": ((3000, 4000), ["-t", "512,512"], None, LETTER),
    "jpx-tiled-cut": ((3000, 4000), ["-t", "512,512"], ("cut", 0.8), LETTER),
    "jpx-lossy": ((4001, 5209), ["-I", "-r", "20", "-n", "9"], None, LETTER),
    "jpx-lossy-cut": ((2001, 2603), ["-I", "-r", "20", "-t", "512,512"], ("cut", 0.5), LETTER),
}
for side, size in ((4800, (4800, 4700)), (4600, (4600, 4600))):
    PAGES[f"jpx-{side}-lossless"] = (size, [], None, SMALL)
    PAGES[f"jpx-{side}-lossless-cut"] = (size, [], ("cut", 0.8), SMALL)
    lossy_size = (side, side)
    PAGES[f"jpx-{side}-lossy"] = (lossy_size, LOSSY, None, SMALL)
    PAGES[f"jpx-{side}-lossy-cut"] = (lossy_size, LOSSY, ("cut", 0.5), SMALL)
PAGES["jpx-4800-lossless-wrong-length"] = ((4800, 4700), [], "wrong length", SMALL)
for tiles, options in (("", []), ("-tiled", TILED)):
    PAGES[f"jpx-3000{tiles}"] = ((3000, 4000), options, None, SMALL)
    PAGES[f"jpx-3000{tiles}-to-end"] = ((3000, 4000), options, "to the end", SMALL)
    PAGES[f"jpx-3000{tiles}-no-end"] = ((3000, 4000), options, "no end", SMALL)


def codestream(size, options, seed=5):
    with tempfile.TemporaryDirectory() as tmp:
        src, out = os.path.join(tmp, "in.ppm"), os.path.join(tmp, "out.j2k")
        photo(seed, size).save(src)
        subprocess.run(["opj_compress", "-i", src, "-o", out] + options, check=True,
                       stdout=subprocess.DEVNULL)
        with open(out, "rb") as f:
            return f.read()


def tile_parts(data):
    """Where the tile-parts start (their SOT markers), walking their lengths."""
    pos = 2
    while data[pos:pos + 2] != b"\xff\x90":
        pos += 2 + int.from_bytes(data[pos + 2:pos + 4], "big")
    parts = []
    while data[pos:pos + 2] == b"\xff\x90":
        parts.append(pos)
        length = int.from_bytes(data[pos + 6:pos + 10], "big")
        if length == 0:
            break
        pos += length
    return parts


def damaged(data, damage):
    if damage is None:
        return data
    if damage[0] == "cut":
        return data[:int(len(data) * damage[1])]
    data = bytearray(data)
    if damage == "wrong length":
        at = tile_parts(data)[0] + 6
        data[at:at + 4] = (int.from_bytes(data[at:at + 4], "big") - 1024).to_bytes(4, "big")
        return bytes(data)
    if damage == "to the end":
        at = tile_parts(data)[-1] + 6
        data[at:at + 4] = bytes(4)
        return bytes(data) + b"\n"
    assert damage == "no end"
    return bytes(data[:-2])


def page(size, data, page_size):
    w, h = page_size
    image = minipdf.stream(data, f"/Type /XObject /Subtype /Image /Width {size[0]} /Height {size[1]} "
                                 "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /JPXDecode")
    return minipdf.one_page(w, h, f"q {w} 0 0 {h} 0 0 cm /Im0 Do Q", "<< /XObject << /Im0 5 0 R >> >>",
                            [image])


def main():
    if len(sys.argv) < 2 or any(name not in PAGES for name in sys.argv[2:]):
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    encoded = {}
    for name in sys.argv[2:] or PAGES:
        size, options, damage, page_size = PAGES[name]
        # The damaged image and its intact twin share one encoding.
        key = (size, tuple(options))
        if key not in encoded:
            encoded[key] = codestream(size, options)
        with open(os.path.join(out, name + ".pdf"), "wb") as f:
            f.write(page(size, damaged(encoded[key], damage), page_size))


if __name__ == "__main__":
    main()
