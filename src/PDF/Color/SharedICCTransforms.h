// Transforms of embedded ICC profiles shared by every ICCBased space whose
// profile has the same bytes, so that a document that embeds one profile in
// many colour spaces (one per image or figure, as some producers write them)
// has its transform made once. Making one is costly: the engine inverts the
// destination profile's curves.
//
// A transform is found by its engine, the engine's settings generation (a
// changed default profile makes new ones), the destination profile and the
// source profile's bytes. The store keeps the kMaxEntries most recently used
// transforms, of profiles of at most kMaxProfileBytes, and kMaxBytes of
// profile data in all; it is safe to use from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vqz {
namespace CMS {
class CMSBase;
class ColorProfile;
class ColorTransform;
}  // namespace CMS
namespace PDF {
namespace Color {

class SharedICCTransforms {
public:
    static constexpr size_t kMaxEntries = 32;
    static constexpr size_t kMaxProfileBytes = size_t{1} << 20;
    static constexpr size_t kMaxBytes = size_t{8} << 20;

    // The transform of the profile with bytes `profile` to `dest` through
    // `engine`: a kept one, else one that `make` returns, kept unless null.
    static std::shared_ptr<CMS::ColorTransform> Get(
        const CMS::CMSBase& engine, const CMS::ColorProfile& dest, const std::vector<uint8_t>& profile,
        const std::function<std::unique_ptr<CMS::ColorTransform>()>& make);

    // Transforms kept (for tests).
    static size_t Count();
    static void Clear();
};

}  // namespace Color
}  // namespace PDF
}  // namespace vqz
