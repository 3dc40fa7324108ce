#!/usr/bin/env python3
"""Generates the glyph-name and standard-font tables of the font code.

Outputs (committed):
  src/PDF/Font/GlyphListData.inc   the Adobe Glyph List (4281 rows) and the
                                   ITC Zapf Dingbats glyph list (201 rows, no
                                   space), each sorted in byte order, with
                                   their names in one character array
  src/PDF/Font/Base14Data.inc      the 14 standard fonts: name, ascent,
                                   descent and bounding box, the glyph widths
                                   (character name and WX of each AFM metric
                                   line), and the built-in encodings of Symbol
                                   and ZapfDingbats

Input: the Java archive of Debian's libpdfbox2-java, which carries Adobe's
glyph lists (glyphlist.txt, zapfdingbats.txt) and the Core 14 AFM files. The
sources' notices are copied into the outputs. Python 3 standard library only.

The standard fonts are numbered 0 Times-Roman ... 13 ZapfDingbats. Ascent and
descent are the AFM Ascender and Descender; Symbol and ZapfDingbats have none
and use the top and bottom of their FontBBox. ZapfDingbats' built-in encoding
leaves out the codes 128-141 that its AFM file also assigns.

    scripts/gen-font-tables.py            # rewrite the tables
    scripts/gen-font-tables.py --check    # exit 1 when they differ
"""

import argparse
import os
import sys
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ARCHIVE = "/usr/share/java/pdfbox2.jar"
RES = "org/apache/pdfbox/resources/"
OUT_GLYPHS = os.path.join(ROOT, "src", "PDF", "Font", "GlyphListData.inc")
OUT_BASE14 = os.path.join(ROOT, "src", "PDF", "Font", "Base14Data.inc")

FONTS = [
    ("Times-Roman", "TimesRoman"), ("Times-Bold", "TimesBold"),
    ("Times-Italic", "TimesItalic"), ("Times-BoldItalic", "TimesBoldItalic"),
    ("Helvetica", "Helvetica"), ("Helvetica-Bold", "HelveticaBold"),
    ("Helvetica-Oblique", "HelveticaOblique"),
    ("Helvetica-BoldOblique", "HelveticaBoldOblique"),
    ("Courier", "Courier"), ("Courier-Bold", "CourierBold"),
    ("Courier-Oblique", "CourierOblique"), ("Courier-BoldOblique", "CourierBoldOblique"),
    ("Symbol", "Symbol"), ("ZapfDingbats", "ZapfDingbats"),
]
DINGBATS_UNENCODED = range(128, 142)


def notice(text):
    """The comment lines of a glyph-list file up to its table (its notice)."""
    lines = []
    for line in text.splitlines():
        if not line.startswith("#"):
            break
        lines.append("//" + line[1:].rstrip())
    return lines


def glyph_rows(text, skip=()):
    rows = []
    for line in text.splitlines():
        if not line or line.startswith("#"):
            continue
        name, value = line.split(";")
        if name in skip:
            continue
        units = []
        for cp in (int(v, 16) for v in value.split()):
            if cp > 0xFFFF:
                cp -= 0x10000
                units += [0xD800 + (cp >> 10), 0xDC00 + (cp & 0x3FF)]
            else:
                units.append(cp)
        if len(units) > 4:
            sys.exit("glyph %s has more than four UTF-16 units" % name)
        rows.append((name.encode("ascii"), units))
    rows.sort(key=lambda r: r[0])  # byte order
    for a, b in zip(rows, rows[1:]):
        if a[0] == b[0]:
            sys.exit("glyph %s listed twice" % a[0].decode())
    return rows


def name_blob(name, names):
    """A C++ array of zero-ended names and each name's offset in it. Offsets
    are 16-bit, so the tables hold no pointers the loader has to fix."""
    offsets = {}
    out = ["constexpr char %s[] =" % name]
    line = ""
    size = 0
    for glyph in names:
        if glyph in offsets:
            continue
        offsets[glyph] = size
        size += len(glyph) + 1
        piece = '"%s\\0"' % glyph.decode()
        if line and len(line) + 1 + len(piece) > 96:
            out.append(line)
            line = ""
        line = (line + " " + piece) if line else "    " + piece
    out.append(line + ";")
    if size > 0x10000:
        sys.exit("%s holds %d bytes: more than 16-bit offsets reach" % (name, size))
    return out, offsets


def glyph_array(name, rows, offsets):
    out = ["constexpr GlyphListEntry %s[%d] = {" % (name, len(rows))]
    for glyph, units in rows:
        values = ", ".join("0x%04X" % u for u in units)
        out.append("    {%d, {%s}},  // %s" % (offsets[glyph], values, glyph.decode()))
    out.append("};")
    return out


def read_afm(text):
    info = {"metrics": []}
    in_metrics = False
    for line in text.splitlines():
        line = line.strip()
        key = line.split(" ", 1)[0]
        if key == "StartCharMetrics":
            in_metrics = True
        elif key == "EndCharMetrics":
            in_metrics = False
        elif in_metrics and key == "C":
            fields = {}
            for part in line.split(";"):
                words = part.split()
                if len(words) >= 2:
                    fields[words[0]] = words[1]
            info["metrics"].append((int(fields["C"]), fields["N"], int(fields["WX"])))
        elif key in ("Ascender", "Descender"):
            info[key] = int(line.split()[1])
        elif key == "FontBBox":
            info[key] = [int(v) for v in line.split()[1:5]]
    return info


