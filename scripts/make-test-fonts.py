#!/usr/bin/python3
"""Writes the tiny font programs under tests/data/Fonts that the font tests
read: TrueType faces with chosen character maps and name records, the same
glyphs as OpenType CFF, bare CFF and Type 1 programs, and a few faces with
unusual headers.

The glyphs have exact, hand-picked outlines so the tests can compare control
points:
  A  one quadratic (TrueType) or cubic (CFF, Type 1) arch over (0,0)-(600,0)
  B  two rectangular contours (an outer box and a hole)
  X  the box (0,0)-(600,700); l the box (100,0)-(180,750); x (0,0)-(500,500)
  Q  the box (0,0)-(300,300), only in the face with more than 256 glyphs,
     where it is glyph 290 after 284 empty glyphs g000 ... g283
  x.sc  the box of X, only in the small-capitals face, reached by its name
  lig  the box (0,0)-(5000,700) on an advance of 5000, five ems wide like a
     calligraphic ligature, only in the wide-glyph face (em 2048, glyph 6)
no-hhea.otf is glyphs.otf without its hhea and hmtx tables, which FreeType
does not open.
The vertical-forms face has the corner brackets U+300C and U+300D and the
vertical form of the first alone, U+FE41, and the ideographic comma and full
stop U+3001 and U+3002 without their vertical forms, each a box of its own:
  uni300C (0,0)-(300,700), uni300D (0,0)-(300,300), uniFE41 (500,0)-(900,300),
  uni3001 (100,0)-(300,200), uni3002 (100,0)-(400,300)
The notdef-box face has a visible glyph 0, as real programs do: the frame
(50,0)-(450,700) around the hole (100,50)-(400,650), on an advance of 500;
then A, B and l. Its three maps, (3,1), (1,0) and (3,0), put A and B at
their own codes (in the symbol map at U+F041 and U+F142), l at 0x6C. In
notdef-box-twice.ttf the post table names l .notdef too, a name that broken
subsets repeat. notdef-box-symbol.ttf has the same glyphs under one map, a
(3,0) symbol map in the U+F000 row: A at U+F041, B at U+F042, l at U+F06C.
notdef-box-mac.ttf has them under a (1,0) map alone, at their own codes.
notdef-box-unnamed.ttf has them under a (3,0) map alone, A at its own code
0x41, B at U+F042 and l at U+F16C, and no glyph names (post format 3).
symbol-rows.ttf has the usual glyphs under a (3,0) map alone and no glyph
names, one in each place a code is looked for: A at its own code 0x41, B at
U+F042, l at U+F16C and X at U+F258.
unmapped-glyph.ttf has the usual glyphs, but its (3,1) and (1,0) maps leave
X out: only its glyph name reaches it.
The installed test-outline face also maps U+2555B, beyond the Basic
Multilingual Plane, to X; so does the supplementary face's one (0,4) map,
which puts U+555B on B.
The CID-keyed CFF programs give the glyphs of the OpenType face the CIDs
0, 10, 20, 30, 40 and 50 (A is CID 10, X CID 30); the CID-keyed subset holds
.notdef and X alone, X as CID 43281.

Needs python3-fonttools (Debian's interpreter: /usr/bin/python3).

usage: make-test-fonts.py [OUT_DIR]
"""
import io
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection, TTFont, newTable
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
from fontTools.ttLib.tables import ttProgram

GLYPHS = [".notdef", "A", "B", "X", "l", "x"]
# The faces installed for the system-font tests add O, whose one contour is
# made of off-curve points only (it starts at the midpoint of its last and
# first points).
SYSTEM_GLYPHS = GLYPHS + ["O"]
ADVANCES = {".notdef": 500, "A": 700, "B": 500, "X": 600, "l": 280, "x": 520, "O": 600,
            "lig": 5000}
BOXES = {"X": (0, 0, 600, 700), "l": (100, 0, 180, 750), "x": (0, 0, 500, 500),
         "Q": (0, 0, 300, 300), "x.sc": (0, 0, 600, 700), "a10": (0, 0, 500, 500),
         "a60": (0, 0, 500, 500), "lig": (0, 0, 5000, 700),
         "uni300C": (0, 0, 300, 700), "uni300D": (0, 0, 300, 300), "uniFE41": (500, 0, 900, 300),
         "uni3001": (100, 0, 300, 200), "uni3002": (100, 0, 400, 300)}
