// How many processor cores this process can use, for sizing parallel work.
//
// On x86 the count comes from the processor itself (CPUID): on Intel the
// cores per package of leaf 4, on AMD those of leaf 0x80000008; a processor
// of any other vendor gives no count (-1). Where that leaf is left empty (as
// hypervisors do), and off x86, the online processors the system reports are
// counted. A count is never more than the CPUs the process may run on (its
// affinity mask).
//
// Tests and callers that need a fixed answer install an override.
#pragma once

#include <cstdint>

namespace vqz {
namespace Platform {

// The core count as described above; -1 when the processor gives none.
int ProcessorCoreCount();

// The rule on CPUID values: vendor string of leaf 0 (12 bytes, EBX EDX ECX
// order), EAX of leaf 4 sub-leaf 0 and ECX of leaf 0x80000008. 0 when the
// vendor's register is empty, -1 for other vendors.
int CoreCountFromCpuid(const char vendor[12], uint32_t leaf4_eax, uint32_t leaf80000008_ecx);

// CPUs in the process's affinity mask; 0 when it cannot be read.
int AllowedCpuCount();

// While alive, ProcessorCoreCount returns `cores`. Overrides nest.
class ScopedCoreCountOverride {
public:
    explicit ScopedCoreCountOverride(int cores);
    ~ScopedCoreCountOverride();
    ScopedCoreCountOverride(const ScopedCoreCountOverride&) = delete;
    ScopedCoreCountOverride& operator=(const ScopedCoreCountOverride&) = delete;

private:
    int m_previous;
};

} // namespace Platform
} // namespace vqz
