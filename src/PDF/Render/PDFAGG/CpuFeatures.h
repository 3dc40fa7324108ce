// What the processor running the program can do, for kernels chosen at run
// time (built for a wider instruction set than the rest of the program).
#pragma once

namespace vqz {
namespace PDF {

#if defined(__x86_64__)
// Whether the processor has AVX2; asked once.
inline bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

} // namespace PDF
} // namespace vqz