# The visible glyph 0 of the notdef-box face: an outer box and its hole.
FRAME = ((50, 0, 450, 700), (100, 50, 400, 650))
# The face with more than 256 glyphs: Q at index 290.
MANY_GLYPHS = GLYPHS + ["g%03d" % i for i in range(284)] + ["Q"]


def draw_box(pen, x0, y0, x1, y1, clockwise=True):
    pts = [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]
    if not clockwise:
        pts.reverse()
    pen.moveTo(pts[0])
    for p in pts[1:]:
        pen.lineTo(p)
    pen.closePath()


def draw(pen, name, quadratic):
    if name == "A":
        pen.moveTo((0, 0))
        if quadratic:
            pen.qCurveTo((300, 600), (600, 0))
        else:
            pen.curveTo((0, 300), (600, 300), (600, 0))
        pen.closePath()
    elif name == "B":
        draw_box(pen, 0, 0, 400, 500)
        draw_box(pen, 100, 100, 300, 400, clockwise=False)
    elif name in BOXES:
        draw_box(pen, *BOXES[name])
    elif name == "frame":
        draw_box(pen, *FRAME[0])
        draw_box(pen, *FRAME[1], clockwise=False)
    elif name == "O":
        pen.qCurveTo((0, 300), (300, 600), (600, 300), (300, 0), None)
        pen.closePath()


def advance(name):
    return ADVANCES.get(name, 500)


def metrics(glyph_bounds, glyphs=GLYPHS):
    return {g: (ADVANCES[g], glyph_bounds.get(g, 0)) for g in glyphs}


def cmap_subtable(platform, encoding, mapping):
    fmt = {(1, 0): 0, (3, 10): 12, (0, 4): 12}.get((platform, encoding), 4)
    sub = CmapSubtable.newSubtable(fmt)
    sub.platformID, sub.platEncID, sub.language = platform, encoding, 0
    sub.cmap = dict(mapping)
    return sub


UNICODE = {0x41: "A", 0x42: "B", 0x58: "X", 0x6C: "l", 0x78: "x"}
# The Macintosh map swaps A and B so a test can tell which map answered.
MAC = {0x41: "B", 0x42: "A"}
# The Windows symbol map keeps its glyphs in the U+F000 and U+F100 rows.
SYMBOL = {0xF041: "A", 0xF142: "B"}


def finish_names(fb, family, style="Regular", extra=None):
    names = {"familyName": family, "styleName": style}
    fb.setupNameTable(names, mac=False)
    if extra:
        for (platform, encoding, language, name_id, text) in extra:
            fb.font["name"].setName(text, name_id, platform, encoding, language)


def truetype(family, cmaps, upm=1000, italic=False, fixed=False, names=None, fpgm=None,
             glyph_names=True, glyph_order=GLYPHS, bold=False, shapes=None):
    fb = FontBuilder(upm, isTTF=True)
    fb.setupGlyphOrder(glyph_order)
    glyphs = {}
    lsb = {}
    scale = upm / 1000.0
    for g in glyph_order:
        pen = TTGlyphPen(None)
        draw(ScaledPen(pen, scale), (shapes or {}).get(g, g), quadratic=True)
        glyphs[g] = pen.glyph()
    fb.setupGlyf(glyphs)
    for g in glyph_order:
        glyph = fb.font["glyf"][g]
        glyph.recalcBounds(fb.font["glyf"])
        lsb[g] = getattr(glyph, "xMin", 0)
    fb.setupHorizontalMetrics({g: (int(advance(g) * scale), lsb[g]) for g in glyph_order})
    fb.setupHorizontalHeader(ascent=int(800 * scale), descent=int(-200 * scale))
    fb.setupCharacterMap({})
    fb.font["cmap"].tables = [cmap_subtable(p, e, m) for (p, e, m) in cmaps]
    style = ("Bold" if bold else "") + ("Italic" if italic else "")
    finish_names(fb, family, style or "Regular", names)
    selection = (0x01 if italic else 0) | (0x20 if bold else 0)
    fb.setupOS2(sTypoAscender=int(800 * scale), sTypoDescender=int(-200 * scale),
                usWinAscent=int(800 * scale), usWinDescent=int(200 * scale),
                fsSelection=(selection or 0x40))
    fb.setupPost(keepGlyphNames=glyph_names, isFixedPitch=1 if fixed else 0)
    if italic or bold:
        fb.font["head"].macStyle = (0x02 if italic else 0) | (0x01 if bold else 0)
    if fpgm is not None:
        program = ttProgram.Program()
        program.fromBytecode(bytes(fpgm))
        fb.font["fpgm"] = newTable("fpgm")
        fb.font["fpgm"].program = program
        fb.font["maxp"].maxFunctionDefs = 1
        fb.font["maxp"].maxStackElements = 16
    return save(fb.font)


