/*
 * Reads a CMap program and enters its mappings, codespace ranges, parent and writing mode into a
 * CMapStm. ParseCMap collects operands on m_operand_stack until a keyword ends the run, then acts
 * on that keyword. ReadBlock does the same for the body of a mapping block and passes it to
 * AddGroup in groups of two or three. Malformed blocks throw through Fail, while some operands of
 * an unexpected type are just passed over.
 */
#include "PDF/Font/CMapStmParser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Font/CMapStm.h"
#include "PDF/Font/TruncatedInt.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Fnt {

namespace {

constexpr const char* kFunction = "vqz::PDF::Fnt::CMapStmParser::ParseCMap";

[[noreturn]] void Fail(const char* condition, int line, const char* message) {
    throw Common::Exception(condition, line, "CMap", kFunction, message, 0);
}

// One row per BlockKind, in the enum's order, since ParseCMap and ReadBlock index the table by
// kind. end_condition is only the text of the failed condition handed to the exception.
struct BlockKeywords {
    const char* begin;
    const char* end;
    const char* operand_message;
    const char* end_condition;
    const char* end_message;
};

// By BlockKind.
constexpr BlockKeywords kBlocks[] = {
    {"beginbfrange", "endbfrange", "Invalid CMap: beginbfrange operand",
     "strcmp(str, \"endbfrange\") == 0", "Invalid CMap"},
    {"beginbfchar", "endbfchar", "Invalid CMap: beginbfchar operand",
     "strcmp(str, \"endbfchar\") == 0", "Invalid CMap: endbfchar expected"},
    {"begincidrange", "endcidrange", "Invalid CMap: begincidrange operand",
     "strcmp(str, \"endcidrange\") == 0", "Invalid CMap: endcidrange expected"},
    {"begincidchar", "endcidchar", "Invalid CMap: begincidchar operand",
     "strcmp(str, \"endcidchar\") == 0", "Invalid CMap: endcidchar expected"},
};

// The length of a source code string (1 to 4 bytes); other objects and
// lengths throw.
int CodeLength(const SDF::Obj* code) {
    const size_t size = code->IsString() ? code->Size() : 0;
    if (size < 1 || size > static_cast<size_t>(CMapStm::kMaxCodeLength))
        Fail("code_len_idx<4", __LINE__, "Invalid CMap: invalid code size");
    return static_cast<int>(size);
}

// The value of a code string read over `length` bytes, big-endian; bytes the
// string lacks count as 0, bytes beyond `length` are not read.
uint32_t CodeValue(const SDF::Obj* code, int length) {
    // Over 2 bytes the one-byte string 20 gives 0x2000, not 0x0020. With length at most 4 the
    // value fits in 32 bits.
    const uint8_t* bytes = code->GetBuffer();
    const size_t size = code->Size();
    uint32_t value = 0;
    for (size_t i = 0; i < static_cast<size_t>(length); ++i)
        value = (value << 8) | (i < size ? bytes[i] : 0u);
    return value;
}

// The UTF-16 units of a destination string: two bytes big-endian each, a
// final odd byte as a unit of its own. An empty string throws.
void DestinationUnits(const SDF::Obj* dest, std::vector<int32_t>& units) {
    const uint8_t* bytes = dest->GetBuffer();
    const size_t size = dest->Size();
    if ((size + 1) / 2 < 1)
        Fail("uni_num > 0", __LINE__, "Bad CMap");
    units.clear();
    // D83DDE00 gives the two units 0xD83D and 0xDE00; 004142 gives 0x0041 and then 0x42.
    for (size_t i = 0; i < size; i += 2)
        units.push_back(i + 1 < size ? (bytes[i] << 8) | bytes[i + 1] : bytes[i]);
}

} // namespace

CMapStmParser::CMapStmParser(Filters::Filter& program, CMap::Chain& chain)
    : SDF::Parser(nullptr, program), m_chain(chain) {
    SetMaxStackSize(kMaxOperands);
}

void CMapStmParser::ParseCMap(CMapStm& target) {
    for (;;) {
        // Operands belong to the keyword that follows them, so the stack starts empty for each
        // run; otherwise a count or an unused operand would be taken as part of the next one.
        ClearStack();
        while (GetObj()) {
        }
        // An empty token is the end of the program, which is accepted without endcmap.
        if (GetTokenSize() == 0 || TokenIs("endcmap"))
            break;
        bool block = false;
        for (int kind = e_bfrange; kind <= e_cidchar; ++kind) {
            if (TokenIs(kBlocks[kind].begin)) {
                ReadBlock(static_cast<BlockKind>(kind), target);
                block = true;
                break;
            }
        }
        if (block)
            continue;
        // The ranges are read at the end keyword: begincodespacerange is passed over, its count is
        // cleared, and the pairs after it are what the stack holds here.
        if (TokenIs("endcodespacerange")) {
            ReadCodespace(target);
        } else if (TokenIs("usecmap")) {
            if (m_operand_stack.size() != 1)
                Fail("m_operand_stack.size() == 1", __LINE__, "Invalid CMap: usecmap operand");
            SDF::Obj* name = m_operand_stack[0];
            // A predefined parent the resources lack leaves the CMap with
            // its own mappings.
            if (name->IsName()) {
                // m_chain holds the CMaps under construction, so a usecmap that leads back to one
                // of them sets a null parent.
                try {
                    target.SetParent(CMap::Create(name, m_chain));
                } catch (const CMap::CMapNotFoundExc&) {
                }
            }
        } else if (TokenIs("def")) {
            // Only an exact 1 turns the CMap vertical; it starts horizontal, so a WMode of 0 needs
            // no action.
            if (m_operand_stack.size() == 2 && m_operand_stack[0]->IsName() &&
                std::strcmp(m_operand_stack[0]->GetName(), "WMode") == 0 &&
                m_operand_stack[1]->IsNumber() && m_operand_stack[1]->GetNumber() == 1)
                target.SetVertical();
        }
        // Every other keyword (resource and dictionary operators, notdef
        // ranges) is passed over.
    }
    ClearStack();
}

