// A test-side reader of the built-in resource document: just enough PDF
// syntax (cross-reference table, objects, flat dictionaries) to check the
// bytes without the SDK's own parser.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vqz::test {

struct XrefEntry {
    unsigned long long offset = 0;  // or next free object
    int generation = 0;
    bool inUse = false;
};

struct Ref {
    int num = 0;
    int gen = 0;
};

// One indirect object: its dictionary (or other object) text and, for a
// stream, the stored bytes between "stream" LF and LF "endstream".
struct RawObject {
    int num = 0;
    int gen = 0;
    std::string body;        // the object's text up to "stream" or "endobj"
    std::string stored;      // stream bytes, empty for other objects
    bool isStream = false;
};

// Key -> raw value text of a dictionary's top level ("<< ... >>").
using FlatDict = std::map<std::string, std::string>;
FlatDict ParseDict(std::string_view text);
Ref ParseRef(const std::string& value);
std::vector<std::string> ParseArray(const std::string& value);  // flat arrays only

class ResourceDocView {
public:
    explicit ResourceDocView(std::string_view bytes);

    std::string_view Bytes() const { return m_bytes; }
    size_t XrefOffset() const { return m_xrefOffset; }
    const std::vector<XrefEntry>& Xref() const { return m_xref; }
    const FlatDict& Trailer() const { return m_trailer; }

    // The object at the table's offset for `num`; fails the test when its
    // framing ("N G obj" CR ... "endobj" CR) is broken.
    RawObject Object(int num) const;
    RawObject Object(const Ref& ref) const { return Object(ref.num); }

private:
    std::string_view m_bytes;
    size_t m_xrefOffset = 0;
    std::vector<XrefEntry> m_xref;
    FlatDict m_trailer;
};

// The stream's data through the raw LZMA decoder: the stored form's 5-byte
// header, then LZMA1 data that must end with its end marker exactly at the
// end of the stored bytes.
std::string LzmaDecodeStored(const std::string& stored);

// The data of a zlib stream.
std::string Inflate(const unsigned char* data, size_t size);

} // namespace vqz::test
