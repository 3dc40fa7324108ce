// The streams a save makes (object streams, the cross-reference stream) take
// numbers after every existing one: they never reuse a freed number, so that
// the objects a save frees are written as free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vqz {
namespace Filters {
class Filter;
class FilterReader;
} // namespace Filters
namespace SDF {

class DocImpl;
class Indirect;

// A new indirect stream at the end of the table, its data read from `reader`
// (may be null: no data) and encoded by `chain` (may be empty).
Indirect* AppendStream(DocImpl& doc, Filters::FilterReader* reader,
                       std::unique_ptr<Filters::Filter> chain);

} // namespace SDF
} // namespace vqz
