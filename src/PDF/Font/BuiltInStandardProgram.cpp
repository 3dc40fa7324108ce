#include "PDF/Font/BuiltInStandardProgram.h"

#include <exception>
#include <mutex>
#include <vector>

#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "FontSupport/FreeTypeAdapter.h"
#include "FontSupport/FreeTypeLibrary.h"
#include "FontSupport/FreeTypeLock.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/ObjReaders.h"
#include "PDF/Resources.h"
#include "SDF/Obj.h"

namespace vqz {
namespace PDF {
namespace Fnt {

namespace {

// The standard programs are some tens of KB; a resource document that says
// otherwise is not believed.
constexpr size_t kMaxProgramBytes = size_t{4} << 20;
constexpr size_t kReadChunk = size_t{64} << 10;

// A face and the bytes it reads in place, which must outlive it.
struct Program {
    std::vector<uint8_t> bytes;
    std::unique_ptr<FT::FaceHandle> face;  // released before the bytes
};

struct Slot {
    std::weak_ptr<FT::FreeTypeLibrary> library;
    std::weak_ptr<Program> program;
};

std::mutex& SlotsMutex() {
    static std::mutex mutex;
    return mutex;
}

Slot* Slots() {
    static Slot* slots = new Slot[FontImpl::kStandardFontCount];  // outlives every font
    return slots;
}

// The decoded /FontFile of the standard font's dictionary in the resource
// document; empty when there is none.
std::vector<uint8_t> ReadProgram(int type) {
    std::vector<uint8_t> bytes;
    auto lock = Resource::LockResources();
    SDF::Obj* dict = Resource::GetBase14FontDict(FontImpl::StandardFontName(type));
    SDF::Obj* descriptor = dict != nullptr ? DirectEntry(dict, "FontDescriptor") : nullptr;
    SDF::Obj* file = descriptor != nullptr ? DirectEntry(descriptor, "FontFile") : nullptr;
    if (file == nullptr || !file->IsStream())
        return bytes;
    std::unique_ptr<Filters::Filter> data = file->GetDecodedStream();
    Filters::FilterReader reader(*data);
    while (bytes.size() < kMaxProgramBytes) {
        const size_t have = bytes.size();
        bytes.resize(have + kReadChunk);
        const uint64_t got = reader.Read(bytes.data() + have, kReadChunk);
        bytes.resize(have + static_cast<size_t>(got));
        if (got < kReadChunk)
            return bytes;
    }
    return {};
}

} // namespace

std::shared_ptr<FT::FaceHandle> OpenBuiltInStandardProgram(int type) {
    if (type < 0 || type >= FontImpl::kStandardFontCount)
        return nullptr;
    const std::shared_ptr<FT::FreeTypeLibrary> library = FT::GetGlobalFreeTypeLibrary();
    if (!library)
        return nullptr;
    std::lock_guard<std::mutex> lock(SlotsMutex());
    Slot& slot = Slots()[type];
    if (slot.library.lock() == library)
        if (std::shared_ptr<Program> program = slot.program.lock())
            return std::shared_ptr<FT::FaceHandle>(program, program->face.get());
    auto program = std::make_shared<Program>();
    try {
        program->bytes = ReadProgram(type);
    } catch (const std::exception&) {
        return nullptr;  // no resource document, or a damaged one
    }
    if (program->bytes.empty())
        return nullptr;
    {
        FT::FreeTypeLockGuard ft_lock(FT::GetFreeTypeLock());
        int error = 0;
        program->face = FT::FaceHandle::OpenMemory(library->GetHandle(), program->bytes.data(),
                                                   program->bytes.size(), 0, error);
        if (!program->face || program->face->GetUnitsPerEm() == 0)
            return nullptr;
    }
    slot.library = library;
    slot.program = program;
    return std::shared_ptr<FT::FaceHandle>(program, program->face.get());
}

} // namespace Fnt
} // namespace PDF
} // namespace vqz
