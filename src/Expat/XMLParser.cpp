// The one file that includes Expat. Expat calls back into C++ only through the
// two element handlers, which never throw.
#include "Expat/XMLParser.h"

#include <expat.h>

#include "Common/Exception.h"
#include "Common/LibraryRoutines.h"

namespace vqz {
namespace {

// Expat's routines used here, looked up when XML is first parsed: most runs
// never parse any, and need not load the library.
#define FOLIAN_EXPAT_ROUTINES(X) \
    X(XML_GetBuffer) \
    X(XML_GetParsingStatus) \
    X(XML_ParseBuffer) \
    X(XML_ParserCreateNS) \
    X(XML_ParserFree) \
    X(XML_ResumeParser) \
    X(XML_SetElementHandler) \
    X(XML_SetUserData) \
    X(XML_StopParser)

FOLIAN_LIBRARY_ROUTINES(ExpatRoutines, Expat, FOLIAN_EXPAT_ROUTINES, FOLIAN_EXPAT_SONAME, "XML parser")

} // namespace
} // namespace vqz

#include "Common/Exception.h"

namespace vqz {
namespace XML {

namespace {
// Bytes handed to Expat per parse call.
constexpr int kChunkSize = 4000;
// Joins a namespace URI and a local name.
constexpr XML_Char kNamespaceSeparator = '@';
} // namespace

XMLParser::XMLParser(Filters::FilterReader& reader)
    : m_reader(&reader), m_parser(Expat().XML_ParserCreateNS(nullptr, kNamespaceSeparator)) {
    VQZ_CHECK(m_parser, "XML parser create");
    Expat().XML_SetUserData(m_parser, this);
    Expat().XML_SetElementHandler(m_parser, &XMLParser::StartElement, &XMLParser::EndElement);
}

XMLParser::~XMLParser() { Expat().XML_ParserFree(m_parser); }

void XMLParser::Suspend() {
    // When Expat is finished, already suspended or inside a parameter entity,
    // this only records an error code and parsing goes on.
    Expat().XML_StopParser(m_parser, XML_TRUE);
}

void XMLParser::StartElement(void* user, const char* name, const char** attrs) {
    auto* self = static_cast<XMLParser*>(user);
    if (static_cast<int64_t>(self->m_depth) == self->m_target_depth) {
        self->m_name = name;
        self->m_attrs = attrs;
        self->m_element_depth = self->m_depth;
        self->Suspend();
    }
    ++self->m_depth;
}

void XMLParser::EndElement(void* user, const char*) {
    auto* self = static_cast<XMLParser*>(user);
    --self->m_depth;
    if (static_cast<int64_t>(self->m_depth) >= self->m_target_depth) return;
    self->m_end = true;
    self->Suspend();
}

bool XMLParser::Advance() {
    m_end = false;

    XML_ParsingStatus status;
    Expat().XML_GetParsingStatus(m_parser, &status);
    if (status.parsing == XML_FINISHED) {
        // Everything was read by an earlier call.
        m_end = true;
        return false;
    }
    if (status.parsing == XML_SUSPENDED) {
        switch (Expat().XML_ResumeParser(m_parser)) {
        case XML_STATUS_SUSPENDED: return !m_end;
        case XML_STATUS_ERROR: VQZ_THROW("XML Parsing error");
        default: break;
        }
        Expat().XML_GetParsingStatus(m_parser, &status);
        if (status.parsing == XML_FINISHED) {
            m_end = true;
            return false;
        }
    }

    for (;;) {
        void* buffer = Expat().XML_GetBuffer(m_parser, kChunkSize);
        VQZ_CHECK(buffer, "could not allocate buffer to hold XML data");
        uint64_t got = m_reader->Read(static_cast<uint8_t*>(buffer), kChunkSize);
        bool final_chunk = got == 0;
        switch (Expat().XML_ParseBuffer(m_parser, static_cast<int>(got), final_chunk)) {
        case XML_STATUS_OK:
            if (final_chunk) {
                m_end = true;
                return false;
            }
            break;
        case XML_STATUS_SUSPENDED: return !m_end;
        default: VQZ_THROW("XML Parsing error");
        }
    }
}

} // namespace XML
} // namespace vqz
