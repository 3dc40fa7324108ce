#include "FuzzOneInput.h"

#include <cstring>
#include <memory>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "Filters/MemoryFilter.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace fuzz {

namespace {

void Drain(SDF::Obj& stream) {
    std::unique_ptr<Filters::Filter> data = stream.GetDecodedStream();
    Filters::FilterReader reader(*data);
    uint8_t chunk[4096];
    uint64_t total = 0;
    while (total < kMaxDecodedBytesPerStream) {
        const uint64_t n = reader.Read(chunk, sizeof chunk);
        if (n == 0)
            break;
        total += n;
    }
}

} // namespace

size_t OpenLoadAndDecode(const uint8_t* data, size_t size) {
    size_t loaded = 0;
    try {
        auto input = std::make_unique<Filters::MemoryFilter>(size, true);
        if (size > 0)
            std::memcpy(input->Begin(), data, size);
        SDF::DocImpl doc(nullptr, std::move(input), true);
        for (uint64_t i = 0; i < doc.GetXRefSize(); ++i) {
            // Numbers a rebuilt table has no object for are left empty:
            // asking for them would only make free entries.
            if (i < doc.GetXRef().Size() && !doc.GetXRef().At(i))
                continue;
            try {
                SDF::Indirect* entry = doc.GetObj(static_cast<uint32_t>(i));
                if (!entry || (i > 0 && entry->IsFree()))
                    continue;
                SDF::Obj* obj = entry->GetDirectObj();
                if (!obj)
                    continue;
                ++loaded;
                if (obj->IsStream())
                    Drain(*obj);
            } catch (const Common::Exception&) {
                // A damaged object: the others still load.
            }
        }
        try {
            doc.GetRoot();
        } catch (const Common::Exception&) {
        }
    } catch (const Common::Exception&) {
        // The document does not open: a clear error, which is fine.
    }
    return loaded;
}

} // namespace fuzz
} // namespace vqz
