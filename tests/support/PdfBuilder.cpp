#include "support/PdfBuilder.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>

namespace vqz {
namespace test {

namespace {

// One cross-reference entry: type 0 (free: next free object, generation),
// 1 (in use: offset, generation) or 2 (compressed: object stream, index).
struct Entry {
    int type;
    uint64_t field2;
    uint64_t field3;
};

using Entries = std::map<int, Entry>;

// Contiguous runs of object numbers: (first, count) pairs.
std::vector<std::pair<int, int>> Runs(const Entries& entries)
{
    std::vector<std::pair<int, int>> runs;
    for (const auto& [num, entry] : entries) {
        (void)entry;
        if (!runs.empty() && runs.back().first + runs.back().second == num)
            ++runs.back().second;
        else
            runs.emplace_back(num, 1);
    }
    return runs;
}

int BytesFor(uint64_t value)
{
    int n = 1;
    while (n < 8 && (value >> (8 * n)) != 0)
        ++n;
    return n;
}

void AppendBigEndian(std::string& out, uint64_t value, int width)
{
    for (int i = width - 1; i >= 0; --i)
        out += static_cast<char>(i >= 8 ? 0 : (value >> (8 * i)) & 0xFF);
}

// An offset moved by `shift`, never below 0.
uint64_t Shifted(uint64_t offset, int64_t shift)
{
    const int64_t moved = static_cast<int64_t>(offset) + shift;
    return moved < 0 ? 0 : static_cast<uint64_t>(moved);
}

bool HasKey(const std::vector<std::pair<std::string, std::string>>& entries, const std::string& key)
{
    return std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.first == key; });
}

std::string TrailerEntries(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string s;
    for (const auto& [key, value] : entries)
        s += " " + key + " " + value;
    return s;
}

} // namespace

XRefOptions XRefOptions::Stream(std::set<int> compressed)
{
    XRefOptions o;
    o.kind = XRefKind::Stream;
    o.compressed = std::move(compressed);
    return o;
}

XRefOptions XRefOptions::Hybrid(std::set<int> compressed)
{
    XRefOptions o;
    o.kind = XRefKind::Hybrid;
    o.compressed = std::move(compressed);
    return o;
}

const PdfObjectRecord& PdfFile::Find(int num) const
{
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        if (it->num == num)
            return *it;
    throw std::out_of_range("no object " + std::to_string(num) + " in the built file");
}

PdfBuilder::PdfBuilder(PdfBuilderOptions options) : m_options(std::move(options))
{
    m_revisions.emplace_back();
}

std::string PdfBuilder::Ref(int num, int gen)
{
    return std::to_string(num) + " " + std::to_string(gen) + " R";
}

int PdfBuilder::NextNumber()
{
    return ++m_max_num;
}

void PdfBuilder::Define(Item item)
{
    if (item.num < 1)
        throw std::invalid_argument("object numbers start at 1");
    if (item.gen < 0 || item.gen > 65535)
        throw std::invalid_argument("generation out of range");
    m_max_num = std::max(m_max_num, item.num);
    if (item.kind == Item::Stream && item.stream.indirect_length)
        item.length_num = NextNumber();
    Current().items.push_back(std::move(item));
}

int PdfBuilder::AddObject(const std::string& body)
{
    const int num = NextNumber();
    SetObject(num, body);
    return num;
}

void PdfBuilder::SetObject(int num, const std::string& body, int gen)
{
    Item item;
    item.kind = Item::Object;
    item.num = num;
    item.gen = gen;
    item.text = body;
    Define(std::move(item));
}

int PdfBuilder::AddStream(const std::string& dict_entries, const std::string& data,
                          const StreamOptions& options)
{
    const int num = NextNumber();
    SetStream(num, dict_entries, data, options);
    return num;
}

void PdfBuilder::SetStream(int num, const std::string& dict_entries, const std::string& data,
                           const StreamOptions& options, int gen)
{
    Item item;
    item.kind = Item::Stream;
    item.num = num;
    item.gen = gen;
    item.text = dict_entries;
    item.data = data;
    item.stream = options;
    Define(std::move(item));
}

void PdfBuilder::FreeObject(int num, int next_gen)
{
    Item item;
    item.kind = Item::Free;
    item.num = num;
    item.gen = next_gen;
    Define(std::move(item));
}

