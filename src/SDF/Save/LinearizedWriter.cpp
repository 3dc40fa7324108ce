#include "SDF/Save/LinearizedWriter.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "Common/Exception.h"
#include "Filters/CountFilter.h"
#include "Filters/Filter.h"
#include "Filters/FilterWriter.h"
#include "Filters/FlateEncode.h"
#include "SDF/Dict.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/NameIds.h"
#include "SDF/Number.h"
#include "SDF/PendingSignatures.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Save/AppendedStream.h"
#include "SDF/Save/DocWriter.h"
#include "SDF/Save/HintTableWriter.h"
#include "SDF/Save/IndirectObjWriter.h"
#include "SDF/Save/LinearizationPlanner.h"
#include "SDF/Save/ObjStmGroupBuilder.h"
#include "SDF/Save/ProgressMonitor.h"
#include "SDF/Save/SaveJournal.h"
#include "SDF/Save/SavePreparation.h"
#include "SDF/Save/UnencryptedScope.h"
#include "SDF/Save/XRefWriter.h"

namespace vqz {
namespace SDF {

namespace {

// Stands for a value known only at the end; every real value is at most as
// long (classic cross-reference offsets have ten digits).
constexpr uint64_t kPlaceholder = 9999999999ULL;
// After the first trailer: the first section is never the one a reader
// starts from.
constexpr char kFirstEnd[] = "startxref\r 0\r%%EOF\r";
// The largest index of an object within an object stream: the width of the
// third field of cross-reference stream rows.
constexpr uint32_t kLargestIndex = ObjStmGroupBuilder::kMaxObjectsPerStream - 1;
// Bytes one cross-reference stream row can take at most (type byte, eight
// bytes of offset, two of index, the predictor's byte) and what compression
// may add to a stream on top of its data, for the room of the first
// section's stream.
constexpr uint64_t kXRefRowBound = 12;
constexpr uint64_t kXRefStreamSlack = 256;

struct LinValues {
    uint64_t length = kPlaceholder;
    uint64_t hint_offset = kPlaceholder;
    uint64_t hint_length = kPlaceholder;
    uint64_t first_page_end = kPlaceholder;
    uint64_t main_xref = kPlaceholder;
};

std::string LinDictText(uint32_t num, const LinValues& v, size_t pages, uint32_t first_page) {
    return std::to_string(num) + " 0 obj\r<</E " + std::to_string(v.first_page_end) + "/H [ " +
           std::to_string(v.hint_offset) + " " + std::to_string(v.hint_length) + " ]/L " +
           std::to_string(v.length) + "/Linearized 1/N " + std::to_string(pages) + "/O " +
           std::to_string(first_page) + "/T " + std::to_string(v.main_xref) + ">>\rendobj\r";
}

void WriteText(Filters::FilterWriter& writer, const std::string& text) {
    writer.WriteBuffer(text.data(), text.size());
}

uint64_t Position(Filters::FilterWriter& writer) {
    writer.Flush();
    return writer.GetFilter().Tell();
}

void CheckOffset(uint64_t offset) {
    VQZ_CHECK(offset <= kPlaceholder, "The file is too large for a linearized file");
}

// Whether an object may go into an object stream: not a stream, a page,
// a signature or a signature field (they are written where a signer can
// find and fill them).
bool Packable(DocImpl& doc, Indirect& entry) {
    if (doc.GetPendingSignatures().IsRegistered(entry))
        return false;
    Obj* obj = entry.GetDirectObj(false);
    if (!obj || obj->IsStream())
        return false;
    if (!obj->IsDict())
        return true;
    if (IsDictOfType(obj, "Page") || IsDictOfType(obj, "Sig"))
        return false;
    Obj* field_type = obj->FindObj(Names::e_FT);
    return !(field_type && field_type->IsName() && std::strcmp(field_type->GetName(), "Sig") == 0);
}

// Packs the packable objects of `part` (except those in `keep`) into new
// object streams of at most ObjStmGroupBuilder::kMaxObjectsPerStream
// objects, still empty: `part` becomes its other objects followed by the
// streams. The packed objects are appended to `packed`, each group to
// `groups`, and `holder` maps each packed object to its stream.
void PackPart(DocImpl& doc, std::vector<Indirect*>& part,
              const std::unordered_set<const Indirect*>& keep,
              std::vector<std::pair<Indirect*, std::vector<Indirect*>>>& groups,
              std::vector<Indirect*>& packed,
              std::unordered_map<const Indirect*, Indirect*>& holder, SaveJournal& journal) {
    std::vector<Indirect*> direct, streams;
    for (Indirect* entry : part) {
        if (keep.count(entry) || !Packable(doc, *entry)) {
            direct.push_back(entry);
            continue;
        }
        if (streams.empty() ||
            groups.back().second.size() >= ObjStmGroupBuilder::kMaxObjectsPerStream) {
            Indirect* stream = AppendStream(doc, nullptr, nullptr);
            journal.RecordNewEntry(*stream);
            streams.push_back(stream);
            groups.emplace_back(stream, std::vector<Indirect*>{});
        }
        groups.back().second.push_back(entry);
        packed.push_back(entry);
        holder[entry] = streams.back();
    }
    direct.insert(direct.end(), streams.begin(), streams.end());
    part = std::move(direct);
}

// The document's trailer entries without those of the cross-reference data
// it was read from, with /Size and, when not 0, /Prev.
void FillTrailer(Dict& dict, Obj& trailer, size_t size, uint64_t prev) {
    for (auto it = trailer.DictBegin(); it != trailer.DictEnd(); ++it) {
        if (!it->second || IsXRefDataKey(it->first->GetName()))
            continue;
        dict.Put(*it->first, it->second->Clone());
    }
    dict.PutNumber(Names::e_Size, static_cast<double>(size));
    if (prev != 0)
        dict.PutNumber(Names::e_Prev, static_cast<double>(prev));
}

// The trailer of the first section.
void WriteFirstTrailer(DocImpl& doc, Filters::FilterWriter& writer, Obj& trailer, size_t size,
                       uint64_t prev) {
    Dict dict;
    FillTrailer(dict, trailer, size, prev);
    UnencryptedScope clear(doc);
    dict.Write(writer);
}

} // namespace

uint64_t LinearizedWriter::WrittenSize(const Indirect& entry) {
    const Obj* obj = entry.GetDirectObj(false);
    if (const auto* stream = dynamic_cast<const FileStream*>(obj)) {
        // "<num> <gen> obj" CR, the stream, CR "endobj" CR.
        const uint64_t head = std::to_string(entry.GetObjNum()).size() + 1 +
                              std::to_string(entry.GetGenNum()).size() + 5;
        return head + stream->GetWrittenLength() + 8;
    }
    Filters::CountFilter counter;
    Filters::FilterWriter writer(counter);
    WriteIndirectObj(writer, entry);
    writer.Flush();
    return counter.Count();
}

void LinearizedWriter::Renumber(const std::vector<Indirect*>& order, SaveJournal& journal) {
    XRefTable& xref = m_doc.GetXRef();
    xref.Fold();
    const std::unordered_set<Indirect*> kept(order.begin(), order.end());
    std::vector<Indirect*> dropped;
    for (size_t i = 0; i < xref.Size(); ++i)
        if (Indirect* entry = xref.At(i); entry && !kept.count(entry))
            dropped.push_back(entry);
    for (Indirect* entry : order)
        journal.RecordEntry(*entry);
    const size_t total = order.size() + dropped.size();
    if (xref.Size() < total)
        xref.Resize(total);
    for (size_t i = 0; i < xref.Size(); ++i) {
        Indirect* entry = nullptr;
        if (i < order.size())
            entry = order[i];
        else if (i < total)
            entry = dropped[i - order.size()];
        xref.At(i) = entry;
    }
    // Deletes the entries nothing reaches: first all their objects, which
    // may refer to one another, then the entries.
    for (Indirect* entry : dropped)
        if (entry->IsLoaded())
            entry->SetObj(nullptr, true);
    xref.Resize(order.size());
    for (size_t i = 1; i < order.size(); ++i) {
        Indirect* entry = order[i];
        entry->SetObjNum(static_cast<int32_t>(i));
        entry->SetGenNum(0);
        entry->SetEntryType(Indirect::e_in_use);
        entry->SetDirty(true);
    }
    Indirect* head = order[0];
    head->SetEntryType(Indirect::e_free);
    head->SetOffset(0);
}

void LinearizedWriter::Write(Filters::Filter& output, ProgressMonitor* progress, const char* header,
                             bool use_streams, SaveJournal& journal) {
    XRefTable& xref = m_doc.GetXRef();
    xref.Fold();
    journal.RecordEntry(*xref.At(0));
    PrepareForSave(m_doc, progress);
    Obj* trailer = m_doc.GetTrailer();
    VQZ_CHECK(trailer && (trailer->IsDict() || trailer->IsStream()), "The document has no trailer");
    Obj* trailer_dict =
        trailer->IsStream() ? static_cast<Stream*>(trailer)->GetStreamDict() : trailer;
    // Signatures to make are written with their placeholders, which the
    // caller fills once the whole file is written; the form says so.
    PendingSignatures& signatures = m_doc.GetPendingSignatures();
    if (!signatures.IsEmpty())
        if (Obj* root = trailer_dict->FindObj(Names::e_Root))
            if (Obj* catalog = root->GetDirectObj(); catalog && catalog->IsDict())
                if (Obj* form = catalog->FindObj(Names::e_AcroForm))
                    if (form = form->GetDirectObj(); form && form->IsDict())
                        form->PutNumber(Names::e_SigFlags, 3);

    LinearizationPlan plan = LinearizationPlanner(m_doc).Plan();
    // With object streams, each part's objects that may be packed go into
    // object streams of that part; thumbnails and the outline tree stay
    // objects of their own, so that their hint tables can describe them.
    std::vector<std::pair<Indirect*, std::vector<Indirect*>>> groups;
    std::vector<Indirect*> first_packed, main_packed;
    std::unordered_map<const Indirect*, Indirect*> holder;
    if (use_streams) {
        std::unordered_set<const Indirect*> keep;
        size_t thumbs = 0;
        for (size_t count : plan.thumb_counts)
            thumbs += count;
        keep.insert(plan.tail_part.begin(), plan.tail_part.begin() + thumbs);
        if (plan.outline_count != 0) {
            const auto& part = plan.outlines_first ? plan.page_parts[0] : plan.tail_part;
            const size_t start =
                plan.outlines_first ? part.size() - plan.outline_count : plan.outline_tail_start;
            keep.insert(part.begin() + start, part.begin() + start + plan.outline_count);
        }
        keep.insert(plan.tail_part.begin() + plan.dests_tail_start,
                    plan.tail_part.begin() + plan.dests_tail_start + plan.dests_count);
        PackPart(m_doc, plan.page_parts[0], keep, groups, first_packed, holder, journal);
        for (size_t i = 1; i < plan.page_parts.size(); ++i)
            PackPart(m_doc, plan.page_parts[i], keep, groups, main_packed, holder, journal);
        PackPart(m_doc, plan.shared_part, keep, groups, main_packed, holder, journal);
        PackPart(m_doc, plan.tail_part, keep, groups, main_packed, holder, journal);
        // A page refers to the streams that hold the shared objects it uses.
        for (std::vector<Indirect*>& used : plan.page_shared) {
            std::vector<Indirect*> mapped;
            std::unordered_set<const Indirect*> seen;
            for (Indirect* entry : used) {
                auto it = holder.find(entry);
                Indirect* held = it == holder.end() ? entry : it->second;
                if (seen.insert(held).second)
                    mapped.push_back(held);
            }
            used = std::move(mapped);
        }
        auto tail_index = [&](const Indirect* entry) {
            return static_cast<size_t>(
                std::find(plan.tail_part.begin(), plan.tail_part.end(), entry) -
                plan.tail_part.begin());
        };
        if (plan.outline_count != 0 && !plan.outlines_first)
            plan.outline_tail_start = tail_index(plan.outline_root);
        if (plan.dests_count != 0)
            plan.dests_tail_start = tail_index(plan.dests_first);
    }
    Indirect* lin = m_doc.AddObj(new Dict());
    journal.RecordNewEntry(*lin);
    Indirect* hint = AppendStream(m_doc, nullptr, nullptr);
    journal.RecordNewEntry(*hint);

    // Objects 1 to f-1: the main part, in file order.
    std::vector<Indirect*> order{xref.At(0)};
    for (size_t i = 1; i < plan.page_parts.size(); ++i)
        order.insert(order.end(), plan.page_parts[i].begin(), plan.page_parts[i].end());
    order.insert(order.end(), plan.shared_part.begin(), plan.shared_part.end());
    order.insert(order.end(), plan.tail_part.begin(), plan.tail_part.end());
    // Objects held in object streams come last in each section: a reader
    // of cross-reference streams expects no written object after them.
    order.insert(order.end(), main_packed.begin(), main_packed.end());
    const size_t main_end = order.size();
    // Objects f to the last: the first-page section.
    order.push_back(lin);
    order.insert(order.end(), plan.open_part.begin(), plan.open_part.end());
    order.insert(order.end(), plan.page_parts[0].begin(), plan.page_parts[0].end());
    order.push_back(hint);
    Indirect* main_stream = nullptr;
    Indirect* first_stream = nullptr;
    if (use_streams) {
        main_stream = AppendStream(m_doc, nullptr, nullptr);
        journal.RecordNewEntry(*main_stream);
        first_stream = AppendStream(m_doc, nullptr, nullptr);
        journal.RecordNewEntry(*first_stream);
        order.push_back(main_stream);
        order.push_back(first_stream);
        order.insert(order.end(), first_packed.begin(), first_packed.end());
    }
    Renumber(order, journal);
    for (auto& [stream, members] : groups)
        FillObjStream(m_doc, *stream, members.data(), members.size(), &journal);
    const uint32_t first_num = static_cast<uint32_t>(main_end);
    const size_t size = order.size();
    const size_t first_count = size - first_num;
    const uint32_t first_page = plan.pages[0]->GetObjNum();

    // The objects after the hint stream, in file order, and where each
    // starts counted from the first page's object.
    std::vector<Indirect*> after_hint(plan.page_parts[0].begin(), plan.page_parts[0].end());
    after_hint.insert(after_hint.end(), order.begin() + 1,
                      order.begin() + static_cast<std::ptrdiff_t>(main_end - main_packed.size()));
    std::unordered_map<const Indirect*, uint64_t> rel_offset, sizes;
    uint64_t running = 0;
    for (Indirect* entry : after_hint) {
        uint64_t n = 0;
        Filters::CountFilter counter;
        Filters::FilterWriter count_writer(counter);
        if (signatures.WriteObjRecordingByteRange(count_writer, *entry))
            n = counter.Count();
        else
            n = WrittenSize(*entry);
        rel_offset[entry] = running;
        sizes[entry] = n;
        running += n;
    }
    // Forgets the placeholders measuring recorded.
    signatures.BeginSave();
    auto length_of = [&](const std::vector<Indirect*>& part) {
        uint64_t total = 0;
        for (const Indirect* entry : part)
            total += sizes.at(entry);
        return total;
    };

    Filters::FilterWriter writer(output);
    DocWriter(m_doc).WriteHeader(writer, header, use_streams);

    // Linearization dictionary and first cross-reference section, as
    // placeholders.
    const uint64_t p_lin = Position(writer);
    lin->SetOffset(p_lin);
    LinValues values;
    WriteText(writer, LinDictText(first_num, values, plan.pages.size(), first_page));
    writer.WriteBuffer("\r\r\r\r", 4);
    const uint64_t p_linend = Position(writer);
    uint64_t p_entries = p_linend;
    XRefWriter xref_writer(m_doc, &journal);
    if (use_streams) {
        // The first section's stream is written at the end, compressed: its
        // room is what it measures now plus as much again as its rows can
        // take uncompressed, so that the final one, whatever its offsets and
        // however well they compress, fits.
        Filters::CountFilter counter;
        {
            Filters::FilterWriter count_writer(counter);
            xref_writer.WriteXRefStream(count_writer, false, first_num, size - 1, kPlaceholder,
                                        kLargestIndex, p_linend, kPlaceholder, *first_stream);
            count_writer.FlushAll();
        }
        const uint64_t room = counter.Count() + first_count * kXRefRowBound + kXRefStreamSlack;
        for (uint64_t i = 0; i < room; ++i)
            writer.WriteUChar(' ');
    } else {
        WriteText(writer,
                  "xref\r" + std::to_string(first_num) + " " + std::to_string(first_count) + "\r");
        p_entries = Position(writer);
        for (size_t i = 0; i < first_count; ++i)
            writer.WriteBuffer("0000000000 00000 n\r\n", 20);
        writer.WriteBuffer("trailer\r", 8);
        WriteFirstTrailer(m_doc, writer, *trailer_dict, size, kPlaceholder);
        writer.WriteUChar('\r');
    }
    writer.WriteBuffer(kFirstEnd, sizeof kFirstEnd - 1);
    const uint64_t first_section_end = Position(writer);

    auto write_object = [&](Indirect& entry) {
        if (progress)
            progress->StepIt();
        const uint64_t offset = Position(writer);
        CheckOffset(offset);
        entry.SetOffset(offset);
        const Obj* obj = entry.GetDirectObj(false);
        if (const auto* stream = dynamic_cast<const FileStream*>(obj))
            journal.RecordStream(const_cast<FileStream&>(*stream));
        // The encryption dictionary's strings are written in clear.
        std::optional<UnencryptedScope> clear;
        if (&entry == plan.encrypt)
            clear.emplace(m_doc);
        try {
            if (!signatures.WriteObjRecordingByteRange(writer, entry))
                WriteIndirectObj(writer, entry);
        } catch (const Common::Exception& e) {
            VQZ_THROW("Object %u could not be written: %s", entry.GetObjNum(),
                      e.GetMessage().c_str());
        }
    };

    for (Indirect* entry : plan.open_part)
        write_object(*entry);

    // The hint stream.
    const uint64_t p_hint = Position(writer);
    HintData data;
    data.first_page_offset = p_hint;
    std::unordered_map<const Indirect*, uint32_t> shared_id;
    for (const Indirect* entry : plan.page_parts[0]) {
        shared_id.emplace(entry, static_cast<uint32_t>(data.shared_lengths.size()));
        data.shared_lengths.push_back(sizes.at(entry));
    }
    data.first_page_entries = static_cast<uint32_t>(data.shared_lengths.size());
    for (const Indirect* entry : plan.shared_part) {
        shared_id.emplace(entry, static_cast<uint32_t>(data.shared_lengths.size()));
        data.shared_lengths.push_back(sizes.at(entry));
    }
    if (!plan.shared_part.empty()) {
        data.first_shared_num = plan.shared_part.front()->GetObjNum();
        data.first_shared_offset = p_hint + rel_offset.at(plan.shared_part.front());
    }
    for (size_t i = 0; i < plan.page_parts.size(); ++i) {
        data.page_objects.push_back(static_cast<uint32_t>(plan.page_parts[i].size()));
        data.page_lengths.push_back(length_of(plan.page_parts[i]));
        std::vector<uint32_t> ids;
        for (const Indirect* entry : plan.page_shared[i])
            ids.push_back(shared_id.at(entry));
        data.page_shared_ids.push_back(std::move(ids));
    }
    if (plan.outline_count != 0) {
        data.outline_num = plan.outline_root->GetObjNum();
        data.outline_count = static_cast<uint32_t>(plan.outline_count);
        data.outline_offset = p_hint + rel_offset.at(plan.outline_root);
        const auto& part = plan.outlines_first ? plan.page_parts[0] : plan.tail_part;
        const size_t start =
            plan.outlines_first
                ? static_cast<size_t>(std::find(part.begin(), part.end(), plan.outline_root) -
                                      part.begin())
                : plan.outline_tail_start;
        for (size_t i = 0; i < plan.outline_count; ++i)
            data.outline_length += sizes.at(part[start + i]);
    }
    if (plan.dests_count != 0) {
        data.dests_num = plan.dests_first->GetObjNum();
        data.dests_count = static_cast<uint32_t>(plan.dests_count);
        data.dests_offset = p_hint + rel_offset.at(plan.dests_first);
        for (size_t i = 0; i < plan.dests_count; ++i)
            data.dests_length += sizes.at(plan.tail_part[plan.dests_tail_start + i]);
    }
    // Thumbnails open the tail, page by page.
    size_t thumb_index = 0;
    for (size_t i = 0; i < plan.thumb_counts.size(); ++i) {
        uint64_t length = 0;
        for (size_t k = 0; k < plan.thumb_counts[i]; ++k)
            length += sizes.at(plan.tail_part[thumb_index + k]);
        thumb_index += plan.thumb_counts[i];
        data.thumb_counts.push_back(static_cast<uint32_t>(plan.thumb_counts[i]));
        data.thumb_lengths.push_back(length);
    }
    if (thumb_index > 0) {
        data.thumb_num = plan.tail_part.front()->GetObjNum();
        data.thumb_offset = p_hint + rel_offset.at(plan.tail_part.front());
    }
    const HintTables tables = HintTableWriter::Write(data);
    hint->SetStreamData(tables.bytes.data(), tables.bytes.size(),
                        std::make_unique<Filters::FlateEncode>(nullptr));
    Obj* hint_dict = hint->GetDirectObj();
    hint_dict->PutNumber(Names::e_S, tables.shared_table);
    if (tables.has_thumbnails)
        hint_dict->PutNumber(Names::e_T, tables.thumb_table);
    if (tables.has_outlines)
        hint_dict->PutNumber(Names::e_O, tables.outline_table);
    if (tables.has_dests)
        hint_dict->PutNumber(Names::e_E, tables.dests_table);
    write_object(*hint);
    const uint64_t hint_length = Position(writer) - p_hint;

    // The first page's part, then the main part, each object where it was
    // measured to go.
    uint64_t first_page_end = 0;
    for (size_t i = 0; i < after_hint.size(); ++i) {
        Indirect* entry = after_hint[i];
        const uint64_t at = Position(writer);
        write_object(*entry);
        const uint64_t written = Position(writer) - at;
        VQZ_CHECK(written == sizes.at(entry),
                  "Object %u was measured at %llu bytes but written in %llu",
                  entry->GetObjNum(), static_cast<unsigned long long>(sizes.at(entry)),
                  static_cast<unsigned long long>(written));
        if (i + 1 == plan.page_parts[0].size())
            first_page_end = Position(writer);
    }

    // The main cross-reference section and trailer.
    const uint64_t p_main = Position(writer);
    Obj* id = trailer_dict->FindObj(Names::e_ID);
    if (id)
        id = id->GetDirectObj();
    if (id && !id->IsArray())
        id = nullptr;
    uint64_t p_first_entry = p_main;
    if (use_streams) {
        xref_writer.WriteXRefStream(writer, false, 0, first_num - 1, p_main, kLargestIndex, p_main,
                                    0, *main_stream);
        WriteText(writer, "startxref\r" + std::to_string(p_linend) + "\r%%EOF\r");
    } else {
        WriteText(writer, "xref\r0 " + std::to_string(first_num) + "\r");
        p_first_entry = Position(writer);
        writer.WriteBuffer("0000000000 65535 f\r\n", 20);
        for (size_t i = 1; i < first_num; ++i)
            xref.At(i)->WriteXRefEntry(writer);
        WriteText(writer, "trailer\r<</Size " + std::to_string(first_num));
        if (id) {
            writer.WriteBuffer("\r/ID ", 5);
            UnencryptedScope clear(m_doc);
            id->Write(writer);
        }
        WriteText(writer, ">>\rstartxref\r" + std::to_string(p_linend) + "\r%%EOF\r");
    }
    writer.FlushAll();
    const uint64_t file_length = Position(writer);

    values.length = file_length;
    values.hint_offset = p_hint;
    values.hint_length = hint_length;
    values.first_page_end = first_page_end;
    values.main_xref = p_first_entry - 1;
    for (uint64_t v : {values.length, values.first_page_end, values.main_xref, p_main})
        CheckOffset(v);

    // The values known now, in place of the placeholders.
    output.Seek(static_cast<int64_t>(p_lin), Filters::Filter::e_begin);
    {
        Filters::FilterWriter patch(output);
        const std::string text = LinDictText(first_num, values, plan.pages.size(), first_page);
        VQZ_CHECK(p_lin + text.size() <= p_linend, "The linearization dictionary outgrew its room");
        WriteText(patch, text);
        for (uint64_t pos = p_lin + text.size(); pos < p_linend; ++pos)
            patch.WriteUChar(' ');
        patch.FlushAll();
    }
    output.Seek(static_cast<int64_t>(p_entries), Filters::Filter::e_begin);
    {
        Filters::FilterWriter patch(output);
        if (use_streams) {
            xref_writer.WriteXRefStream(patch, false, first_num, size - 1, p_main, kLargestIndex,
                                        p_linend, p_main, *first_stream);
        } else {
            for (size_t i = first_num; i < size; ++i)
                xref.At(i)->WriteXRefEntry(patch);
            patch.WriteBuffer("trailer\r", 8);
            WriteFirstTrailer(m_doc, patch, *trailer_dict, size, p_main);
            patch.WriteUChar('\r');
        }
        patch.WriteBuffer(kFirstEnd, sizeof kFirstEnd - 1);
        const uint64_t end = Position(patch);
        VQZ_CHECK(end <= first_section_end, "XRef Estimate error occurred");
        for (uint64_t pos = end; pos < first_section_end; ++pos)
            patch.WriteUChar('\r');
        patch.FlushAll();
    }
    output.Seek(0, Filters::Filter::e_end);

    // The document's own linearization dictionary says what the file says.
    Obj* lin_dict = lin->GetDirectObj();
    lin_dict->PutNumber(Names::e_Linearized, 1);
    lin_dict->PutNumber(Names::e_L, static_cast<double>(values.length));
    Obj* h = lin_dict->PutArray(Names::e_H);
    h->PushBack(new Number(static_cast<double>(values.hint_offset)));
    h->PushBack(new Number(static_cast<double>(values.hint_length)));
    lin_dict->PutNumber(Names::e_O, first_page);
    lin_dict->PutNumber(Names::e_E, static_cast<double>(values.first_page_end));
    lin_dict->PutNumber(Names::e_N, static_cast<double>(plan.pages.size()));
    lin_dict->PutNumber(Names::e_T, static_cast<double>(values.main_xref));

    ClearDirty(m_doc, &journal);
    m_doc.SetXRefOffset(p_linend);
    journal.ResetReadHandlerOnCommit();
}

} // namespace SDF
} // namespace vqz
