/*
 * Writes the cross-reference section that ends a save, as a classic table with a trailer or as a
 * compressed stream, then clears the dirty flags and remembers the section's offset for the next
 * update's /Prev. Both forms take their fields from RowOf; updates pick entries with DirtyRuns and
 * declare the size UpdateSize finds. The objects must already be written, because offsets and
 * dirty flags are read as they stand. WriteXRefStream can also write a section for just a part of
 * the table.
 */
#include "SDF/Save/XRefWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "Common/CheckedMath.h"
#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "Filters/FlateEncode.h"
#include "Filters/PNGPredictorEncode.h"
#include "SDF/Dict.h"
#include "SDF/FileStream.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/NameIds.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Save/AppendedStream.h"
#include "SDF/Save/IndirectObjWriter.h"
#include "SDF/Save/SaveJournal.h"
#include "SDF/Save/UnencryptedScope.h"

namespace vqz {
namespace SDF {

namespace {

// Largest offset a classic entry line holds (ten decimal digits).
constexpr uint64_t kMaxClassicOffset = 9999999999ULL;

// One entry in cross-reference stream form. For an entry in use field2 is its offset and field3
// its generation; for a free entry field2 is the next free number.
struct Row {
    uint8_t type;
    uint64_t field2;
    uint32_t field3;
};

// The fields of entry `num` as a section records them. A free entry's next
// free number that lies outside the table is written as 0.
Row RowOf(const Indirect* entry, size_t num, size_t count, bool full) {
    // A gap in the table is recorded as a free entry that links to entry 0.
    if (!entry)
        return {Indirect::e_free, 0, 0};
    Row row{entry->GetField1(), entry->GetOffset(), entry->GetField3()};
    // With a count of 10, a link to entry 12 becomes 0, which ends the free list inside the
    // section.
    if (row.type == Indirect::e_free && row.field2 >= count)
        row.field2 = 0;
    // A generation of 65535, usual for entry 0, would alone widen the third column to 3 bytes in
    // every row. Classic lines and updates pass `full` as false and keep it.
    if (num == 0 && full)
        row.field3 = 0;
    return row;
}

// Runs of consecutive dirty entries from `first` to `last`: (first number,
// length) pairs.
std::vector<std::pair<size_t, size_t>> DirtyRuns(XRefTable& xref, size_t first, size_t last) {
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t i = first; i <= last && i < xref.Size(); ++i) {
        const Indirect* e = xref.At(i);
        if (!e || !e->IsDirty())
            continue;
        // The run grows only when `i` directly follows it: dirty entries 3, 4 and 7 give (3, 2)
        // and (7, 1).
        if (!runs.empty() && runs.back().first + runs.back().second == i)
            ++runs.back().second;
        else
            runs.emplace_back(i, 1);
    }
    return runs;
}

// /Size of an incremental update: one more than the highest object number
// of the whole file, the file as read and the update. That is the highest
// of the file's /Size (as the trailer still holds it from the last read or
// save), the objects in use and the entries the update writes; entries the
// reader made for numbers the file never defined (a reference to a missing
// object) do not count.
size_t UpdateSize(XRefTable& xref, Obj* trailer) {
    size_t size = 1;
    if (trailer && (trailer->IsDict() || trailer->IsStream()))
        if (Obj* declared = trailer->FindObj(Names::e_Size); declared && declared->IsNumber()) {
            const double value = declared->GetNumber();
            // The comparison is made on doubles before the conversion, so a huge /Size is cut to
            // the table's size instead of overflowing. A missing /Size or one below 1 leaves the
            // size at 1.
            if (value >= 1)
                size = value >= static_cast<double>(xref.Size()) ? xref.Size()
                                                                 : static_cast<size_t>(value);
        }
    // Runs down from the top of the table and stops at the first entry that counts. With /Size 20,
    // 25 entries and entry 22 dirty, the result is 23; were 20 to 24 all free and not dirty, it
    // would stay 20.
    for (size_t i = xref.Size(); i-- > size;) {
        const Indirect* e = xref.At(i);
        if (e && (e->IsDirty() || !e->IsFree())) {
            size = i + 1;
            break;
        }
    }
    return size;
}

// Each line must take exactly 20 bytes, line end included, since readers find an entry by
// multiplying its position. `count` bounds the free links: the whole table for a full save, the
// declared size for an update.
void WriteClassicLine(Filters::FilterWriter& writer, const Indirect* entry, size_t num,
                      size_t count) {
    if (!entry) {
        writer.WriteBuffer("0000000000 00000 f\r\n", 20);
        return;
    }
    const Row row = RowOf(entry, num, count, false);
    VQZ_CHECK(row.field2 <= kMaxClassicOffset,
              "Object %zu lies beyond what a classic cross-reference table can hold", num);
    // Only RowOf's replacement by 0 makes the two differ. The entry would print its own stored
    // link, so the line is built here.
    if (row.field2 != entry->GetOffset()) {
        // A free entry whose next free number was outside the table.
        char line[32];
        std::snprintf(line, sizeof line, "0000000000 %05u f\r\n", unsigned(row.field3));
        writer.WriteBuffer(line, 20);
        return;
    }
    entry->WriteXRefEntry(writer);
}

// Highest byte first: 0x1234 in width 3 gives 00 12 34, and width 0 appends nothing. Bytes past
// the eighth are 0, as shifting a 64-bit value that far is undefined.
void PutBigEndian(std::vector<uint8_t>& out, uint64_t value, int32_t width) {
    for (int32_t i = width - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(i < 8 ? value >> (8 * i) : 0));
}

} // namespace

// Tells keys that describe one section or its stream data from the document's own trailer entries.
// The former must not be carried from an old section into a new one.
bool IsXRefDataKey(const char* key) {
    for (const char* k : {"Size", "Prev", "XRefStm", "Type", "W", "Index", "Length", "Filter",
                          "DecodeParms", "DL", "F", "FFilter", "FDecodeParms"})
        if (std::strcmp(key, k) == 0)
            return true;
    return false;
}

// The smallest width whose all-ones value stays above `largest`, for widths up to 7: 254 takes 1
// byte, 255 takes 2, 65535 takes 3.
int32_t XRefWriter::FieldWidth(uint64_t largest) {
    for (int32_t n = 1; n < 8; ++n)
        if (largest < (uint64_t{1} << (8 * n)) - 1)
            return n;
    return 8;
}

void ClearDirty(DocImpl& doc, SaveJournal* journal) {
    XRefTable& xref = doc.GetXRef();
    xref.Fold();
    for (size_t i = 0, n = xref.Size(); i < n; ++i)
        if (Indirect* e = xref.At(i)) {
            // Recorded before the flag is cleared, so that a rollback can mark the entry dirty
            // again. The other entries do not change here.
            if (journal && e->IsDirty())
                journal->RecordEntry(*e);
            e->SetDirty(false);
        }
}

void XRefWriter::WriteXRefTable(Filters::FilterWriter& writer, bool omit, bool incremental,
                                bool use_streams, uint32_t largest_third) {
    XRefTable& xref = m_doc.GetXRef();
    xref.Fold();
    VQZ_CHECK(xref.Size() > 0 && xref.At(0), "The document has no trailer");
    // The trailer is kept as the object of entry 0.
    Obj* trailer = xref.At(0)->GetDirectObj(false);
    VQZ_CHECK(trailer && (trailer->IsDict() || trailer->IsStream()),
              "The document has no trailer");
    // Bytes still held by the writer would be missing from the filter's position, and startxref
    // would point too early.
    writer.Flush();
    const uint64_t section = writer.GetFilter().Tell();

    if (use_streams) {
        Indirect* stream = AppendStream(m_doc, nullptr, nullptr);
        if (mp_journal)
            mp_journal->RecordNewEntry(*stream);
        // Counted after the append, so that the new stream's own entry lies within the range.
        const size_t count = xref.Size();
        // The stream starts at `section`, behind the objects already written, so that offset
        // serves both as its own and as the largest one to size the column for.
        WriteXRefStream(writer, incremental, 0, count - 1, section,
                        std::max<uint32_t>(largest_third, stream->GetField3()), section, 0,
                        *stream);
    } else {
        const size_t count = xref.Size();
        // Has to be read before /Size is overwritten below, since UpdateSize starts from the old
        // value.
        const size_t size = incremental ? UpdateSize(xref, trailer) : count;
        if (!omit) {
            writer.WriteBuffer("xref\r", 5);
            if (!incremental) {
                writer.WriteBuffer("0 ", 2);
                writer.WriteUInt64(count);
                writer.WriteUChar('\r');
                for (size_t i = 0; i < count; ++i)
                    WriteClassicLine(writer, xref.At(i), i, count);
            } else {
                // Each run becomes a subsection headed by its first number and length, such as "3
                // 2" for entries 3 and 4.
                for (const auto& [start, length] : DirtyRuns(xref, 0, count - 1)) {
                    writer.WriteUInt64(start);
                    writer.WriteUChar(' ');
                    writer.WriteUInt64(length);
                    writer.WriteUChar('\r');
                    for (size_t i = start; i < start + length; ++i)
                        WriteClassicLine(writer, xref.At(i), i, size);
                }
            }
        }
        writer.WriteBuffer("trailer\r", 8);
        trailer->PutNumber(Names::e_Size, static_cast<double>(size));
        // GetXRefOffset still gives the previous section here; it moves to this one only at the
        // end of the method.
        if (incremental)
            trailer->PutNumber(Names::e_Prev, static_cast<double>(m_doc.GetXRefOffset()));
        else
            trailer->Erase(Names::e_Prev);
        {
            // The trailer's strings (/ID) are never encrypted.
            UnencryptedScope clear(m_doc);
            // A trailer that is itself a cross-reference stream contributes just its dictionary;
            // /Size and /Prev stay because they were set above.
            if (trailer->IsStream()) {
                // What described the stream's rows and data goes.
                Obj* dict = static_cast<Stream*>(trailer)->GetStreamDict();
                for (auto it = dict->DictBegin(); it != dict->DictEnd();) {
                    const char* key = it->first->GetName();
                    if (IsXRefDataKey(key) && std::strcmp(key, "Size") != 0 &&
                        std::strcmp(key, "Prev") != 0) {
                        dict->Erase(it);
                        // The iterator is not used past an erase, so the scan starts over. It ends
                        // because each restart has one key less to find.
                        it = dict->DictBegin();
                    } else {
                        ++it;
                    }
                }
                dict->Write(writer);
            } else {
                // The key gives the offset of an additional cross-reference stream, and none is
                // written with this table.
                trailer->Erase(Names::e_XRefStm);
                trailer->Write(writer);
            }
        }
        writer.WriteUChar('\r');
    }

    if (!omit) {
        writer.WriteBuffer("startxref\r", 10);
        writer.WriteUInt64(section);
        writer.WriteUChar('\r');
    }
    // Must follow the section, whose update form picks its entries by the dirty flag.
    ClearDirty(m_doc, mp_journal);
    m_doc.SetXRefOffset(section);
}

void XRefWriter::WriteXRefStream(Filters::FilterWriter& writer, bool incremental, size_t first,
                                 size_t last, uint64_t largest_offset, uint32_t largest_third,
                                 uint64_t own_offset, uint64_t prev_offset, Indirect& stream) {
    XRefTable& xref = m_doc.GetXRef();
    xref.Fold();
    const size_t count = xref.Size();
    VQZ_CHECK(first <= last && last < count, "Cross-reference range %zu to %zu is outside the table",
              first, last);
    // Set before the rows are collected, so that the stream's own row holds the place it is
    // written at.
    stream.SetOffset(own_offset);

    Obj* trailer = xref.At(0) ? xref.At(0)->GetDirectObj(false) : nullptr;
    // The size the section declares, which also bounds the free list it
    // records.
    const size_t size = incremental ? UpdateSize(xref, trailer)
                                    : prev_offset != 0 ? count : last - first + 1;
    std::vector<std::pair<size_t, size_t>> index;
    if (incremental) {
        index = DirtyRuns(xref, first, last);
    } else if (first != 0 || last - first + 1 != count) {
        index.emplace_back(first, last - first + 1);
    } else {
        index.emplace_back(0, count);
    }
    std::vector<Row> rows;
    // The caller's values are floors: they can widen the columns beyond what the rows need, but
    // never narrow them.
    uint64_t largest2 = largest_offset;
    uint32_t largest3 = std::max<uint32_t>(largest_third, stream.GetField3());
    for (const auto& [start, length] : index)
        for (size_t i = start; i < start + length; ++i) {
            rows.push_back(RowOf(xref.At(i), i, incremental ? size : count, !incremental));
            largest2 = std::max(largest2, rows.back().field2);
            largest3 = std::max(largest3, rows.back().field3);
        }
    // A full section of the whole table needs no /Index.
    if (!incremental && first == 0 && last - first + 1 == count)
        index.clear();

    const int32_t w1 = FieldWidth(largest2);
    // A third column of zeros is left out, as a reader takes 0 for a field of width 0. With a
    // largest second field of 70000 the widths are 1, 3 and 0, so a row takes 4 bytes.
    const int32_t w2 = largest3 == 0 ? 0 : FieldWidth(largest3);
    const int32_t columns = 1 + w1 + w2;
    std::vector<uint8_t> data;
    data.reserve(Common::CheckedMul(rows.size(), static_cast<size_t>(columns)));
    for (const Row& row : rows) {
        data.push_back(row.type);
        PutBigEndian(data, row.field2, w1);
        PutBigEndian(data, row.field3, w2);
    }
    // The predictor works on whole rows, so its column count must be the row width; /Filter and
    // /DecodeParms below must describe this same chain.
    auto chain = std::make_unique<Filters::PNGPredictorEncode>(
        std::make_unique<Filters::FlateEncode>(nullptr), columns);
    stream.SetStreamData(data.data(), data.size(), std::move(chain));

    stream.PutName(Names::e_Filter, Names::e_FlateDecode);
    Obj* parms = stream.PutDict(Names::e_DecodeParms);
    parms->PutNumber(Names::e_Columns, columns);
    parms->PutNumber(Names::e_Predictor, 12);
    stream.PutNumber(Names::e_Size, static_cast<double>(size));
    // The next update starts from the size of the file as it now is.
    if (incremental && trailer && trailer != &stream && (trailer->IsDict() || trailer->IsStream()))
        trailer->PutNumber(Names::e_Size, static_cast<double>(size));
    stream.PutName(Names::e_Type, Names::e_XRef);
    // The document's own trailer entries (/Root, /Info, /ID, /Encrypt and any
    // other), as a classic trailer keeps them.
    if (trailer && (trailer->IsDict() || trailer->IsStream())) {
        Obj* dict = trailer->IsStream() ? static_cast<Stream*>(trailer)->GetStreamDict() : trailer;
        // The values are cloned because the trailer keeps its own. Keys about the section are
        // skipped here and set separately, so none of the old section's values slip in.
        for (auto it = dict->DictBegin(); it != dict->DictEnd(); ++it)
            if (it->second && !IsXRefDataKey(it->first->GetName()))
                stream.Put(*it->first, it->second->Clone());
    }
    if (!index.empty()) {
        Obj* pairs = stream.PutArray(Names::e_Index);
        // Runs (3, 2) and (7, 1) become /Index [3 2 7 1], in the order the rows were laid down.
        for (const auto& [start, length] : index) {
            pairs->PushBackNumber(static_cast<double>(start));
            pairs->PushBackNumber(static_cast<double>(length));
        }
    } else {
        stream.Erase(Names::e_Index);
    }
    Obj* widths = stream.PutArray(Names::e_W);
    widths->PushBackNumber(1);
    widths->PushBackNumber(w1);
    widths->PushBackNumber(w2);
    // An update links to the section before it, a full section to the one the caller names; 0
    // means there is none, and an old /Prev must go.
    if (incremental)
        stream.PutNumber(Names::e_Prev, static_cast<double>(m_doc.GetXRefOffset()));
    else if (prev_offset != 0)
        stream.PutNumber(Names::e_Prev, static_cast<double>(prev_offset));
    else
        stream.Erase(Names::e_Prev);

    // Neither the stream nor the strings of its dictionary are encrypted.
    UnencryptedScope clear(m_doc);
    // Comes last, once the dictionary and data are complete.
    WriteIndirectObj(writer, stream);
}

} // namespace SDF
} // namespace vqz
