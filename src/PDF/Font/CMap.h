// A character map: turns the byte strings of a composite font into character
// codes and CIDs (a Type0 font's Encoding), or character codes and CIDs into
// Unicode (ToUnicode entries and the predefined "-UCS2" maps).
//
// CMap::Create makes the right kind from a PDF object: the two identity maps
// by name (CMapIdentity), the predefined maps of the resource document by
// name, and embedded CMap streams (both CMapStm). A CMap does not change
// after it is made, so several threads may use it at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Common/Exception.h"

namespace vqz {
namespace SDF {
class Obj;
}
namespace PDF {
namespace Fnt {

class CMap {
public:
    // A predefined CMap that the resources lack, or cannot read.
    class CMapNotFoundExc : public Common::Exception {
    public:
        using Common::Exception::Exception;
        CMapNotFoundExc(const CMapNotFoundExc&) = default;
        const char* GetTypeName() const override;
    };

    // Names the CMaps being built while a CMap is made, so that a CMap that
    // names itself as its parent, directly or through others, ends.
    class Chain;

    virtual ~CMap();
    CMap(const CMap&) = delete;
    CMap& operator=(const CMap&) = delete;

    // The CMap of `obj`: "Identity-H" and "Identity-V" by name, another name
    // from the resource document's predefined CMaps, a stream as an embedded
    // CMap. Null for an embedded CMap that cannot be read and, without an
    // exception, for a predefined name while the resource document is not
    // open; a name the resources lack throws CMapNotFoundExc.
    static std::unique_ptr<CMap> Create(SDF::Obj* obj);
    // The CMap named `name` (identity or predefined), as Create does.
    static std::unique_ptr<CMap> Create(const char* name);
    // Create, within the chain of CMaps being built.
    static std::unique_ptr<CMap> Create(SDF::Obj* obj, Chain& chain);

    // The CID of a character code; 0 when the CMap has none.
    virtual uint32_t MapToCID(uint32_t code) const = 0;
    // Reads one character code from the `count` bytes at `bytes` (count > 0):
    // the code (its bytes big-endian) and its CID; returns the bytes the code
    // took, from 1 to `count`.
    virtual uint32_t ReadCode(const uint8_t* bytes, uint32_t count, uint32_t& code,
                              uint32_t& cid) const = 0;
    // Writes the UTF-16 units a code maps to, at most `size` of them, into
    // `buffer` and their full number into `count`. False when the code has no
    // mapping (U+FFFD is written then).
    virtual bool MapToUnicode(uint32_t code, char16_t* buffer, int size, int& count) const = 0;
    // The embedded CMap stream, or null.
    virtual SDF::Obj* GetSDFObj() const = 0;
    // The predefined CMap's name; "" for an embedded one.
    virtual std::string GetName() const = 0;
    // Writing mode 0 (horizontal) or 1 (vertical).
    virtual bool IsHorizontal() const { return m_horizontal; }

protected:
    explicit CMap(bool horizontal) : m_horizontal(horizontal) {}

    bool m_horizontal;
};

class CMap::Chain {
public:
    // A chain this long is cut even when it does not loop.
    static constexpr size_t kMaxLength = 16;

    // Whether `name` (or `stream`, when not null) is already being built, or
    // the chain is full; otherwise enters it and answers false. Leave takes
    // the last entry out again.
    bool Enter(const std::string& name, const SDF::Obj* stream);
    void Leave();

private:
    struct Link {
        std::string name;
        const SDF::Obj* stream;
    };
    std::vector<Link> m_links;
};

} // namespace Fnt
} // namespace PDF
} // namespace vqz
