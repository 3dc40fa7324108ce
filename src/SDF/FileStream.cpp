#include "SDF/FileStream.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Common/CheckedMath.h"
#include "Common/Exception.h"
#include "Filters/CountFilter.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "SDF/Dict.h"
#include "SDF/IObjDocument.h"
#include "SDF/Indirect.h"
#include "SDF/NameIds.h"
#include "SDF/SecurityHandler.h"
#include "SDF/StdSecurityHandler.h"
#include "SDF/StreamDecodeFilter.h"

namespace vqz {
namespace SDF {

namespace {

constexpr char kEndStream[] = "endstream";
constexpr int kEndStreamLength = 9;
// For each prefix of "endstream", the longest proper prefix that is also its
// suffix: after a partial match the search goes on from there, so that a
// keyword starting inside the partial match is not skipped.
constexpr int kEndStreamBorder[kEndStreamLength] = {0, 0, 0, 0, 0, 0, 1, 0, 0};
constexpr char kEndObj[] = "endobj";
constexpr int kEndObjLength = 6;
// White-space bytes allowed between the data and "endstream" when /Length is
// checked.
constexpr int kMaxBlanksBeforeEnd = 64;

// The document object serves the stream data.
IStreamDocument& StreamDocument(IObjDocument& doc) {
    auto* stream_doc = dynamic_cast<IStreamDocument*>(&doc);
    VQZ_CHECK(stream_doc, "Stm -> NULL doc");
    return *stream_doc;
}

// A stored length as unsigned 64 bits; values out of range saturate.
uint64_t ToLength(double value) {
    if (!(value > 0))
        return 0;
    if (value >= 18446744073709551616.0)
        return UINT64_MAX;
    return static_cast<uint64_t>(value);
}

// Whether `handler` is a standard handler whose streams are encrypted with
// AES.
bool UsesStreamAES(const SecurityHandler* handler) {
    const auto* standard = dynamic_cast<const StdSecurityHandler*>(handler);
    return standard && standard->IsStreamAES();
}

bool IsPdfWhiteSpace(int byte) {
    return byte == 0 || byte == 9 || byte == 10 || byte == 12 || byte == 13 || byte == 32;
}

// Byte source of the length search: counts the bytes taken from the start
// and can hand back bytes it has taken, which are then read again.
class LengthScanner {
public:
    explicit LengthScanner(Filters::Filter& input) : m_reader(input) {}

