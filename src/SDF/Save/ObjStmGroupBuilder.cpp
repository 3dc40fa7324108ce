/*
 * Serializes groups of objects into the two-part data of an object stream and turns their table
 * entries into compressed ones. ObjStmGroupBuilder collects entries in Add, and Flush passes each
 * non-empty group to BuildObjStream, which appends a new stream; FillObjStream does the same for a
 * stream entry that already exists. Both take the data from ObjStreamData first and change the
 * packed entries last, in FinishObjStream, because that step overwrites each entry's offset and
 * generation.
 */
#include "SDF/Save/ObjStmGroupBuilder.h"

#include <memory>

#include "Common/CheckedMath.h"
#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "Filters/FlateEncode.h"
#include "Filters/MemoryFilter.h"
#include "SDF/Dict.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/NameIds.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Save/AppendedStream.h"
#include "SDF/Save/SaveJournal.h"
#include "SDF/Save/UnencryptedScope.h"

namespace vqz {
namespace SDF {

namespace {

// Room reserved per object in the offset part and in the object part.
constexpr size_t kOffsetBytesPerObject = 10;
constexpr size_t kObjectBytesPerObject = 30;

// Objects whose text could run into a following one of the same kinds.
bool NeedsSeparator(const Obj& obj) {
    const Obj::Type type = obj.GetType();
    return type == Obj::e_number || type == Obj::e_null || type == Obj::e_bool ||
           type == Obj::e_name;
}

} // namespace

namespace {

// The decoded data of an object stream holding `entries`; `first` receives
// the length of its offset part. Strings are kept in clear: the stream is
// encrypted as a whole when it is written.
std::vector<uint8_t> ObjStreamData(DocImpl& doc, Indirect* const* entries, size_t count,
                                   uint64_t& first) {
    EncryptStringsSwitch clear_strings(doc, false);
    Filters::MemoryFilter offsets(Common::CheckedMul(count, kOffsetBytesPerObject), false);
    Filters::MemoryFilter objects(Common::CheckedMul(count, kObjectBytesPerObject), false);
    {
        Filters::FilterWriter offset_writer(offsets);
        Filters::FilterWriter object_writer(objects);
        bool previous_needs_separator = false;
        for (size_t i = 0; i < count; ++i) {
            Indirect& entry = *entries[i];
            const Obj* obj = entry.GetObj();
            const bool needs_separator = NeedsSeparator(*obj);
            // Numbers, names and keywords could merge when adjacent, 5 and 7 into 57, whereas a
            // dictionary, array or string brings its own delimiters.
            if (needs_separator && previous_needs_separator)
                object_writer.WriteUChar(' ');
            previous_needs_separator = needs_separator;
            // Count must include the bytes the writer still holds, the separator too, so that the
            // offset names the object's first byte. Object 12 holding 5 and object 15 holding 7
            // give the offset part "12 0 15 2 " and the object part "5 7", with `first` at 10.
            object_writer.Flush();
            offset_writer.WriteUInt(entry.GetObjNum());
            offset_writer.WriteUChar(' ');
            offset_writer.WriteUInt64(objects.Count());
            offset_writer.WriteUChar(' ');
            obj->Write(object_writer);
        }
        offset_writer.FlushAll();
        object_writer.FlushAll();
    }
    first = offsets.Count();
    std::vector<uint8_t> data(offsets.GetBuffer(), offsets.GetBuffer() + offsets.Count());
    data.insert(data.end(), objects.GetBuffer(), objects.GetBuffer() + objects.Count());
    return data;
}

// Turns `entries` into the compressed entries of `stream` and gives it the
// object stream's entries.
void FinishObjStream(Indirect& stream, Indirect* const* entries, size_t count, uint64_t first,
                     SaveJournal* journal) {
    stream.SetGenNum(0);
    const uint32_t stream_num = stream.GetObjNum();
    for (size_t i = 0; i < count; ++i) {
        Indirect& entry = *entries[i];
        if (journal)
            journal->RecordEntry(entry);
        // A compressed entry reuses two fields: the generation holds the index in the stream and
        // the offset holds the stream's object number. The third object of stream 40 gets 2 and
        // 40. The index has 16 bits, so `count` must not exceed 65,536.
        entry.SetGenNum(static_cast<uint16_t>(i));
        entry.SetEntryType(Indirect::e_compressed);
        entry.SetOffset(stream_num);
    }
    stream.PutNumber(Names::e_N, static_cast<double>(count));
    stream.PutNumber(Names::e_First, static_cast<double>(first));
    stream.PutName(Names::e_Type, Names::e_ObjStm);
}

} // namespace

Indirect* BuildObjStream(DocImpl& doc, Indirect* const* entries, size_t count, uint32_t target_num,
                         SaveJournal* journal) {
    if (count == 0)
        return nullptr;
    uint64_t first = 0;
    // Built before the stream is appended, so an object that fails to load does not leave a new
    // stream in the table.
    const std::vector<uint8_t> data = ObjStreamData(doc, entries, count, first);
    Indirect* stream = AppendStream(doc, nullptr, nullptr);
    stream->SetStreamData(data.data(), data.size(), std::make_unique<Filters::FlateEncode>(nullptr));
    if (journal)
        journal->RecordNewEntry(*stream);
    if (target_num != 0) {
        VQZ_CHECK(target_num < doc.GetXRefSize(), "Object number %u is beyond the object table",
                  target_num);
        // The packed numbers are already in the data, so `target_num` must not belong to one of
        // the entries: the exchange would renumber it.
        doc.SwapObjNums(stream->GetObjNum(), target_num);
    }
    // Follows the exchange because the entries store the stream's number as it is at this point.
    FinishObjStream(*stream, entries, count, first, journal);
    return stream;
}

void FillObjStream(DocImpl& doc, Indirect& stream, Indirect* const* entries, size_t count,
                   SaveJournal* journal) {
    VQZ_CHECK(count != 0, "An object stream needs at least one object");
    uint64_t first = 0;
    const std::vector<uint8_t> data = ObjStreamData(doc, entries, count, first);
    stream.SetStreamData(data.data(), data.size(), std::make_unique<Filters::FlateEncode>(nullptr));
    FinishObjStream(stream, entries, count, first, journal);
}

ObjStmGroupBuilder::ObjStmGroupBuilder(DocImpl& doc, std::set<uint32_t>& compressed,
                                       SaveJournal* journal)
    : m_doc(doc), m_groups(1), m_compressed(compressed), mp_journal(journal) {}

void ObjStmGroupBuilder::Add(Indirect* entry) {
    if (!entry)
        return;
    const Obj* obj = entry->GetDirectObj(false);
    if (!obj || obj->IsStream())
        return;
    if (m_groups.back().size() >= kMaxObjectsPerStream)
        NewGroup();
    m_compressed.insert(entry->GetObjNum());
    m_groups.back().push_back(entry);
    // Recorded while the old generation is still there; FinishObjStream later replaces the 0 with
    // the index.
    if (mp_journal)
        mp_journal->RecordEntry(*entry);
    entry->SetGenNum(0);
}

void ObjStmGroupBuilder::NewGroup() { m_groups.emplace_back(); }

void ObjStmGroupBuilder::Flush() {
    for (const std::vector<Indirect*>& group : m_groups) {
        if (group.empty())
            continue;
        Indirect* stream = BuildObjStream(m_doc, group.data(), group.size(), 0, mp_journal);
        m_compressed.insert(stream->GetObjNum());
    }
    // One empty group remains, since Add calls back() on the list without checking it.
    m_groups.assign(1, {});
}

} // namespace SDF
} // namespace vqz
