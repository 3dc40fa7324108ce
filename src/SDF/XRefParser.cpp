/*
 * Fills a document's cross-reference table from the file, following the chain of sections from the
 * newest to the oldest. Parse reads the header, finds the startxref offset and reads each section
 * as a classic table or as a stream. The first section that describes an object decides its entry,
 * so newer sections win; a reference met earlier leaves only a placeholder, which a section may
 * still fill. The newest trailer is kept in entry 0, while an older one lives on the operand stack
 * until the next section is read. File offsets count from the header, so its position h is added
 * to them.
 */
#include "SDF/XRefParser.h"

#include <cstring>
#include <vector>

#include "Common/CheckedMath.h"
#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/NameIds.h"
#include "SDF/AssocIndirectVst.h"
#include "SDF/FileStream.h"
#include "SDF/ParserNumbers.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/XRefRebuilder.h"

namespace vqz {
namespace SDF {

namespace {

// Offset value of an entry made by a reference before its section was read.
constexpr uint64_t kPlaceholderOffset = UINT64_MAX;
// Widths of cross-reference stream fields lie below this.
constexpr int32_t kMaxFieldWidth = 64;

bool IsWhiteOrDelimiter(int32_t c) {
    // A negative value stands for no byte and must not be used as an index into the class table.
    return c >= 0 && (kCharClass[static_cast<uint8_t>(c)] & (e_white_space | e_delimiter));
}

bool IsDigitByte(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsLetterByte(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Holds no state of its own: each call builds a parser or rebuilder for the given document, so one
// shared instance is enough.
class FileReader final : public XRefReader {
public:
    void Parse(DocImpl& doc) override {
        XRefParser parser(doc);
        parser.Parse(0);
    }
    void Rebuild(DocImpl& doc) override {
        XRefRebuilderImpl rebuilder(doc);
        rebuilder.Rebuild();
    }
};

} // namespace

XRefReader& FileXRefReader() {
    static FileReader reader;
    return reader;
}

XRefParser::XRefParser(DocImpl& doc) : Parser(&doc), m_doc(doc) {
    ReserveToken(1024);
    ReserveStack(256);
    m_input = doc.CloneInputFilter();
    VQZ_CHECK(m_input, "Document is not attached to a file");
    // The size is taken from the position at the end; FindXRefOffset counts back from it. The
    // input is rewound before the parser is attached to it.
    m_input->Seek(0, Filters::Filter::e_end);
    m_input_size = m_input->Tell();
    m_input->Seek(0, Filters::Filter::e_begin);
    AttachInput(*m_input);
}

XRefParser::~XRefParser() { ClearStack(); }

// Collects operands on an emptied stack until GetObj returns false at a keyword, which GetToken
// then gives. For "7 0 obj" the stack holds 7 and 0 and the token is "obj". Whatever the stack
// held before, an older trailer included, is gone.
void XRefParser::ReadUpToKeyword() {
    ClearStack();
    SetNestingLevel(0);
    while (GetObj())
        SetNestingLevel(0);
}

// Makes room for the object numbers 0 to n - 1 and never shrinks the table. The limit keeps a
// number taken from the file from asking for an unbounded table.
void XRefParser::GrowTable(uint64_t n) {
    VQZ_CHECK(n <= kMaxObjNum + 1, "Bad xref");
    XRefTable& xref = m_doc.GetXRef();
    if (n > xref.Size())
        xref.Resize(static_cast<size_t>(n));
}

// Reads the whole chain, at most twice: k is 0 on the first pass and the renumbering value on the
// second. The header comes first because its position h is added to the offsets; with 100 bytes
// before it, a startxref value of 5000 means byte 5100. EnterEntry also needs the first object
// number found there.
void XRefParser::Parse(uint64_t k) {
    // Both passes read the header from the start of the input.
    m_stream.Seek(static_cast<int64_t>(m_header_search_start), Filters::Filter::e_begin);
    const uint64_t h = ReadHeaderVersion();
    const uint64_t x = Common::CheckedAdd(FindXRefOffset(), h);
    m_doc.SetXRefOffset(x);

    uint64_t renumber = k;
    const bool renumbering = k != 0;
    Obj* trailer1 = ParseXRef(x, h, true, renumbering, renumber);
    VQZ_CHECK(trailer1, "Could not read the trailer.");
    if (Obj* size = trailer1->FindObj(Names::e_Size); size && size->IsNumber()) {
        const int64_t n = ObjToI64(*size);
        if (n > 0 && static_cast<uint64_t>(n) > m_doc.GetXRef().Size())
            GrowTable(static_cast<uint64_t>(n));
    }

    // Section offsets read so far: a chain that comes back to one ends there.
    std::set<uint64_t> seen{x};
    Obj* current = trailer1;
    // The count starts at 1 for the section already read, and the limit bounds the work on a very
    // long chain.
    for (size_t sections = 1; sections < kMaxSections; ++sections) {
        // Read everything needed from this trailer first: reading another
        // section empties the stack that holds an older trailer.
        Obj* prev = current->FindObj(Names::e_Prev);
        const bool has_prev = prev != nullptr;
        const uint64_t prev_offset = has_prev ? Common::CheckedAdd(ObjToU64(*prev), h) : 0;
        Obj* stm = current->FindObj(Names::e_XRefStm);
        const bool has_stm = stm != nullptr;
        const uint64_t stm_offset = has_stm ? Common::CheckedAdd(ObjToU64(*stm), h) : 0;
        // The stream of a hybrid section holds the objects its table leaves
        // out; it is read after the table, also in the newest section.
        if (has_stm && seen.insert(stm_offset).second)
            ParseXRef(stm_offset, h, false, renumbering, renumber);
        if (!has_prev || !seen.insert(prev_offset).second)
            break;
        Obj* trailer = ParseXRef(prev_offset, h, false, renumbering, renumber);
        VQZ_CHECK(trailer, "Could not read the trailer.");
        current = trailer;
    }

    // Each classic table read on the first pass stores the number of its first subsection, so the
    // last one read decides. If that is not 0, the table is filled again from nothing with this
    // value; k is then not 0, so there is no third pass. The stack is emptied while the entries
    // its trailer may refer to still exist.
    if (k == 0 && renumber != 0) {
        ClearStack();
        m_doc.GetXRef().Clear();
        Parse(renumber);
    }
}

// Finds the first "%letters-digits.digits", such as "%PDF-1.7", stores it as the header and
// returns its position in the searched bytes. Returns 0 when there is none, when the candidate
// runs into the end of the buffer or when it is too long. The first number after the header is
// stored as the first object number: 1 when "1 0 obj" follows and no digit stands between.
uint64_t XRefParser::ReadHeaderVersion() {
    std::vector<uint8_t> buf(kHeaderSearch);
    const size_t n = static_cast<size_t>(m_stream.Read(buf.data(), buf.size()));
    size_t i = 0;
    while (i < n) {
        if (buf[i] != '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool inside = true;  // false once the buffer ends inside the candidate
        auto run = [&](bool (*pred)(uint8_t)) {
            const size_t from = j;
            while (j < n && pred(buf[j]))
                ++j;
            if (j == n)
                inside = false;
            return j > from;
        };
        auto one = [&](uint8_t c) {
            if (j == n)
                inside = false;
            if (j < n && buf[j] == c) {
                ++j;
                return true;
            }
            return false;
        };
        const bool ok = run(IsLetterByte) && one('-') && run(IsDigitByte) && one('.') &&
                        run(IsDigitByte);
        if (!inside)
            return 0;
        if (!ok) {
            // The search resumes at the byte that did not fit, which may itself open the header:
            // in "%%PDF-1.4" the first "%" fails at position 1, where the next try begins.
            i = j > i + 1 ? j : i + 1;
            continue;
        }
        if (j - i > kMaxHeaderLength)
            return 0;
        m_doc.SetHeader(std::string(reinterpret_cast<const char*>(&buf[i]), j - i));
        size_t d = j;
        while (d < n && !IsDigitByte(buf[d]))
            ++d;
        int64_t first = 0;
        // Growth stops at INT32_MAX, so a long run of digits cannot overflow the 64-bit value
        // before it is capped below.
        for (; d < n && IsDigitByte(buf[d]); ++d)
            first = first < INT32_MAX ? first * 10 + (buf[d] - '0') : first;
        m_doc.SetFirstObjNum(first > INT32_MAX ? INT32_MAX : static_cast<int32_t>(first));
        return i;
    }
    return 0;
}

// Steps back from the end one byte at a time, so the last startxref in the file is the one used.
// The byte before the keyword must be white space or a delimiter, which rules out a match inside a
// longer word. The returned offset does not include the header position yet.
uint64_t XRefParser::FindXRefOffset() {
    static const char kKeyword[] = "startxref";
    for (uint64_t back = 9; back <= kStartXRefSearch && back <= m_input_size; ++back) {
        m_stream.Seek(static_cast<int64_t>(m_input_size - back), Filters::Filter::e_begin);
        if (!IsWhiteOrDelimiter(m_stream.Get()))
            continue;
        bool match = true;
        for (size_t i = 0; match && i < sizeof kKeyword - 1; ++i)
            match = m_stream.Get() == kKeyword[i];
        if (!match)
            continue;
        ClearStack();
        SetNestingLevel(0);
        GetObj();
        VQZ_CHECK(m_operand_stack.size() == 1, "startxref expects a single argument");
        const uint64_t offset = ObjToU64(*m_operand_stack[0]);
        ClearStack();
        return offset;
    }
    VQZ_THROW("PDF startxref not found. The file is not a valid PDF document.");
}

Obj* XRefParser::ParseXRef(uint64_t offset, uint64_t header_offset, bool first, bool renumber,
                           uint64_t& k) {
    m_stream.Seek(static_cast<int64_t>(Common::CheckedCast<int64_t>(offset)),
                  Filters::Filter::e_begin);
    // The byte is only looked at here: ReadClassicTable reads the "x" again as part of "xref".
    const int32_t c = SkipWhiteSpaceAndComments();
    if (c == 'x')
        return ReadClassicTable(header_offset, first, renumber, k, offset);
    return ReadStreamSection(header_offset, first);
}

// Reads a section stored as "num gen obj", a dictionary and stream data. The dictionary also
// serves as the trailer, so the returned pointer is the stream itself, owned by entry 0 for the
// newest section and by the operand stack for an older one.
Obj* XRefParser::ReadStreamSection(uint64_t h, bool first) {
    ReadUpToKeyword();
    if (std::strncmp(GetToken(), "obj", 3) != 0)
        VQZ_THROW("Object header not found");
    VQZ_CHECK(m_operand_stack.size() == 2, "Operator obj expects two arguments");
    const int32_t num = ObjToI32(*m_operand_stack[0]);
    const uint16_t gen = ObjToU16(*m_operand_stack[1]);

    ReadUpToKeyword();
    const char* opr_str = GetToken();
    VQZ_CHECK(strcmp(opr_str, "stream") == 0, "PDF 1.5 XRef table is not a stream object");
    // One byte of line end is skipped after the keyword, and a line feed too when that byte was a
    // carriage return; the data offset must be exact for decoding.
    if (m_stream.Get() == '\r' && m_stream.Peek() == '\n')
        m_stream.Get();
    Obj* dict = m_operand_stack.empty() ? nullptr : m_operand_stack[0];
    VQZ_CHECK(m_operand_stack.size() == 1 && dict->IsDict(),
              "Stream expects a dictionary as an argument");
    const uint64_t data_offset = m_stream.Tell();
    std::unique_ptr<Obj> stream(new FileStream(static_cast<Dict*>(TakeObj()),
                                               Common::CheckedCast<int64_t>(data_offset),
                                               static_cast<uint32_t>(num), gen, false));

    const int64_t size = ObjToI64(*stream->Get(Names::e_Size)->second);
    VQZ_CHECK(size >= 0 && size <= INT32_MAX, "Bad xref");
    XRefTable& xref = m_doc.GetXRef();
    Obj* trailer = stream.get();
    if (first) {
        // At least one slot is needed even for /Size 0, because the newest trailer is stored in
        // entry 0 below.
        GrowTable(size == 0 ? 1 : static_cast<uint64_t>(size));
        m_doc.SetUsesXRefStream(true);
    } else {
        GrowTable(static_cast<uint64_t>(size));
    }

    {
        // The stream reaches its document through its owner: a temporary
        // holder entry while its data is decoded.
        Indirect holder(&m_doc, stream.get(), kPlaceholderOffset, 0, 65535, Indirect::e_free,
                        false);
        // Runs on exceptions too. It takes the stream out of the holder, since `stream` still owns
        // it, and erases the cache records made under the holder's address, which ends with this
        // block. The filters declared after it are destroyed before it.
        struct Release {
            Indirect& holder;
            DocImpl& doc;
            ~Release() {
                holder.SetObj(nullptr, false);
                doc.GetCacheInvalidator()->EraseRecords(&holder);
            }
        } release{holder, m_doc};

        Obj* w = trailer->Get(Names::e_W)->second;
        const int32_t w1 = ObjToI32(*w->GetAt(0));
        const int32_t w2 = ObjToI32(*w->GetAt(1));
        const int32_t w3 = ObjToI32(*w->GetAt(2));
        std::unique_ptr<Filters::Filter> data = trailer->GetDecodedStream();
        Filters::FilterReader reader(*data);
        Obj* index = trailer->FindObj(Names::e_Index);
        if (index && index->IsArray() && index->Size() > 0) {
            const size_t n = index->Size();
            for (size_t i = 0; i < n; i += 2) {
                const uint64_t start = ObjToU64(*index->GetAt(i));
                const uint64_t count = ObjToU64(*index->GetAt(i + 1));
                ReadXRefStream(reader, w1, w2, w3, start, count, h);
            }
        } else {
            ReadXRefStream(reader, w1, w2, w3, 0, static_cast<uint64_t>(size), h);
        }
    }
    if (first) {
        Indirect*& slot = xref.At(0);
        if (!slot) {
            slot = new Indirect(&m_doc, stream.release(), kPlaceholderOffset, 0, 65535,
                                Indirect::e_free, false);
        } else {
            slot->SetObj(stream.release(), true);
            slot->SetOffset(kPlaceholderOffset);
            slot->SetGenNum(65535);
            slot->SetEntryType(Indirect::e_free);
        }
    } else {
        // The stack owns an older section's trailer.
        AssocIndirectVst detach(nullptr);
        stream->Accept(detach);
        PushObj(stream.release());
    }
    return trailer;
}

// Only an empty slot or a placeholder is filled; an entry set by a newer section stays as it is.
// An entry in use at offset 0 is taken as free unless it has the first object number. The header
// position is added only for entries in use: a free entry "0000000003 00001 f" keeps 3, while
// "0000000500 00000 n" under h = 100 is stored as 600.
void XRefParser::EnterEntry(uint64_t num, uint64_t offset, uint64_t gen, char letter, uint64_t h) {
    bool in_use = letter != 'f';
    if (in_use && offset == 0 && num != static_cast<uint64_t>(m_doc.GetFirstObjNum()))
        in_use = false;
    const uint64_t stored = in_use ? Common::CheckedAdd(offset, h) : offset;
    const uint8_t type = in_use ? Indirect::e_in_use : Indirect::e_free;
    Indirect*& slot = m_doc.GetXRef().At(static_cast<size_t>(num));
    if (!slot) {
        slot = new Indirect(&m_doc, nullptr, stored, static_cast<int32_t>(num),
                            static_cast<uint16_t>(gen), type, false);
    } else if (slot->GetOffset() == kPlaceholderOffset) {
        slot->SetOffset(stored);
        slot->SetGenNum(static_cast<uint16_t>(gen));
        slot->SetEntryType(type);
    }
}

// Reads the subsections and the trailer dictionary after them. A subsection's first two numbers
// and its first entry arrive together: "0 6" and "0000000000 65535 f" leave 0, 6, 0 and 65535 on
// the stack with the token "f". Returns null when no object follows "xref".
Obj* XRefParser::ReadClassicTable(uint64_t h, bool first, bool renumber, uint64_t& k,
                                  uint64_t offset) {
    VQZ_CHECK(m_stream.Get() == 'x' && m_stream.Get() == 'r' && m_stream.Get() == 'e' &&
                  m_stream.Get() == 'f',
              "xref table not found");
    ClearStack();
    SetNestingLevel(0);
    bool keyword = true;
    if (!GetObj()) {
        keyword = false;
    } else {
        // Only the table that set the renumbering value is renumbered by it.
        const bool move = renumber && offset == m_renumber_section;
        bool first_subsection = true;
        for (;;) {
            SetNestingLevel(0);
            while (GetObj())
                SetNestingLevel(0);
            const char* opr_str = GetToken();
            // An empty token means that the input gave no keyword, and "t" begins "trailer"; both
            // leave the loop, and the check after it accepts only the latter.
            if (opr_str[0] == '\0' || opr_str[0] == 't')
                break;
            VQZ_CHECK(m_operand_stack.size() == 4, "Bad xref");
            uint64_t sect_start = ObjToU64(*m_operand_stack[0]);
            const uint64_t count = ObjToU64(*m_operand_stack[1]);
            // A table that numbers its first line 1 although that line is the
            // head of the free list ("0000000000 65535 f") means object 0:
            // read as written, every object would be taken for the next one.
            if (first_subsection && sect_start == 1 && count > 0 && opr_str[0] == 'f' &&
                ObjToU64(*m_operand_stack[2]) == 0 && ObjToU64(*m_operand_stack[3]) == 65535)
                sect_start = 0;
            uint64_t sect_end = sect_start + count;  // wraps on overflow
            // With start 2 and a count of UINT64_MAX the end wraps to 1, below the start, and is
            // refused here.
            VQZ_CHECK(sect_start <= sect_end, "Bad xref");
            if (move) {
                if (k < sect_start) {
                    sect_start -= k;
                    sect_end -= k;
                }
            } else if (first_subsection && !renumber) {
                k = sect_start;
                m_renumber_section = offset;
            }
            first_subsection = false;
            GrowTable(sect_end);
            if (sect_start < sect_end)
                EnterEntry(sect_start, ObjToU64(*m_operand_stack[2]), ObjToU64(*m_operand_stack[3]),
                           opr_str[0], h);
            for (uint64_t n = sect_start + 1; n < sect_end; ++n) {
                ReadUpToKeyword();
                opr_str = GetToken();
                VQZ_CHECK((opr_str[0] == 'f' || opr_str[0] == 'n') && opr_str[1] == '\0',
                          "Cross reference table is corrupt.");
                VQZ_CHECK(m_operand_stack.size() == 2, "Cross reference table is corrupt.");
                EnterEntry(n, ObjToU64(*m_operand_stack[0]), ObjToU64(*m_operand_stack[1]),
                           opr_str[0], h);
            }
            ClearStack();
            SetNestingLevel(0);
            // Reads the first number of the next subsection, which the top of the loop expects on
            // the stack, or stops at the trailer keyword.
            if (!GetObj())
                break;
        }
    }

    XRefTable& xref = m_doc.GetXRef();
    if (xref.Size() == 0)
        xref.Resize(1);
    if (!xref.At(0))
        xref.At(0) = new Indirect(&m_doc, nullptr, kPlaceholderOffset, 0, 65535, Indirect::e_free,
                                  false);
    if (!keyword)
        return nullptr;
    if (std::strncmp(GetToken(), "trailer", 7) != 0)
        VQZ_THROW("Missing trailer.");
    ClearStack();
    SetNestingLevel(0);
    GetObj();
    VQZ_CHECK(m_operand_stack.size() == 1 && m_operand_stack[0]->IsDict(),
              "Operator trailer expects a single dictionary");
    Obj* trailer = m_operand_stack[0];
    if (first) {
        Indirect* entry0 = xref.At(0);
        entry0->SetObj(TakeObj(), true);
        if (!entry0->IsFree())
            entry0->SetEntryType(Indirect::e_free);
    }
    // For the newest section entry 0 now owns the dictionary. An older one is still on the stack
    // and is lost with the next ClearStack, so callers must take what they need from it first.
    return trailer;
}

// Decodes `count` entries of three big-endian fields with the given widths. With w1 = 0 no type is
// stored and 1 (in use) applies; of a wider type field only the last byte counts. With w2 = 2 the
// bytes 01 2C give 300, and wider fields keep their lowest 8 bytes. The header position is added
// for type 1 alone, because the second field of the other types is an object number.
void XRefParser::ReadXRefStream(Filters::FilterReader& reader, int32_t w1, int32_t w2, int32_t w3,
                                uint64_t start, uint64_t count, uint64_t h) {
    VQZ_CHECK(w1 >= 0 && w2 >= 0 && w3 >= 0, "Bad xref");
    VQZ_CHECK(w1<64 && w2<64 && w3<64, "Bad xref");
    static_assert(kMaxFieldWidth == 64);
    const uint64_t end = Common::CheckedAdd(start, count);
    GrowTable(end);
    XRefTable& xref = m_doc.GetXRef();
    for (uint64_t n = start; n < end; ++n) {
        int32_t type = 1;
        if (w1 > 0) {
            for (int32_t i = 1; i < w1; ++i)
                reader.Get();
            type = reader.Get();
        }
        Indirect*& slot = xref.At(static_cast<size_t>(n));
        if (type >= 0 && type <= 2) {
            uint64_t field2 = 0;
            for (int32_t i = 0; i < w2; ++i)
                field2 = (field2 << 8) | static_cast<uint8_t>(reader.Get());
            uint32_t field3 = 0;
            for (int32_t i = 0; i < w3; ++i)
                field3 = (field3 << 8) | static_cast<uint8_t>(reader.Get());
            if (type == Indirect::e_in_use)
                field2 += h;
            if (!slot) {
                slot = new Indirect(&m_doc, nullptr, field2, static_cast<int32_t>(n),
                                    static_cast<uint16_t>(field3), static_cast<uint8_t>(type),
                                    false);
            } else if (slot->GetOffset() == kPlaceholderOffset) {
                slot->SetEntryType(static_cast<uint8_t>(type));
                slot->SetOffset(field2);
                slot->SetGenNum(static_cast<uint16_t>(field3));
            }
        } else {
            // The rest of an entry of unknown type is still read, or each later entry would start
            // at the wrong byte. A new slot gets offset 0, not the placeholder value, so older
            // sections cannot fill it.
            for (int32_t i = 0; i < w2 + w3; ++i)
                reader.Get();
            if (!slot)
                slot = new Indirect(&m_doc, nullptr, 0, static_cast<int32_t>(n), 0,
                                    Indirect::e_in_use, true);
        }
    }
}

// Turns "12 0 R" inside a trailer or stream dictionary into the table's entry 12. The top of the
// stack is the generation, and the object number lies below it. A trailer can name objects whose
// sections have not been read yet, so a missing entry is made as a free placeholder for EnterEntry
// or ReadXRefStream to fill. The table is grown before the slot is looked up.
bool XRefParser::ContainerOperator(const char* token) {
    // A stray ] loses nothing else of a trailer or stream dictionary.
    if (IsStrayArrayEnd(token))
        return true;
    const size_t stack_size = m_operand_stack.size();
    VQZ_CHECK(stack_size>=2, "R takes 2 args");
    VQZ_CHECK(IsDirectNumber(GetStackObj(0)) && IsDirectNumber(GetStackObj(1)), "R takes 2 args");
    const uint16_t gen = ObjToU16(*GetStackObj(0));
    const int64_t num = ObjToI64(*GetStackObj(1));
    VQZ_CHECK(num >= 0 && num <= INT32_MAX, "Bad xref");
    PopObj();
    PopObj();
    GrowTable(static_cast<uint64_t>(num) + 1);
    Indirect*& slot = m_doc.GetXRef().At(static_cast<size_t>(num));
    if (!slot)
        slot = new Indirect(&m_doc, nullptr, kPlaceholderOffset, static_cast<int32_t>(num), gen,
                            Indirect::e_free, false);
    PushObj(slot);
    return true;
}

} // namespace SDF
} // namespace vqz
