// A stream object read from a document's input by the parsers.
//
// Its dictionary lives in memory; its data stays in the input from a fixed
// offset on and is read, measured and decoded on demand through an
// independent reader over the input. The parsers make every stream they meet
// through MakeParsedStream, so the whole document layer sees one kind of
// stream read from a file.
#pragma once

#include <cstdint>
#include <memory>

#include "SDF/Stream.h"

namespace vqz {
namespace Filters {
class Filter;
}
namespace SDF {

class DocImpl;
class Dict;

class ParsedStream final : public Stream {
public:
    // Takes over `dict`. `data_offset` is the position of the first data
    // byte in the document's input; the numbers are those of the object
    // header the stream was read under.
    ParsedStream(DocImpl* doc, Dict* dict, uint64_t data_offset, int32_t obj_num,
                 uint16_t gen_num);

    using Obj::GetDecodedStream;
    bool IsNewStream() const override { return false; }
    // /Length when it is a number 0 or more, else the distance to the next
    // "endstream" (which is also stored as /Length).
    uint64_t GetRawStreamLength() const override;
    // The encoded bytes. Decryption is not available: an encrypted document
    // never opens, so `decrypt` changes nothing.
    std::unique_ptr<Filters::Filter> GetRawStream(bool decrypt) const override;
    // The raw data through the decoders of /Filter with their /DecodeParms.
    std::unique_ptr<Filters::Filter> GetDecodedStream(bool skip_last_filter) const override;

    uint64_t GetDataOffset() const { return m_data_offset; }
    int32_t GetCryptObjNum() const { return m_crypt_obj_num; }
    uint16_t GetCryptGenNum() const { return m_crypt_gen_num; }

private:
    // Finds "endstream" from the data start; the bytes before it, less one
    // end-of-line, are the data.
    uint64_t CalcStmLength() const;

    DocImpl* mp_document;
    uint64_t m_data_offset;
    int32_t m_crypt_obj_num;
    uint16_t m_crypt_gen_num;
};

// The stream object the parsers make for `dict` followed by data at
// `data_offset` in the document's input.
Obj* MakeParsedStream(DocImpl* doc, Dict* dict, uint64_t data_offset, int32_t obj_num,
                      uint16_t gen_num);

} // namespace SDF
} // namespace vqz