void PdfBuilder::AddRaw(const std::string& bytes)
{
    Item item;
    item.kind = Item::Raw;
    item.text = bytes;
    Current().items.push_back(std::move(item));
}

void PdfBuilder::SetTrailer(const std::string& key, const std::string& value)
{
    auto& trailer = Current().trailer;
    for (auto& entry : trailer) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    trailer.emplace_back(key, value);
}

void PdfBuilder::RemoveTrailer(const std::string& key)
{
    auto& trailer = Current().trailer;
    trailer.erase(std::remove_if(trailer.begin(), trailer.end(),
                                 [&](const auto& e) { return e.first == key; }),
                  trailer.end());
}

void PdfBuilder::SetXRef(const XRefOptions& xref)
{
    if (xref.kind == XRefKind::Table && !xref.compressed.empty())
        throw std::invalid_argument("a classic table cannot hold compressed objects");
    Current().xref = xref;
}

void PdfBuilder::NewRevision()
{
    // The closed revision's own objects (object stream, cross-reference
    // stream) take their numbers now, after every object it defined.
    Revision& closing = Current();
    if (closing.xref.kind != XRefKind::Table)
        closing.xref_stream_num = NextNumber();
    if (!closing.xref.compressed.empty())
        closing.object_stream_num = NextNumber();

    Revision next;
    for (const auto& entry : closing.trailer)
        if (entry.first != "/Size" && entry.first != "/Prev" && entry.first != "/XRefStm")
            next.trailer.push_back(entry);
    m_revisions.push_back(std::move(next));
}

int PdfBuilder::AddSimpleDocument(int pages)
{
    const int catalog = NextNumber();
    const int tree = NextNumber();
    std::string kids;
    std::vector<int> page_nums;
    for (int i = 0; i < pages; ++i) {
        page_nums.push_back(NextNumber());
        kids += (i ? " " : "") + Ref(page_nums.back());
    }
    SetObject(catalog, "<< /Type /Catalog /Pages " + Ref(tree) + " >>");
    SetObject(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int num : page_nums)
        SetObject(num, "<< /Type /Page /Parent " + Ref(tree) + " /MediaBox [0 0 200 200] >>");
    SetTrailer("/Root", Ref(catalog));
    return catalog;
}

int PdfBuilder::AddOnePageDocument(const std::string& media_box, const std::string& resources,
                                   const std::string& content, const std::string& page_entries)
{
    const int catalog = NextNumber();
    const int tree = NextNumber();
    const int page = NextNumber();
    const int contents = NextNumber();
    SetObject(catalog, "<< /Type /Catalog /Pages " + Ref(tree) + " >>");
    SetObject(tree, "<< /Type /Pages /Kids [" + Ref(page) + "] /Count 1 >>");
    SetObject(page, "<< /Type /Page /Parent " + Ref(tree) + " /MediaBox [" + media_box + "] /Resources << " +
                        resources + " >>" + (page_entries.empty() ? "" : " " + page_entries) +
                        " /Contents " + Ref(contents) + " >>");
    SetStream(contents, "", content);
    SetTrailer("/Root", Ref(catalog));
    return catalog;
}

