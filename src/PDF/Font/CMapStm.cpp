/*
 * Stores the mappings that CMapStmParser enters and answers lookups from them, falling back to the
 * parent CMap. The constructors run the parser, which fills the tables; the numbers of all values
 * go into m_values and the tables keep offsets into it. Reading text goes from ReadCode to
 * ReadMappedCode and, for an unmapped code, to CodespaceLength. Lookups hand out pointers into
 * m_values, so entries must not be added while a Match is in use.
 */
#include "PDF/Font/CMapStm.h"

#include <algorithm>
#include <iterator>

#include "Filters/Filter.h"
#include "PDF/Font/CMapStmParser.h"
#include "PDF/ObjReaders.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Fnt {

namespace {

// Numbers all values of one CMap may hold together.
constexpr size_t kMaxValueNumbers = size_t{1} << 23;

uint32_t BigEndian(const uint8_t* bytes, uint32_t length) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < length; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

} // namespace

CMapStm::CMapStm(SDF::Obj* stream, Chain& chain) : CMap(true), mp_stream(stream) {
    std::unique_ptr<Filters::Filter> program = stream->GetDecodedStream();
    Parse(*program, chain);
    // UseCMap replaces a parent that usecmap named; a predefined one the
    // resources lack leaves none.
    if (SDF::Obj* parent = DirectEntry(stream, "UseCMap")) {
        // The stream is still on the chain here, so a UseCMap that leads back to it yields a null
        // parent instead of endless recursion.
        try {
            mp_parent = CMap::Create(parent, chain);
        } catch (const CMapNotFoundExc&) {
            mp_parent.reset();
        }
    }
}

CMapStm::CMapStm(const std::string& name, Filters::Filter& program, Chain& chain)
    : CMap(true), m_name(name) {
    Parse(program, chain);
}

CMapStm::~CMapStm() = default;

void CMapStm::Parse(Filters::Filter& program, Chain& chain) {
    CMapStmParser parser(program, chain);
    parser.ParseCMap(*this);
}

bool CMapStm::IsHorizontal() const {
    SDF::Obj* mode = mp_stream != nullptr ? DirectEntry(mp_stream, "WMode") : nullptr;
    // The clamp keeps the cast in range for huge numbers. The fraction is dropped, so 1.5 counts
    // as 1 (vertical), while 7 is clamped to 2 and counts as horizontal.
    if (mode != nullptr && mode->IsNumber())
        return static_cast<int64_t>(std::clamp(mode->GetNumber(), -2.0, 2.0)) != 1;
    return m_horizontal;
}

void CMapStm::CountEntry() {
    VQZ_CHECK(++m_entries <= kMaxEntries, "Invalid CMap: too many entries");
}

CMapStm::Value CMapStm::Store(const int32_t* values, size_t n) {
    // m_values never passes the limit, so the subtraction cannot wrap and offsets fit in 32 bits.
    VQZ_CHECK(n > 0 && n <= kMaxValueNumbers - m_values.size(), "Invalid CMap: too many entries");
    const Value value{static_cast<uint32_t>(m_values.size()), static_cast<uint32_t>(n)};
    m_values.insert(m_values.end(), values, values + n);
    return value;
}

void CMapStm::AddSingle(int length, uint32_t code, const int32_t* values, size_t n) {
    Table& table = m_single[length - 1];
    if (table.count(code) != 0)
        return;
    CountEntry();
    table.emplace(code, Store(values, n));
}

void CMapStm::AddRange(int length, uint32_t lo, uint32_t hi, const int32_t* values, size_t n) {
    Table& table = m_range[length - 1];
    // Counted even when lo is already defined, because the end marker may still add an entry. Both
    // emplace calls leave an existing key as it is.
    CountEntry();
    if (table.count(lo) == 0)
        table.emplace(lo, Store(values, n));
    table.emplace(hi, Value{0, 0});
}

void CMapStm::AddCodespace(int length, uint32_t lo, uint32_t hi) {
    CountEntry();
    m_codespace[length - 1].push_back(Codespace{lo, hi});
}

bool CMapStm::Lookup(int length, uint32_t code, Match& match) const {
    const Table& single = m_single[length - 1];
    // Singles are tried first, so a single code inside a range hides the range's value for that
    // code.
    const auto found = single.find(code);
    if (found != single.end()) {
        match = Match{m_values.data() + found->second.offset, found->second.length, 0};
        return true;
    }
    const Table& ranges = m_range[length - 1];
    // Finds the first key not below the code. With 0x20..0x7E mapped to 1, code 0x22 lands on the
    // end marker 0x7E, steps back to 0x20 and gets delta 2, so CID 3; code 0x20 lands on the start
    // itself.
    auto it = ranges.lower_bound(code);
    if (it == ranges.end())
        return false;
    if (it->second.length == 0) {
        // A range's end: its start is the entry before, when there is one
        // that starts a range (reversed or overlapping ranges leave ends with
        // none).
        if (it == ranges.begin())
            return false;
        it = std::prev(it);
        if (it->second.length == 0)
            return false;
    } else if (it->first != code) {
        return false;
    }
    match = Match{m_values.data() + it->second.offset, it->second.length, code - it->first};
    return true;
}

