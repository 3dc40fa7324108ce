/*
 * Holds the renderer's own pixel buffer and copies it, composited over a background, into the
 * target buffer. One mutex guards both buffers: preparing, updating and demultiplying each take it
 * for their whole work. PrepareOwnBuffer must come before Update, since it allocates and zeroes
 * the pixels and marks them fresh, and an unforced Update copies nothing without that mark. Apart
 * from this, a list of strips along the page's margins is built, with inclusive corners clipped to
 * the page.
 */
#include "PDF/Render/PDFAGG/RenderOutput.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Common/AlignedBuffer.h"
#include "Common/CheckedMath.h"
#include "Common/Exception.h"

namespace vqz {
namespace PDF {

// The flag is up only while this thread waits. Update hands its address to CompositeBuffer, so the
// wait is visible to a composite that is holding the mutex.
void RenderOutput::LockSignalled() {
    m_lock_wanted = 1;
    m_mutex.lock();
    m_lock_wanted = 0;
}

int32_t RenderOutput::PrepareOwnBuffer(int32_t width, int32_t height, int32_t comps) {
    VQZ_CHECK(width > 0 && height > 0 && comps > 0, "Bad image dimensions");
    const int64_t row = Common::CheckedMul(int64_t{width}, int64_t{comps});
    // Rows are padded up to a multiple of 4 bytes: 5 pixels of 3 components take 15 bytes, giving
    // a stride of 16.
    const int64_t stride = Common::CheckedAdd(row, int64_t{3}) / 4 * 4;
    VQZ_CHECK(stride <= INT32_MAX, "Bad image dimensions");
    const uint64_t size = Common::CheckedMul(static_cast<uint64_t>(stride),
                                             static_cast<uint64_t>(height));
    OpenUpdates();
    LockSignalled();
    // The mutex is already held here, so the guard adopts it and only unlocks, also when the
    // allocation below throws.
    std::lock_guard<std::mutex> guard(m_mutex, std::adopt_lock_t{});
    // Only the byte count is compared, so another shape of equal size reuses the block.
    if (size != m_own_size || !mp_own) {
        FreeOwnBuffer();
        // One spare block of 64 bytes lets the start move up to a 64-byte
        // boundary.
        const uint64_t bytes = Common::CheckedMul((size + 63) / 64 + 1, uint64_t{64});
        m_own_block.reset(new (std::nothrow) uint8_t[bytes]);
        if (!m_own_block) {
            const std::string message = "Not enough memory for the renderer's buffer of " + std::to_string(width) +
                                        " x " + std::to_string(height) + " pixels (" + std::to_string(bytes) +
                                        " bytes)";
            throw Common::BadAllocException("m_own_block", __LINE__, __FILE__, VQZ_FUNCTION_NAME, message.c_str(),
                                            Common::BadAllocCode(bytes));
        }
        const uintptr_t p = reinterpret_cast<uintptr_t>(m_own_block.get());
        // Rounds up to a multiple of 64: address 130 becomes 192. The move is at most 63 bytes,
        // which the spare block covers.
        mp_own = reinterpret_cast<uint8_t*>((p + 63) & ~uintptr_t{63});
        m_own_size = size;
    }
    // A reused block still holds the previous pixels, so it is cleared too.
    std::memset(mp_own, 0, m_own_size);
    m_own_fresh = true;
    return static_cast<int32_t>(stride);
}

// Takes no lock itself; PrepareOwnBuffer calls it with the mutex held. mp_own points into the
// block, so both must be reset together.
void RenderOutput::FreeOwnBuffer() {
    m_own_block.reset();
    mp_own = nullptr;
    m_own_size = 0;
}

int32_t RenderOutput::BackgroundMode() const {
    if (m_checkerboard)
        return e_background_checkerboard;
    const bool white = m_background[0] == 255 && m_background[1] == 255 &&
                       m_background[2] == 255 && m_background[3] == 255;
    return white ? e_background_white : e_background_color;
}

bool RenderOutput::Update(bool composite, bool demultiply, bool forced, bool signal,
                          int32_t render_width, int32_t render_height, int32_t render_comps,
                          PlateSource* plates) {
    if (m_updates_closed)
        return false;
    if (signal)
        LockSignalled();
    else
        m_mutex.lock();
    std::lock_guard<std::mutex> guard(m_mutex, std::adopt_lock_t{});
    // Updates may have closed during the wait for the mutex, so the flag is read again. A forced
    // call passes here regardless, but not the check before the lock.
    if (!(forced || (!m_updates_closed && m_own_fresh)))
        return false;
    if (render_width == 0 || render_height == 0 || !m_target.buffer || m_target.buffer == mp_own)
        return false;
    CompositeRequest r;
    r.dst = m_target.buffer;
    r.dst_width = m_target.width;
    r.dst_height = m_target.height;
    r.dst_stride = m_target.stride;
    r.dst_comps = m_target.comps;
    r.src = mp_own;
    r.src_width = render_width;
    r.src_height = render_height;
    r.src_comps = render_comps;
    r.background_mode = BackgroundMode();
    std::memcpy(r.background, m_background, 4);
    r.composite = composite;
    r.demultiply = demultiply;
    r.checker_x = m_checker_x;
    r.checker_y = m_checker_y;
    r.lock_wanted = &m_lock_wanted;
    r.cancel = mp_cancel;
    r.plates = forced ? plates : nullptr;
    return CompositeBuffer(r);
}

void RenderOutput::Demultiply() {
    LockSignalled();
    std::lock_guard<std::mutex> guard(m_mutex, std::adopt_lock_t{});
    DemultiplyBuffer(m_target.buffer, m_target.width, m_target.height, m_target.stride,
                     m_target.comps);
}

void RenderOutput::SetTargetBox(int32_t width, int32_t height) {
    m_target_box = IntRect{0, 0, width - 1, height - 1};
}

void RenderOutput::AddStrip(IntRect r, int32_t width, int32_t height) {
    if (r.x1 > r.x2)
        std::swap(r.x1, r.x2);
    if (r.y1 > r.y2)
        std::swap(r.y1, r.y2);
    if (r.x2 < 0 || r.y2 < 0 || r.x1 > width - 1 || r.y1 > height - 1)
        return;
    r.x1 = std::max(r.x1, 0);
    r.y1 = std::max(r.y1, 0);
    r.x2 = std::min(r.x2, width - 1);
    r.y2 = std::min(r.y2, height - 1);
    m_strips.push_back(r);
    m_strip_box.x1 = std::min(m_strip_box.x1, r.x1);
    m_strip_box.y1 = std::min(m_strip_box.y1, r.y1);
    m_strip_box.x2 = std::max(m_strip_box.x2, r.x2);
    m_strip_box.y2 = std::max(m_strip_box.y2, r.y2);
}

void RenderOutput::ClearStrips(int32_t width, int32_t height) {
    m_strips.clear();
    SetTargetBox(width, height);
    m_strip_box = m_target_box;
}

bool RenderOutput::BuildStrips(int32_t width, int32_t height, const double margins[4]) {
    ClearStrips(width, height);
    // Truncates towards zero and keeps the cast in range: huge values become INT32_MAX, while NaN
    // and hugely negative ones become 0.
    auto whole = [](double v) {
        if (!(v > -2147483648.0 && v < 2147483647.0))
            return v > 0 ? INT32_MAX : 0;
        return static_cast<int32_t>(v);
    };
    const int32_t l = whole(margins[0]), t = whole(margins[1]);
    const int32_t r = whole(margins[2]), b = whole(margins[3]);
    const int64_t w = width, h = height;
    int64_t x0 = l, x1 = w - r;
    if (l > 0) {
        AddStrip(IntRect{0, 0, l, height}, width, height);
        // Corners are inclusive, so the middle starts one past the left strip. For width 100 with
        // side margins 10 and 20, the sides cover columns 0-10 and 80-99, and top and bottom
        // strips span 11-79.
        x0 = int64_t{l} + 1;
    }
    if (r > 0) {
        AddStrip(IntRect{static_cast<int32_t>(std::max<int64_t>(w - r, INT32_MIN)), 0, width,
                         height},
                 width, height);
        x1 = w - r - 1;
    }
    // The sides leave no middle, as with margins 60 and 60 on width 100 (61 against 39). The side
    // strips stay in the list.
    if (x0 >= x1)
        return false;
    const int32_t sx0 = static_cast<int32_t>(x0), sx1 = static_cast<int32_t>(x1);
    if (t > 0)
        AddStrip(IntRect{sx0, 0, sx1, t}, width, height);
    if (b > 0)
        AddStrip(IntRect{sx0, static_cast<int32_t>(std::max<int64_t>(h - b, INT32_MIN)), sx1,
                         height},
                 width, height);
    return true;
}

} // namespace PDF
} // namespace vqz