PdfFile PdfBuilder::Build() const
{
    const std::string& eol = m_options.eol;
    PdfFile file;
    std::string& out = file.bytes;

    out += m_options.junk_before_header;
    if (!m_options.header.empty())
        out += m_options.header + eol;
    if (m_options.binary_comment)
        out += "%\xE2\xE3\xCF\xD3" + eol;

    auto object_head = [&](int num, int gen) {
        return std::to_string(num) + " " + std::to_string(gen) + " obj" + eol;
    };
    auto stream_object = [&](int num, int gen, const std::string& dict, const std::string& data) {
        return object_head(num, gen) + "<<" + dict + " >>" + eol + "stream" + eol + data + eol +
               "endstream" + eol + "endobj" + eol;
    };

    int max_num = m_max_num;
    int size = 1;
    uint64_t prev_xref = 0;
    for (size_t r = 0; r < m_revisions.size(); ++r) {
        const Revision& rev = m_revisions[r];
        const bool last = r + 1 == m_revisions.size();
        int xref_stream_num = rev.xref_stream_num;
        int object_stream_num = rev.object_stream_num;
        if (last) {  // the open revision numbers its own objects here
            if (rev.xref.kind != XRefKind::Table)
                xref_stream_num = ++max_num;
            if (!rev.xref.compressed.empty())
                object_stream_num = ++max_num;
        }

        Entries entries;
        if (r == 0)
            entries[0] = Entry{0, 0, 65535};
        auto record = [&](int num, int gen, size_t offset) {
            file.objects.push_back(PdfObjectRecord{num, gen, static_cast<int>(r), offset});
            entries[num] = Entry{1, offset, static_cast<uint64_t>(gen)};
            size = std::max(size, num + 1);
        };

        // The objects, in the order they were given.
        std::vector<const Item*> compressed;
        for (const Item& item : rev.items) {
            if (item.kind == Item::Raw) {
                out += item.text;
                continue;
            }
            size = std::max(size, item.num + 1);
            if (item.kind == Item::Free) {
                entries[item.num] = Entry{0, 0, static_cast<uint64_t>(item.gen)};
                continue;
            }
            if (rev.xref.compressed.count(item.num)) {
                if (item.kind != Item::Object || item.gen != 0)
                    throw std::invalid_argument("object " + std::to_string(item.num) +
                                                " cannot go into an object stream");
                compressed.push_back(&item);
                continue;
            }
            record(item.num, item.gen, out.size());
            if (item.kind == Item::Object) {
                out += object_head(item.num, item.gen) + item.text + eol + "endobj" + eol;
                continue;
            }
            const StreamOptions& so = item.stream;
            std::string dict = item.text.empty() ? "" : " " + item.text;
            if (item.length_num)
                dict += " /Length " + Ref(item.length_num);
            else if (!so.omit_length)
                dict += " /Length " + std::to_string(so.length ? *so.length : int64_t(item.data.size()));
            if (so.filters.size() == 1)
                dict += " /Filter /" + so.filters[0];
            else if (!so.filters.empty()) {
                dict += " /Filter [";
                for (size_t i = 0; i < so.filters.size(); ++i)
                    dict += (i ? " /" : "/") + so.filters[i];
                dict += "]";
            }
            if (!so.decode_parms.empty())
                dict += " /DecodeParms " + so.decode_parms;
            out += stream_object(item.num, item.gen, dict, item.data);
            if (item.length_num) {
                record(item.length_num, 0, out.size());
                out += object_head(item.length_num, 0) + std::to_string(item.data.size()) + eol +
                       "endobj" + eol;
            }
        }
        if (compressed.size() != rev.xref.compressed.size())
            throw std::invalid_argument("an object marked compressed is not defined in its revision");

        // The object stream holding the compressed objects.
        if (!compressed.empty()) {
            std::string header;
            std::string bodies;
            for (const Item* item : compressed) {
                header += std::to_string(item->num) + " " + std::to_string(bodies.size()) + " ";
                bodies += item->text + eol;
            }
            const size_t offset = out.size();
            record(object_stream_num, 0, offset);
            out += stream_object(object_stream_num, 0,
                                 " /Type /ObjStm /N " + std::to_string(compressed.size()) +
                                     " /First " + std::to_string(header.size()) + " /Length " +
                                     std::to_string(header.size() + bodies.size()),
                                 header + bodies);
            for (size_t i = 0; i < compressed.size(); ++i) {
                PdfObjectRecord rec{compressed[i]->num, 0, static_cast<int>(r), offset, true,
                                    object_stream_num, static_cast<int>(i)};
                file.objects.push_back(rec);
                entries[compressed[i]->num] = Entry{2, uint64_t(object_stream_num), i};
            }
        }
        if (xref_stream_num)
            size = std::max(size, xref_stream_num + 1);
        if (r == 0) {  // the first section covers every number below /Size
            for (int num = 1; num < size; ++num)
                if (!entries.count(num) && num != xref_stream_num)
                    entries[num] = Entry{0, 0, 0};
        }

        // A cross-reference stream over `list` plus its own entry; the
        // trailer entries go into its dictionary when `with_trailer` is set.
        auto xref_stream = [&](Entries list, bool with_trailer) {
            const size_t offset = out.size();
            record(xref_stream_num, 0, offset);
            list[xref_stream_num] = Entry{1, offset, 0};
            uint64_t largest = 0;
            for (const auto& [num, e] : list) {
                (void)num;
                largest = std::max(largest, e.type == 1 ? Shifted(e.field2, m_options.shift_offsets) : e.field2);
            }
            const std::array<int, 3> w =
                rev.xref.widths ? *rev.xref.widths : std::array<int, 3>{1, BytesFor(largest), 2};
            std::string data;
            for (const auto& [num, e] : list) {
                (void)num;
                AppendBigEndian(data, static_cast<uint64_t>(e.type), w[0]);
                AppendBigEndian(data, e.type == 1 ? Shifted(e.field2, m_options.shift_offsets) : e.field2, w[1]);
                AppendBigEndian(data, e.field3, w[2]);
            }
            std::string index;
            for (const auto& [first, count] : Runs(list))
                index += (index.empty() ? "" : " ") + std::to_string(first) + " " + std::to_string(count);
            std::string dict = " /Type /XRef";
            if (!with_trailer || !HasKey(rev.trailer, "/Size"))
                dict += " /Size " + std::to_string(size);
            dict += " /W [" + std::to_string(w[0]) + " " + std::to_string(w[1]) + " " +
                    std::to_string(w[2]) + "] /Index [" + index + "]";
            if (with_trailer) {
                if (r > 0 && !HasKey(rev.trailer, "/Prev"))
                    dict += " /Prev " + std::to_string(prev_xref);
                dict += TrailerEntries(rev.trailer);
            }
            dict += " /Length " + std::to_string(data.size());
            out += stream_object(xref_stream_num, 0, dict, data);
            return offset;
        };

        auto table = [&](const Entries& list, size_t xref_stm) {
            const size_t offset = out.size();
            out += "xref" + eol;
            for (const auto& [first, count] : Runs(list)) {
                out += std::to_string(first) + " " + std::to_string(count) + eol;
                for (int num = first; num < first + count; ++num) {
                    const Entry& e = list.at(num);
                    char line[32];
                    std::snprintf(line, sizeof line, "%010llu %05llu %c",
                                  static_cast<unsigned long long>(
                                      e.type == 1 ? Shifted(e.field2, m_options.shift_offsets) : e.field2),
                                  static_cast<unsigned long long>(e.field3), e.type == 1 ? 'n' : 'f');
                    out += line + m_options.xref_entry_eol;
                }
            }
            if (!m_options.omit_trailer) {
                std::string dict;
                if (!HasKey(rev.trailer, "/Size"))
                    dict += " /Size " + std::to_string(size);
                if (r > 0 && !HasKey(rev.trailer, "/Prev"))
                    dict += " /Prev " + std::to_string(prev_xref);
                if (xref_stm && !HasKey(rev.trailer, "/XRefStm"))
                    dict += " /XRefStm " + std::to_string(xref_stm);
                dict += TrailerEntries(rev.trailer);
                out += "trailer" + eol + "<<" + dict + " >>" + eol;
            }
            return offset;
        };

        size_t section = 0;
        size_t section_stream = 0;
        switch (rev.xref.kind) {
        case XRefKind::Table:
            section = table(entries, 0);
            break;
        case XRefKind::Stream:
            section = xref_stream(entries, true);
            break;
        case XRefKind::Hybrid: {
            // Compressed objects only in the stream; everything else in the table.
            Entries in_stream, in_table;
            for (const auto& [num, e] : entries)
                (e.type == 2 ? in_stream : in_table)[num] = e;
            section_stream = xref_stream(in_stream, false);
            in_table[xref_stream_num] = Entry{1, section_stream, 0};
            section = table(in_table, section_stream);
            break;
        }
        }
        file.xref_offsets.push_back(section);
        file.xref_stream_offsets.push_back(section_stream);
        prev_xref = section;

        if (!last) {
            out += "startxref" + eol + std::to_string(section) + eol + "%%EOF" + eol;
            continue;
        }
        file.startxref = section;
        if (!m_options.omit_startxref)
            out += "startxref" + eol + std::to_string(Shifted(section, m_options.startxref_delta)) + eol;
        if (!m_options.omit_eof)
            out += "%%EOF" + eol;
    }

    if (m_options.truncate_at && *m_options.truncate_at < out.size())
        out.resize(*m_options.truncate_at);
    return file;
}

} // namespace test
} // namespace vqz
