/*
 * Holds the ownership links of a filter chain and the defaults for optional operations. By default
 * the seeking operations throw, a stream length is ignored and the decode name is the filter's own
 * name.
 */
#include "Filters/Filter.h"

#include "Common/Exception.h"

namespace vqz {
namespace Filters {

namespace {
// One empty path for every filter that is not a file.
const UString& EmptyPath() {
    static const UString empty;
    return empty;
}
} // namespace

Filter::~Filter() = default;

void Filter::AttachFilter(std::unique_ptr<Filter> filter) {
    // Both pointers own the same object here, so letting the argument run out of scope would
    // delete the filter that mp_attached still holds.
    if (filter.get() == mp_attached.get()) {
        // Re-attaching the attached filter: keep it, delete nothing.
        (void)filter.release();
        return;
    }
    // The old filter goes together with the chain it owns; call ReleaseAttachedFilter() first to
    // keep it.
    mp_attached = std::move(filter);
}

std::unique_ptr<Filter> Filter::ReleaseAttachedFilter() { return std::move(mp_attached); }

Filter* Filter::GetAttachedFilter() { return mp_attached.get(); }

Filter* Filter::GetSourceFilter() {
    Filter* f = this;
    while (Filter* below = f->GetAttachedFilter()) f = below;
    return f;
}

const char* Filter::GetDecodeName() const { return GetName(); }

void Filter::SetStreamLength(uint64_t) {}

bool Filter::CanSeek() const { return false; }

void Filter::Seek(int64_t, ReferencePos) { VQZ_THROW("Seek is not supported by this filter"); }

uint64_t Filter::Tell() { VQZ_THROW("Tell is not supported by this filter"); }

std::unique_ptr<Filter> Filter::CreateInputIterator() {
    VQZ_THROW("CreateInputIterator() is not supported by this filter");
}

UString Filter::GetFilePath() const { return EmptyPath(); }

} // namespace Filters
} // namespace vqz
