/*
 * Exercises the registration that lets the decode-chain builder make JPEG and CCITT fax decoders
 * from a PDF filter name, long or abbreviated. The fixture fills both registry slots before a test
 * and empties them afterwards, because the slots are static and would otherwise carry over into
 * later tests. Build then asks the builder for a filter over in-memory data, and the tests judge
 * it by its name, its output or the exception it raises.
 */
#include <gtest/gtest.h>

#include "Filters/DecoderTestUtil.h"
#include "Filters/FilterTestUtil.h"
#include "SDF/Bool.h"
#include "SDF/DCTFaxRegistration.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Stream.h"
#include "SDF/StreamDecodeFilter.h"

using namespace vqz::SDF;
using vqz::Filters::Filter;
using vqz::test::ReadWindows;
using vqz::test::Source;
using vqz::test::ThrownMessage;

namespace {

std::unique_ptr<Filter> Build(const char* name, const Obj* params, std::unique_ptr<Filter> src,
                              const Obj* stream = nullptr) {
    const Name n(name);
    return StreamCreateDecodeFilter(&n, params, std::move(src), stream);
}

class DCTFaxRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterDCTAndCCITTFaxDecoders(); }
    void TearDown() override {
        DecodeFilterRegistry::SetDCT({});
        DecodeFilterRegistry::SetCCITTFax({});
    }
};

TEST_F(DCTFaxRegistrationTest, NamesBuildTheDecoders) {
    for (const char* name : {"DCTDecode", "DCT"}) {
        // These are the JPEG start and end markers with nothing between them. Building succeeds on
        // them, and the error appears once Size() needs an image.
        auto f = Build(name, nullptr, Source(std::string("\xFF\xD8\xFF\xD9", 4)));
        EXPECT_STREQ(f->GetName(), "DCTDecode");
        EXPECT_EQ(ThrownMessage([&] { f->Size(); }), "JPEG datastream contains no image");
    }
    for (const char* name : {"CCITTFaxDecode", "CCF"}) {
        auto f = Build(name, nullptr, Source(""));
        EXPECT_STREQ(f->GetName(), "CCITTFaxDecode");
        // Default 1728 columns.
        EXPECT_EQ(ReadWindows(*f), "");
    }
}

TEST_F(DCTFaxRegistrationTest, FaxParametersReachTheDecoder) {
    // Group 4, 12 columns: horizontal white 3 black 2, then V0; no EOFB.
    const std::string data("\x31\x9C", 2);
    auto params = std::make_unique<Dict>();
    params->Put(Name("K"), new Number(-1));
    params->Put(Name("Columns"), new Number(-1));
    params->Put(Name("Rows"), new Number(1));
    params->Put(Name("BlackIs1"), new Bool(true));
    auto image = std::make_unique<Stream>(new Dict());
    image->Put(Name("Width"), new Number(12));
    // Height 3 with 12 columns gives the six expected bytes: 12 bits round up to two bytes a row,
    // and there are three rows.
    image->Put(Name("Height"), new Number(3));
    auto f = Build("CCF", params.get(), Source(data), image.get());
    // Two rows padded after the one coded row (Rows taken from /Height).
    EXPECT_EQ(ReadWindows(*f), std::string("\x18\x00\x18\x00\x18\x00", 6));

    // Columns 0 passes the builder and is refused by the decoder.
    auto zero = std::make_unique<Dict>();
    zero->Put(Name("Columns"), new Number(0));
    // The lambda builds and never reads, so the refusal has to come during construction.
    EXPECT_NE(ThrownMessage([&] { Build("CCF", zero.get(), Source("")); }).find("Columns 0"),
              std::string::npos);
}

} // namespace
