// Writes small PDF files in memory, so parser tests use exact, readable
// fixtures instead of opaque binaries.
//
// Objects are given as body text; the builder adds "N G obj", "endobj",
// stream framing and /Length, the cross-reference sections (classic tables,
// cross-reference streams, or hybrids), trailers, /Prev chains of incremental
// updates, "startxref" and "%%EOF". It records where everything landed, and
// it can corrupt the output in the ways damaged files are damaged.
//
//   PdfBuilder b;
//   const int catalog = b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");   // 1
//   b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");               // 2
//   b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]"
//               " /Contents 4 0 R >>");                                     // 3
//   b.AddStream("", "0 0 m 100 100 l S");                                  // 4
//   b.SetTrailer("/Root", PdfBuilder::Ref(catalog));
//
//   b.NewRevision();                                      // an incremental update
//   b.SetStream(4, "", "0 0 m 200 200 l S");              // redefines object 4
//   b.SetXRef(XRefOptions::Stream());                     // as a cross-reference stream
//
//   const PdfFile file = b.Build();
//   file.bytes;              // the PDF
//   file.Offset(4);          // where "4 0 obj" of its latest definition starts
//   file.xref_offsets[0];    // the first revision's "xref"
//
// Options (PdfBuilderOptions) set the header and the corruptions; StreamOptions
// the /Length and filter entries of one stream; XRefOptions the form of one
// revision's cross-reference section and which of its objects go into an
// object stream. The builder never encodes data: stream data is written as
// given, so filtered data must be encoded by the test.
//
// Plain C++ over std::string; misuse (a stream put into an object stream, a
// number below 1, ...) throws std::invalid_argument.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vqz {
namespace test {

// Switches that apply to the whole file.
struct PdfBuilderOptions {
    std::string junk_before_header;         // bytes written before the header line
    std::string header = "%PDF-1.7";        // "" writes no header line
    bool binary_comment = true;             // a "%\xE2\xE3\xCF\xD3" line after the header
    std::string eol = "\n";                 // line end used everywhere outside xref entries
    std::string xref_entry_eol = "\r\n";    // two bytes keep table entries 20 bytes long

    // Corruptions. Recorded offsets (PdfFile) always stay the true ones.
    int64_t shift_offsets = 0;              // added to every object offset written in xref data
    bool omit_trailer = false;              // classic sections: no "trailer" dictionary
    bool omit_startxref = false;            // the final "startxref" and its number are left out
    int64_t startxref_delta = 0;            // added to the final startxref number
    bool omit_eof = false;                  // the final "%%EOF" is left out
    std::optional<size_t> truncate_at;      // the output is cut to this many bytes
};

struct StreamOptions {
    std::vector<std::string> filters;       // names without '/', e.g. {"FlateDecode"}
    std::string decode_parms;               // value text of /DecodeParms, e.g. "<< /Predictor 12 >>"
    std::optional<int64_t> length;          // written as /Length instead of the data size
    bool omit_length = false;               // no /Length at all
    bool indirect_length = false;           // /Length M 0 R, M a new object holding the size
};

enum class XRefKind {
    Table,   // classic "xref" table and "trailer"
    Stream,  // a cross-reference stream (uncompressed)
    Hybrid,  // a classic table whose trailer has /XRefStm for the compressed objects
};

// A revision's own objects (its object stream, its cross-reference stream)
// take the next free numbers when the revision is closed by NewRevision or
// Build, so the numbers the test gives or gets stay as it expects.
struct XRefOptions {
    static XRefOptions Table() { return {}; }
    static XRefOptions Stream(std::set<int> compressed = {});
    static XRefOptions Hybrid(std::set<int> compressed = {});

