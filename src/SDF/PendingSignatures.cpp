/*
 * Signs registered dictionaries in two passes over a saved file: placeholders of fixed width go
 * out with the objects, and the real values overwrite them once the file is complete. BeginSave
 * must come first, then WriteObjRecordingByteRange for the objects, FillByteRangePlaceholders,
 * FillContentsPlaceholders and FinishSave, in that order. The write step leaves its offsets in
 * m_fields and m_byterange_slots, the range step turns them into m_ranges, and the signing step
 * reads exactly those ranges. Overwriting never changes a length, so offsets taken earlier stay
 * valid throughout.
 */
#include "SDF/PendingSignatures.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/NameIds.h"
#include "SDF/Str.h"

namespace vqz {
namespace SDF {

namespace {

// The bytes fed to a builder to learn the length of its values.
constexpr uint8_t kProbe[] = {0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B};

bool KeyStartsWith(const char* key, const char* word) {
    return std::strncmp(key, word, std::strlen(word)) == 0;
}

} // namespace

// There is one builder per handler id, shared by every field registered with that id, which is why
// the code clears it around each use.
void PendingSignatures::AddHandler(uint64_t handler_id, std::unique_ptr<SignatureBuilder> builder) {
    VQZ_CHECK(builder != nullptr, "A signature handler needs a builder");
    m_handlers[handler_id] = std::move(builder);
}

void PendingSignatures::Register(Indirect& signature, uint64_t handler_id) {
    Field& field = m_fields[&signature];
    // Registering an entry again starts it afresh, dropping any offset or value left from a save.
    field = Field();
    field.handler_id = handler_id;
}

std::vector<Indirect*> PendingSignatures::GetRegistered() const {
    std::vector<Indirect*> entries;
    // The map is keyed by address, so this order is neither that of registration nor that of the
    // file.
    for (const auto& [entry, field] : m_fields)
        entries.push_back(const_cast<Indirect*>(entry));
    return entries;
}

void PendingSignatures::BeginSave() {
    m_ranges.clear();
    m_byterange_slots.clear();
    for (auto& [entry, field] : m_fields) {
        field.contents_offset = -1;
        field.contents_length = 0;
        field.value.clear();
        // FinishSave drops the entries with this flag set, so a flag left by an earlier,
        // unfinished save must not survive into this one.
        field.signed_here = false;
    }
}

bool PendingSignatures::WriteObjRecordingByteRange(Filters::FilterWriter& writer, Indirect& entry) {
    auto it = m_fields.find(&entry);
    if (it == m_fields.end())
        return false;
    auto handler = m_handlers.find(it->second.handler_id);
    if (handler == m_handlers.end())
        return false;
    // The checks up to here return before anything is written or changed, so on false the caller
    // can still write the object in the ordinary way.
    Obj* dict = entry.GetDirectObj(false);
    if (!dict || !dict->IsDict())
        return false;
    Field& field = it->second;

    // Both placeholders are written even when the dictionary lacks the keys.
    if (!dict->FindObj(Names::e_ByteRange))
        dict->PutArray(Names::e_ByteRange);
    if (!dict->FindObj(Names::e_Contents))
        dict->Put(Names::e_Contents, new Str(std::vector<uint8_t>()));

    // The length of a trial signature sizes the placeholder. Clearing before and after keeps the
    // probe bytes apart from real input. A probe value of 256 bytes gives 256 + 64 = 320 bytes,
    // hence 640 hex digits and, with the angle brackets, a /Contents value 642 bytes long.
    SignatureBuilder& builder = *handler->second;
    std::vector<uint8_t> probe;
    builder.Clear();
    builder.Update(kProbe, sizeof kProbe);
    builder.Finish(probe);
    builder.Clear();
    const size_t placeholder = probe.size() + kContentsSlack;
    // The n /Contents gaps cut the file into n + 1 ranges of two numbers each. Registered entries
    // that end up not being written only make this estimate larger. With one entry and an empty
    // array, four ten-digit numbers, three spaces and two brackets make a slot of 45 bytes.
    const size_t placeholder_numbers = 2 * m_fields.size() + 2;

    Filters::Filter& output = writer.GetFilter();
    // Tell is asked of the underlying filter, so the writer's buffered bytes have to reach it
    // first; the same holds for the flushes around each value below.
    writer.Flush();
    const uint64_t start = output.Tell();
    writer.WriteUInt(entry.GetObjNum());
    writer.WriteUChar(' ');
    writer.WriteUInt16(entry.GetGenNum());
    writer.WriteBuffer(" obj\r<<", 7);
    for (auto item = dict->DictBegin(); item != dict->DictEnd(); ++item) {
        const char* key = item->first->GetName();
        item->first->Write(writer);
        writer.WriteUChar(' ');
        writer.Flush();
        const auto value_start = static_cast<int64_t>(output.Tell());
        const bool is_contents = KeyStartsWith(key, "Contents");
        const bool is_byterange = !is_contents && KeyStartsWith(key, "ByteRange");
        Obj* value = item->second;
        // Whatever the dictionary holds under this key is ignored; only the placeholder is
        // written.
        if (is_contents) {
            writer.WriteUChar('<');
            for (size_t i = 0; i < placeholder; ++i)
                writer.WriteBuffer("00", 2);
            writer.WriteUChar('>');
        } else if (is_byterange) {
            // The numbers the array holds, then the placeholder numbers.
            writer.WriteUChar('[');
            bool first = true;
            if (value && value->IsArray()) {
                for (size_t i = 0, n = value->Size(); i < n; ++i) {
                    if (!first)
                        writer.WriteUChar(' ');
                    value->GetAt(i)->Write(writer);
                    first = false;
                }
            }
            for (size_t i = 0; i < placeholder_numbers; ++i) {
                if (!first)
                    writer.WriteUChar(' ');
                writer.WriteUInt64(kPlaceholderNumber);
                first = false;
            }
            writer.WriteUChar(']');
        } else if (value) {
            value->Write(writer);
        } else {
            writer.WriteBuffer("null", 4);
        }
        writer.Flush();
        const auto value_end = static_cast<int64_t>(output.Tell());
        if (is_byterange) {
            m_byterange_slots.emplace_back(value_start, value_end - value_start);
        } else if (is_contents) {
            // The recorded span includes both angle brackets, so the signed ranges stop before "<"
            // and resume after ">".
            field.contents_offset = value_start;
            field.contents_length = value_end - value_start;
        }
    }
    writer.WriteBuffer(">>\rendobj\r", 10);
    writer.FlushAll();
    entry.SetOffset(start);
    return true;
}

std::vector<std::pair<Indirect*, PendingSignatures::Field*>>
PendingSignatures::WrittenInFileOrder() {
    // The Field pointers point into m_fields and stay valid until their entry is erased there.
    std::vector<std::pair<Indirect*, Field*>> written;
    for (auto& [entry, field] : m_fields)
        if (field.contents_offset >= 0)
            written.emplace_back(const_cast<Indirect*>(entry), &field);
    std::sort(written.begin(), written.end(), [](const auto& a, const auto& b) {
        return a.second->contents_offset < b.second->contents_offset;
    });
    return written;
}

void PendingSignatures::FillByteRangePlaceholders(Filters::Filter& output) {
    m_ranges.clear();
    const auto written = WrittenInFileOrder();
    if (written.empty())
        return;
    output.Seek(0, Filters::Filter::e_end);
    const auto length = static_cast<int64_t>(output.Tell());
    int64_t prev = 0;
    // Each range runs from the end of the previous gap to the start of the next. In a 1000-byte
    // file with a 100-byte /Contents value at 200, the ranges are (0, 200) and (300, 700), written
    // as "[0 200 300 700]".
    for (const auto& [entry, field] : written) {
        m_ranges.emplace_back(prev, field->contents_offset - prev);
        prev = field->contents_offset + field->contents_length;
    }
    m_ranges.emplace_back(prev, length - prev);

    std::string text = "[";
    for (size_t i = 0; i < m_ranges.size(); ++i) {
        if (i > 0)
            text += ' ';
        text += std::to_string(m_ranges[i].first) + " " + std::to_string(m_ranges[i].second);
    }
    text += ']';
    // All slots are checked before the first is overwritten, so a failure here leaves every
    // placeholder as it was.
    for (const auto& [offset, size] : m_byterange_slots)
        VQZ_CHECK(static_cast<int64_t>(text.size()) <= size,
                  "The byte ranges of the signatures (%zu bytes) do not fit the /ByteRange "
                  "placeholder (%lld bytes)",
                  text.size(), static_cast<long long>(size));
    for (const auto& [offset, size] : m_byterange_slots) {
        output.Seek(offset, Filters::Filter::e_begin);
        Filters::FilterWriter writer(output);
        writer.WriteBuffer(text.data(), text.size());
        // Spaces after the closing bracket are plain white space in PDF, so the rest of the slot
        // needs no other filler: 15 characters in a 45-byte slot leave 30 spaces.
        for (int64_t i = static_cast<int64_t>(text.size()); i < size; ++i)
            writer.WriteUChar(' ');
        writer.FlushAll();
    }
}

// The /ByteRange texts lie inside the signed ranges, so they must be final before this runs;
// without m_ranges nothing is signed.
void PendingSignatures::FillContentsPlaceholders(Filters::Filter& input, Filters::Filter& output) {
    const auto written = WrittenInFileOrder();
    if (written.empty() || m_ranges.empty())
        return;
    // The ranges are read back through the other filter, so pending output has to be pushed out
    // first.
    output.Flush();
    std::vector<uint8_t> chunk(kChunk);
    // Every value is computed and checked before any is written.
    for (const auto& [entry, field] : written) {
        auto handler = m_handlers.find(field->handler_id);
        VQZ_CHECK(handler != m_handlers.end(), "Signature object %u has no handler",
                  entry->GetObjNum());
        SignatureBuilder& builder = *handler->second;
        builder.Clear();
        for (const auto& [offset, size] : m_ranges) {
            Filters::FilterReader reader(input);
            reader.Seek(offset, Filters::Filter::e_begin);
            int64_t left = size;
            while (left > 0) {
                const uint64_t want = static_cast<uint64_t>(std::min<int64_t>(left, kChunk));
                const uint64_t got = reader.Read(chunk.data(), want);
                if (got == 0)
                    break;  // the range runs past the end of the output
                builder.Update(chunk.data(), static_cast<size_t>(got));
                left -= static_cast<int64_t>(got);
            }
        }
        builder.Finish(field->value);
        builder.Clear();
        // Two bytes of the span are the angle brackets and each value byte takes two digits: a
        // span of 642 leaves room for 320 bytes.
        const int64_t room = field->contents_length - 2;
        VQZ_CHECK(static_cast<int64_t>(field->value.size()) * 2 <= room,
                  "The signature of object %u (%zu bytes) does not fit its placeholder (%lld "
                  "bytes)",
                  entry->GetObjNum(), field->value.size(), static_cast<long long>(room / 2));
    }
    // No range covers a /Contents value, so writing one signature does not alter the bytes another
    // was computed over.
    for (const auto& [entry, field] : written) {
        output.Seek(field->contents_offset, Filters::Filter::e_begin);
        Filters::FilterWriter writer(output);
        writer.WriteUChar('<');
        writer.WriteHex(field->value.data(), field->value.size());
        // Counting starts after "<" and the digits and stops one short of the end, for ">". A
        // 256-byte value in a 642-byte span gets 128 zeros.
        for (int64_t i = 1 + 2 * static_cast<int64_t>(field->value.size());
             i < field->contents_length - 1; ++i)
            writer.WriteUChar('0');
        writer.WriteUChar('>');
        writer.FlushAll();
        field->signed_here = true;
    }
}

void PendingSignatures::FinishSave() {
    for (auto it = m_fields.begin(); it != m_fields.end();) {
        Field& field = it->second;
        if (!field.signed_here) {
            ++it;
            continue;
        }
        auto* entry = const_cast<Indirect*>(it->first);
        if (Obj* dict = entry->GetDirectObj(false); dict && dict->IsDict()) {
            Obj* ranges = dict->PutArray(Names::e_ByteRange);
            for (const auto& [offset, size] : m_ranges) {
                ranges->PushBackNumber(static_cast<double>(offset));
                ranges->PushBackNumber(static_cast<double>(size));
            }
            std::vector<uint8_t> contents = field.value;
            // The zero digits in the file read back as zero bytes, so the value in memory is
            // extended to the placeholder's full byte count to match.
            contents.resize(static_cast<size_t>((field.contents_length - 2) / 2), 0);
            dict->Put(Names::e_Contents, new Str(std::move(contents)));
            // This comes after both entries are replaced, so the object ends up clean despite
            // those edits.
            entry->SetDirty(false);
        }
        // Erasing yields the next iterator, so the loop advances either here or in the unsigned
        // branch; unsigned entries stay registered for a later save.
        it = m_fields.erase(it);
    }
    // m_ranges is kept, since GetRanges reports it after the save.
    m_byterange_slots.clear();
}

} // namespace SDF
} // namespace vqz
