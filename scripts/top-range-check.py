#!/usr/bin/python3
"""Draws pages at the top of the resolutions the converter takes, where faults
hide that 72-600 dpi never shows (not part of CI):

  - text whose glyphs are large in device pixels, drawn in strips of two
    heights (the default 64 MiB and --max_memory 8), which must give the same
    bytes: a letter page of 10-point text at -d 3000 and 96-point type at
    1,200 dpi (written by scripts/make-text-pages.py);
  - palettised output against full colour: tif8 (plain and --dither) and png8
    of a mostly white letter page at 400 dpi, and of pdfjs/tracemonkey.pdf
    page 1 from the corpus when it is there, against png of the same page: the
    most common colour must be within 4 levels of png's (tif8 takes the mean
    of an octree cell), and the mean difference small.

    scripts/top-range-check.py [--imprillo build/src/Apps/Mornicle/imprillo]
                               [--corpus ../shared/corpus] [--keep DIR]

Needs python3-numpy and python3-pil (apt-get install them) for the colour
checks. Prints a line per check and exits with 1 when one fails. The raw
pages at -d 3000 take about 850 MB of disk each, in a temporary folder.
"""
import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def run(imprillo, args, out, pdf):
    cmd = [imprillo, "--verb", "0", *args, "-o", out, pdf]
    done = subprocess.run(cmd, capture_output=True, text=True, errors="replace")
    if done.returncode != 0:
        raise RuntimeError("%s ended with %d: %s" % (" ".join(cmd), done.returncode, done.stderr.strip()))
    name = os.path.splitext(os.path.basename(pdf))[0]
    files = [os.path.join(out, f) for f in os.listdir(out) if f.startswith(name)]
    if len(files) != 1:
        raise RuntimeError("%s wrote %s" % (" ".join(cmd), files))
    return files[0]


def same_bytes(a, b):
    """The number of differing bytes of two files of the same size (None when
    the sizes differ)."""
    if os.path.getsize(a) != os.path.getsize(b):
        return None
    differ = 0
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            x, y = fa.read(1 << 24), fb.read(1 << 24)
            if not x:
                return differ
            if x != y:
                differ += sum(1 for i, j in zip(x, y) if i != j)


def strips(imprillo, work, pdf, dpi):
    label = "%s at %g dpi" % (os.path.basename(pdf), dpi)
    outs = []
    for memory in (None, 8):
        out = os.path.join(work, "strips-%s" % (memory or "default"))
        os.makedirs(out, exist_ok=True)
        extra = ["--max_memory", str(memory)] if memory else []
        outs.append(run(imprillo, ["-f", "raw", "--gray", "-d", "%g" % dpi, *extra], out, pdf))
    differ = same_bytes(*outs)
    for path in outs:
        os.remove(path)
    ok = differ == 0
    print("%s: %s" % (label, "strips equal" if ok else "strips differ in %s bytes" % differ))
    return ok


def colours(imprillo, work, pdf, dpi, page=None):
    import numpy as np
    from PIL import Image

    label = "%s%s at %g dpi" % (os.path.basename(pdf), " page %d" % page if page else "", dpi)
    pages = ["-a", str(page)] if page else []

    def draw(kind, extra=()):
        out = os.path.join(work, "colours-" + kind)
        os.makedirs(out, exist_ok=True)
        path = run(imprillo, ["-d", "%g" % dpi, *pages, *extra], out, pdf)
        with Image.open(path) as im:
            pixels = np.asarray(im.convert("RGB"))
        os.remove(path)
        return pixels

    def common(pixels):
        flat = pixels.reshape(-1, 3)
        keys = (flat[:, 0].astype(np.uint32) << 16) | (flat[:, 1].astype(np.uint32) << 8) | flat[:, 2]
        values, counts = np.unique(keys, return_counts=True)
        top = int(values[np.argmax(counts)])
        return (top >> 16, (top >> 8) & 255, top & 255)

    reference = draw("png", ["-f", "png"])
    ok = True
    for kind, extra in (("tif8", ["-f", "tif8"]), ("tif8 dithered", ["-f", "tif8", "--dither"]),
                        ("png8", ["-f", "png8"])):
        pixels = draw(kind.replace(" ", "-"), extra)
        mean = float(np.abs(pixels.astype(np.int16) - reference).mean())
        want, got = common(reference), common(pixels)
        # A colour of the octree is the mean of its cell, which holds the
        # near-white pixels of anti-aliased edges beside white.
        good = max(abs(a - b) for a, b in zip(want, got)) <= 4 and mean < 8
        ok = ok and good
        print("%s, %s: most common colour %s (png %s), mean difference %.2f%s" %
              (label, kind, got, want, mean, "" if good else "  <-- wrong"))
    return ok


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--imprillo", default=os.path.join(HERE, "..", "build", "src", "Apps", "Mornicle", "imprillo"))
    parser.add_argument("--corpus", default=os.environ.get("FOLIAN_CORPUS",
                                                            os.path.join(HERE, "..", "..", "shared", "corpus")))
    parser.add_argument("--keep", help="write the generated pages here instead of a temporary folder")
    args = parser.parse_args()
    if not os.access(args.imprillo, os.X_OK):
        sys.exit("no %s: build it with `cmake --build build --target imprillo`" % args.imprillo)
    with tempfile.TemporaryDirectory(prefix="top-range-") as work:
        pages = args.keep or os.path.join(work, "pages")
        subprocess.run([sys.executable, os.path.join(HERE, "make-text-pages.py"), pages], check=True)
        text = os.path.join(pages, "text-10pt.pdf")
        ok = strips(args.imprillo, work, text, 3000)
        ok = strips(args.imprillo, work, os.path.join(pages, "type-96pt.pdf"), 1200) and ok
        ok = colours(args.imprillo, work, text, 400) and ok
        tracemonkey = os.path.join(args.corpus, "pdfjs", "tracemonkey.pdf")
        if os.path.isfile(tracemonkey):
            ok = colours(args.imprillo, work, tracemonkey, 400, page=1) and ok
        else:
            print("%s is not there: its colours are not checked" % tracemonkey)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
