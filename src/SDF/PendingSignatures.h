// Signature dictionaries that are signed when their document is saved.
//
// A signature covers every byte of the saved file except its own value, so
// the value is known only once the file is written. The saving code offers
// every object it writes to WriteObjRecordingByteRange, which writes a
// registered dictionary with fixed-width placeholders for /ByteRange and
// /Contents and remembers where they are. Once the whole file is written,
// FillByteRangePlaceholders writes the byte ranges (everything but the
// /Contents values of the signatures written, taken in ascending file order)
// into every /ByteRange, and FillContentsPlaceholders feeds those ranges to
// each signature's builder and writes the values into /Contents.
//
// Layout of a registered dictionary N G:
//   N " " G " obj" CR "<<" { key " " value } ">>" CR "endobj" CR
// /ByteRange: the numbers the array held, then 2n + 2 numbers 4294967295
// (n registered dictionaries), later overwritten by "[o1 l1 o2 l2 ...]" and
// spaces. /Contents: "<", two zeros per placeholder byte, ">", where the
// placeholder is 64 bytes longer than the builder's answer to a probe; later
// overwritten by the value in hexadecimal and zeros. A value or a range list
// that would not fit its placeholder fails the save; bytes after a
// placeholder are never written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace vqz {
namespace Filters {
class Filter;
class FilterWriter;
} // namespace Filters
namespace SDF {

class Indirect;

// Computes one kind of signature value over the bytes fed to it.
class SignatureBuilder {
public:
    virtual ~SignatureBuilder() = default;
    virtual void Update(const uint8_t* data, size_t size) = 0;
    // Forgets everything fed so far.
    virtual void Clear() = 0;
    // The signature of what was fed.
    virtual void Finish(std::vector<uint8_t>& value) = 0;
};

class PendingSignatures {
public:
    // The number each /ByteRange placeholder holds.
    static constexpr uint64_t kPlaceholderNumber = 4294967295u;
    // Bytes a /Contents placeholder holds beyond the probe's value.
    static constexpr size_t kContentsSlack = 64;
    // Bytes read from the output at a time while signing.
    static constexpr size_t kChunk = 4096;

    // (offset, length) pairs.
    using Ranges = std::vector<std::pair<int64_t, int64_t>>;

    PendingSignatures() = default;
    PendingSignatures(const PendingSignatures&) = delete;
    PendingSignatures& operator=(const PendingSignatures&) = delete;

    // Adds the builder that signs with `handler_id` (replacing an earlier
    // one).
    void AddHandler(uint64_t handler_id, std::unique_ptr<SignatureBuilder> builder);
    // Registers a signature dictionary (an indirect dictionary of the
    // document) to be signed by `handler_id` when the document is saved.
    void Register(Indirect& signature, uint64_t handler_id);
    bool IsEmpty() const { return m_fields.empty(); }
    bool IsRegistered(const Indirect& entry) const { return m_fields.count(&entry) != 0; }
    // The registered dictionaries.
    std::vector<Indirect*> GetRegistered() const;

    // Starts a save: forgets where an earlier save put its placeholders.
    void BeginSave();
    // Writes a registered dictionary that has a builder, as described above,
    // at the writer's position, and sets the entry's offset; false (nothing
    // written) for any other object.
    bool WriteObjRecordingByteRange(Filters::FilterWriter& writer, Indirect& entry);
    // After the whole file is written to `output` (seekable): forms the
    // ranges and writes them into every /ByteRange placeholder.
    void FillByteRangePlaceholders(Filters::Filter& output);
    // Computes every signature written, reading the ranges through `input`
    // (over the same bytes as `output`), checks that each fits its
    // placeholder, then writes them through `output`.
    void FillContentsPlaceholders(Filters::Filter& input, Filters::Filter& output);
    // The save succeeded: each dictionary signed holds in memory what was
    // written (/ByteRange the ranges, /Contents the value padded with zero
    // bytes), is clean, and leaves the registry.
    void FinishSave();

    // The ranges of the last save (empty before its fill step).
    const Ranges& GetRanges() const { return m_ranges; }

private:
    struct Field {
        uint64_t handler_id = 0;
        // Where the /Contents value was written in this save (-1: not).
        int64_t contents_offset = -1;
        int64_t contents_length = 0;
        // The value computed in this save.
        std::vector<uint8_t> value;
        bool signed_here = false;
    };

    // The fields written in this save, in ascending order of their contents.
    std::vector<std::pair<Indirect*, Field*>> WrittenInFileOrder();

    std::map<const Indirect*, Field> m_fields;
    std::map<uint64_t, std::unique_ptr<SignatureBuilder>> m_handlers;
    Ranges m_ranges;
    Ranges m_byterange_slots;
};

} // namespace SDF
} // namespace vqz
