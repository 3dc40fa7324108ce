/*
 * Forwards the public document calls to a DocImpl made in the constructor, so object table,
 * parsing and saving live there. Both constructors hand it `this`, which its objects later report
 * as their document. Three kinds of call add a step here: the save into a filter goes through the
 * memory save, the creators supply a new null or dictionary, and the identifier is hashed from a
 * block filled here.
 */
#include "SDF/SDFDoc.h"

#include <chrono>
#include <cstring>

#include "Common/Exception.h"
#include "Common/MD5.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Platform/Platform.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Null.h"
#include "SDF/PrivateEntries.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace SDF {

namespace {

// The bytes of the identifier block that are filled and hashed.
constexpr size_t kIdBlockBytes = 96;
// Random bytes in the block (between the header fields and the second time).
constexpr size_t kIdRandomBytes = 80;

// Stores the low byte first whatever the machine's byte order: 0x01020304 becomes 04 03 02 01.
// `at` needs room for four bytes.
void PutLE32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

SDFDoc::SDFDoc() : mp_doc(new DocImpl(this)) {}

// When opening throws, no SDFDoc comes into being and its destructor does not run.
SDFDoc::SDFDoc(std::unique_ptr<Filters::Filter> input, bool check_root)
    : mp_doc(new DocImpl(this, std::move(input), check_root)) {}

SDFDoc::~SDFDoc() {
    if (m_owns_doc)
        delete mp_doc;
}

void SDFDoc::Save(Filters::Filter& output, uint32_t flags, ProgressMonitor* progress,
                  const char* header) {
    const uint8_t* buffer = nullptr;
    size_t size = 0;
    // Virtual call, so a subclass that replaces the memory save also changes what is written here.
    Save(buffer, size, flags, progress, header);
    // Reads the document's own buffer, which must not be freed here.
    Filters::ExtBufInputFilter saved(buffer, size);
    Filters::FilterReader reader(saved);
    Filters::FilterWriter writer(output);
    writer.WriteFilter(reader);
    writer.FlushAll();
}

void SDFDoc::Save(const uint8_t*& out_buf, size_t& out_size, uint32_t flags,
                  ProgressMonitor* progress, const char* header) {
    mp_doc->Save(out_buf, out_size, flags, progress, header);
}

void SDFDoc::Save(const UString& path, uint32_t flags, ProgressMonitor* progress,
                  const char* header) {
    mp_doc->Save(path, flags, progress, header);
}

Indirect* SDFDoc::GetObj(uint32_t obj_num) { return mp_doc->GetObj(obj_num); }

std::vector<Obj*> SDFDoc::ImportObjs(const std::vector<Obj*>& obj_list,
                                     const std::set<Obj*>* skip) {
    return mp_doc->ImportObjs(obj_list, skip);
}

// AddObj takes the head of the free list first, so the entry may carry a reused number with its
// generation raised by one.
Indirect* SDFDoc::CreateIndirectNull() { return mp_doc->AddObj(new Null()); }

Indirect* SDFDoc::CreateIndirectStream(const uint8_t* data, size_t size,
                                       std::unique_ptr<Filters::Filter> chain) {
    // The null reader marks `data` and `size` as the source; the overload below does the reverse.
    return FileStream::CreateIndirectHelper(*mp_doc, nullptr, data, size, std::move(chain),
                                            new Dict(), nullptr);
}

Indirect* SDFDoc::CreateIndirectStream(Filters::FilterReader& reader,
                                       std::unique_ptr<Filters::Filter> chain) {
    return FileStream::CreateIndirectHelper(*mp_doc, &reader, nullptr, 0, std::move(chain),
                                            new Dict(), nullptr);
}

void SDFDoc::GenerateID(uint8_t id[16]) {
    // Table size, the trailer entry's address, the time, random bytes and the
    // time again; only these bytes are hashed.
    uint8_t block[kIdBlockBytes] = {};
    const uint64_t entries = mp_doc->GetXRefSize();
    PutLE32(block, static_cast<uint32_t>(entries));
    // GetObj throws on an empty table, hence the size test.
    const Indirect* trailer = entries > 0 ? mp_doc->GetObj(0) : nullptr;
    PutLE32(block + 4, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(trailer)));
    const auto now = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count());
    PutLE32(block + 8, now);
    VQZ_CHECK(Platform::SecureRandom(block + 12, kIdRandomBytes),
              "Could not read the secure random source");
    // Lands at 12 + 80 = 92, filling the last four of the 96 bytes.
    PutLE32(block + 12 + kIdRandomBytes, now);
    Common::MD5Digest(block, static_cast<int32_t>(sizeof block), id);
}

Obj* SDFDoc::GetPrivateEntry(const char* key) { return SDF::GetPrivateEntry(*mp_doc, key); }

void SDFDoc::PutPrivateEntry(const char* key, Obj* value) {
    SDF::PutPrivateEntry(*mp_doc, key, value);
}

} // namespace SDF
} // namespace vqz
