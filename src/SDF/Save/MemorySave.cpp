/*
 * Writes a document into a memory buffer and then makes that buffer its input. The flags are
 * narrowed first, an incremental save copies the original bytes, and DocWriter adds its output
 * behind them. ReOpen comes last, so an exception from an earlier step leaves the old input
 * attached.
 */
#include "SDF/Save/MemorySave.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "Filters/MemoryFilter.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Save/DocWriter.h"
#include "SDF/Save/SaveFlags.h"
#include "SDF/Save/SavePreparation.h"
#include "SDF/SecurityHandler.h"

namespace vqz {
namespace SDF {

namespace {

// The smallest buffer a save starts with.
constexpr uint64_t kMinSaveBuffer = 65536;

} // namespace

uint32_t EligibleSaveFlags(DocImpl& doc, uint32_t flags) {
    const SecurityHandler* writing = doc.GetSecurityHandler();
    const bool security_changed =
        writing ? writing->IsModified() : doc.GetReadSecurityHandler() != nullptr;
    if (security_changed || doc.IsNew() || !doc.GetInput() || (flags & e_save_linearized))
        flags &= ~uint32_t{e_save_incremental};
    return flags;
}

void SaveToMemory(DocImpl& doc, uint32_t flags, ProgressMonitor* progress, const char* header,
                  const uint8_t*& out_buf, size_t& out_size) {
    doc.SetHexStrings((flags & e_save_hex_strings) != 0);
    // The tests below must use the narrowed flags: when an update is not eligible, nothing is
    // copied and the whole file is returned.
    flags = EligibleSaveFlags(doc, flags);

    uint64_t initial = kMinSaveBuffer;
    // The input's length serves as the first capacity: 10,000 bytes still give 65,536, while
    // 200,000 give 200,000.
    if (Filters::Filter* input = doc.GetInput()) {
        input->Seek(0, Filters::Filter::e_end);
        initial = std::max(initial, input->Tell());
    }
    auto buffer = std::make_unique<Filters::MemoryFilter>(initial, false);
    uint64_t copied = 0;
    if (flags & e_save_incremental) {
        CopyOriginalFile(doc, *buffer);
        copied = buffer->Count();
    }
    DocWriter(doc).WriteDocument(*buffer, flags, progress, header);

    const uint64_t written = buffer->Count();
    buffer->SetAsInputFilter();
    const uint8_t* start = buffer->GetBuffer();
    uint64_t size = written;
    // With 5,000 bytes copied and 5,600 written, the caller gets the last 600.
    if ((flags & e_save_incremental) && (flags & e_save_update_only)) {
        start += copied;
        size -= copied;
    }
    doc.ReOpen(std::move(buffer));
    out_buf = start;
    out_size = static_cast<size_t>(size);
}

} // namespace SDF
} // namespace vqz
