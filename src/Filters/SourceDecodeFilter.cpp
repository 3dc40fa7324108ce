/*
 * Keeps a byte reader pointed at a valid filter while the source is attached, replaced or absent.
 * An empty filter, made on first need, stands in for a missing source, so reads find the end of
 * the data instead of a null pointer.
 */
#include "Filters/SourceDecodeFilter.h"

namespace vqz {
namespace Filters {

namespace {
// A source that is always at its end.
class EmptyFilter final : public BufFilter {
public:
    EmptyFilter() : BufFilter(nullptr, 0, true) {}
    const char* GetName() const override { return "EmptyFilter"; }
    void Flush() override {}
    uint64_t Process() override { return 0; }
};
} // namespace

Filter& SourceDecodeFilter::ReaderTarget(Filter* source) {
    if (source) return *source;
    if (!mp_empty) mp_empty = std::make_unique<EmptyFilter>();
    return *mp_empty;
}

SourceDecodeFilter::SourceDecodeFilter(std::unique_ptr<Filter> source, uint64_t buffer_size)
    : BufFilter(std::move(source), buffer_size, true),
      m_in(ReaderTarget(mp_attached.get())) {}

void SourceDecodeFilter::AttachFilter(std::unique_ptr<Filter> filter) {
    // Must come before the base call, which may delete the source this window belongs to.
    m_in.ReleaseWindow();
    m_in = FilterReader(ReaderTarget(filter.get()));
    Filter::AttachFilter(std::move(filter));
}

void SourceDecodeFilter::Flush() {
    m_in.ReleaseWindow();
    if (mp_attached) mp_attached->Flush();
}

} // namespace Filters
} // namespace vqz