def base14_source(afms, afm_notice):
    out = ["// The glyph names of the width tables, each once and ended by a zero byte;",
           "// a record holds its name's offset here."]
    blob, offsets = name_blob("kBase14GlyphNames",
                              [n.encode("ascii") for afm in afms for _, n, _ in afm["metrics"]])
    out += blob + [""]
    for (font, ident), afm in zip(FONTS, afms):
        metrics = afm["metrics"]
        out.append("constexpr GlyphNameRecord k%sWidths[%d] = {" % (ident, len(metrics)))
        for i in range(0, len(metrics), 4):
            row = metrics[i:i + 4]
            out.append("    " + " ".join("{%d, %d}," % (offsets[n.encode("ascii")], w)
                                         for _, n, w in row) +
                       "  // " + " ".join(n for _, n, _ in row))
        out.append("};")
        out.append("")
    for font, ident in FONTS[12:]:
        afm = afms[[f for f, _ in FONTS].index(font)]
        names = [None] * 256
        for code, name, _ in afm["metrics"]:
            if code < 0 or (font == "ZapfDingbats" and code in DINGBATS_UNENCODED):
                continue
            if names[code] is not None:
                sys.exit("%s assigns code %d twice" % (font, code))
            names[code] = name
        out.append("const char* const k%sEncoding[256] = {" % ident)
        for row in range(0, 256, 8):
            out.append("    " + " ".join(('"%s",' % n) if n else "nullptr,"
                                         for n in names[row:row + 8]))
        out.append("};")
        out.append("")
    out.append("Base14FontInfo kBase14Fonts[14] = {")
    for (font, ident), afm in zip(FONTS, afms):
        box = afm["FontBBox"]
        ascent = afm.get("Ascender", box[3])
        descent = afm.get("Descender", box[1])
        encoding = "k%sEncoding" % ident if font in ("Symbol", "ZapfDingbats") \
            else "kStandardEncoding"
        out.append('    {"%s", %s, %d, %d, %d, %d, %d, %d, nullptr},' %
                   (font, encoding, ascent, descent, box[0], box[1], box[2], box[3]))
    out.append("};")
    out.append("")
    out.append("const Base14WidthArray kBase14Widths[14] = {")
    for (font, ident), afm in zip(FONTS, afms):
        out.append("    {k%sWidths, %d}," % (ident, len(afm["metrics"])))
    out.append("};")
    header = [
        "// Generated by scripts/gen-font-tables.py: do not edit.",
        "//",
        "// Glyph names, widths, ascenders, descenders and bounding boxes of the 14",
        "// standard fonts, and the built-in encodings of Symbol and ZapfDingbats,",
        "// taken from Adobe's Core 14 AFM files, whose notice follows:",
        "//",
    ] + ["// " + line for line in afm_notice] + [""]
    return "\n".join(header + out) + "\n"


def afm_notice_lines(html):
    # The ReadMe's one paragraph, without its markup.
    text = html.split('<td width="300">', 1)[1].split("<font", 1)[0].strip()
    words, lines, line = text.split(), [], ""
    for word in words:
        if len(line) + len(word) + 1 > 76:
            lines.append(line)
            line = word
        else:
            line = (line + " " + word).strip()
    lines.append(line)
    return lines


def generate(archive):
    with zipfile.ZipFile(archive) as jar:
        agl = jar.read(RES + "glyphlist/glyphlist.txt").decode("ascii")
        zapf = jar.read(RES + "glyphlist/zapfdingbats.txt").decode("ascii")
        afms = [read_afm(jar.read(RES + "afm/%s.afm" % font).decode("latin-1"))
                for font, _ in FONTS]
        readme = jar.read(RES + "afm/MustRead.html").decode("latin-1")

    agl_rows = glyph_rows(agl)
    zapf_rows = glyph_rows(zapf, skip=("space",))
    blob, offsets = name_blob("kGlyphNames", [g for g, _ in agl_rows + zapf_rows])
    glyphs = [
        "// Generated by scripts/gen-font-tables.py: do not edit.",
        "//",
        "// The Adobe Glyph List, whose notice follows:",
    ] + notice(agl) + [
        "",
        "// The ITC Zapf Dingbats Glyph List (without its row for space), whose",
        "// notice follows:",
    ] + notice(zapf) + [
        "",
        "// The names of both lists, each ended by a zero byte; a row holds its",
        "// name's offset here.",
    ] + blob + [""] + glyph_array("kAdobeGlyphList", agl_rows, offsets) + [
        "",
    ] + glyph_array("kZapfDingbatsGlyphList", zapf_rows, offsets)
    return {
        OUT_GLYPHS: "\n".join(glyphs) + "\n",
        OUT_BASE14: base14_source(afms, afm_notice_lines(readme)),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--check", action="store_true",
                        help="exit 1 when the committed tables differ")
    parser.add_argument("--archive", default=ARCHIVE)
    args = parser.parse_args()
    outputs = generate(args.archive)
    stale = []
    for path, text in outputs.items():
        try:
            with open(path, encoding="ascii") as f:
                current = f.read()
        except FileNotFoundError:
            current = None
        if current == text:
            continue
        if args.check:
            stale.append(os.path.relpath(path, ROOT))
        else:
            with open(path, "w", encoding="ascii") as f:
                f.write(text)
    if stale:
        print("out of date: " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
