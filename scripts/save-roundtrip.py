#!/usr/bin/env python3
"""Round trip of corpus files through the SDK's saving. One-off, not part of CI.

    scripts/save-roundtrip.py SAVECOPY [--every N] [--jobs J] [--corpus DIR] [--list]

Every N-th file of the sorted corpus (default 4), and every encrypted one,
that pdftoppm draws is saved by SAVECOPY (build/tools/savecopy/savecopy, made by `cmake --build build
--target savecopy`) in each mode: full (classic table), objstm (object
streams), linearized, incremental. For each copy it checks that pdftoppm
draws page 1 exactly as from the original (at 36 dpi) and that
`qpdf --check` is clean wherever it is clean on the original. A file that
SAVECOPY does not open (status 2) counts as "not opened" in every mode.
Prints the counts per mode, and with --list every copy that fails.
"""
import argparse
import concurrent.futures
import hashlib
import os
import subprocess
import sys
import tempfile

MODES = ["full", "objstm", "linearized", "incremental"]


def run(cmd, timeout=120):
    try:
        p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=timeout)
        return p.returncode, p.stdout
    except subprocess.TimeoutExpired:
        return -1, b""


def drawn(path):
    code, out = run(["pdftoppm", "-r", "36", "-f", "1", "-l", "1", path])
    return hashlib.sha1(out).hexdigest() if code == 0 and out else None


def qpdf_clean(path):
    return run(["qpdf", "--check", path])[0] == 0


def encrypted(path):
    with open(path, "rb") as f:
        return b"/Encrypt" in f.read()


def check(savecopy, path, workdir):
    original = drawn(path)
    if original is None:
        return path, None
    clean = qpdf_clean(path)
    results = {}
    for mode in MODES:
        out = os.path.join(workdir, hashlib.sha1(path.encode()).hexdigest() + "-" + mode + ".pdf")
        code, _ = run([savecopy, path, out, mode])
        if code == 2:
            return path, {m: "not opened" for m in MODES}
        if code != 0:
            results[mode] = "save failed"
            continue
        if drawn(out) != original:
            results[mode] = "drawn differently"
        elif clean and not qpdf_clean(out):
            results[mode] = "qpdf finds faults"
        else:
            results[mode] = "ok"
        os.remove(out)
    return path, results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("savecopy")
    parser.add_argument("--every", type=int, default=4)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--corpus", default=os.path.join(os.path.dirname(__file__), "..", "..",
                                                          "shared", "corpus"))
    parser.add_argument("--list", action="store_true")
    args = parser.parse_args()
    files = sorted(os.path.join(root, f) for root, _, names in os.walk(args.corpus)
                   for f in names if f.lower().endswith(".pdf"))
    sample = set(files[::args.every])
    files = [f for f in files if f in sample or encrypted(f)]
    counts = {mode: {} for mode in MODES}
    failures = []
    checked = 0
    with tempfile.TemporaryDirectory() as workdir, \
            concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for path, results in pool.map(lambda p: check(args.savecopy, p, workdir), files):
            if results is None:
                continue
            checked += 1
            for mode, outcome in results.items():
                counts[mode][outcome] = counts[mode].get(outcome, 0) + 1
                if outcome != "ok":
                    failures.append((os.path.relpath(path, args.corpus), mode, outcome))
    print(f"{checked} files checked (of {len(files)} sampled)")
    for mode in MODES:
        print(f"  {mode:12s} " + ", ".join(f"{k}: {v}" for k, v in sorted(counts[mode].items())))
    if args.list:
        for f in failures:
            print("  ".join(f))
    return 0


if __name__ == "__main__":
    sys.exit(main())
