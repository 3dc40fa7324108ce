// The stream object whose data stays outside memory: in the document's input
// (streams read by the parsers) or in the document's temporary file (streams
// created or refilled by the program). Readers over the data are opened on
// demand; the dictionary is held like any other object.
//
// Record of new data in the temporary file, appended at its end (earlier
// records of a refilled stream stay as dead bytes):
//   "stream" CR <encoded data> CR "endstream" CR
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "SDF/Stream.h"

namespace vqz {
namespace Filters {
class Filter;
class FilterReader;
class FilterWriter;
} // namespace Filters
namespace SDF {

class Dict;
class IObjDocument;
class Indirect;
class SecurityHandler;

// What a file stream needs of its document beyond IObjDocument. The document
// object implements both.
class IStreamDocument {
public:
    virtual ~IStreamDocument() = default;
    // An independent reader over the document's input (null without input).
    virtual std::unique_ptr<Filters::Filter> CloneInputFilter() = 0;
    // A new reader over the temporary file as written so far.
    virtual std::unique_ptr<Filters::Filter> GetTempFileReader() = 0;
    // A new output filter over the open temporary file.
    virtual std::unique_ptr<Filters::Filter> GetTempFileWriter() = 0;
    // Whether data read from the input is decrypted (the reading security
    // handler), and whether data written is encrypted (the current handler).
    virtual bool HasReadSecurityHandler() const = 0;
    virtual bool HasSecurityHandler() const = 0;
    // Those handlers (null without one).
    virtual SecurityHandler* GetReadSecurityHandler() const { return nullptr; }
    virtual SecurityHandler* GetSecurityHandler() const { return nullptr; }
    // The input holds no "endstream" followed by "endobj" at or after this
    // position (UINT64_MAX: not known), so that a failed search for the end
    // of a stream is not repeated for the streams after it.
    virtual uint64_t GetNoStreamEndFrom() const { return UINT64_MAX; }
    virtual void SetNoStreamEndFrom(uint64_t) {}
};

class FileStream final : public Stream {
public:
    // Bytes of the search window a missing length is looked for in at a time.
    static constexpr size_t kCopyChunk = 65536;

    // Takes over `dict` (null: an empty one). `data_offset` is where the data
    // starts in its source; (obj_num, gen_num) are the numbers the data is
    // encrypted under; `is_new_data` says the source is the temporary file.
    FileStream(Dict* dict, int64_t data_offset, uint32_t crypt_obj_num, uint16_t crypt_gen_num,
               bool is_new_data);
    ~FileStream() override;

    // Writes the stream for a save; afterwards it refers to the copy written.
    void Write(Filters::FilterWriter& writer) const override;
    bool IsNewStream() const override { return m_is_new_data; }
    uint64_t GetRawStreamLength() const override;
    using Obj::GetDecodedStream;
    // With `decrypt`, data read from an encrypted document's input comes
    // decrypted.
    std::unique_ptr<Filters::Filter> GetRawStream(bool decrypt) const override;
    std::unique_ptr<Filters::Filter> GetDecodedStream(bool skip_last_filter) const override;
    // Needs the stream to belong to an indirect object of a document.
    void SetStreamData(const uint8_t* data, size_t size,
                       std::unique_ptr<Filters::Filter> chain) override;

    // Makes a new indirect stream (or refills `obj_to_update`) with data from
    // `reader` or from `data`/`size` (exactly one of them), encoded by `chain`
    // (taken over; may be empty). `dict` is taken over (null: an empty one);
    // with `obj_to_update` it is discarded and the stream keeps its own.
    static Indirect* CreateIndirectHelper(IObjDocument& doc, Filters::FilterReader* reader,
                                          const uint8_t* data, size_t size,
                                          std::unique_ptr<Filters::Filter> chain, Dict* dict,
                                          Indirect* obj_to_update);

    // Finds the length of data starting at the reader's position: up to the
    // "endstream" (less the end-of-line before it) that is followed, after
    // white space and comments, by "endobj". Stores it as /Length.
    uint64_t CalcStmLength(Filters::Filter& input) const;

    // Writes dictionary, "stream", data and "endstream" for a save (data only
    // with `write_data`, else counted); answers the offset of the data. Data
    // read from the input is decrypted and data written is encrypted with the
    // document's handlers; /Length tells the written length when the two
    // differ in the AES padding and initialisation vector, or when the input
    // ends inside the data (the copy holds what the input has).
    uint64_t WriteData(Filters::FilterWriter& writer, bool write_data) const;
    // The number of bytes WriteData produces.
    uint64_t GetWrittenLength() const;

    // Where the data is read from and the numbers it is encrypted under. A
    // save that fails puts back what it found before it wrote the stream.
    struct DataSource {
        int64_t offset;
        uint32_t crypt_obj_num;
        uint16_t crypt_gen_num;
        bool is_new;
        bool end_not_found;
    };
    DataSource GetDataSource() const {
        return {m_data_offset, m_crypt_obj_num, m_crypt_gen_num, m_is_new_data, m_end_not_found};
    }
    void SetDataSource(const DataSource& source) const {
        m_data_offset = source.offset;
        m_crypt_obj_num = source.crypt_obj_num;
        m_crypt_gen_num = source.crypt_gen_num;
        m_is_new_data = source.is_new;
        m_end_not_found = source.end_not_found;
    }

    int64_t GetDataOffset() const { return m_data_offset; }
    uint32_t GetCryptObjNum() const { return m_crypt_obj_num; }
    uint16_t GetCryptGenNum() const { return m_crypt_gen_num; }

private:
    IObjDocument* GetDocObjects() const;
    // /Length when it is a number (a referenced one counts); false otherwise.
    bool FindLength(uint64_t& length) const;
    // Sets a direct /Length number (replacing a reference).
    void SetDirectLength(uint64_t length) const;
    // The bytes of `length` that the document's input holds from the data
    // start on: fewer when the file ends inside the data. Asked only of
    // data whose end was not found in the input.
    uint64_t HeldLength(IStreamDocument& doc, uint64_t length) const;
    // Whether the bytes after `length` bytes of data from the data start
    // (white space first) are "endstream" or "endobj".
    bool EndsWhereLengthSays(Filters::Filter& input, uint64_t length) const;
    // The length of data in the document's input: /Length when the data ends
    // there; else the length found by the search for "endstream" (stored as
    // /Length), or /Length after all when the search fails. Checked once.
    uint64_t InputDataLength(IStreamDocument& doc, Filters::Filter& input) const;
    // Whether `handler` (the document's reading or writing handler)
    // decrypts or encrypts the data: not for cross-reference streams, nor
    // when the stream names its own crypt filter first, nor for a metadata
    // stream when the handler leaves metadata in clear (/EncryptMetadata
    // false).
    bool UsesDocumentCrypt(const SecurityHandler& handler) const;

    // Changed by a save or a refill, both of which act on the stream in place.
    mutable int64_t m_data_offset;
    mutable uint32_t m_crypt_obj_num;
    mutable uint16_t m_crypt_gen_num;
    mutable bool m_is_new_data;
    // Whether the length of the data in the input has been checked.
    mutable std::atomic<bool> m_length_checked{false};
    // Whether that check found no "endstream" and kept /Length as it is.
    mutable bool m_end_not_found = false;
};

} // namespace SDF
} // namespace vqz
