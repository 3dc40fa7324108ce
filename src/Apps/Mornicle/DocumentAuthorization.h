// Opens an encrypted document for reading: the password of the command line
// first, then up to three passwords typed at a prompt; the prompting ends at
// once when nothing more can be read (end of input). Nothing is asked with
// --noprompt or when the host cannot ask (m_can_prompt: the console only
// asks on a terminal). The first prompt names the file; "Wrong password."
// comes only after a password was tried and refused.
#pragma once

#include <string>

#include "Apps/Mornicle/ConverterOptions.h"

namespace vqz {
namespace PDF {
class PDFDoc;
}
} // namespace vqz

namespace imprillo {

// True when the document is not encrypted or a password opened it; a
// password typed at the prompt replaces m_password and so is tried first for
// the documents that follow. On failure the reason is reported ("A valid
// password is required to open: <file> (<why, naming -p>)" when nothing
// could be asked or typed, else "Wrong password. Failed to open: <file>"),
// m_result becomes 5 and the result is false.
// Security handlers that throw (an unknown one) pass their exception on.
bool AuthorizeDocument(vqz::PDF::PDFDoc& document, const std::string& file, ConverterOptions& options);

} // namespace imprillo
