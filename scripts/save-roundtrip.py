#!/usr/bin/env python3
"""Round trip of corpus files through the SDK's saving. One-off, not part of CI.

    scripts/save-roundtrip.py SAVECOPY [--every N] [--truncate F,F... [--truncate-files N]]
                              [--jobs J] [--corpus DIR] [--list]

Every N-th file of the sorted corpus (default 4; --every 1 takes every file),
and every encrypted one, that pdftoppm draws is saved by SAVECOPY
(build/tools/savecopy/savecopy, made by `cmake --build build --target
savecopy`) in each mode: full (classic table), objstm (object streams),
linearized, incremental. For each copy it checks that pdftoppm draws page 1
exactly as from the original (at 36 dpi) and that `qpdf --check` is clean
wherever it is clean on the original. A file that SAVECOPY does not open
(status 2) counts as "not opened" in every mode.

With --truncate (fractions such as 0.5,0.85), --truncate-files files of the
corpus (default 50) are also cut to each fraction of their size, and each cut
copy is checked the same way, taking the cut copy itself as the original:
what pdftoppm draws of it, and qpdf's verdict on it. The files are taken in
the order of the SHA-1 of their path in the corpus (the same files every
run), passing over those none of whose cut copies pdftoppm draws.

Prints the counts per mode, for the corpus files and the cut copies apart,
and with --list every copy that fails, with the reason SAVECOPY gave.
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
        p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
        return p.returncode, p.stdout, p.stderr
    except subprocess.TimeoutExpired:
        return -1, b"", b"timed out"


def drawn(path):
    code, out, _ = run(["pdftoppm", "-r", "36", "-f", "1", "-l", "1", path])
    return hashlib.sha1(out).hexdigest() if code == 0 and out else None


def qpdf_clean(path):
    return run(["qpdf", "--check", path])[0] == 0


def encrypted(path):
    with open(path, "rb") as f:
        return b"/Encrypt" in f.read()


def reason(err, path):
    """SAVECOPY's last message, without the file name it starts with."""
    lines = err.decode("utf-8", "replace").strip().splitlines()
    text = lines[-1] if lines else ""
    return text[len(path) + 2:] if text.startswith(path + ": ") else text


def check(savecopy, path, workdir):
    """Saves `path` in every mode; None when pdftoppm does not draw it."""
    original = drawn(path)
    if original is None:
        return None
    clean = qpdf_clean(path)
    results = {}
    for mode in MODES:
        out = os.path.join(workdir, hashlib.sha1(path.encode()).hexdigest() + "-" + mode + ".pdf")
        code, _, err = run([savecopy, path, out, mode])
        if code == 2:
            return {m: ("not opened", reason(err, path)) for m in MODES}
        if code != 0:
            results[mode] = ("save failed", reason(err, path))
            continue
        if drawn(out) != original:
            results[mode] = ("drawn differently", "")
        elif clean and not qpdf_clean(out):
            results[mode] = ("qpdf finds faults", "")
        else:
            results[mode] = ("ok", "")
        os.remove(out)
    return results


def cut_copy(path, fraction, workdir):
    with open(path, "rb") as f:
        data = f.read()
    name = hashlib.sha1(path.encode()).hexdigest() + f"-cut{round(fraction * 100)}.pdf"
    out = os.path.join(workdir, name)
    with open(out, "wb") as f:
        f.write(data[:int(len(data) * fraction)])
    return out


def fractions(text):
    values = [float(v) for v in text.split(",") if v]
    if not values or any(not 0 < v < 1 for v in values):
        raise argparse.ArgumentTypeError("fractions between 0 and 1, such as 0.5,0.85")
    return values


def report(title, items, results, corpus, listing):
    counts = {mode: {} for mode in MODES}
    failures = []
    checked = 0
    for (path, label), outcome in zip(items, results):
        if outcome is None:
            continue
        checked += 1
        for mode, (verdict, reason) in outcome.items():
            counts[mode][verdict] = counts[mode].get(verdict, 0) + 1
            if verdict != "ok":
                failures.append((os.path.relpath(path, corpus) + label, mode, verdict, reason))
    print(f"{title}: {checked} checked (of {len(items)}; pdftoppm draws no page 1 of the rest)")
    for mode in MODES:
        print(f"  {mode:12s} " + ", ".join(f"{k}: {v}" for k, v in sorted(counts[mode].items())))
    if listing:
        for failure in failures:
            print("    " + "  ".join(f for f in failure if f))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("savecopy")
    parser.add_argument("--every", type=int, default=4)
    parser.add_argument("--truncate", type=fractions, default=[])
    parser.add_argument("--truncate-files", type=int, default=50)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--corpus", default=os.path.join(os.path.dirname(__file__), "..", "..",
                                                          "shared", "corpus"))
    parser.add_argument("--list", action="store_true")
    args = parser.parse_args()
    if args.every < 1 or args.truncate_files < 0:
        parser.error("--every takes 1 or more, --truncate-files 0 or more")
    corpus = os.path.normpath(args.corpus)
    files = sorted(os.path.join(root, f) for root, _, names in os.walk(corpus)
                   for f in names if f.lower().endswith(".pdf"))
    sample = set(files[::args.every])
    whole = [(f, "") for f in files if f in sample or encrypted(f)]
    with tempfile.TemporaryDirectory() as workdir, \
            concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        chosen, cut_paths = [], []
        order = sorted(files, key=lambda f: hashlib.sha1(
            os.path.relpath(f, corpus).encode()).hexdigest())
        for f in order if args.truncate else []:
            if len(chosen) == args.truncate_files:
                break
            paths = [cut_copy(f, x, workdir) for x in args.truncate]
            if any(pool.map(drawn, paths)):
                chosen.append(f)
                cut_paths += paths
            else:
                for path in paths:
                    os.remove(path)
        cut = [(f, f" (cut to {round(x * 100)}%)") for f in chosen for x in args.truncate]
        whole_results = list(pool.map(lambda p: check(args.savecopy, p[0], workdir), whole))
        cut_results = list(pool.map(lambda p: check(args.savecopy, p, workdir), cut_paths))
    print(f"savecopy: {args.savecopy}")
    report(f"Corpus files (every {args.every}, and every encrypted one)", whole, whole_results,
           corpus, args.list)
    if args.truncate:
        report(f"Cut copies of {len(chosen)} files at "
               + ", ".join(f"{round(x * 100)}%" for x in args.truncate),
               cut, cut_results, corpus, args.list)
    return 0


if __name__ == "__main__":
    sys.exit(main())