bool CMapStm::LookupAnyLength(uint32_t code, Match& match) const {
    // The code comes without its length, so the shortest length that maps the number wins: 0x41 is
    // tried as one byte before two.
    for (int length = 1; length <= kMaxCodeLength; ++length)
        if (Lookup(length, code, match))
            return true;
    return false;
}

uint32_t CMapStm::MapToCID(uint32_t code) const {
    Match match;
    if (LookupAnyLength(code, match))
        return static_cast<uint32_t>(match.At(0));
    return mp_parent ? mp_parent->MapToCID(code) : 0;
}

bool CMapStm::MapToUnicode(uint32_t code, char16_t* buffer, int size, int& count) const {
    if (size < 1)
        return false;
    Match match;
    if (LookupAnyLength(code, match)) {
        // count gets the full number even when buffer is shorter: a value of two units with size 1
        // gives count 2 and one unit written.
        count = static_cast<int>(match.length);
        const uint32_t copied = std::min<uint32_t>(static_cast<uint32_t>(size), match.length);
        for (uint32_t i = 0; i < copied; ++i)
            buffer[i] = static_cast<char16_t>(match.At(i) & 0xFFFF);
        return true;
    }
    if (mp_parent)
        return mp_parent->MapToUnicode(code, buffer, size, count);
    count = 1;
    buffer[0] = u'\xFFFD';
    return false;
}

uint32_t CMapStm::ReadMappedCode(const uint8_t* bytes, uint32_t count, uint32_t& code,
                                 uint32_t& cid) const {
    uint32_t value = 0;
    for (uint32_t length = 1; length <= kMaxCodeLength && length <= count; ++length) {
        value = (value << 8) | bytes[length - 1];
        Match match;
        if (Lookup(static_cast<int>(length), value, match)) {
            code = value;
            cid = static_cast<uint32_t>(match.At(0));
            return length;
        }
    }
    // A CMapStm parent is asked for its mappings alone. Its ReadCode would settle an unmapped code
    // by its own codespace, or as one byte, before the codespace ranges of this CMap were tried.
    if (const auto* parent = dynamic_cast<const CMapStm*>(mp_parent.get()))
        return parent->ReadMappedCode(bytes, count, code, cid);
    return mp_parent ? mp_parent->ReadCode(bytes, count, code, cid) : 0;
}

uint32_t CMapStm::CodespaceLength(const uint8_t* bytes, uint32_t count) const {
    for (uint32_t length = 1; length <= kMaxCodeLength && length <= count; ++length) {
        for (const Codespace& range : m_codespace[length - 1]) {
            bool inside = true;
            for (uint32_t i = 0; i < length && inside; ++i) {
                // Each byte is compared with its own bounds, not the code as one number: for
                // 8140..9FFC the bytes 82 FF are outside, since FF is above FC, though 0x82FF lies
                // between the two.
                const uint32_t shift = 8 * (length - 1 - i);
                const uint8_t lo = static_cast<uint8_t>(range.lo >> shift);
                const uint8_t hi = static_cast<uint8_t>(range.hi >> shift);
                inside = bytes[i] >= lo && bytes[i] <= hi;
            }
            if (inside)
                return length;
        }
    }
    const auto* parent = dynamic_cast<const CMapStm*>(mp_parent.get());
    return parent != nullptr ? parent->CodespaceLength(bytes, count) : 0;
}

uint32_t CMapStm::ReadCode(const uint8_t* bytes, uint32_t count, uint32_t& code,
                           uint32_t& cid) const {
    code = 0;
    cid = 0;
    if (count == 0)
        return 0;
    uint32_t used = ReadMappedCode(bytes, count, code, cid);
    if (used != 0)
        return used;
    // No mapping: the code still takes its codespace length, as CID 0.
    used = CodespaceLength(bytes, count);
    if (used != 0) {
        code = BigEndian(bytes, used);
        cid = 0;
        return used;
    }
    // Nothing fits: one byte is consumed so that a caller walking a string still moves on.
    code = 0;
    cid = 0;
    return 1;
}

} // namespace Fnt
} // namespace PDF
} // namespace vqz