void CMapStmParser::ReadBlock(BlockKind kind, CMapStm& target) {
    const BlockKeywords& words = kBlocks[kind];
    // The count before the begin keyword must be a number, but its value is not used: the operands
    // found before the end keyword decide how many groups there are.
    if (m_operand_stack.empty() || !m_operand_stack.back()->IsNumber())
        Fail("m_operand_stack.size() >= 1", __LINE__, words.operand_message);
    ClearStack();
    while (GetObj()) {
    }
    if (!TokenIs(words.end))
        Fail(words.end_condition, __LINE__, words.end_message);
    const size_t group = (kind == e_bfrange || kind == e_cidrange) ? 3 : 2;
    // A last incomplete group is left out.
    for (size_t first = 0; first + group <= m_operand_stack.size(); first += group)
        AddGroup(kind, first, target);
}

void CMapStmParser::AddGroup(BlockKind kind, size_t first, CMapStm& target) {
    SDF::Obj* const* ops = m_operand_stack.data() + first;
    // Throws unless the operand is a string of 1 to 4 bytes, so it has to come before CodeValue
    // reads the buffer.
    const int length = CodeLength(ops[0]);
    const uint32_t lo = CodeValue(ops[0], length);
    std::vector<int32_t> value;

    if (kind == e_bfchar || kind == e_cidchar) {
        if (kind == e_bfchar && ops[1]->IsString()) {
            DestinationUnits(ops[1], value);
            target.AddSingle(length, lo, value.data(), value.size());
        } else if (kind == e_cidchar && ops[1]->IsNumber()) {
            const int32_t cid = TruncatedInt32(ops[1]->GetNumber());
            target.AddSingle(length, lo, &cid, 1);
        }
        return;
    }

    // A range: the high code is read over the low code's length. Reversed
    // ranges are left out.
    if (!ops[1]->IsString())
        return;
    // With low code 0020 and high code 7E the high one becomes 0x7E00.
    const uint32_t hi = CodeValue(ops[1], length);
    if (hi < lo)
        return;
    SDF::Obj* dest = ops[2];
    if (kind == e_cidrange) {
        if (!dest->IsNumber())
            return;
        const int32_t cid = TruncatedInt32(dest->GetNumber());
        if (lo == hi)
            target.AddSingle(length, lo, &cid, 1);
        else
            target.AddRange(length, lo, hi, &cid, 1);
        return;
    }
    if (dest->IsArray()) {
        // Counted in 64 bits, as 0..0xFFFFFFFF has 2^32 codes and would wrap to 0 in 32.
        const uint64_t count = uint64_t{hi} - lo + 1;
        if (count != dest->Size())
            Fail("int(high)-int(low)+1==arr_sz", __LINE__,
                 "Invalid CMap: the array size does not match beginbfrange");
        for (uint32_t k = 0; k < dest->Size(); ++k) {
            SDF::Obj* element = dest->GetAt(k);
            // A skipped element keeps its place: for codes 0x10..0x12 with a non-string second
            // element, the third still goes to 0x12.
            if (element == nullptr || !element->IsString())
                continue;
            DestinationUnits(element, value);
            target.AddSingle(length, lo + k, value.data(), value.size());
        }
    } else if (dest->IsString()) {
        // The string is the value of lo, and lookups add the distance to its last unit: 20..7E
        // onto 0100 gives 0x0102 for code 0x22.
        DestinationUnits(dest, value);
        if (lo == hi)
            target.AddSingle(length, lo, value.data(), value.size());
        else
            target.AddRange(length, lo, hi, value.data(), value.size());
    }
}

void CMapStmParser::ReadCodespace(CMapStm& target) {
    for (size_t i = 0; i + 2 <= m_operand_stack.size(); i += 2) {
        const SDF::Obj* lo = m_operand_stack[i];
        const SDF::Obj* hi = m_operand_stack[i + 1];
        // A skipped pair still uses up both operands, so later pairs stay aligned; a last odd
        // operand is left out.
        if (!lo->IsString() || !hi->IsString() || lo->Size() != hi->Size() || lo->Size() < 1 ||
            lo->Size() > static_cast<size_t>(CMapStm::kMaxCodeLength))
            continue;
        const int length = static_cast<int>(lo->Size());
        target.AddCodespace(length, CodeValue(lo, length), CodeValue(hi, length));
    }
}

} // namespace Fnt
} // namespace PDF
} // namespace vqz
