/*
 * Replaces a font of the document by a Type0 font whose descendant carries a newly written CFF
 * program with the glyphs of the used codes. EmbedCFFFont() builds the dictionaries, walks the
 * codes once to gather outlines, widths and ToUnicode lines, hands the glyphs to the CFFWriter in
 * CID order, and finally swaps the new font with the old. New objects are tracked in NewObjects
 * until the program exists, so a refusal can free them. CFFFontEmbedder offers this to the SDF
 * layer through a factory and keeps one writer across its fonts.
 */
#include "PDF/Font/EmbedCFFFont.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "Common/UString.h"
#include "Filters/FilterReader.h"
#include "Filters/FlateEncode.h"
#include "PDF/Font/CFFWriter.h"
#include "PDF/Font/Font.h"
#include "PDF/Resources.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Str.h"

namespace vqz {
namespace PDF {

namespace {

// The advance of the empty glyph 0 added when no code stands for CID 0, in
// thousandths of the em.
constexpr double kEmptyGlyphWidth = 800;
// Units per em assumed for a font that reports none.
constexpr uint16_t kDefaultUnitsPerEm = 1000;
// Entries of one bfchar block of a CMap.
constexpr size_t kMaxBfcharEntries = 100;
// UTF-16 units of one ToUnicode destination.
constexpr int32_t kMaxUnicodeUnits = 10;

// The findresource line and "12 dict begin" open two dictionaries, which the two closing "end"
// lines of kToUnicodeTail end again, so head and tail have to change together.
constexpr const char kToUnicodeHead[] =
    "/CIDInit /ProcSet findresource begin\n\n12 dict begin\n\nbegincmap\n\n"
    "/CIDSystemInfo 3 dict dup begin\n  /Registry (Veltrax) def\n"
    "  /Ordering (Identity) def\n  /Supplement 0 def\nend def\n\n/CMapName /Generic"
    " def\n/CMapType 2 def\n";
// Starts with line breaks because WriteBfchar() leaves its last endbfchar without one.
constexpr const char kToUnicodeTail[] =
    "\n\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n\n"
    "%%EndResource\n%%EOF\n";

// The outline and advance of one glyph of the new font.
struct Glyph {
    std::vector<uint8_t> operators;
    std::vector<double> points;
    // In thousandths of the em; converted to font units only when the glyph goes to the writer.
    double width = 0;
};

// The objects made for one font, freed again when the font is not embedded.
class NewObjects {
public:
    explicit NewObjects(SDF::SDFDoc& doc) : m_doc(doc) {}
    SDF::Indirect* Dict() { return Keep(SDF::CreateIndirectDict(m_doc.GetImpl())); }
    SDF::Indirect* Keep(SDF::Indirect* obj) {
        m_made.push_back(obj);
        return obj;
    }
    // Nothing is freed on destruction, since a successful embedding keeps the objects. Each
    // refusal after the first object was made must therefore call this itself.
    void FreeAll() {
        for (SDF::Indirect* obj : m_made)
            m_doc.GetImpl().FreeObj(obj);
        m_made.clear();
    }

private:
    SDF::SDFDoc& m_doc;
    std::vector<SDF::Indirect*> m_made;
};

SDF::Indirect* NewSystemInfo(NewObjects& made) {
    SDF::Indirect* info = made.Dict();
    info->Put("Registry", new SDF::Str("Veltrax"));
    info->Put("Ordering", new SDF::Str("Identity"));
    info->PutNumber("Supplement", 0);
    return info;
}

// Null for a null, missing or non-dictionary object, so lookup results can be passed in unchecked.
SDF::Obj* DirectDict(SDF::Obj* obj) {
    obj = obj ? obj->GetDirectObj() : nullptr;
    return obj && obj->IsDict() ? obj : nullptr;
}

// Copies every entry of `from` into `to` (direct values deeply, references
// as references).
void CopyEntries(SDF::Obj& from, SDF::Obj& to) {
    for (auto it = from.DictBegin(); it != from.DictEnd(); ++it)
        to.Put(*it->first, it->second->Clone());
}

// Drops a subset tag, that is everything up to the first plus sign: "ABCDEF+Foo" becomes "Foo".
std::string BaseName(SDF::Obj& font) {
    SDF::Obj* base = font.FindObj("BaseFont");
    base = base ? base->GetDirectObj() : nullptr;
    std::string name = base && base->IsName() ? base->GetName() : "DefaultName";
    const size_t plus = name.find('+');
    if (plus != std::string::npos)
        name.erase(0, plus + 1);
    return name;
}

// The order matters: the source's entries come first, then the references to the old font programs
// are removed, then the type, name and box are overwritten. The defaults fill only keys the source
// did not have.
void FillDescriptor(SDF::Obj& descriptor, SDF::Obj* source, const std::string& name,
                    const Font& font) {
    if (source)
        CopyEntries(*source, descriptor);
    for (const char* key : {"FontFile", "FontFile2", "FontFile3"})
        descriptor.Erase(key);
    descriptor.PutName("Type", "FontDescriptor");
    descriptor.PutName("FontName", name.c_str());
    auto put_default = [&](const char* key, double value) {
        if (!descriptor.FindObj(key))
            descriptor.PutNumber(key, value);
    };
    put_default("Flags", 4);
    const Rect box = font.GetBBox();
    descriptor.PutRect("FontBBox", box.x1, box.y1, box.x2, box.y2);
    put_default("ItalicAngle", 0);
    put_default("Ascent", 950);
    put_default("Descent", -350);
    put_default("CapHeight", 950);
    put_default("StemV", 0);
}

// The code-space ranges of `codes`: one per run of codes of equal byte
// count, bounded byte by byte by the smallest and largest byte the run
// holds at each place.
void WriteCodeSpace(std::string& out, const SDF::UsedCodes& codes) {
    struct Run {
        uint8_t bytes;
        uint32_t low;
        uint32_t high;
    };
    std::vector<Run> runs;
    for (const auto& [code, bytes] : codes) {
        // Codes of different byte counts cannot share a range, so a change of count starts a new
        // run.
        if (runs.empty() || runs.back().bytes != bytes) {
            runs.push_back({bytes, code, code});
            continue;
        }
        Run& run = runs.back();
        uint32_t low = 0;
        uint32_t high = 0;
        // Each byte place is widened on its own. The two-byte codes 0041 and 0130 give the range
        // 0030 to 0141: the high bytes span 00 to 01, the low bytes 30 to 41. Comparing whole
        // codes would give 0041 to 0130, whose low bytes run backwards.
        for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
            const uint32_t b = (code >> shift) & 0xff;
            low |= std::min((run.low >> shift) & 0xff, b) << shift;
            high |= std::max((run.high >> shift) & 0xff, b) << shift;
        }
        run.low = low;
        run.high = high;
    }
    out += std::to_string(runs.size()) + " begincodespacerange\n";
    for (const Run& run : runs) {
        WriteCMapCode(out, run.low, run.bytes);
        out += ' ';
        WriteCMapCode(out, run.high, run.bytes);
        out += '\n';
    }
    out += "endcodespacerange\n\n";
}

// The bfchar blocks, at most kMaxBfcharEntries lines each.
void WriteBfchar(std::string& out, const std::vector<std::string>& lines) {
    for (size_t start = 0; start < lines.size(); start += kMaxBfcharEntries) {
        // Closes the previous block before the next opens; 250 lines make blocks of 100, 100 and
        // 50.
        if (start > 0)
            out += "endbfchar\n\n";
        const size_t end = std::min(lines.size(), start + kMaxBfcharEntries);
        // The count must equal the number of lines that follow, so the last block states its own
        // size.
        out += std::to_string(end - start) + " beginbfchar\n";
        for (size_t i = start; i < end; ++i)
            out += lines[i];
    }
    if (!lines.empty())
        out += "endbfchar";
}

// Code 0x41 of one byte with the text "A" gives "<41> <0041>". The code keeps its byte count so
// that it falls within the code-space range written for it.
std::string UnicodeLine(uint32_t code, uint32_t bytes, const UString& text) {
    std::string line;
    WriteCMapCode(line, code, bytes);
    line += " <";
    const int32_t units = std::min(text.GetLength(), kMaxUnicodeUnits);
    const char16_t* p = text.CStr();
    // Four hex digits and the terminator fit, as a UTF-16 unit is at most FFFF.
    char hex[8];
    for (int32_t i = 0; i < units; ++i) {
        std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(p[i]));
        line += hex;
    }
    line += ">\n";
    return line;
}

// The writer is a member and so outlives a single font: a failed embedding has to discard its
// glyphs, or they would turn up in the next font.
class CFFFontEmbedder final : public SDF::GeneratedFontEmbedder {
public:
    void OpenFont(SDF::Obj& font) override {
        // A font reporting 0 units per em would divide by zero here, hence the default.
        // EmbedCFFFont() sets the same scale again for callers that bring their own writer.
        const uint16_t upem = Font(&font).GetUnitsPerEm();
        m_writer.SetScale(1000.0 / (upem != 0 ? upem : kDefaultUnitsPerEm));
    }
    SDF::Indirect* Embed(SDF::Obj& font, const SDF::UsedCodes& codes, int32_t index) override {
        SDF::SDFDoc* doc = font.GetDoc();
        if (!doc)
            return nullptr;
        char text[16];
        std::snprintf(text, sizeof text, "%d", static_cast<int>(index));
        return EmbedCFFFont(*doc, font, codes, text, m_writer);
    }

private:
    CFFWriter m_writer;
};

std::unique_ptr<SDF::GeneratedFontEmbedder> MakeEmbedder() {
    return std::make_unique<CFFFontEmbedder>();
}

} // namespace

