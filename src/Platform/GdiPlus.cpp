// The only file that talks to the graphics library: its flat C interface is
// declared here (the library ships no header), and its functions are looked
// up when first needed.
#include "Platform/GdiPlus.h"

#include <cstring>
#include <mutex>

#include "Platform/SharedLibrary.h"

namespace vqz {
namespace Platform {
namespace GdiPlus {

namespace {

// Structures of the flat interface, as the library lays them out.
struct StartupInput {
    uint32_t version = 1;
    void* debug_event_callback = nullptr;
    int suppress_background_thread = 0;
    int suppress_external_codecs = 0;
};

struct Rect {
    int x, y, width, height;
};

// The published head of the library's lock record (LockedBits::record).
struct BitmapData {
    unsigned width;
    unsigned height;
    int stride;
    int pixel_format;
    void* scan0;
    uintptr_t reserved;
};
// The library writes its lock record straight into LockedBits::record, so the published head has
// to fit there.
static_assert(sizeof(BitmapData) <= sizeof(LockedBits::record));

struct ColorPaletteHead {
    unsigned flags;
    unsigned count;
    // followed by `count` ARGB entries
};

// The pointers stay null unless every symbol binds. Only Create tests `started`; the methods of
// Bitmap rely on Create being the one place that makes a Bitmap.
struct Api {
    int (*startup)(uintptr_t*, const StartupInput*, void*) = nullptr;
    int (*create_from_scan0)(int, int, int, int, uint8_t*, void**) = nullptr;
    int (*dispose)(void*) = nullptr;
    int (*lock_bits)(void*, const Rect*, unsigned, int, BitmapData*) = nullptr;
    int (*unlock_bits)(void*, BitmapData*) = nullptr;
    int (*palette_size)(void*, int*) = nullptr;
    int (*get_palette)(void*, void*, int) = nullptr;
    int (*set_palette)(void*, const void*) = nullptr;
    int (*pixel_format)(void*, int*) = nullptr;
    int (*width)(void*, unsigned*) = nullptr;
    int (*height)(void*, unsigned*) = nullptr;
    bool started = false;
};

constexpr int kStatusGenericError = 1;
constexpr int kStatusInvalidParameter = 2;

// Concurrent first callers wait in call_once until the one attempt is over, and later calls reuse
// its outcome, failure included.
const Api& Library() {
    static Api api;
    static std::once_flag once;
    std::call_once(once, [] {
        // Static, so that the library object outlives this lambda along with the function pointers
        // bound from it.
        static SharedLibrary lib(FOLIAN_GDIPLUS_SONAME);
        // Binding fills a local copy, so a symbol that fails to bind leaves `api` wholly empty
        // rather than half filled.
        Api a;
        const bool bound = lib.Bind(a.startup, "GdiplusStartup") &&
                           lib.Bind(a.create_from_scan0, "GdipCreateBitmapFromScan0") &&
                           lib.Bind(a.dispose, "GdipDisposeImage") &&
                           lib.Bind(a.lock_bits, "GdipBitmapLockBits") &&
                           lib.Bind(a.unlock_bits, "GdipBitmapUnlockBits") &&
                           lib.Bind(a.palette_size, "GdipGetImagePaletteSize") &&
                           lib.Bind(a.get_palette, "GdipGetImagePalette") &&
                           lib.Bind(a.set_palette, "GdipSetImagePalette") &&
                           lib.Bind(a.pixel_format, "GdipGetImagePixelFormat") &&
                           lib.Bind(a.width, "GdipGetImageWidth") &&
                           lib.Bind(a.height, "GdipGetImageHeight");
        if (!bound)
            return;
        uintptr_t token = 0;
        StartupInput input;
        // When start-up is refused the pointers are still stored, but `started` stays false and
        // Create makes no bitmaps.
        a.started = a.startup(&token, &input, nullptr) == kStatusOk;
        api = a;
    });
    return api;
}

} // namespace

bool Startup() { return Library().started; }

std::unique_ptr<Bitmap> Bitmap::Create(int width, int height, int format) {
    const Api& api = Library();
    if (!api.started || width <= 0 || height <= 0)
        return nullptr;
    void* handle = nullptr;
    // With stride 0 and a null pixel pointer the library allocates the pixels itself, so no
    // caller's buffer has to outlive the bitmap.
    if (api.create_from_scan0(width, height, 0, format, nullptr, &handle) != kStatusOk || !handle)
        return nullptr;
    return std::unique_ptr<Bitmap>(new Bitmap(handle));
}

Bitmap::~Bitmap() { Library().dispose(mp_handle); }

// Records the status and turns it into a bool, so that calls can be chained: the chain stops at
// the first failure, whose status is the one GetLastStatus then reports.
bool Bitmap::Keep(int status) {
    m_last_status = status;
    return status == kStatusOk;
}

bool Bitmap::LockBits(unsigned mode, int format, LockedBits& bits) {
    const Api& api = Library();
    unsigned w = 0, h = 0;
    if (!Keep(api.width(mp_handle, &w)) || !Keep(api.height(mp_handle, &h)))
        return false;
    const Rect rect{0, 0, static_cast<int>(w), static_cast<int>(h)};
    // Clears what an earlier lock left in the caller's object, so a failed lock leaves scan0 null.
    bits = LockedBits();
    auto* data = reinterpret_cast<BitmapData*>(bits.record);
    if (!Keep(api.lock_bits(mp_handle, &rect, mode, format, data)))
        return false;
    if (data->scan0 == nullptr) {
        // Never hand out a null row pointer, whatever the library says.
        api.unlock_bits(mp_handle, data);
        // The lock itself succeeded, so it is undone first; the status of that unlock is dropped
        // and the generic error is kept as the reason for the failure.
        return Keep(kStatusGenericError);
    }
    bits.scan0 = static_cast<uint8_t*>(data->scan0);
    bits.stride = data->stride;
    bits.width = static_cast<int>(data->width);
    bits.height = static_cast<int>(data->height);
    bits.format = data->pixel_format;
    return true;
}

bool Bitmap::UnlockBits(LockedBits& bits) {
    // Cleared before the call, so the row pointer is gone even when unlocking fails. The record
    // must still be as LockBits filled it.
    bits.scan0 = nullptr;
    return Keep(Library().unlock_bits(mp_handle, reinterpret_cast<BitmapData*>(bits.record)));
}

bool Bitmap::GetPalette(Palette& palette) {
    const Api& api = Library();
    int size = 0;
    if (!Keep(api.palette_size(mp_handle, &size)))
        return false;
    // Compared as int so that a negative size is caught too. A size below the head would also make
    // the subtraction for `room` wrap around.
    if (size < static_cast<int>(sizeof(ColorPaletteHead)))
        return Keep(kStatusGenericError);
    std::vector<uint8_t> buf(static_cast<size_t>(size));
    if (!Keep(api.get_palette(mp_handle, buf.data(), size)))
        return false;
    ColorPaletteHead head;
    std::memcpy(&head, buf.data(), sizeof head);
    // The entries that fit behind the 8-byte head: a size of 1032 gives (1032 - 8) / 4 = 256. The
    // count in the head is capped by this, so the copy stays inside `buf`.
    const size_t room = (buf.size() - sizeof head) / sizeof(uint32_t);
    palette.flags = head.flags;
    palette.entries.assign(std::min<size_t>(head.count, room), 0);
    std::memcpy(palette.entries.data(), buf.data() + sizeof head,
                palette.entries.size() * sizeof(uint32_t));
    return true;
}

bool Bitmap::SetPalette(const Palette& palette) {
    // Refused here without calling the library; 256 entries are as many as an 8-bit index can
    // address.
    if (palette.entries.empty() || palette.entries.size() > 256)
        return Keep(kStatusInvalidParameter);
    const ColorPaletteHead head{palette.flags, static_cast<unsigned>(palette.entries.size())};
    // Head and entries go over as one block: 16 entries take 8 + 16 * 4 = 72 bytes.
    std::vector<uint8_t> buf(sizeof head + palette.entries.size() * sizeof(uint32_t));
    std::memcpy(buf.data(), &head, sizeof head);
    std::memcpy(buf.data() + sizeof head, palette.entries.data(),
                palette.entries.size() * sizeof(uint32_t));
    return Keep(Library().set_palette(mp_handle, buf.data()));
}

int Bitmap::GetPixelFormat() {
    int format = 0;
    // The outcome is kept but not returned, so a caller has to ask GetLastStatus whether the
    // format is valid.
    Keep(Library().pixel_format(mp_handle, &format));
    return format;
}

} // namespace GdiPlus
} // namespace Platform
} // namespace vqz
