// In-memory bitmaps of the platform's 2-D graphics library (GDI+), from the
// Linux implementation of its flat interface, opened when first used.
//
// GdiPlus::Startup() must have succeeded before bitmaps can be made; it is
// false when the library is missing or refuses to start. A Bitmap owns its
// library object and keeps the status of its last call.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vqz {
namespace Platform {
namespace GdiPlus {

// Pixel formats.
constexpr int kPixelFormat1bppIndexed = 0x30101;
constexpr int kPixelFormat4bppIndexed = 0x30402;
constexpr int kPixelFormat8bppIndexed = 0x30803;
constexpr int kPixelFormat24bppRGB = 0x21808;
constexpr int kPixelFormat32bppARGB = 0x26200A;

// Lock modes.
constexpr unsigned kImageLockModeRead = 1;
constexpr unsigned kImageLockModeWrite = 2;

// Palette flags.
constexpr unsigned kPaletteFlagsHasAlpha = 1;
constexpr unsigned kPaletteFlagsGrayScale = 2;

constexpr int kStatusOk = 0;

// Starts the library once per process; false when it cannot be loaded or
// started (later calls give the same answer).
bool Startup();

// Pixels of a locked bitmap: `stride` bytes from one row to the next.
struct LockedBits {
    uint8_t* scan0 = nullptr;
    int stride = 0;
    int width = 0;
    int height = 0;
    int format = 0;
    // The library's own record of the lock, handed back on unlocking. Its
    // record has private fields after the published ones, so this is
    // sized generously.
    uint64_t record[64] = {};
};

struct Palette {
    unsigned flags = 0;
    std::vector<uint32_t> entries; // ARGB
};

class Bitmap {
public:
    // A width x height bitmap of `format`, or null when none can be made
    // (library not started, bad size or format, no memory).
    static std::unique_ptr<Bitmap> Create(int width, int height, int format);
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // Locks the whole bitmap in `mode` and `format`; false on failure.
    bool LockBits(unsigned mode, int format, LockedBits& bits);
    bool UnlockBits(LockedBits& bits);
    bool GetPalette(Palette& palette);
    bool SetPalette(const Palette& palette);
    int GetPixelFormat();

    // Status of the last library call made through this object.
    int GetLastStatus() const { return m_last_status; }

private:
    explicit Bitmap(void* handle) : mp_handle(handle) {}
    bool Keep(int status);

    void* mp_handle;
    int m_last_status = kStatusOk;
};

} // namespace GdiPlus
} // namespace Platform
} // namespace vqz