    int Get() {
        int byte;
        if (!m_pending.empty()) {
            byte = m_pending.back();
            m_pending.pop_back();
        } else {
            byte = m_reader.Get();
        }
        VQZ_CHECK(byte != EOF, "Unexpected end of stream");
        m_recent[m_pos % kRecent] = static_cast<uint8_t>(byte);
        ++m_pos;
        return byte;
    }
    int Peek() {
        const int byte = Get();
        Unget({static_cast<uint8_t>(byte)});
        return byte;
    }
    // Hands back `bytes` (in the order they were taken).
    void Unget(const std::vector<uint8_t>& bytes) {
        for (auto it = bytes.rbegin(); it != bytes.rend(); ++it)
            m_pending.push_back(*it);
        m_pos -= bytes.size();
    }
    uint64_t Position() const { return m_pos; }
    // The byte taken at `pos`, one of the last kRecent bytes taken.
    uint8_t At(uint64_t pos) const { return m_recent[pos % kRecent]; }

private:
    static constexpr uint64_t kRecent = 16;
    Filters::FilterReader m_reader;
    std::vector<uint8_t> m_pending;
    uint8_t m_recent[kRecent] = {};
    uint64_t m_pos = 0;
};

} // namespace

FileStream::FileStream(Dict* dict, int64_t data_offset, uint32_t crypt_obj_num,
                       uint16_t crypt_gen_num, bool is_new_data)
    : Stream(dict), m_data_offset(data_offset), m_crypt_obj_num(crypt_obj_num),
      m_crypt_gen_num(crypt_gen_num), m_is_new_data(is_new_data) {}

FileStream::~FileStream() = default;

IObjDocument* FileStream::GetDocObjects() const {
    return mp_owner ? mp_owner->GetDocObjects() : nullptr;
}

bool FileStream::FindLength(uint64_t& length) const {
    const Obj* value = GetStreamDict()->FindObj(Names::e_Length);
    if (!value || !value->IsNumber())
        return false;
    length = ToLength(value->GetNumber());
    return true;
}

uint64_t FileStream::CalcStmLength(Filters::Filter& input) const {
    LengthScanner scan(input);
    int matched = 0;
    for (;;) {
        const int byte = scan.Get();
        while (matched > 0 && byte != kEndStream[matched])
            matched = kEndStreamBorder[matched - 1];
        if (byte == kEndStream[matched])
            ++matched;
        if (matched < kEndStreamLength)
            continue;
        matched = 0;
        // The data ends before the keyword and the end-of-line before it.
        uint64_t length = scan.Position() - kEndStreamLength;
        if (length >= 1 && scan.At(length - 1) == '\n') {
            --length;
            if (length >= 1 && scan.At(length - 1) == '\r')
                --length;
        } else if (length >= 1 && scan.At(length - 1) == '\r') {
            --length;
        }

        // White space and comments, then "endobj" or the search goes on.
        for (;;) {
            const int next = scan.Peek();
            if (IsPdfWhiteSpace(next)) {
                scan.Get();
            } else if (next == '%') {
                scan.Get();
                for (int c = scan.Get(); c != '\n' && c != '\r'; c = scan.Get()) {
                }
            } else {
                break;
            }
        }
        std::vector<uint8_t> taken;
        while (taken.size() < static_cast<size_t>(kEndObjLength)) {
            taken.push_back(static_cast<uint8_t>(scan.Get()));
            if (taken.back() != static_cast<uint8_t>(kEndObj[taken.size() - 1]))
                break;
        }
        if (taken.size() < static_cast<size_t>(kEndObjLength) ||
            taken.back() != static_cast<uint8_t>(kEndObj[kEndObjLength - 1])) {
            scan.Unget(taken);
            continue;
        }

        const_cast<FileStream*>(this)->PutNumber(Names::e_Length, static_cast<double>(length));
        return length;
    }
}

std::unique_ptr<Filters::Filter> FileStream::GetRawStream(bool decrypt) const {
    IObjDocument* d = GetDocObjects();
    VQZ_CHECK(d, "Stm -> NULL doc");
    IStreamDocument& doc = StreamDocument(*d);
    std::unique_ptr<Filters::Filter> reader =
        m_is_new_data ? doc.GetTempFileReader() : doc.CloneInputFilter();
    VQZ_CHECK(reader, "The document has no input to read the stream from");
    reader->Seek(m_data_offset, Filters::Filter::e_begin);
    uint64_t length = 0;
    if (m_is_new_data) {
        if (!FindLength(length)) {
            length = CalcStmLength(*reader);
            reader->Seek(m_data_offset, Filters::Filter::e_begin);
        }
    } else {
        length = InputDataLength(doc, *reader);
    }
    reader->SetStreamLength(length);
    if (decrypt && !m_is_new_data && doc.HasReadSecurityHandler()) {
        SecurityHandler* handler = doc.GetReadSecurityHandler();
        VQZ_CHECK(handler, "The document has no security handler to decrypt the stream with");
        if (UsesDocumentCrypt(*handler))
            return handler->CreateDecryptFilter(std::move(reader), m_crypt_obj_num,
                                                m_crypt_gen_num);
    }
    return reader;
}

bool FileStream::EndsWhereLengthSays(Filters::Filter& input, uint64_t length) const {
    if (length > static_cast<uint64_t>(INT64_MAX - m_data_offset))
        return false;
    try {
        input.Seek(m_data_offset + static_cast<int64_t>(length), Filters::Filter::e_begin);
    } catch (const Common::Exception&) {
        return false;  // past the end of the input
    }
    Filters::FilterReader reader(input);
    int byte = reader.Get();
    // Line ends and blanks may stand between the data and the keyword.
    for (int i = 0; i < kMaxBlanksBeforeEnd && IsPdfWhiteSpace(byte); ++i)
        byte = reader.Get();
    char text[kEndStreamLength] = {};
    size_t n = 0;
    for (; byte >= 0; byte = reader.Get()) {
        text[n++] = static_cast<char>(byte);
        if (n == sizeof text)
            break;
    }
    reader.ReleaseWindow();
    return (n >= static_cast<size_t>(kEndStreamLength) &&
            std::memcmp(text, kEndStream, kEndStreamLength) == 0) ||
           (n >= static_cast<size_t>(kEndObjLength) &&
            std::memcmp(text, kEndObj, kEndObjLength) == 0);
}

uint64_t FileStream::InputDataLength(IStreamDocument& doc, Filters::Filter& input) const {
    uint64_t length = 0;
    const bool has_length = FindLength(length);
    if (m_length_checked && has_length)
        return length;
    if (has_length && EndsWhereLengthSays(input, length)) {
        m_length_checked = true;
        input.Seek(m_data_offset, Filters::Filter::e_begin);
        return length;
    }
    // No /Length, or one that does not end at "endstream" (0 before real
    // data, past the end of the file, ...): the data reaches the
    // "endstream" found after it.
    input.Seek(m_data_offset, Filters::Filter::e_begin);
    const uint64_t data_start = static_cast<uint64_t>(m_data_offset);
    try {
        VQZ_CHECK(data_start < doc.GetNoStreamEndFrom(), "Unexpected end of stream");
        length = CalcStmLength(input);
    } catch (const Common::Exception&) {
        if (data_start < doc.GetNoStreamEndFrom())
            doc.SetNoStreamEndFrom(data_start);
        if (!has_length)
            throw;
        // Without an end to find, /Length is all there is (a file cut short
        // inside the data holds less: see HeldLength).
        m_end_not_found = true;
    }
    m_length_checked = true;
    input.Seek(m_data_offset, Filters::Filter::e_begin);
    return length;
}

bool FileStream::UsesDocumentCrypt(const SecurityHandler& handler) const {
    Dict& dict = *GetStreamDict();
    const Obj* type = dict.FindObj(Names::e_Type);
    if (type && type->IsName() && std::strcmp(type->GetName(), "XRef") == 0)
        return false;
    if (type && type->IsName() && std::strcmp(type->GetName(), "Metadata") == 0) {
        const auto* standard = dynamic_cast<const StdSecurityHandler*>(&handler);
        if (standard && !standard->GetEncryptMetadata())
            return false;
    }
    const Obj* filter = dict.FindObj(Names::e_Filter);
    if (filter && filter->IsArray())
        filter = filter->Size() > 0 ? const_cast<Obj*>(filter)->GetAt(0) : nullptr;
    if (filter && filter->IsIndirect())
        filter = const_cast<Obj*>(filter)->GetDirectObj();
    return !(filter && filter->IsName() && std::strcmp(filter->GetName(), "Crypt") == 0);
}

uint64_t FileStream::HeldLength(IStreamDocument& doc, uint64_t length) const {
    std::unique_ptr<Filters::Filter> input = doc.CloneInputFilter();
    if (!input || !input->CanSeek())
        return length;
    input->Seek(0, Filters::Filter::e_end);
    const uint64_t end = input->Tell();
    const uint64_t start = static_cast<uint64_t>(m_data_offset);
    const uint64_t held = end > start ? end - start : 0;
    return held < length ? held : length;
}

void FileStream::SetDirectLength(uint64_t length) const {
    Dict& dict = *GetStreamDict();
    auto it = dict.Find(Names::e_Length);
    if (it != dict.DictEnd() && it->second && !it->second->IsIndirect() &&
        it->second->IsNumber())
        it->second->SetNumber(static_cast<double>(length));
    else
        dict.PutNumber(Names::e_Length, static_cast<double>(length));
}

uint64_t FileStream::GetRawStreamLength() const {
    uint64_t length = 0;
    if ((m_is_new_data || m_length_checked) && FindLength(length))
        return length;
    GetRawStream(false);
    auto it = const_cast<FileStream*>(this)->Get(Names::e_Length);
    return ToLength(it->second->GetNumber());
}

std::unique_ptr<Filters::Filter> FileStream::GetDecodedStream(bool skip_last_filter) const {
    std::unique_ptr<Filters::Filter> chain = GetRawStream(true);
    Dict& dict = *GetStreamDict();
    Obj* filter = dict.FindObj(Names::e_Filter);
    if (!filter)
        return chain;
    Obj* params = dict.FindObj(Names::e_DecodeParms);
    if (filter->IsArray()) {
        size_t count = filter->Size();
        if (skip_last_filter && count > 0)
            --count;
        const bool params_per_entry = params && params->IsArray();
        for (size_t i = 0; i < count; ++i) {
            const Obj* entry_params =
                params_per_entry && params->Size() > i ? params->GetAt(i) : nullptr;
            chain = StreamCreateDecodeFilter(filter->GetAt(i), entry_params, std::move(chain), this);
        }
        return chain;
    }
    if (skip_last_filter)
        return chain;
    return StreamCreateDecodeFilter(filter, params, std::move(chain), this);
}

void FileStream::SetStreamData(const uint8_t* data, size_t size,
                               std::unique_ptr<Filters::Filter> chain) {
    IObjDocument* d = GetDocObjects();
    VQZ_CHECK(d, "Stm -> NULL doc");
    CreateIndirectHelper(*d, nullptr, data, size, std::move(chain), nullptr, mp_owner);
}

Indirect* FileStream::CreateIndirectHelper(IObjDocument& doc, Filters::FilterReader* reader,
                                           const uint8_t* data, size_t size,
                                           std::unique_ptr<Filters::Filter> chain, Dict* dict,
                                           Indirect* obj_to_update) {
    std::unique_ptr<Dict> given_dict(dict);
    VQZ_CHECK(!(reader && (data || size)), "The data comes either from a reader or from a buffer");

    std::unique_ptr<Filters::Filter> sink = StreamDocument(doc).GetTempFileWriter();
    Filters::Filter* sink_filter = sink.get();
    sink->Seek(0, Filters::Filter::e_end);
    {
        // Handed to the sink, which counts it in its Tell; it goes into the
        // file with the data, by the flush after them (one write, not two).
        Filters::FilterWriter head(*sink);
        head.WriteBuffer("stream\r", 7);
        head.ReleaseWindow();
    }
    const uint64_t data_start = sink->Tell();

    FileStream* fstm_obj = nullptr;
    Indirect* stm_obj = nullptr;
    if (!obj_to_update) {
        fstm_obj = new FileStream(given_dict.release(), static_cast<int64_t>(data_start), 0, 0, true);
        stm_obj = doc.AddObj(fstm_obj);
    } else {
        VQZ_CHECK(obj_to_update->IsStream() && obj_to_update->IsIndirect (), "Wrong object type");
        stm_obj = obj_to_update;
        fstm_obj = dynamic_cast<FileStream*>(stm_obj->GetObj());
        VQZ_CHECK(fstm_obj && stm_obj, "Wrong object type");
        fstm_obj->m_data_offset = static_cast<int64_t>(data_start);
        fstm_obj->m_is_new_data = true;
    }
    VQZ_CHECK(fstm_obj && stm_obj, "Wrong object type");
    stm_obj->SetDirty(true);

    size_t chain_length = 0;
    for (Filters::Filter* f = chain.get(); f; f = f->GetAttachedFilter())
        ++chain_length;
    if (chain_length > 1) {
        Obj* names = fstm_obj->PutArray(Names::e_Filter);
        for (Filters::Filter* f = chain.get(); f; f = f->GetAttachedFilter())
            names->InsertName(0, f->GetDecodeName());
    } else if (chain_length == 1) {
        fstm_obj->PutName(Names::e_Filter, chain->GetDecodeName());
    } else {
        fstm_obj->Erase(Names::e_Filter);
    }
    if (chain)
        chain->GetSourceFilter()->AttachFilter(std::move(sink));
    Filters::Filter& head = chain ? *chain : *sink;

    {
        Filters::FilterWriter writer(head);
        if (reader) {
            std::vector<uint8_t> buffer(kCopyChunk);
            for (uint64_t n; (n = reader->Read(buffer.data(), buffer.size())) > 0;)
                writer.WriteBuffer(buffer.data(), n);
        } else if (size > 0) {
            writer.WriteBuffer(data, size);
        }
        // Encoded data is complete only once the chain is flushed; plain data
        // stays in the sink's buffer, to go out with the end of the record
        // in one write.
        if (chain)
            writer.FlushAll();
        else
            writer.ReleaseWindow();
    }

    const uint64_t length = sink_filter->Tell() - data_start;
    Obj* stored = fstm_obj->FindObj(Names::e_Length);
    if (stored && stored->IsNumber())
        stored->SetNumber(static_cast<double>(length));
    else
        fstm_obj->PutNumber(Names::e_Length, static_cast<double>(length));

    Filters::FilterWriter tail(*sink_filter);
    tail.WriteBuffer("\rendstream\r", 11);
    tail.FlushAll();
    return stm_obj;
}

uint64_t FileStream::WriteData(Filters::FilterWriter& writer, bool write_data) const {
    IObjDocument* d = GetDocObjects();
    VQZ_CHECK(d, "Stm -> NULL doc");
    IStreamDocument& doc = StreamDocument(*d);
    SecurityHandler* source = nullptr;
    if (!m_is_new_data && doc.HasReadSecurityHandler()) {
        source = doc.GetReadSecurityHandler();
        VQZ_CHECK(source, "The document has no security handler to decrypt the stream with");
        if (!UsesDocumentCrypt(*source))
            source = nullptr;
    }
    // What the writing handler would not decrypt when the copy is read
    // back is written as it is.
    SecurityHandler* target = nullptr;
    if (doc.HasSecurityHandler()) {
        target = doc.GetSecurityHandler();
        VQZ_CHECK(target, "The document has no security handler to encrypt the stream with");
        if (!UsesDocumentCrypt(*target))
            target = nullptr;
    }

    // AES adds block padding and an initialisation vector. Data read with
    // AES is counted as it deciphers: a stream written by another program
    // may hold no vector, or padding that is not whole, and is written back
    // with both.
    const uint64_t length = GetRawStreamLength();
    // A copy holds the data the input has: its /Length says so.
    uint64_t written_length =
        !m_is_new_data && m_end_not_found ? HeldLength(doc, length) : length;
    const bool source_aes = UsesStreamAES(source);
    const bool target_aes = UsesStreamAES(target);
    if (source_aes || target_aes) {
        uint64_t plain_length = written_length;
        if (source_aes) {
            std::unique_ptr<Filters::Filter> plain = GetRawStream(true);
            Filters::FilterReader plain_reader(*plain);
            std::vector<uint8_t> buffer(kCopyChunk);
            plain_length = 0;
            for (uint64_t n; (n = plain_reader.Read(buffer.data(), buffer.size())) > 0;)
                plain_length = Common::CheckedAdd(plain_length, n);
        }
        written_length =
            target_aes ? Common::CheckedAdd(plain_length, uint64_t{16 - plain_length % 16 + 16})
                       : plain_length;
    }
    const bool changed = written_length != length;
    if (changed)
        SetDirectLength(written_length);
    GetStreamDict()->Write(writer);
    writer.WriteBuffer("\rstream\n", 8);
    if (changed)
        SetDirectLength(length);
    writer.Flush();
    const uint64_t data_offset = writer.GetFilter().Tell();

    if (write_data) {
        std::unique_ptr<Filters::Filter> raw = GetRawStream(true);
        if (target) {
            m_crypt_obj_num = GetObjNum();
            m_crypt_gen_num = GetGenNum();
            raw = target->CreateEncryptFilter(std::move(raw), m_crypt_obj_num, m_crypt_gen_num);
        }
        Filters::FilterReader raw_reader(*raw);
        writer.WriteFilter(raw_reader);
        // What was measured for the stream is what it writes.
        writer.Flush();
        const uint64_t copied = writer.GetFilter().Tell() - data_offset;
        VQZ_CHECK(copied == written_length,
                  "The data of stream %u gave %llu bytes where %llu were counted", GetObjNum(),
                  static_cast<unsigned long long>(copied),
                  static_cast<unsigned long long>(written_length));
    } else {
        // Counted, not written: only for counting outputs.
        Filters::Filter& out = writer.GetFilter();
        for (uint64_t left = written_length; left > 0;) {
            const uint64_t room = out.Size();
            VQZ_CHECK(room > 0, "Output stream is corrupt");
            const uint64_t n = room < left ? room : left;
            out.Consume(n);
            left -= n;
        }
    }
    writer.WriteBuffer("\nendstream", 10);
    if (write_data && changed)
        SetDirectLength(written_length);
    return data_offset;
}

void FileStream::Write(Filters::FilterWriter& writer) const {
    const uint64_t offset = WriteData(writer, true);
    m_data_offset = static_cast<int64_t>(offset);
    m_is_new_data = false;
    // The copy just written ends where its /Length says.
    m_end_not_found = false;
    m_length_checked = true;
}

uint64_t FileStream::GetWrittenLength() const {
    Filters::CountFilter counter;
    Filters::FilterWriter writer(counter);
    WriteData(writer, false);
    writer.Flush();
    return counter.Count();
}

} // namespace SDF
} // namespace vqz