class ScaledPen:
    """Passes points on multiplied by a factor (for a face with another em)."""

    def __init__(self, pen, scale):
        self.pen, self.scale = pen, scale

    def _s(self, pts):
        return [None if p is None else (round(p[0] * self.scale), round(p[1] * self.scale))
                for p in pts]

    def moveTo(self, p):
        self.pen.moveTo(*self._s([p]))

    def lineTo(self, p):
        self.pen.lineTo(*self._s([p]))

    def qCurveTo(self, *pts):
        self.pen.qCurveTo(*self._s(pts))

    def curveTo(self, *pts):
        self.pen.curveTo(*self._s(pts))

    def closePath(self):
        self.pen.closePath()


def opentype_cff(family, glyphs=GLYPHS):
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(glyphs)
    charstrings = {}
    for g in glyphs:
        pen = T2CharStringPen(ADVANCES[g], None)
        draw(pen, g, quadratic=False)
        charstrings[g] = pen.getCharString()
    ps_name = family.replace(" ", "")
    fb.setupCFF(ps_name, {"FullName": family, "FamilyName": family}, charstrings, {})
    bounds = {}
    for g in glyphs:
        cs = fb.font["CFF "].cff[0].CharStrings[g]
        b = cs.calcBounds(None)
        bounds[g] = b[0] if b else 0
    fb.setupHorizontalMetrics(metrics(bounds, glyphs))
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupCharacterMap({code: name for code, name in UNICODE.items() if name in glyphs})
    finish_names(fb, family)
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    return save(fb.font)


def cid_keyed(otf_bytes, cids=None, matrix_in_fd=False):
    """The OpenType CFF face made CID-keyed (Adobe-Identity-0): glyph g
    becomes CID cids[g], by default g * 10. With matrix_in_fd the Top DICT's
    FontMatrix is the identity and the FDArray's font dictionary holds the
    matrix of the 1000-unit em, as the format allows."""
    from fontTools.cffLib import FDArrayIndex, FDSelect, FontDict
    font = TTFont(io.BytesIO(otf_bytes))
    order = font.getGlyphOrder()
    cid_count = max(cids) + 1 if cids else len(order) * 10
    if not cids:
        cids = [i * 10 for i in range(len(order))]
    names = [".notdef" if i == 0 else "cid%05d" % cids[i] for i in range(len(order))]
    top = font["CFF "].cff.topDictIndex[0]
    fd = FontDict()
    fd.Private = top.Private
    del top.Private
    top.FDArray = FDArrayIndex()
    top.FDArray.append(fd)
    top.FDSelect = FDSelect()
    top.FDSelect.format = 3
    top.FDSelect.gidArray = [0] * len(order)
    if matrix_in_fd:
        top.FontMatrix = [1, 0, 0, 1, 0, 0]
        fd.FontMatrix = [0.001, 0, 0, 0.001, 0, 0]
    top.ROS = ("Adobe", "Identity", 0)
    top.CIDCount = cid_count
    strings = top.CharStrings.charStrings
    top.CharStrings.charStrings = {n: strings[o] for o, n in zip(order, names)}
    top.charset = names
    widths = dict(font["hmtx"].metrics)
    maps = [dict(t.cmap) for t in font["cmap"].tables]
    font.setGlyphOrder(names)
    font["hmtx"].metrics = {n: widths[o] for o, n in zip(order, names)}
    for table, mapping in zip(font["cmap"].tables, maps):
        table.cmap = {code: names[order.index(g)] for code, g in mapping.items()}
    font["post"].formatType = 3.0
    return save(font)


def without_horizontal_metrics(otf_bytes):
    """The face without its hhea and hmtx tables, which FreeType requires of
    an OpenType font and so does not open."""
    font = TTFont(io.BytesIO(otf_bytes))
    del font["hhea"]
    del font["hmtx"]
    return save(font)


def post_renamed(ttf_bytes, glyph, standard_index):
    """The face with glyph `glyph` named by the standard Macintosh name
    `standard_index` (0 is .notdef) in its version 2 post table, which
    fontTools cannot write for a name that another glyph has."""
    import struct
    data = bytearray(ttf_bytes)
    tables = struct.unpack(">H", data[4:6])[0]
    for i in range(tables):
        tag, _, offset, _ = struct.unpack(">4sIII", data[12 + 16 * i:28 + 16 * i])
        if tag == b"post":
            assert struct.unpack(">I", data[offset:offset + 4])[0] == 0x00020000
            at = offset + 34 + 2 * glyph
            data[at:at + 2] = struct.pack(">H", standard_index)
            return bytes(data)
    raise ValueError("no post table")


