// A CMap read from CMap syntax: an embedded CMap stream of a document, or a
// predefined CMap of the resource document.
//
// Mappings are kept per code length (1 to 4 bytes). A single code maps to a
// value; a range lo..hi keeps its value under lo and an end marker under hi,
// and a code inside it takes the value with the last element increased by
// its distance from lo. A value is a run of numbers: the CID for a CID
// mapping, the UTF-16 units of the destination for a Unicode mapping. The
// first definition of a code wins. Codes no mapping holds are looked up in
// the parent (the CMap named by usecmap or UseCMap).
//
// Codespace ranges are kept too: a code that no mapping holds still takes the
// length of the codespace range it falls in, so one unmapped code does not
// shift the codes after it.
#pragma once

#include <map>
#include <memory>

#include "PDF/Font/CMap.h"

namespace vqz {
namespace Filters {
class Filter;
}
namespace PDF {
namespace Fnt {

class CMapStm : public CMap {
public:
    // Mappings a CMap may hold; a CMap with more is refused.
    static constexpr size_t kMaxEntries = size_t{1} << 21;
    // Longest code, in bytes.
    static constexpr int kMaxCodeLength = 4;

    // An embedded CMap stream of a document; its dictionary's UseCMap names
    // the parent. Syntax errors throw.
    CMapStm(SDF::Obj* stream, Chain& chain);
    // A predefined CMap named `name` read from its decoded program.
    CMapStm(const std::string& name, Filters::Filter& program, Chain& chain);
    ~CMapStm() override;

    uint32_t MapToCID(uint32_t code) const override;
    uint32_t ReadCode(const uint8_t* bytes, uint32_t count, uint32_t& code,
                      uint32_t& cid) const override;
    bool MapToUnicode(uint32_t code, char16_t* buffer, int size, int& count) const override;
    SDF::Obj* GetSDFObj() const override { return mp_stream; }
    std::string GetName() const override { return m_name; }
    // An embedded stream's WMode entry, when it has one, decides.
    bool IsHorizontal() const override;

    // What the parser enters. `length` is the code length in bytes (1 to 4);
    // `values` holds `n` numbers (n > 0). Codes already defined are kept.
    void AddSingle(int length, uint32_t code, const int32_t* values, size_t n);
    // A range lo..hi (lo < hi; equal codes are a single code).
    void AddRange(int length, uint32_t lo, uint32_t hi, const int32_t* values, size_t n);
    void AddCodespace(int length, uint32_t lo, uint32_t hi);
    // Replaces the parent.
    void SetParent(std::unique_ptr<CMap> parent) { mp_parent = std::move(parent); }
    void SetVertical() { m_horizontal = false; }

private:
    // Where a value's numbers lie in m_values; length 0 marks a range end.
    struct Value {
        uint32_t offset;
        uint32_t length;
    };
    // A value found for a code: its numbers, with `delta` added to the last.
    struct Match {
        const int32_t* values = nullptr;
        uint32_t length = 0;
        uint32_t delta = 0;
        int32_t At(uint32_t i) const {
            return static_cast<int32_t>(static_cast<uint32_t>(values[i]) +
                                        (i + 1 == length ? delta : 0u));
        }
    };
    struct Codespace {
        uint32_t lo;
        uint32_t hi;
    };
    using Table = std::map<uint32_t, Value>;

    void Parse(Filters::Filter& program, Chain& chain);
    Value Store(const int32_t* values, size_t n);
    void CountEntry();
    // The mapping of a code of `length` bytes in this CMap alone.
    bool Lookup(int length, uint32_t code, Match& match) const;
    // The first mapping of lengths 1 to 4 in this CMap alone.
    bool LookupAnyLength(uint32_t code, Match& match) const;
    // Reads a code by the mappings of this CMap and its parents; 0 when
    // none holds it (an identity parent holds every code).
    uint32_t ReadMappedCode(const uint8_t* bytes, uint32_t count, uint32_t& code,
                            uint32_t& cid) const;
    // The length of the codespace range (of this CMap, else of its parents)
    // that holds the first bytes; 0 for none.
    uint32_t CodespaceLength(const uint8_t* bytes, uint32_t count) const;

    Table m_single[kMaxCodeLength];
    Table m_range[kMaxCodeLength];
    std::vector<int32_t> m_values;
    std::vector<Codespace> m_codespace[kMaxCodeLength];
    size_t m_entries = 0;
    SDF::Obj* mp_stream = nullptr;
    std::string m_name;
    std::unique_ptr<CMap> mp_parent;
};

} // namespace Fnt
} // namespace PDF
} // namespace vqz