// Writes the high byte first and pads with zeros: code 0x41 gives "<41>" with one byte and
// "<0041>" with two. A count of 0 is taken as 1 and a count above 4 as 4, which keeps the shift
// within 32 bits.
void WriteCMapCode(std::string& out, uint32_t code, uint32_t byte_count) {
    static const char kHex[] = "0123456789ABCDEF";
    out += '<';
    for (int shift = static_cast<int>(std::clamp<uint32_t>(byte_count, 1, 4) - 1) * 8; shift >= 0;
         shift -= 8) {
        const uint32_t b = (code >> shift) & 0xff;
        out += kHex[b >> 4];
        out += kHex[b & 0xf];
    }
    out += '>';
}

void InstallCFFFontEmbedder() { SDF::SetGeneratedFontEmbedderFactory(&MakeEmbedder); }

// Returns null, with the old font still in place, when the font is not an indirect dictionary, a
// composite font lacks its Encoding or descendant, or the writer yields no program.
SDF::Indirect* EmbedCFFFont(SDF::SDFDoc& doc, SDF::Obj& font_ref, const SDF::UsedCodes& used,
                            const std::string& index, CFFWriter& writer) {
    // The swap at the end works on object numbers, which a direct object does not have.
    if (!font_ref.IsIndirect())
        return nullptr;
    SDF::Obj* source = DirectDict(&font_ref);
    if (!source)
        return nullptr;
    NewObjects made(doc);
    SDF::Indirect* type0 = nullptr;
    std::string to_unicode;
    {
        // The block ends the life of this Font before the resource cache is cleared and the
        // dictionaries are swapped below.
        const Font font(&font_ref);
        uint16_t upem = font.GetUnitsPerEm();
        if (upem == 0)
            upem = kDefaultUnitsPerEm;
        writer.SetScale(1000.0 / upem);
        const bool simple = font.IsSimple();
        const std::string name = BaseName(*source);
        // A simple font's strings hold one-byte codes only: a longer code
        // names no glyph of it.
        SDF::UsedCodes codes;
        for (const auto& [code, bytes] : used)
            if (!simple || code <= 0xff)
                codes.emplace(code, bytes);

        type0 = made.Dict();
        type0->PutName("Type", "Font");
        type0->PutName("Subtype", "Type0");
        type0->PutName("BaseFont", name.c_str());
        SDF::Indirect* cid_font = made.Dict();
        type0->PutArray("DescendantFonts")->PushBack(cid_font);
        cid_font->PutName("Type", "Font");
        cid_font->PutName("Subtype", "CIDFontType0");
        cid_font->PutName("BaseFont", name.c_str());

        SDF::Obj* descendant = nullptr;
        if (simple) {
            // One dictionary serves both the CID font and the encoding CMap, so their character
            // collections agree.
            SDF::Indirect* info = NewSystemInfo(made);
            cid_font->Put("CIDSystemInfo", info);
            const std::unique_ptr<Filters::Filter> cmap = Resource::GetIdentityCMapStream();
            Filters::FilterReader reader(*cmap);
            SDF::Indirect* encoding = made.Keep(doc.CreateIndirectStream(reader));
            // The stream is made from the resource without an encoder, so the entry naming its
            // compression is put in by hand.
            encoding->PutName("Filter", "FlateDecode");
            encoding->PutName("Type", "CMap");
            encoding->PutName("CMapName", "Generic");
            encoding->PutNumber("WMode", 0);
            encoding->Put("CIDSystemInfo", info);
            type0->Put("Encoding", encoding);
        } else {
            // A composite font keeps its own Encoding, so the codes in existing strings lead to
            // the same CIDs as before.
            SDF::Obj* encoding = source->FindObj("Encoding");
            descendant = DirectDict(font.GetImpl()->GetDescendant());
            if (!encoding || !descendant) {
                made.FreeAll();
                return nullptr;
            }
            type0->Put("Encoding", encoding->Clone());
            if (SDF::Obj* info = DirectDict(descendant->FindObj("CIDSystemInfo")))
                CopyEntries(*info, *cid_font->PutDict("CIDSystemInfo"));
            else
                cid_font->Put("CIDSystemInfo", NewSystemInfo(made));
        }

        SDF::Indirect* descriptor = made.Dict();
        FillDescriptor(*descriptor, DirectDict(font.GetDescriptor()), name, font);
        cid_font->Put("FontDescriptor", descriptor);
        // Only a simple font needs a new W array; a composite font takes over its descendant's
        // width entries further down.
        SDF::Obj* widths = simple ? cid_font->PutArray("W") : nullptr;

        to_unicode = kToUnicodeHead;
        std::vector<std::string> unicode_lines;
        // Without codes the CMap still gets one range and one mapping, and the program consists of
        // glyph 0 alone.
        if (codes.empty()) {
            to_unicode += "1 begincodespacerange\n<00> <00>\nendcodespacerange\n\n";
            unicode_lines.push_back("<00> <0000>\n");
        } else {
            WriteCodeSpace(to_unicode, codes);
        }

        // The glyphs by CID: glyph i >= 1 of the program pairs with the i-th
        // smallest CID, so they are added in CID order, each CID once.
        std::map<uint32_t, Glyph> glyphs;
        for (const auto& [code, bytes] : codes) {
            // A simple font's code is used directly as the CID, in line with the identity CMap set
            // as its Encoding.
            const uint32_t cid = simple ? code : font.MapToCID(code);
            // CIDs have 16 bits, which also makes the narrowing cast below lossless.
            if (cid > 0xffff || glyphs.count(cid) != 0)
                continue;
            Glyph& glyph = glyphs[cid];
            const double width = font.GetWidth(code);
            // A failed outline may be partly filled, so it is emptied. The glyph itself stays,
            // with its advance, and the CID remains in the program.
            if (!font.GetGlyphPath(code, glyph.operators, glyph.points, true)) {
                glyph.operators.clear();
                glyph.points.clear();
            }
            glyph.width = width;
            // Each entry has the form "code [width]", for example "65 [600]"; the code can stand
            // for the CID because the two are equal in a simple font.
            if (widths) {
                widths->PushBackNumber(code);
                widths->PushBackArray()->PushBackNumber(width);
            }
            UString text;
            // A code without Unicode text gets no line, as an empty destination would say nothing.
            if (font.MapToUnicode(code, text) && text.GetLength() > 0)
                unicode_lines.push_back(UnicodeLine(code, bytes, text));
        }
        WriteBfchar(to_unicode, unicode_lines);
        to_unicode += kToUnicodeTail;

        // A font made by the SDK records the widths of its glyphs as they
        // are asked for, so the composite widths are copied last.
        if (descendant)
            for (const char* key : {"W", "DW", "W2", "DW2"})
                if (SDF::Obj* value = descendant->FindObj(key))
                    cid_font->Put(key, value->Clone());

        // Glyph 0 has to be added before all others, whether or not a code uses CID 0.
        const auto empty = glyphs.find(0);
        if (empty == glyphs.end())
            writer.AddGlyph(upem / 1000.0 * kEmptyGlyphWidth, {}, {});
        else
            writer.AddGlyph(empty->second.width * upem / 1000.0, empty->second.operators,
                            empty->second.points);
        // Set and map both run in ascending order, which pairs them up: CIDs 0, 5 and 9 become
        // glyphs 0, 1 and 2, with 5 and 9 in the set. CID 0 is left out, as glyph 0 is implied.
        std::set<uint16_t> cids;
        for (const auto& [cid, glyph] : glyphs) {
            if (cid == 0)
                continue;
            cids.insert(static_cast<uint16_t>(cid));
            writer.AddGlyph(glyph.width * upem / 1000.0, glyph.operators, glyph.points);
        }
        size_t size = 0;
        const uint8_t* program = writer.WriteFont(size, "Generic" + index + "-Regular",
                                                  "Generic" + index, cids);
        if (!program) {
            // No program, no embedding: the font stays as it was.
            writer.DiscardGlyphs();
            made.FreeAll();
            return nullptr;
        }
        SDF::Indirect* file = made.Keep(
            doc.CreateIndirectStream(program, size, std::make_unique<Filters::FlateEncode>(nullptr)));
        file->PutName("Subtype", "CIDFontType0C");
        // Replaces the font file entries that FillDescriptor() removed.
        descriptor->Put("FontFile3", file);
    }
    // Made only once the program exists, so no refusal has to free it.
    SDF::Indirect* cmap = doc.CreateIndirectStream(
        reinterpret_cast<const uint8_t*>(to_unicode.data()), to_unicode.size(),
        std::make_unique<Filters::FlateEncode>(nullptr));
    type0->Put("ToUnicode", cmap);

    // No font built on the old dictionary may outlive it.
    SDF::DocImpl& impl = doc.GetImpl();
    impl.GetSharedResourceCache()->Clear();
    // Puts the new dictionary under the old font's object number, so that references already in
    // the document reach it without being rewritten.
    impl.Swap(type0->GetObjNum(), font_ref.GetObjNum());
    return type0;
}

} // namespace PDF
} // namespace vqz
