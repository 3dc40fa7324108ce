// A pull-style XML reader over the Expat parser: each Advance() parses just
// far enough to deliver the next element that starts at the target depth.
//
// Typical walk: Advance() until it returns false; after a delivered element,
// m_target_depth += 1 steps into its children; when Advance() returns false,
// m_target_depth -= 1 returns to the parent's level.
//
// Names with a namespace arrive as "URI@local-name". Malformed input raises
// "XML Parsing error".
#pragma once

#include <cstdint>
#include <string>

#include "Filters/FilterReader.h"

struct XML_ParserStruct;

namespace vqz {
namespace XML {

class XMLParser {
public:
    // Reads from `reader`, which must outlive the parser.
    explicit XMLParser(Filters::FilterReader& reader);
    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;
    ~XMLParser();

    // True when an element starting at m_target_depth was delivered (m_name,
    // m_attrs and m_element_depth describe it); false when the element that
    // encloses the target depth has ended or the input is exhausted.
    bool Advance();

    // Public state: the caller reads the element fields and sets the target
    // depth directly.
    Filters::FilterReader* m_reader;
    bool m_end = false;
    uint32_t m_depth = 0;           // elements open at this point of the input
    uint32_t m_element_depth = 0;   // depth of the last delivered element
    int32_t m_target_depth = 0;     // depth whose elements are delivered
    const char* m_name = nullptr;   // valid until the next Advance()
    const char** m_attrs = nullptr; // name, value, ..., null; valid until the next Advance()
    bool m_collect_text = false;
    std::string m_text;

private:
    static void StartElement(void* user, const char* name, const char** attrs);
    static void EndElement(void* user, const char* name);
    void Suspend();

    XML_ParserStruct* m_parser;
};

} // namespace XML
} // namespace vqz
