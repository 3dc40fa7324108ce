// Where the page renderer's pixels go, and how they reach the caller.
//
// The renderer draws either straight into the caller's buffer (modes 0 and
// 1) or into an own buffer (mode 2) that is composited into the caller's
// buffer at the end, and on request earlier: another thread may ask for a
// progressive update while the page renders (Update). The lock guards the
// caller target and the own buffer; the rendering thread sets `lock wanted`
// while it waits for the lock, which makes a running composite into CMYKA or
// gray output give way within one row.
//
// The own buffer survives between renders (it is the cached result a second
// identical render completes from) until its size changes, a mode 0 or 1
// render frees it, or Free is called.
//
// In margins mode only four strips along the edges of the output are drawn;
// the strip region lists them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "PDF/Render/PDFAGG/CompositeBuffer.h"
#include "PDF/Render/PDFAGG/IntRect.h"

namespace vqz {
namespace PDF {

class RenderOutput {
public:
    // The caller's buffer of the last PrepareOutput.
    struct Target {
        uint8_t* buffer = nullptr;
        int32_t width = 0;
        int32_t height = 0;
        int64_t stride = 0;
        int32_t comps = 0;
        bool operator==(const Target&) const = default;
    };

    RenderOutput() = default;
    RenderOutput(const RenderOutput&) = delete;
    RenderOutput& operator=(const RenderOutput&) = delete;

    // Takes the lock, setting `lock wanted` while waiting.
    void LockSignalled();
    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }

    void SetTarget(const Target& t) { m_target = t; }
    const Target& GetTarget() const { return m_target; }

    // Mode 2: opens updates, makes the own buffer fit width x height x comps
    // (rows padded to a multiple of 4 bytes), clears it to 0 and marks it
    // fresh, all under the lock. Returns the own stride. Sizes that do not
    // fit in memory throw.
    int32_t PrepareOwnBuffer(int32_t width, int32_t height, int32_t comps);
    uint8_t* GetOwnBuffer() const { return mp_own; }
    size_t GetOwnSize() const { return m_own_size; }
    void FreeOwnBuffer();

    // Composites the own buffer into the caller's (UpdateTarget of the page
    // renderer): false when updates are closed or nothing ran. `render_*`
    // describe the own buffer's content; plates are used only when forced.
    bool Update(bool composite, bool demultiply, bool forced, bool signal, int32_t render_width,
                int32_t render_height, int32_t render_comps, PlateSource* plates);
    // Divides colour by alpha in the caller's buffer, under the lock.
    void Demultiply();

    void OpenUpdates() { m_updates_closed = false; }
    // No more updates; the own buffer no longer holds a render in progress.
    void CloseUpdates() {
        m_updates_closed = true;
        m_own_fresh = false;
    }
    bool UpdatesClosed() const { return m_updates_closed; }
    bool OwnBufferFresh() const { return m_own_fresh; }

    void SetCancel(const volatile uint8_t* cancel) { mp_cancel = cancel; }

    void SetBackground(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        m_background[0] = r;
        m_background[1] = g;
        m_background[2] = b;
        m_background[3] = a;
    }
    void SetCheckerboard(bool on) { m_checkerboard = on; }
    void SetCheckerboardOffset(int32_t x, int32_t y) {
        m_checker_x = x;
        m_checker_y = y;
    }
    // 2 with the checkerboard, 0 for opaque white, else 1.
    int32_t BackgroundMode() const;

    // Rebuilds the strips of margins mode over a W x H output from the
    // margins (left, top, right, bottom, truncated to whole pixels). False
    // when the left and right strips meet or overlap: margins mode is then
    // off. Margins all 0 give no strip and stay in margins mode.
    bool BuildStrips(int32_t width, int32_t height, const double margins[4]);
    // No strips; the target box is the W x H output.
    void ClearStrips(int32_t width, int32_t height);
    const std::vector<IntRect>& GetStrips() const { return m_strips; }
    // The box the strips grow: starts as the target box.
    const IntRect& GetStripBox() const { return m_strip_box; }
    const IntRect& GetTargetBox() const { return m_target_box; }
    void SetTargetBox(int32_t width, int32_t height);

private:
    void AddStrip(IntRect r, int32_t width, int32_t height);

    Target m_target;
    std::unique_ptr<uint8_t[]> m_own_block;
    uint8_t* mp_own = nullptr;
    size_t m_own_size = 0;

    std::mutex m_mutex;
    std::atomic<uint8_t> m_lock_wanted{0};
    std::atomic<bool> m_updates_closed{true};
    std::atomic<bool> m_own_fresh{false};
    const volatile uint8_t* mp_cancel = nullptr;

    uint8_t m_background[4] = {255, 255, 255, 255};
    bool m_checkerboard = false;
    int32_t m_checker_x = 0;
    int32_t m_checker_y = 0;

    std::vector<IntRect> m_strips;
    IntRect m_strip_box;
    IntRect m_target_box;
};

} // namespace PDF
} // namespace vqz
