// A stand-in for the component-runtime start-up and shut-down that the SDK
// performs once per process. Linux has no such runtime, so a start-up always
// succeeds and does nothing; its result can be overridden so that callers can
// exercise their handling of a failed start-up.
#pragma once

#include <cstdint>
#include <optional>

namespace vqz {
namespace Platform {
namespace Com {

// Result codes, with the values and signs of the component runtime's.
constexpr int32_t kOk = 0;
constexpr int32_t kAlreadyInitialized = 1; // success: the thread was set up before
constexpr int32_t kChangedMode = static_cast<int32_t>(0x80010106u); // failure: other threading model
constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x8007000Eu);

// Flags of Initialize: apartment-threaded, no old-style data exchange.
constexpr uint32_t kApartmentThreaded = 0x2;
constexpr uint32_t kDisableOle1Dde = 0x4;

inline bool Failed(int32_t result) { return result < 0; }

// Starts the runtime for the calling thread; returns the injected result when
// one is set, else kOk for the first call and kAlreadyInitialized afterwards.
// A successful call counts one start-up, which Uninitialize undoes.
int32_t Initialize(uint32_t flags);
void Uninitialize();

// Successful start-ups not yet undone (for checks).
int32_t ActiveCount();

// Makes every following Initialize return `result` (nullopt goes back to the
// normal behaviour).
void SetInitializeResult(std::optional<int32_t> result);

} // namespace Com
} // namespace Platform
} // namespace vqz
