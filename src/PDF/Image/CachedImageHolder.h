// Holds a cached image for one draw: owns it, or shares one kept elsewhere
// (DecodedImageCache), and keeps its mutex locked until the holder goes or
// Unlock is called.
#pragma once

#include <memory>
#include <mutex>

#include "PDF/Image/CachedImage.h"

namespace vqz {
namespace PDF {

class CachedImageHolder {
public:
    // Takes `image` and locks it.
    explicit CachedImageHolder(std::unique_ptr<CachedImage> image)
        : mp_owned(std::move(image)), mp_image(mp_owned.get()), m_lock(mp_image->GetMutex()) {}
    // Shares `image` and locks it.
    explicit CachedImageHolder(std::shared_ptr<CachedImage> image)
        : mp_shared(std::move(image)), mp_image(mp_shared.get()), m_lock(mp_image->GetMutex()) {}
    CachedImageHolder(const CachedImageHolder&) = delete;
    CachedImageHolder& operator=(const CachedImageHolder&) = delete;
    // Unlocks, then deletes the owned image (or lets go of the shared one).
    ~CachedImageHolder() {
        if (m_lock.owns_lock()) m_lock.unlock();
    }

    CachedImage* Get() const { return mp_image; }
    CachedImage* operator->() const { return mp_image; }
    bool IsLocked() const { return m_lock.owns_lock(); }
    void Unlock() {
        if (m_lock.owns_lock()) m_lock.unlock();
    }
    // The image as a shared one (an owned image becomes shared), for a
    // keeper that outlives the holder.
    std::shared_ptr<CachedImage> Share() {
        if (mp_owned) mp_shared = std::move(mp_owned);
        return mp_shared;
    }
    // Replaces the image with another one (taken and locked), unlocking and
    // deleting the current one.
    void Reset(std::unique_ptr<CachedImage> image) {
        Unlock();
        m_lock = std::unique_lock<std::mutex>();
        mp_shared.reset();
        mp_owned = std::move(image);
        mp_image = mp_owned.get();
        m_lock = std::unique_lock<std::mutex>(mp_image->GetMutex());
    }

private:
    std::unique_ptr<CachedImage> mp_owned;
    std::shared_ptr<CachedImage> mp_shared;
    CachedImage* mp_image;
    std::unique_lock<std::mutex> m_lock;
};

} // namespace PDF
} // namespace vqz
