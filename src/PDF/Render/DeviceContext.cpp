/*
 * Supplies the device context of a platform without drawing devices. CreateSystemDeviceContext
 * itself succeeds and gives the caller an object to own; the error comes with the first call made
 * on that object, as its overrides all end in Fail.
 */
#include "PDF/Render/DeviceContext.h"

#include "Common/Exception.h"

namespace vqz {
namespace PDF {

namespace {

// There are no drawing devices here: every call says so.
class UnsupportedDeviceContext : public DeviceContext {
public:
    void SetTextMapMode() override { Fail(); }
    int32_t GetDeviceCaps(Cap) override { Fail(); }
    int32_t StretchDIBits(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                          int32_t, const uint8_t*, const DIBHeader&) override {
        Fail();
    }
    void Save() override { Fail(); }
    void Restore() override { Fail(); }
    void FillSolidRect(int32_t, int32_t, int32_t, int32_t, uint8_t, uint8_t, uint8_t) override {
        Fail();
    }
    std::unique_ptr<DIBSection> CreateDIBSection(const DIBHeader&) override { Fail(); }
    int32_t GetDIBits(DIBSection&, DIBHeader&, uint8_t*) override { Fail(); }

private:
    // Being noreturn, it lets the overrides that have a result type do without a return statement.
    [[noreturn]] static void Fail() {
        VQZ_THROW("Drawing to a device context is not supported on this platform");
    }
};

} // namespace

std::unique_ptr<DeviceContext> CreateSystemDeviceContext() {
    return std::make_unique<UnsupportedDeviceContext>();
}

} // namespace PDF
} // namespace vqz