def save(font):
    # Fixed time stamps keep the files the same from run to run.
    font.recalcTimestamp = False
    font["head"].created = font["head"].modified = 0xDC4F1F00
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


def collection(faces):
    ttc = TTCollection()
    ttc.fonts = [TTFont(io.BytesIO(data)) for data in faces]
    out = io.BytesIO()
    ttc.save(out)
    return out.getvalue()


def bare_cff(otf_bytes):
    font = TTFont(io.BytesIO(otf_bytes))
    return font.getTableData("CFF ")


# --- Type 1 -----------------------------------------------------------------

def t1_number(v):
    if -107 <= v <= 107:
        return bytes([v + 139])
    if 108 <= v <= 1131:
        v -= 108
        return bytes([(v >> 8) + 247, v & 0xFF])
    if -1131 <= v <= -108:
        v = -v - 108
        return bytes([(v >> 8) + 251, v & 0xFF])
    return bytes([255]) + v.to_bytes(4, "big", signed=True)


T1_OPS = {"hsbw": 13, "rmoveto": 21, "rlineto": 5, "rrcurveto": 8, "closepath": 9,
          "endchar": 14}


def t1_charstring(program):
    out = b""
    for item in program:
        out += t1_number(item) if isinstance(item, int) else bytes([T1_OPS[item]])
    return out


def t1_encrypt(data, key, skip=4):
    r, c1, c2 = key, 52845, 22719
    out = bytearray()
    for b in bytes(skip) + data:
        c = b ^ (r >> 8)
        out.append(c)
        r = ((c + r) * c1 + c2) & 0xFFFF
    return bytes(out)