    XRefKind kind = XRefKind::Table;
    // Objects of this revision to put into one object stream (Stream and
    // Hybrid only; no streams; generation 0).
    std::set<int> compressed;
    // /W of the cross-reference stream; by default {1, bytes for the largest
    // offset, 2}.
    std::optional<std::array<int, 3>> widths;
};

// Where one object definition landed.
struct PdfObjectRecord {
    int num = 0;
    int gen = 0;
    int revision = 0;
    size_t offset = 0;          // of "N G obj"; for a compressed object, that of its object stream
    bool compressed = false;
    int object_stream = 0;      // the object stream's number, when compressed
    int index = 0;              // position in the object stream, when compressed
};

struct PdfFile {
    std::string bytes;
    std::vector<PdfObjectRecord> objects;   // every definition, in file order, aux objects included
    std::vector<size_t> xref_offsets;       // per revision: "xref", or the xref stream's "N G obj"
    std::vector<size_t> xref_stream_offsets;// per revision: the /XRefStm stream of a hybrid, else 0
    size_t startxref = 0;                   // the true offset of the last section

    // The latest definition of `num` (throws std::out_of_range when none).
    const PdfObjectRecord& Find(int num) const;
    // Its offset (for a compressed object, that of its object stream).
    size_t Offset(int num) const { return Find(num).offset; }
};

class PdfBuilder {
public:
    explicit PdfBuilder(PdfBuilderOptions options = {});

    // "N G R".
    static std::string Ref(int num, int gen = 0);

    // Adds an object with the next unused number (generation 0) to the
    // current revision; returns the number.
    int AddObject(const std::string& body);
    // Defines object `num` in the current revision; in a later revision this
    // redefines it (an incremental update).
    void SetObject(int num, const std::string& body, int gen = 0);

    // A stream from its dictionary entries (without "<<" ">>") and raw data,
    // written unchanged. /Length (and /Filter, /DecodeParms) are added as
    // `options` say.
    int AddStream(const std::string& dict_entries, const std::string& data,
                  const StreamOptions& options = {});
    void SetStream(int num, const std::string& dict_entries, const std::string& data,
                   const StreamOptions& options = {}, int gen = 0);

    // Marks `num` free in the current revision's cross-reference data, with
    // the given next generation.
    void FreeObject(int num, int next_gen);

    // Bytes written as they are, between the objects of the current revision.
    void AddRaw(const std::string& bytes);

    // A trailer entry of the current revision ("/Root", "1 0 R"); replaces an
    // entry of the same key. Entries carry over into later revisions. /Size
    // and /Prev are written automatically unless set here.
    void SetTrailer(const std::string& key, const std::string& value);
    void RemoveTrailer(const std::string& key);

    // The cross-reference form of the current revision.
    void SetXRef(const XRefOptions& xref);

    // Starts an incremental update: a new revision with its own section.
    void NewRevision();
    int RevisionCount() const { return static_cast<int>(m_revisions.size()); }

    // A catalog, a page tree and `pages` empty pages (each 200 by 200) with
    // the catalog as /Root; returns the catalog's number.
    int AddSimpleDocument(int pages = 1);
    // A one-page document with the catalog as /Root: the catalog, the page
    // tree, the page (/MediaBox [`media_box`], /Resources << `resources` >>,
    // then `page_entries` and /Contents) and its content stream (`content`),
    // numbered in that order: 1 to 4 in a new builder, so that the objects
    // added next, which the resources may name, are 5, 6 and on. Returns the
    // catalog's number.
    int AddOnePageDocument(const std::string& media_box, const std::string& resources,
                           const std::string& content, const std::string& page_entries = "");

    PdfFile Build() const;

private:
    struct Item {
        enum Kind { Object, Stream, Free, Raw } kind = Object;
        int num = 0;
        int gen = 0;
        std::string text;  // object body, stream dictionary entries or raw bytes
        std::string data;  // stream data
        StreamOptions stream;
        int length_num = 0;  // the /Length object of an indirect length
    };
    struct Revision {
        std::vector<Item> items;
        std::vector<std::pair<std::string, std::string>> trailer;
        XRefOptions xref;
        int xref_stream_num = 0;
        int object_stream_num = 0;
    };

    int NextNumber();
    void Define(Item item);
    Revision& Current() { return m_revisions.back(); }

    PdfBuilderOptions m_options;
    std::vector<Revision> m_revisions;
    int m_max_num = 0;
};

} // namespace test
} // namespace vqz
