// The image decoders as the decode-chain builder makes them by filter name.
#include <gtest/gtest.h>

#include "Filters/FilterTestUtil.h"
#include "Filters/JBIG2TestStreams.h"
#include "Filters/JPXTestImages.h"
#include "Image/PNGTestFiles.h"
#include "SDF/Array.h"
#include "SDF/DecodeFilterRegistration.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Stream.h"
#include "SDF/StreamDecodeFilter.h"

namespace vqz {
namespace test {
namespace {

// A stream whose data is held in memory and decodes to itself.
class MemStream : public SDF::Stream {
public:
    MemStream(std::string data) : Stream(new SDF::Dict()), m_data(std::move(data)) {}
    std::unique_ptr<Filters::Filter> GetDecodedStream(bool) const override { return InputOf(m_data); }
    using Stream::GetDecodedStream;

private:
    std::string m_data;
};

class DecodeChainTest : public testing::Test {
protected:
    static void SetUpTestSuite() { Img::RegisterImageDecodeFilters(); }

    static std::string Chain(const char* name, const std::string& data, const SDF::Obj* params,
                             const SDF::Obj* stream) {
        const SDF::Name filter(name);
        auto f = SDF::StreamCreateDecodeFilter(&filter, params, InputOf(data), stream);
        return ReadAll(*f);
    }
};

TEST_F(DecodeChainTest, PNGCompressDeliversTheSamples) {
    PNGSpec s;
    s.width = 2;
    s.height = 2;
    s.rows = {"\x01\x02\x03\x04\x05\x06", "\x07\x08\x09\x0a\x0b\x0c"};
    EXPECT_EQ(Chain("PNGCompress", EncodePNG(s), nullptr, nullptr), s.rows[0] + s.rows[1]);
    // A broken PNG decodes to nothing rather than raising.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Chain("PNGCompress", "not a png", nullptr, nullptr), "");
    testing::internal::GetCapturedStderr();
}

TEST_F(DecodeChainTest, JBIG2DecodeWithGlobalsAndImageSize) {
    const Bitmap picture = {"#..#", ".##.", "#..#"};
    const std::string page = MmrRegion(1, picture) + EndOfPage(2);
    MemStream image(page);
    image.Put(SDF::Name("Width"), new SDF::Number(4));
    image.Put(SDF::Name("Height"), new SDF::Number(3));
    SDF::Dict params;
    params.Put(SDF::Name("JBIG2Globals"), new MemStream(PageInfo(0, 4, 3)));
    EXPECT_EQ(Chain("JBIG2Decode", page, &params, &image), "\x6F\x9F\x6F");

    // Globals that are not a stream are ignored: no page information then.
    SDF::Dict not_stream;
    not_stream.Put(SDF::Name("JBIG2Globals"), new SDF::Number(5));
    const std::string message = ThrownMessage([&] { Chain("JBIG2Decode", page, &not_stream, &image); });
    EXPECT_EQ(message.rfind("An error occurred while decoding JBIG2 stream: ", 0), 0u) << message;
}

TEST_F(DecodeChainTest, JPXDecodeChoosesItsEngineFromTheImage) {
    auto comp = [](int base) {
        return MakeComponent(2, 2, [=](uint32_t x, uint32_t y) { return base + int(2 * y + x); });
    };
    const std::string rgb = EncodeJPX({2, 2, {comp(0), comp(100), comp(200)}, true, OPJ_CLRSPC_SRGB});

    // DeviceRGB, no /Decode: composed RGB.
    MemStream device(rgb);
    device.Put(SDF::Name("ColorSpace"), new SDF::Name("DeviceRGB"));
    EXPECT_EQ(Chain("JPXDecode", rgb, nullptr, &device).size(), 12u);

    // A /Decode array: every raw component.
    MemStream decoded(rgb);
    decoded.Put(SDF::Name("ColorSpace"), new SDF::Name("DeviceRGB"));
    auto* decode = new SDF::Array();
    for (int i = 0; i < 6; ++i) decode->PushBack(new SDF::Number(i % 2));
    decoded.Put(SDF::Name("Decode"), decode);
    EXPECT_EQ(Chain("JPXDecode", rgb, nullptr, &decoded).substr(0, 3), std::string("\x00\x64\xC8", 3));

    // No /ColorSpace: the JP2 header's one component means grey.
    const std::string grey = EncodeJPX({2, 2, {comp(40)}, true, OPJ_CLRSPC_GRAY});
    MemStream plain(grey);
    EXPECT_EQ(Chain("JPXDecode", grey, nullptr, &plain), "\x28\x29\x2A\x2B");
}

} // namespace
} // namespace test
} // namespace vqz
