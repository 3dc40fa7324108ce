// The process heap on huge pages, for programs that build large documents in
// memory (tens of thousands of objects) and draw into large buffers.
//
// Under virtualisation every first touch of a 4 KiB page is costly; a
// document of 65,000 small objects took more time in those page faults than
// in parsing. ReserveHugePageHeap grows the heap once by `bytes` (untouched,
// so no memory is taken yet), asks the kernel to back that range with 2 MiB
// pages, and keeps it from being given back; requests below 32 MiB are then
// served from it instead of separate mappings, starting at its first huge
// page (the rest of the small-page stretch below it is left unused, untouched).
// Called once, early, by a program's main; a library never calls it. Without
// the kernel's support it changes nothing but the allocator's settings.
//
// Where the kernel defragments for advised ranges (the usual "madvise"
// setting), a first touch may wait for it to compact or reclaim memory. On a
// loaded machine with memory filled by the page cache, eight 600 dpi pages
// drawn at once met such waits and still finished sooner, with less system
// time, than on small pages, whose faults cost more than the waits.
#pragma once

#include <cstddef>

namespace vqz {
namespace Platform {

void ReserveHugePageHeap(size_t bytes);

} // namespace Platform
} // namespace vqz
