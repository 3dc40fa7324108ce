#!/usr/bin/env python3
"""Draws the first page of every corpus file, and of the generated pages of
curves partly off the page (scripts/make-curve-pages.py), of long, narrow
pages of every kind of content (scripts/make-wide-pages.py), of pages
wider than the renderer draws at once (scripts/make-window-pages.py) and of
tiling patterns whose repeat is larger than one tile
(scripts/make-pattern-pages.py), whole and in strips and lists the files
whose strips differ from the whole page (not part of CI).

    scripts/strips-check.py [--tool build/tools/stripcheck/stripcheck]
                            [--corpus ../shared/corpus] [--no-corpus] [--jobs 3]
                            [--match TEXT] [--timeout 120] [--wide-dpi 1200]
                            [--pattern-dpi 1000] [-- STRIPCHECK OPTIONS]

The tool is built by `cmake --build build --target stripcheck`. Options after
`--` go to it (for example `--dpi 300 --rows 37,-11`). The generated pages
are written to a temporary folder and named "generated/NAME"; the wide
pages, "generated/wide/NAME", are drawn at --wide-dpi (1,200 dpi draws them
33,333 pixels wide), and the pages wider than a window,
"generated/window/NAME", at 72 dpi in strips of 1 row top down and 2 bottom
up. The pattern pages, "generated/pattern/NAME", are drawn at --pattern-dpi
(1,000 dpi draws a letter page's 300-point cell 4,167 pixels wide, past a
tile of 4096 x 4096 pixels) in strips of 97 rows top down and 131 bottom
up. --no-corpus checks the generated pages alone. Prints one line per file that differs or could not be
checked, then the counts; the exit status is 1 when a file differs.
"""
import argparse
import concurrent.futures
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def check(tool, path, extra, timeout):
    try:
        run = subprocess.run([tool, *extra, path], capture_output=True, text=True, timeout=timeout,
                             errors="replace")
    except subprocess.TimeoutExpired:
        return path, "skipped (timed out)"
    line = run.stdout.strip().splitlines()
    if run.returncode not in (0, 1) or not line:
        return path, "skipped (the tool ended with status %d)" % run.returncode
    return path, line[-1].split(": ", 1)[1] if ": " in line[-1] else line[-1]


def main():
    argv = sys.argv[1:]
    extra = []
    if "--" in argv:
        extra = argv[argv.index("--") + 1:]
        argv = argv[:argv.index("--")]
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(HERE, "..", "build", "tools", "stripcheck", "stripcheck"))
    parser.add_argument("--corpus", default=os.environ.get("FOLIAN_CORPUS",
                                                            os.path.join(HERE, "..", "..", "shared", "corpus")))
    parser.add_argument("--no-corpus", action="store_true", help="check the generated pages only")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--match", default="")
    parser.add_argument("--timeout", type=float, default=120)
    parser.add_argument("--wide-dpi", type=float, default=1200)
    parser.add_argument("--pattern-dpi", type=float, default=1000)
    args = parser.parse_args(argv)
    if not os.access(args.tool, os.X_OK):
        sys.exit("no %s: build it with `cmake --build build --target stripcheck`" % args.tool)
    if not args.no_corpus and not os.path.isdir(args.corpus):
        sys.exit("no corpus folder %s: give it with --corpus (or check the generated pages alone with --no-corpus)"
                 % args.corpus)
    with tempfile.TemporaryDirectory(prefix="strips-check-") as generated:
        subprocess.run([sys.executable, os.path.join(HERE, "make-curve-pages.py"), generated], check=True)
        wide = os.path.join(generated, "wide")
        subprocess.run([sys.executable, os.path.join(HERE, "make-wide-pages.py"), wide], check=True)
        # Each file with the name it is listed under, and the options it is
        # drawn with.
        files = sorted((os.path.join("generated", name), os.path.join(generated, name), extra)
                       for name in os.listdir(generated) if name.endswith(".pdf"))
        files += sorted((os.path.join("generated", "wide", name), os.path.join(wide, name),
                         extra + ["--dpi", "%g" % args.wide_dpi])
                        for name in os.listdir(wide))
        window = os.path.join(generated, "window")
        subprocess.run([sys.executable, os.path.join(HERE, "make-window-pages.py"), window], check=True)
        files += sorted((os.path.join("generated", "window", name), os.path.join(window, name),
                         extra + ["--dpi", "72", "--rows", "1,-2"])
                        for name in os.listdir(window))
        pattern = os.path.join(generated, "pattern")
        subprocess.run([sys.executable, os.path.join(HERE, "make-pattern-pages.py"), pattern], check=True)
        files += sorted((os.path.join("generated", "pattern", name), os.path.join(pattern, name),
                         extra + ["--dpi", "%g" % args.pattern_dpi, "--rows", "97,-131"])
                        for name in os.listdir(pattern))
        if not args.no_corpus:
            files += sorted((os.path.relpath(os.path.join(root, name), args.corpus), os.path.join(root, name), extra)
                            for root, _, names in os.walk(args.corpus)
                            for name in names
                            if name.lower().endswith(".pdf"))
        files = [f for f in files if args.match in f[0]]
        counts = {"same": 0, "differs": 0, "skipped": 0}
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            results = pool.map(lambda f: check(args.tool, f[1], f[2], args.timeout), files)
            for (label, _, _), (_, result) in zip(files, results):
                kind = result.split(" ", 1)[0].rstrip(":")
                kind = kind if kind in counts else "skipped"
                counts[kind] += 1
                if kind != "same":
                    print("%s: %s" % (label, result), flush=True)
    print("%d files: %d same, %d differ, %d skipped" % (len(files), counts["same"], counts["differs"],
                                                        counts["skipped"]))
    sys.exit(1 if counts["differs"] else 0)


if __name__ == "__main__":
    main()
