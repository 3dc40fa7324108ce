#!/usr/bin/env python3
"""Checks that every relative link of the README and of docs/*.md leads to a
file or folder of the repository, and that a link's #anchor names a heading
of the Markdown file it leads to (headings are turned into anchors as the
usual Markdown renderers do). Links with a scheme (https:, mailto:) are not
followed. Prints each broken link and exits 1 when there is one.

Usage: check-doc-links.py REPOSITORY_ROOT
"""
import os
import re
import sys

LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
FENCE = re.compile(r"```.*?```", re.S)


def anchors(path):
    """The anchors of a Markdown file's headings."""
    found, seen = set(), {}
    with open(path, encoding="utf-8") as f:
        text = FENCE.sub("", f.read())
    for line in text.splitlines():
        m = re.match(r"#{1,6}\s+(.*?)\s*#*\s*$", line)
        if not m:
            continue
        slug = re.sub(r"[^\w\- ]", "", m.group(1).lower()).replace(" ", "-")
        n = seen.get(slug, 0)
        seen[slug] = n + 1
        found.add(slug if n == 0 else f"{slug}-{n}")
    return found


def check(root, doc):
    broken = []
    with open(doc, encoding="utf-8") as f:
        text = FENCE.sub("", f.read())
    for target in LINK.findall(text):
        if re.match(r"[a-z][a-z0-9+.-]*:", target):
            continue
        path, _, anchor = target.partition("#")
        dest = os.path.normpath(os.path.join(os.path.dirname(doc), path)) if path else doc
        inside = os.path.commonpath([os.path.abspath(dest), root]) == root
        if not inside or not os.path.exists(dest):
            broken.append(f"{os.path.relpath(doc, root)}: {target}: no such file in the repository")
        elif anchor and dest.endswith(".md") and anchor not in anchors(dest):
            broken.append(f"{os.path.relpath(doc, root)}: {target}: no heading for #{anchor}")
    return broken


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = os.path.abspath(sys.argv[1])
    docs = [os.path.join(root, "README.md")]
    folder = os.path.join(root, "docs")
    if os.path.isdir(folder):
        docs += sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(".md"))
    broken = [line for doc in docs for line in check(root, doc)]
    for line in broken:
        print(line)
    print(f"{len(docs)} files checked, {len(broken)} broken links")
    sys.exit(1 if broken else 0)


if __name__ == "__main__":
    main()
