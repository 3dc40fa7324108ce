#include "Platform/ProcessorCores.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define FOLIAN_HAVE_CPUID 1
#endif

namespace vqz {
namespace Platform {

namespace {

// INT32_MIN: no override installed.
constexpr int kNoOverride = -2147483647 - 1;
std::atomic<int> g_override{kNoOverride};

int OnlineProcessors() {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(std::min<long>(n, 1 << 16)) : -1;
}

int RawCoreCount() {
#ifdef FOLIAN_HAVE_CPUID
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) return -1;
    const unsigned max_leaf = eax;
    char vendor[12];
    std::memcpy(vendor, &ebx, 4);
    std::memcpy(vendor + 4, &edx, 4);
    std::memcpy(vendor + 8, &ecx, 4);
    uint32_t leaf4 = 0;
    if (max_leaf >= 4) {
        __cpuid_count(4, 0, eax, ebx, ecx, edx);
        leaf4 = eax;
    }
    uint32_t ext8 = 0;
    if (__get_cpuid_max(0x80000000u, nullptr) >= 0x80000008u) {
        __cpuid(0x80000008u, eax, ebx, ecx, edx);
        ext8 = ecx;
    }
    const int cores = CoreCountFromCpuid(vendor, leaf4, ext8);
    return cores == 0 ? OnlineProcessors() : cores;
#else
    return OnlineProcessors();
#endif
}

} // namespace

int CoreCountFromCpuid(const char vendor[12], uint32_t leaf4_eax, uint32_t leaf80000008_ecx) {
    // A register of all zeros is a leaf the processor (or a hypervisor in
    // front of it) does not fill in: no count.
    if (std::memcmp(vendor, "GenuineIntel", 12) == 0)
        return leaf4_eax == 0 ? 0 : static_cast<int>((leaf4_eax >> 26) & 0x3f) + 1;
    if (std::memcmp(vendor, "AuthenticAMD", 12) == 0)
        return leaf80000008_ecx == 0 ? 0 : static_cast<int>(leaf80000008_ecx & 0xf) + 1;
    return -1;
}

int AllowedCpuCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return 0;
    return CPU_COUNT(&set);
}

int ProcessorCoreCount() {
    const int forced = g_override.load(std::memory_order_relaxed);
    if (forced != kNoOverride) return forced;
    // The processor's own count does not change while the program runs; it
    // is read once (CPUID may trap to a hypervisor, and images ask for every
    // draw).
    static const int cores = RawCoreCount();
    const int allowed = AllowedCpuCount();
    if (cores > 0 && allowed > 0) return std::min(cores, allowed);
    return cores;
}

ScopedCoreCountOverride::ScopedCoreCountOverride(int cores) {
    m_previous = g_override.exchange(cores);
}

ScopedCoreCountOverride::~ScopedCoreCountOverride() {
    g_override.store(m_previous);
}

} // namespace Platform
} // namespace vqz
