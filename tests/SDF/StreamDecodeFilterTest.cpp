/*
 * Turns filter names, parameter dictionaries and stream dictionaries into decode filters and
 * checks what comes out. The helper Build passes a name and a source to StreamCreateDecodeFilter,
 * which takes ownership of the source. Results are judged by the built filter's name, by the bytes
 * read from it, or by the parameters that a lambda registered in DecodeFilterRegistry captures.
 * Failures are judged by the exception text, with Tracked showing that the source was still
 * deleted. The registry is static and so shared by the tests, which is why the fixture empties it
 * after each one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "FakeDocument.h"
#include "Filters/DecoderTestUtil.h"
#include "Filters/FilterTestUtil.h"
#include "Filters/LZWDecode.h"
#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/Stream.h"
#include "SDF/StreamDecodeFilter.h"

using namespace vqz::SDF;
using vqz::Filters::Filter;
using vqz::test::Hex;
using vqz::test::ReadWindows;
using vqz::test::Source;
using vqz::test::ThrownMessage;
using vqz::test::Unhex;

namespace {

// A source that records its deletion.
class Tracked : public vqz::test::TrickleFilter {
public:
    // The flag must outlive the filter. It is only ever set to true, so the test has to start it
    // at false.
    Tracked(std::string bytes, bool* deleted) : TrickleFilter(std::move(bytes)), m_deleted(deleted) {}
    ~Tracked() override { *m_deleted = true; }

private:
    bool* m_deleted;
};

// The name object lives only for this call, so the filter that is returned must not refer back to
// it.
std::unique_ptr<Filter> Build(const char* name, const Obj* params, std::unique_ptr<Filter> src,
                              const Obj* stream = nullptr) {
    const Name n(name);
    return StreamCreateDecodeFilter(&n, params, std::move(src), stream);
}

// A dictionary from key/number pairs.
std::unique_ptr<Dict> Params(std::initializer_list<std::pair<const char*, double>> entries) {
    auto d = std::make_unique<Dict>();
    // Nothing here deletes the numbers: each raw pointer is handed to the dictionary.
    for (auto& [key, value] : entries) d->Put(Name(key), new Number(value));
    return d;
}

// A stream whose dictionary holds the given numbers.
std::unique_ptr<Stream> ImageStream(std::initializer_list<std::pair<const char*, double>> entries) {
    // The stream is built from the dictionary alone, which is handed over by release(). It is
    // there for its entries and not for its data.
    return std::make_unique<Stream>(Params(entries).release());
}

class StreamDecodeFilterTest : public ::testing::Test {
protected:
    // The registered lambdas capture locals of the test body by reference. Those are gone by now,
    // so a factory left in the registry would write through dangling references in a later test.
    // The test for unregistered decoders also needs an empty registry, whatever ran before it.
    void TearDown() override {
        DecodeFilterRegistry::SetDCT({});
        DecodeFilterRegistry::SetCCITTFax({});
        DecodeFilterRegistry::SetJBIG2({});
        DecodeFilterRegistry::SetJPX({});
        DecodeFilterRegistry::SetJPXHeaderQuery({});
        DecodeFilterRegistry::SetPNG({});
        DecodeFilterRegistry::SetCrypt({});
    }
};

TEST_F(StreamDecodeFilterTest, NamesAndAbbreviationsMatchExactly) {
    // The first column is what a file may say, the second the name that the built filter reports.
    // An abbreviation and its full name must lead to the same filter.
    const struct {
        const char* name;
        const char* built;
    } names[] = {
        {"FlateDecode", "FlateDecode"},       {"Fl", "FlateDecode"},
        {"_vqzLZMA", "LZMADecode"},           {"ASCII85Decode", "ASCII85Decode"},
        {"A85", "ASCII85Decode"},             {"ASCIIHexDecode", "ASCIIHexDecode"},
        {"AHx", "ASCIIHexDecode"},            {"RunLengthDecode", "RunLengthDecode"},
        {"RL", "RunLengthDecode"},            {"LZWDecode", "LZWDecode"},
        {"LZW", "LZWDecode"},
    };
    for (const auto& n : names) EXPECT_STREQ(Build(n.name, nullptr, Source(""))->GetName(), n.built) << n.name;
    // Near misses: a dropped suffix, the wrong case, or the suffix added to an abbreviation. The
    // source has already been moved in when the name is rejected, so the failing call has to free
    // it.
    for (const char* bad : {"Flate", "fl", "FL", "A85Decode", "ahx", ""}) {
        bool deleted = false;
        EXPECT_EQ(ThrownMessage([&] { Build(bad, nullptr, std::make_unique<Tracked>("", &deleted)); }),
                  "Unknown filter")
            << bad;
        EXPECT_TRUE(deleted) << bad;
    }
    // A filter entry that is not a name raises from the object layer.
    const Number not_a_name(3);
    EXPECT_NE(ThrownMessage([&] { StreamCreateDecodeFilter(&not_a_name, nullptr, Source(""), nullptr); }), "");
}

TEST_F(StreamDecodeFilterTest, ChainsFiltersInTheOrderOfTheFilterEntry) {
    const std::string text = "a chain of two filters, hex over flate";
    // The closing > is the end mark of ASCIIHex data.
    const std::string stored = Hex(vqz::test::ZlibCompress(text)) + ">";
    // The first filter of an entry sits next to the stored bytes and each further one wraps the
    // one before. Reading from the outermost, Flate, pulls the hex digits through AHx first; built
    // the other way round, Flate would be fed hex text.
    auto chain = Build("AHx", nullptr, Source(stored));
    chain = Build("Fl", nullptr, std::move(chain));
    EXPECT_EQ(ReadWindows(*chain), text);
}

TEST_F(StreamDecodeFilterTest, PredictorsFollowTheParameters) {
    // Two PNG rows of 4 columns: Sub, then Up.
    const std::string rows = Unhex("01 01010101 02 00000001");
    const std::string z = vqz::test::ZlibCompress(rows);
    // Predictor 12 only selects the PNG family: the first row is still decoded as Sub, because its
    // own tag says so. Colours and bits are left out, and the result shows one byte per column.
    auto png = Params({{"Predictor", 12}, {"Columns", 4}});
    auto flate = Build("FlateDecode", png.get(), Source(z));
    // The predictor is the outer filter and reads from the Flate filter, so the name reported is
    // the predictor's.
    EXPECT_STREQ(flate->GetName(), "PNGPredictorDecode");
    EXPECT_EQ(Hex(ReadWindows(*flate)), "0102030401020305");

    auto tiff = Params({{"Predictor", 2}, {"Columns", 4}});
    EXPECT_STREQ(Build("Fl", tiff.get(), Source(z))->GetName(), "TIFFPredictorDecode");
    EXPECT_STREQ(Build("LZW", tiff.get(), Source(""))->GetName(), "TIFFPredictorDecode");

    // No predictor: parameters that are no dictionary, or no /Predictor in one.
    Array array;
    // The dictionary inside asks for predictor 12, so getting plain FlateDecode shows that the
    // array is not searched.
    array.PushBack(Params({{"Predictor", 12}}).release());
    EXPECT_STREQ(Build("Fl", &array, Source(z))->GetName(), "FlateDecode");
    auto none = Params({{"Columns", 4}});
    EXPECT_STREQ(Build("Fl", none.get(), Source(z))->GetName(), "FlateDecode");
    // Predictor 1 is the explicit way to ask for no prediction, so no extra filter is put around
    // Flate.
    auto one = Params({{"Predictor", 1}});
    EXPECT_STREQ(Build("Fl", one.get(), Source(z))->GetName(), "FlateDecode");

    // 5 and 9 lie between the TIFF value 2 and the PNG range of 10 to 15, and 16 lies just past
    // that range.
    for (double bad : {5.0, 9.0, 16.0}) {
        bool deleted = false;
        auto p = Params({{"Predictor", bad}});
        EXPECT_EQ(ThrownMessage([&] { Build("Fl", p.get(), std::make_unique<Tracked>("", &deleted)); }),
                  "Unknown predictor function.")
            << bad;
        EXPECT_TRUE(deleted);
    }
    // Sizes from the file are bounded.
    auto huge = Params({{"Predictor", 12}, {"Columns", 2e9}, {"Colors", 32}, {"BitsPerComponent", 16}});
    EXPECT_NE(ThrownMessage([&] { Build("Fl", huge.get(), Source(z)); }), "");
}

TEST_F(StreamDecodeFilterTest, LZWEarlyChangeDefaultsToOne) {
    auto lzw = Build("LZWDecode", nullptr, Source(Unhex("800B6050220C0C8501")));
    // The cast holds because no predictor is asked for; with one, the outer filter would be of
    // another type. The nine bytes have room for just eight 9-bit codes, too few for the code
    // width to grow, so they decode alike under either setting. Only this getter tells the two
    // apart.
    EXPECT_EQ(static_cast<vqz::Filters::LZWDecode&>(*lzw).GetEarlyChange(), 1);
    EXPECT_EQ(Hex(ReadWindows(*lzw)), "2D2D2D2D2D412D2D2D42");
    auto zero = Params({{"EarlyChange", 0}});
    auto lzw0 = Build("LZW", zero.get(), Source(""));
    EXPECT_EQ(static_cast<vqz::Filters::LZWDecode&>(*lzw0).GetEarlyChange(), 0);
}

TEST_F(StreamDecodeFilterTest, DecodersOfOtherModulesAreNotSupportedUntilRegistered) {
    // These names are recognised, so the message differs from the one for an unknown filter. As
    // there, the source must not leak.
    for (const char* name : {"DCTDecode", "DCT", "CCITTFaxDecode", "CCF", "JBIG2Decode", "JPXDecode",
                             "PNGCompress"}) {
        bool deleted = false;
        const std::string message =
            ThrownMessage([&] { Build(name, nullptr, std::make_unique<Tracked>("", &deleted)); });
        EXPECT_NE(message.find("is not supported yet"), std::string::npos) << name << ": " << message;
        EXPECT_TRUE(deleted) << name;
    }
}

TEST_F(StreamDecodeFilterTest, DCTGetsItsColorTransform) {
    // Empty until the factory runs, so a factory that was never called cannot pass for one that
    // was called with some value.
    std::optional<int32_t> seen;
    DecodeFilterRegistry::SetDCT([&](FilterPtr src, int32_t transform) {
        seen = transform;
        // Handing the source back makes it the built filter, so no real decoder is needed.
        return src;
    });
    Build("DCT", nullptr, Source(""));
    // -1 says that /ColorTransform is absent, which keeps it apart from an explicit 0.
    EXPECT_EQ(seen, -1);
    auto p = Params({{"ColorTransform", 0}});
    Build("DCTDecode", p.get(), Source(""));
    EXPECT_EQ(seen, 0);
}

TEST_F(StreamDecodeFilterTest, CCITTParametersWithDefaultsAndImageSizes) {
    CCITTFaxParams seen;
    DecodeFilterRegistry::SetCCITTFax([&](FilterPtr src, const CCITTFaxParams& p) {
        // Copied, because the checks run after the call that supplied the reference has returned.
        seen = p;
        return src;
    });
    Build("CCF", nullptr, Source(""));
    EXPECT_EQ(seen.k, 0);
    EXPECT_EQ(seen.columns, 1728);
    EXPECT_EQ(seen.rows, 0);
    EXPECT_TRUE(seen.end_of_block);
    EXPECT_FALSE(seen.end_of_line || seen.encoded_byte_align || seen.black_is_1);
    EXPECT_EQ(seen.damaged_rows_before_error, 0);

    // With an image at hand, /Columns -1 gives way to the width 2480, and /Rows 100 to the height
    // 120. The fraction of 2.9 is cut off, not rounded, which gives 2.
    auto p = Params({{"K", -1}, {"Columns", -1}, {"Rows", 100}, {"DamagedRowsBeforeError", 2.9}});
    p->Put(Name("BlackIs1"), new Bool(true));
    p->Put(Name("EndOfBlock"), new Bool(false));
    auto image = ImageStream({{"Width", 2480}, {"Height", 120}});
    Build("CCITTFaxDecode", p.get(), Source(""), image.get());
    EXPECT_EQ(seen.k, -1);
    EXPECT_EQ(seen.columns, 2480);
    EXPECT_EQ(seen.rows, 120);
    EXPECT_TRUE(seen.black_is_1);
    EXPECT_FALSE(seen.end_of_block);
    EXPECT_EQ(seen.damaged_rows_before_error, 2);

    // Without /Rows the rows stay 0 whatever the height.
    auto no_rows = Params({{"Columns", 100}});
    Build("CCF", no_rows.get(), Source(""), image.get());
    EXPECT_EQ(seen.rows, 0);

    // The same -1 as above, but with no image there is no width to put in its place, so it is an
    // error.
    auto negative = Params({{"Columns", -1}});
    EXPECT_EQ(ThrownMessage([&] { Build("CCF", negative.get(), Source("")); }),
              "CCITTFaxDecode Columns is negative");
    // A boolean entry must hold a boolean.
    auto wrong = Params({{"BlackIs1", 1}});
    EXPECT_NE(ThrownMessage([&] { Build("CCF", wrong.get(), Source("")); }), "");
}

TEST_F(StreamDecodeFilterTest, JBIG2GetsImageSizeAndIgnoresGlobalsThatAreNoStream) {
    // Starts as true, so that finding it false proves the factory ran and was given null.
    bool had_globals = true;
    std::pair<int32_t, int32_t> size;
    DecodeFilterRegistry::SetJBIG2([&](FilterPtr src, FilterPtr globals, int32_t w, int32_t h) {
        had_globals = globals != nullptr;
        size = {w, h};
        return src;
    });
    // The number 7 is no stream. It is dropped and decoding goes on without globals, where the
    // CCITT parameters raise on a wrong type.
    auto p = Params({{"JBIG2Globals", 7}});
    auto image = ImageStream({{"Width", 640}, {"Height", 480}});
    Build("JBIG2Decode", p.get(), Source(""), image.get());
    EXPECT_FALSE(had_globals);
    EXPECT_EQ(size, std::make_pair(640, 480));
    Build("JBIG2Decode", nullptr, Source(""));
    EXPECT_EQ(size, std::make_pair(0, 0));
}

// A colour space array of names, and of a names array for DeviceN.
Obj* Family(std::initializer_list<const char*> names, std::initializer_list<const char*> colourants = {}) {
    // The caller gets a raw pointer and has to hand it to an owner, here through Put.
    auto* cs = new Array;
    for (const char* n : names) cs->PushBack(new Name(n));
    if (colourants.size() > 0) {
        auto* list = new Array;
        for (const char* n : colourants) list->PushBack(new Name(n));
        // The list goes second, where DeviceN expects its colourants: {"DeviceN", "DeviceCMYK"}
        // with {"A", "B"} becomes [DeviceN [A B] DeviceCMYK].
        cs->Insert(1, list);
    }
    return cs;
}

TEST_F(StreamDecodeFilterTest, JPXValuesFromTheImageColourSpace) {
    JPXParams seen;
    DecodeFilterRegistry::SetJPX([&](FilterPtr src, const JPXParams& p) {
        seen = p;
        return src;
    });
    // -1 is passed only when there is no stream at all. With one, even an unread header leads to a
    // definite count, as the case "bare unread" shows with 3.
    Build("JPXDecode", nullptr, Source(""), nullptr);
    EXPECT_EQ(seen.components, -1);
    EXPECT_EQ(seen.bits, 8);
    EXPECT_FALSE(seen.raw_components);

    // As the cases use them, the values are the component count, whether the data is a JP2 file
    // and not a raw codestream, and whether its colour box says CMYK. The defaults in unread stand
    // for a header that told nothing.
    const JPXDeclaredColor unread{}, one{1, true, false}, four{4, true, false}, cmyk{4, true, true},
        raw_one{1, false, false}, three{3, true, false}, two{2, false, false}, raw_four{4, false, false};
    const struct {
        const char* name;
        // A function and not an object, since each call makes a new object for the image
        // dictionary to take over.
        std::function<Obj*()> cs;  // null: no /ColorSpace
        bool decode;
        JPXDeclaredColor header;
        int32_t components, bits;
        bool raw;
    } cases[] = {
        // Components that match the space are drawn through it, as they are.
        {"gray of one", [] { return new Name("DeviceGray"); }, false, one, 1, 8, true},
        {"CalGray of one", [] { return Family({"CalGray"}); }, false, raw_one, 1, 8, true},
        {"CMYK of four", [] { return new Name("DeviceCMYK"); }, false, four, 4, 8, true},
        // Tints are 8-bit samples, whatever /BitsPerComponent says.
        {"Separation of one", [] { return Family({"Separation", "Spot", "DeviceCMYK"}); }, false, raw_one, 1, 8,
         true},
        {"DeviceN of two", [] { return Family({"DeviceN", "DeviceCMYK"}, {"A", "B"}); }, false, two, 2, 8, true},
        // Anything else is composed into RGB as the file describes it.
        {"gray of three", [] { return new Name("DeviceGray"); }, false, three, 3, 8, false},
        {"CMYK of three", [] { return new Name("DeviceCMYK"); }, false, three, 3, 8, false},
        {"CMYK unread", [] { return new Name("DeviceCMYK"); }, false, unread, 3, 8, false},
        {"RGB", [] { return new Name("DeviceRGB"); }, false, three, 3, 8, false},
        {"Lab", [] { return Family({"Lab"}); }, false, three, 3, 8, false},
        // With /Decode the image's own space is kept and the components are raw.
        {"CMYK with Decode", [] { return new Name("DeviceCMYK"); }, true, three, 4, 8, true},
        // Without /ColorSpace: what the JP2 header says; four components of
        // a raw codestream, which has no colour box, are CMYK.
        {"bare unread", nullptr, false, unread, 3, 8, false},
        {"bare JP2 of one", nullptr, false, one, 1, 8, true},
        {"bare raw codestream of one", nullptr, false, raw_one, 3, 8, false},
        {"bare JP2 of four", nullptr, false, four, 3, 8, false},
        {"bare JP2 of four, CMYK box", nullptr, false, cmyk, 4, 8, true},
        {"bare raw codestream of four", nullptr, false, raw_four, 4, 8, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stands in for reading the header, so the image needs no JPEG 2000 data. The reference
        // stays good because the table outlives the registration.
        DecodeFilterRegistry::SetJPXHeaderQuery([&c](const Obj&) { return c.header; });
        // Every image claims 4 bits while every case expects 8, so a value taken from this entry
        // would show at once.
        auto image = ImageStream({{"BitsPerComponent", 4}});
        if (c.cs) image->Put(Name("ColorSpace"), c.cs());
        // An empty array will do, as it is the presence of /Decode that counts. In the case with
        // it, the header says three components, yet DeviceCMYK decides and the result is four raw
        // ones.
        if (c.decode) image->Put(Name("Decode"), new Array);
        // The public query and the filter builder have to agree on the count, or callers would
        // read the samples with the wrong stride.
        EXPECT_EQ(GetJPXImageColorSpace(*image).components, c.components);
        Build("JPXDecode", nullptr, Source(""), image.get());
        EXPECT_EQ(seen.components, c.components);
        EXPECT_EQ(seen.bits, c.bits);
        EXPECT_EQ(seen.raw_components, c.raw);
    }

    // A palette in the dictionary: its indices at /BitsPerComponent.
    DecodeFilterRegistry::SetJPXHeaderQuery({});
    auto indexed = ImageStream({{"BitsPerComponent", 4}});
    indexed->Put(Name("ColorSpace"), Family({"Indexed", "DeviceRGB"}));
    Build("JPXDecode", nullptr, Source(""), indexed.get());
    // Here the 4 bits do count: the samples are positions in the palette, running from 0 to 15,
    // and not shades that may be scaled to 8 bits.
    EXPECT_EQ(seen.components, 1);
    EXPECT_EQ(seen.bits, 4);
    EXPECT_TRUE(seen.raw_components);
    // ICC-based: /N components, raw, whatever the header says.
    auto icc = ImageStream({});
    auto* icc_cs = Family({"ICCBased"});
    // The count is read from /N in the dictionary of the profile stream, the second element of the
    // array.
    static_cast<Array*>(icc_cs)->PushBack(new Stream(Params({{"N", 4}}).release()));
    icc->Put(Name("ColorSpace"), icc_cs);
    Build("JPXDecode", nullptr, Source(""), icc.get());
    EXPECT_EQ(seen.components, 4);
    EXPECT_TRUE(seen.raw_components);
}

TEST_F(StreamDecodeFilterTest, CryptIsTheIdentityWithoutADocument) {
    auto src = Source("raw");
    // Kept before the move, to show that the very same filter comes back and not a wrapper around
    // it.
    Filter* raw = src.get();
    auto result = Build("Crypt", nullptr, std::move(src));
    EXPECT_EQ(result.get(), raw);
    auto image = ImageStream({});
    EXPECT_EQ(Build("Crypt", nullptr, Source("x"), image.get())->GetName(), std::string("MemoryFilter"));

    // A stream of a document goes to the registered handler.
    vqz::SDF::testing::FakeDocument doc;
    // Being held by a document is what sets this stream apart: GetDoc is no longer null, so Crypt
    // may not simply pass the bytes through.
    Indirect* held = doc.Add(new Stream(nullptr));
    const Obj* stream = held->GetDirectObj();
    ASSERT_NE(stream->GetDoc(), nullptr);
    // Without a handler the call raises, so bytes that may be encrypted are not handed on as if
    // they were plain.
    EXPECT_NE(ThrownMessage([&] { Build("Crypt", nullptr, Source("x"), stream); }).find("not supported yet"),
              std::string::npos);
    const Obj* seen = nullptr;
    DecodeFilterRegistry::SetCrypt([&](FilterPtr src, const Obj& s) {
        // The address is kept, to show that the handler gets the stream itself and not a copy.
        seen = &s;
        return src;
    });
    Build("Crypt", nullptr, Source("x"), stream);
    EXPECT_EQ(seen, stream);
}

} // namespace