def type1(family):
    ps_name = family.replace(" ", "")
    # Relative Type 1 drawing of the same outlines as the CFF program.
    programs = {
        ".notdef": [0, 500, "hsbw", "endchar"],
        "A": [0, 700, "hsbw", 0, 0, "rmoveto", 0, 300, 600, 0, 0, -300, "rrcurveto",
              "closepath", "endchar"],
        "B": [0, 500, "hsbw", 0, 0, "rmoveto", 0, 500, "rlineto", 400, 0, "rlineto",
              0, -500, "rlineto", "closepath", 100, 100, "rmoveto", 200, 0, "rlineto",
              0, 300, "rlineto", -200, 0, "rlineto", "closepath", "endchar"],
        "X": [0, 600, "hsbw", 0, 0, "rmoveto", 0, 700, "rlineto", 600, 0, "rlineto",
              0, -700, "rlineto", "closepath", "endchar"],
        "l": [100, 280, "hsbw", 0, 0, "rmoveto", 0, 750, "rlineto", 80, 0, "rlineto",
              0, -750, "rlineto", "closepath", "endchar"],
        "x": [0, 520, "hsbw", 0, 0, "rmoveto", 0, 500, "rlineto", 500, 0, "rlineto",
              0, -500, "rlineto", "closepath", "endchar"],
    }
    clear = (
        "%!PS-AdobeFont-1.0: {ps} 001.000\n"
        "11 dict begin\n"
        "/FontInfo 3 dict dup begin\n"
        "/FamilyName ({fam}) readonly def\n"
        "/Weight (Regular) readonly def\n"
        "/ItalicAngle 0 def\n"
        "end readonly def\n"
        "/FontName /{ps} def\n"
        "/PaintType 0 def\n"
        "/FontType 1 def\n"
        "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
        "/Encoding StandardEncoding def\n"
        "/FontBBox {{0 0 600 750}} readonly def\n"
        "currentdict end\n"
        "currentfile eexec\n").format(ps=ps_name, fam=family).encode("ascii")
    private = (b"dup /Private 8 dict dup begin\n"
               b"/RD {string currentfile exch readstring pop} executeonly def\n"
               b"/ND {noaccess def} executeonly def\n"
               b"/NP {noaccess put} executeonly def\n"
               b"/BlueValues [] ND\n"
               b"/MinFeature {16 16} ND\n"
               b"/password 5839 def\n"
               b"/Subrs 0 array ND\n"
               b"2 index /CharStrings %d dict dup begin\n" % len(programs))
    for name in GLYPHS:
        cs = t1_encrypt(t1_charstring(programs[name]), 4330)
        private += b"/%s %d RD " % (name.encode(), len(cs)) + cs + b" ND\n"
    private += (b"end\nend\nreadonly put\nnoaccess put\n"
                b"dup /FontName get exch definefont pop\n"
                b"mark currentfile closefile\n")
    encrypted = t1_encrypt(private, 55665)
    trailer = (b"0" * 64 + b"\n") * 8 + b"cleartomark\n"
    return clear, encrypted, trailer


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data", "Fonts")
    os.makedirs(out_dir, exist_ok=True)
    files = {}
    files["glyphs.ttf"] = truetype("Test Sans Face", [(0, 3, UNICODE), (3, 1, UNICODE)])
    files["cmap-mac-win.ttf"] = truetype("Test Sans Face", [(1, 0, MAC), (3, 1, UNICODE)])
    files["cmap-mac-symbol.ttf"] = truetype("Test Sans Face", [(1, 0, MAC), (3, 0, SYMBOL)])
    # Without glyph names: FreeType makes no Unicode map of its own from them.
    files["cmap-mac.ttf"] = truetype("Test Sans Face", [(1, 0, MAC)], glyph_names=False)
    # Windows Unicode map with the Euro sign on X and the ellipsis on l.
    files["cmap-win-euro.ttf"] = truetype(
        "Test Sans Face", [(3, 1, {**UNICODE, 0x20AC: "X", 0x2026: "l"})])
    # Only a Macintosh map, which puts A at the Mac Roman code of adieresis.
    files["cmap-mac-roman.ttf"] = truetype("Test Sans Face", [(1, 0, {0x8A: "A", 0x41: "B"})])
    # More than 256 glyphs; the symbol map does not reach Q, its name does.
    files["many-glyphs.ttf"] = truetype("Test Many", [(3, 0, SYMBOL)], glyph_order=MANY_GLYPHS)
    files["mono-italic.ttf"] = truetype("Test Mono", [(3, 1, UNICODE)], italic=True, fixed=True)
    files["big-em.ttf"] = truetype("Test Big Em", [(3, 1, UNICODE)], upm=16384)
    # Name id 10 (description) records: the box font's own, one in other
    # letter case, and one on the Macintosh platform only.
    box = "veltrax box font"
    files["box-font.ttf"] = truetype("Test Box", [(3, 1, UNICODE)],
                                     names=[(3, 1, 0x409, 10, box)])
    files["box-font-case.ttf"] = truetype("Test Box", [(3, 1, UNICODE)],
                                          names=[(3, 1, 0x409, 10, "Veltrax Box Font")])
    files["box-font-mac.ttf"] = truetype("Test Box", [(3, 1, UNICODE)],
                                         names=[(1, 0, 0, 10, box)])
    # A font program whose first instruction is an undefined opcode.
    files["bad-fpgm.ttf"] = truetype("Test Bad Hinting", [(3, 1, UNICODE)],
                                     fpgm=[0x28, 0x28])
    otf = opentype_cff("Test Sans Face")
    files["glyphs.otf"] = otf
    files["glyphs.cff"] = bare_cff(otf)
    files["no-hhea.otf"] = without_horizontal_metrics(otf)
    files["cid-keyed.otf"] = cid_keyed(otf)
    files["cid-keyed.cff"] = bare_cff(files["cid-keyed.otf"])
    # The same with the em's FontMatrix in the FDArray, the Top DICT's the
    # identity.
    files["cid-keyed-fd-matrix.otf"] = cid_keyed(otf, matrix_in_fd=True)
    # A subset as PDF producers embed one: .notdef and X alone, X keyed by the
    # high CID 43281 (glyph 1 is CID 43281).
    files["cid-keyed-subset.otf"] = cid_keyed(opentype_cff("Test Subset", [".notdef", "X"]),
                                              [0, 43281])
    # A dingbats face: its character map puts glyphs named a10 and a60 (boxes)
    # on the codes of A and a, as URW's dingbats face does.
    files["dingbats.ttf"] = truetype("Test Dingbats", [(3, 1, {0x41: "a10", 0x61: "a60"})],
                                     glyph_order=[".notdef", "a10", "a60"])
    # A glyph five ems wide on an em of 2048.
    files["wide-glyph.ttf"] = truetype("Test Wide", [(3, 1, UNICODE)], upm=2048,
                                       glyph_order=GLYPHS + ["lig"])
    # A full Unicode map that reaches beyond the Basic Multilingual Plane:
    # U+2555B on X, U+555B (its low 16 bits) on B.
    files["supplementary.ttf"] = truetype(
        "Test Supplementary", [(0, 4, {**UNICODE, 0x555B: "B", 0x2555B: "X"})])
    # A visible glyph 0; the same face with l named .notdef too.
    files["notdef-box.ttf"] = truetype(
        "Test Notdef Box", [(3, 1, {0x41: "A", 0x42: "B", 0x6C: "l"}),
                            (1, 0, {0x41: "A", 0x42: "B"}), (3, 0, SYMBOL)],
        glyph_order=[".notdef", "A", "B", "l"], shapes={".notdef": "frame"})
    files["notdef-box-twice.ttf"] = post_renamed(files["notdef-box.ttf"], 3, 0)
    # The same glyphs under a symbol map alone, as symbol fonts are made.
    files["notdef-box-symbol.ttf"] = truetype(
        "Test Notdef Box", [(3, 0, {0xF041: "A", 0xF042: "B", 0xF06C: "l"})],
        glyph_order=[".notdef", "A", "B", "l"], shapes={".notdef": "frame"})
    # A Macintosh map alone, as some symbol fonts have.
    files["notdef-box-mac.ttf"] = truetype(
        "Test Notdef Box", [(1, 0, {0x41: "A", 0x42: "B", 0x6C: "l"})],
        glyph_order=[".notdef", "A", "B", "l"], shapes={".notdef": "frame"})
    # A symbol map alone and no glyph names: its codes at their own value and
    # in the U+F000 and U+F100 rows.
    files["notdef-box-unnamed.ttf"] = truetype(
        "Test Notdef Box", [(3, 0, {0x41: "A", 0xF042: "B", 0xF16C: "l"})],
        glyph_order=[".notdef", "A", "B", "l"], shapes={".notdef": "frame"},
        glyph_names=False)
    # A symbol map alone, without glyph names, that uses every row.
    files["symbol-rows.ttf"] = truetype(
        "Test Symbol Rows", [(3, 0, {0x41: "A", 0xF042: "B", 0xF16C: "l", 0xF258: "X"})],
        glyph_names=False)
    # Maps without X, which the post table names.
    mapped = {code: name for code, name in UNICODE.items() if name != "X"}
    files["unmapped-glyph.ttf"] = truetype("Test Unmapped", [(3, 1, mapped), (1, 0, mapped)])
    # Small capitals: x.sc beside x, which the character map reaches.
    files["small-caps.ttf"] = truetype("Test Small Caps", [(3, 1, UNICODE)],
                                       glyph_order=GLYPHS + ["x.sc"])
    clear, encrypted, trailer = type1("Test Type One")
    files["glyphs.t1"] = clear + encrypted + trailer
    # Installed for the system-font tests by system/fonts.conf.
    outline_map = {**UNICODE, 0x4F: "O"}
    files["system/test-outline.ttf"] = truetype(
        "Test Outline", [(3, 1, outline_map), (3, 10, {**outline_map, 0x2555B: "X"})],
        glyph_order=SYSTEM_GLYPHS)
    # Corner brackets and the vertical form of the left one; the ideographic
    # comma and full stop without theirs.
    files["vertical-forms.ttf"] = truetype(
        "Test Vertical", [(3, 1, {0x300C: "uni300C", 0x300D: "uni300D", 0xFE41: "uniFE41",
                                  0x3001: "uni3001", 0x3002: "uni3002"})],
        glyph_order=[".notdef", "uni300C", "uni300D", "uniFE41", "uni3001", "uni3002"])
    files["system/test-symbol.ttf"] = truetype("Test Symbol", [(3, 0, SYMBOL)],
                                               glyph_order=SYSTEM_GLYPHS)
    # A collection of the four styles of one family, for the font-file
    # registry: Regular, Bold, Italic, BoldItalic.
    files["family-collection.ttc"] = collection(
        [truetype("Test Family", [(3, 1, UNICODE)], bold=b, italic=i)
         for (b, i) in ((False, False), (True, False), (False, True), (True, True))])
    os.makedirs(os.path.join(out_dir, "system"), exist_ok=True)
    for name, data in sorted(files.items()):
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
    # The three section lengths of the Type 1 program, as a PDF stream gives them.
    with open(os.path.join(out_dir, "glyphs.t1.lengths"), "w") as f:
        f.write("%d %d %d\n" % (len(clear), len(encrypted), len(trailer)))


if __name__ == "__main__":
    main()
