/*
 * Builds functions from PDF text and checks what they answer and how bad input is refused, for the
 * identity name and the exponential, stitching and sampled types. Dictionaries are parsed
 * free-standing and owned by the test, so the parsed object must stay alive while a Function works
 * on it; sampled functions need data and are built on streams of a document. From there a case
 * either evaluates through EvalAt, which sizes the output vector from the function's own output
 * count, or catches the error raised during construction and compares its text. The last tests
 * cover functions that refer to each other and handles that share one implementation.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PDF/Function/FunctionImpl.h"
#include "PDF/Function/FunctionTestUtil.h"
#include "PDF/Function/Sampled.h"

namespace vqz::PDF::testing {
namespace {

// `values` packed `bits` bits each, most significant bit first, the last
// byte padded with zeros.
std::string PackSamples(const std::vector<uint64_t>& values, int bits) {
    // Samples follow each other without any alignment between them, so {3, 0, 15} at 4 bits
    // becomes the two bytes 0x30 0xF0. A value wider than `bits` loses its upper bits, as only the
    // lowest `bits` are visited.
    std::string out;
    uint64_t acc = 0;
    int held = 0;
    for (uint64_t v : values) {
        // Going from the top bit down lets a sample cross a byte boundary: 1000 at 12 bits is
        // 0x3E8, which fills one byte with 0x3E and leaves 0x8 as the high half of the next.
        for (int b = bits - 1; b >= 0; --b) {
            acc = (acc << 1) | ((v >> b) & 1);
            if (++held == 8) {
                out.push_back(static_cast<char>(acc));
                acc = 0;
                held = 0;
            }
        }
    }
    // The bits left over move to the high end of the byte: {0, 1} at 1 bit leaves acc = 1 with two
    // bits held, and 1 << 6 gives 0x40.
    if (held > 0)
        out.push_back(static_cast<char>(acc << (8 - held)));
    return out;
}

// Items are joined without a separator, so a number must bring its own trailing space, as in "0 1
// ", or neighbours would run together.
std::string Repeat(const std::string& item, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += item;
    return out;
}

TEST(FunctionTest, IdentityNameInAnyLetterCase) {
    for (const char* text : {"/Identity", "/identity", "/IDENTITY"}) {
        auto obj = ParseObj(text);
        Function f(obj.get());
        EXPECT_EQ(f->GetType(), FunctionImpl::e_identity) << text;
        EXPECT_EQ(f.GetInputCardinality(), 1);
        EXPECT_EQ(f.GetOutputCardinality(), 1);
        // The value comes back unclamped, since a bare name carries no Domain or Range.
        EXPECT_EQ(EvalAt(f, {-3.5}), std::vector<double>{-3.5});
    }
}

// Dictionaries that cannot make a function, with the message and condition
// of the error.
TEST(FunctionTest, MalformedDictionariesFailWithTheirMessage) {
    // 1025 pairs is one more than the limit of 1024 that the expected conditions name. The other
    // entries are valid, so the count is what gets reported.
    const std::string many_inputs = "<< /FunctionType 2 /Domain [" + Repeat("0 1 ", 1025) +
                                    "] /N 1 >>";
    const std::string many_outputs = "<< /FunctionType 2 /Domain [0 1] /Range [" +
                                     Repeat("0 1 ", 1025) + "] /N 1 >>";
    // Both texts are compared literally, so rewording a message or rewriting a checked expression
    // in the implementation, even just its spacing, has to be followed here.
    struct Case {
        std::string text;
        std::string message;
        std::string condition;
    } cases[] = {
        {"/Foo", "Unknown function type.", "false"},
        {"<< /FunctionType 1 /Domain [0 1] >>", "Unknown function type.", "false"},
        {"<< /FunctionType 99999999999 /Domain [0 1] >>", "Unknown function type.", "false"},
        {"<< /Domain [0 1] >>", "The dictionary does not contain required key: FunctionType",
         "false"},
        {many_inputs, "Function has invalid number of inputs.",
         "m_input_sz>=0 && m_input_sz<=1024"},
        {many_outputs, "Function has invalid number of outputs.",
         "m_output_sz>=0 && m_output_sz<=1024"},
        {"<< /FunctionType 2 /Domain [0 1 0 1] /N 1 >>",
         "Exponential function expects a single input.", "m_input_sz==1"},
        {"<< /FunctionType 2 /Domain [0 1] /Range [0 1] /C0 [0 0] /N 1 >>",
         "Invalid size of function's C0 array.", "m_output_sz == arr->Size()"},
        {"<< /FunctionType 2 /Domain [0 1] /Range [0 1 0 1] /C1 [0] /N 1 >>",
         "Invalid size of function's C1 array.", "m_output_sz == arr->Size()"},
        // Without a Range, C1 longer than C0 would read C0 past its end.
        {"<< /FunctionType 2 /Domain [0 1] /C1 [1 1] /N 1 >>",
         "Invalid size of function's C1 array.", "m_output_sz == arr->Size()"},
        {"<< /FunctionType 2 /Domain [0 1] >>",
         "The dictionary does not contain required key: N", "false"},
        {"<< /FunctionType 3 /Domain [0 1 0 1] /Functions [] /Bounds [] /Encode [] >>",
         "Stitching function expects a single input value", "m_input_sz==1"},
        {"<< /FunctionType 3 /Domain [0 1] /Functions [/Identity /Identity] /Bounds [] "
         "/Encode [0 1 0 1] >>",
         "Invalid size of Stitching Bounds array", "arr->IsArray() && arr->Size() == k-1"},
        {"<< /FunctionType 3 /Domain [0 1] /Functions [/Identity] /Bounds 0 /Encode [0 1] >>",
         "Invalid size of Stitching Bounds array", "arr->IsArray() && arr->Size() == k-1"},
        {"<< /FunctionType 3 /Domain [0 1] /Functions [/Identity /Identity] /Bounds [0.5] "
         "/Encode [0 1] >>",
         "Invalid size of Stitching Encode array", "arr->IsArray() && arr->Size() == k2"},
        {"<< /FunctionType 3 /Domain [0 1] /Functions [/Identity << /FunctionType 2 /Domain "
         "[0 1] /C0 [0 0] /N 1 >>] /Bounds [0.5] /Encode [0 1 0 1] >>",
         "Stitching functions must have the same cardinality", "false"},
        // A Range naming another output count than the sub-functions'.
        {"<< /FunctionType 3 /Domain [0 1] /Range [0 1 0 1] /Functions [/Identity] /Bounds [] "
         "/Encode [0 1] >>",
         "Stitching functions must have the same cardinality", "false"},
    };
    for (const Case& c : cases) {
        auto obj = ParseObj(c.text);
        // Create is called without evaluating anything, so these errors have to come from
        // construction.
        const Caught e = CaughtException([&] { FunctionImpl::Create(obj.get()); });
        EXPECT_EQ(e.message, c.message) << c.text;
        EXPECT_EQ(e.condition, c.condition) << c.text;
    }
}

TEST(FunctionTest, ExponentialInterpolatesAndClamps) {
    auto square = ParseObj("<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2 >>");
    Function f(square.get());
    // The result is C0 + x^N * (C1 - C0), here 0.5^2 = 0.25. Below, an input of 2 would give 4 if
    // it were not first brought down to 1.
    EXPECT_DOUBLE_EQ(EvalAt(f, {0.5})[0], 0.25);
    EXPECT_DOUBLE_EQ(EvalAt(f, {2})[0], 1);  // input clamped to the domain

    auto defaults = ParseObj("<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /N 1 >>");
    Function g(defaults.get());
    // There is no Range, so the three entries of C0 set the output count.
    EXPECT_EQ(g.GetOutputCardinality(), 3);
    EXPECT_EQ(EvalAt(g, {0.5}), (std::vector<double>{0.5, 0.5, 0.5}));  // C1 = [1 1 1]

    auto ranged = ParseObj(
        "<< /FunctionType 2 /Domain [-1 1] /Range [0 0.5 0 1] /C0 [0 0] /C1 [1 1] /N 0.5 >>");
    Function h(ranged.get());
    // Both outputs compute 1^0.5 = 1; the first is then cut to 0.5 by its Range pair while the
    // second keeps 1. In the check after this, -1 lies inside the Domain, so the input clamp does
    // not hide the NaN.
    EXPECT_EQ(EvalAt(h, {1}), (std::vector<double>{0.5, 1}));
    // A negative input with a fractional exponent gives NaN, left by the clamp.
    EXPECT_TRUE(std::isnan(EvalAt(h, {-1})[0]));
}

// Three sub-functions answering 10 i + x' for their index i, so the result
// shows the function chosen and the encoded input.
const char* kThreeParts =
    "<< /FunctionType 3 /Domain [0 1] /Functions ["
    "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"
    "<< /FunctionType 2 /Domain [0 1] /C0 [10] /C1 [11] /N 1 >>"
    "<< /FunctionType 2 /Domain [0 1] /C0 [20] /C1 [21] /N 1 >>]";

TEST(FunctionTest, StitchingChoosesBySubdomain) {
    auto two = ParseObj(
        "<< /FunctionType 3 /Domain [0 1] /Functions ["
        "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"
        "<< /FunctionType 2 /Domain [0 1] /C0 [10] /C1 [11] /N 1 >>]"
        " /Bounds [0.5] /Encode [0 1 0 1] >>");
    // With Encode [0 1] for both parts, each half of the domain is stretched to 0..1: x = 0.25 is
    // halfway through [0, 0.5) and becomes 0.5, while x = 1 ends the second half and becomes 1,
    // giving 10 + 1 = 11.
    Function f(two.get());
    EXPECT_EQ(f.GetOutputCardinality(), 1);
    struct {
        double x, y;
    } cases[] = {
        {0.25, 0.5},  // first function, x' = 0.5
        {0.5, 10},    // an inner bound selects the function to its right
        {1, 11},      // the last interval includes Domain[1]
        {7, 11},      // clamped
        {-7, 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(EvalAt(f, {c.x})[0], c.y) << c.x;

    // kThreeParts stops after its Functions array with the dictionary still open, so whatever is
    // appended must supply Bounds, Encode and the closing brackets. Equal bounds leave the middle
    // part no interval: x = 0.5 goes to the third part with x' = 0 and gives 20.
    auto empty_middle =
        ParseObj(std::string(kThreeParts) + " /Bounds [0.5 0.5] /Encode [0 1 0 1 0 1] >>");
    Function g(empty_middle.get());
    EXPECT_DOUBLE_EQ(EvalAt(g, {0.5})[0], 20);
    EXPECT_DOUBLE_EQ(EvalAt(g, {0.25})[0], 0.5);

    // Empty first interval: x = 0 takes the second function; and a reversed
    // Encode pair.
    auto reversed =
        ParseObj(std::string(kThreeParts) + " /Bounds [0 0.5] /Encode [0 1 1 0 0 1] >>");
    Function h(reversed.get());
    // The second part covers [0, 0.5) with Encode [1 0], so x = 0 becomes x' = 1 and gives 11. At
    // 0.25 the reversal cannot show, as the midpoint is 0.5 either way.
    EXPECT_DOUBLE_EQ(EvalAt(h, {0})[0], 11);
    EXPECT_DOUBLE_EQ(EvalAt(h, {0.25})[0], 10.5);
}

// The fixture owns the document that holds the streams. GoogleTest builds a new fixture for each
// test, and Functions local to a test body are gone before m_doc is destroyed.
class SampledTest : public ::testing::Test {
protected:
    // Malformed tables throw from here, before there is anything to evaluate.
    Function Make(const std::string& dict, const std::string& data) {
        return Function(MakeStream(m_doc, dict, data));
    }
    SDF::SDFDoc m_doc;
};

// Two samples, 0 and the largest value, at every sample width.
TEST_F(SampledTest, EveryBitsPerSampleSpansZeroToOne) {
    for (int bits : {1, 2, 4, 8, 12, 16, 24, 32}) {
        // The shift is done in 64 bits because at 32 bits per sample a 32-bit one would be shifted
        // by its full width, which is undefined.
        const uint64_t top = (uint64_t{1} << bits) - 1;
        Function f = Make("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] "
                          "/BitsPerSample " + std::to_string(bits) + " >>",
                          PackSamples({0, top}, bits));
        EXPECT_EQ(f.GetImpl()->GetType(), FunctionImpl::e_sampled);
        // Without Encode the domain spans the whole table, so 0.25 is index 0.25 between the
        // samples 0 and top. That gives a quarter of top, and dividing by top leaves 0.25 at any
        // width.
        EXPECT_DOUBLE_EQ(EvalAt(f, {0.25})[0], 0.25) << bits;
        EXPECT_DOUBLE_EQ(EvalAt(f, {-1})[0], 0) << bits;  // encoded index clamped
        EXPECT_DOUBLE_EQ(EvalAt(f, {2})[0], 1) << bits;
    }
    // A middle value keeps its scale: 3 of 15 at 4 bits, 1000 of 4095 at 12.
    Function f4 = Make("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] "
                       "/BitsPerSample 4 >>", PackSamples({3, 0, 15}, 4));
    EXPECT_DOUBLE_EQ(EvalAt(f4, {0})[0], 3.0 / 15);
    Function f12 = Make("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [3] "
                        "/BitsPerSample 12 >>", PackSamples({1000, 0, 4095}, 12));
    // At 12 bits the three samples take 36 bits, so the table is five bytes long with the last
    // half padded.
    EXPECT_DOUBLE_EQ(EvalAt(f12, {0})[0], 1000.0 / 4095);
}

TEST_F(SampledTest, TwoInputsTwoOutputsInterpolateBilinearly) {
    // Output index fastest, then input 0, then input 1; the second output is
    // 255 minus the first.
    Function f = Make("<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 10] /Size [2 2] "
                      "/BitsPerSample 8 /Decode [0 1 0 10] >>",
                      PackSamples({0, 255, 51, 204, 102, 153, 255, 0}, 8));
    // Read as pairs, the samples are (0, 255) at corner (0, 0), (51, 204) at (1, 0), (102, 153) at
    // (0, 1) and (255, 0) at (1, 1). Decode scales the second output to 0..10, so 204 becomes 8.
    // The centre averages all four corners: (0 + 0.2 + 0.4 + 1) / 4 = 0.4 and (10 + 8 + 6 + 0) / 4
    // = 6.
    EXPECT_EQ(f.GetInputCardinality(), 2);
    EXPECT_EQ(f.GetOutputCardinality(), 2);
    struct {
        double x0, x1, y0, y1;
    } cases[] = {
        {0, 0, 0, 10},
        {1, 0, 0.2, 8},
        {0, 1, 0.4, 6},
        {1, 1, 1, 0},
        {0.5, 0.5, 0.4, 6},
        {0.5, 0, 0.1, 9},
    };
    for (const auto& c : cases) {
        const std::vector<double> out = EvalAt(f, {c.x0, c.x1});
        // An absolute tolerance is used because some expected values are 0, where a comparison in
        // units of the last place allows almost no rounding error.
        EXPECT_NEAR(out[0], c.y0, 1e-12) << c.x0 << " " << c.x1;
        EXPECT_NEAR(out[1], c.y1, 1e-12) << c.x0 << " " << c.x1;
    }
}

TEST_F(SampledTest, ByteSamplesOfALongTableKeepTheirPlaces) {
    // 8-bit samples are read in blocks: a table of several blocks gives each
    // sample at its own index (with Encode [0 n-1], input k reads sample k);
    // a table one byte short is refused.
    constexpr int kSamples = 10000;
    std::string bytes;
    // k * 7 alone repeats every 256 bytes, so a block read from a wrong multiple of 256 would go
    // unnoticed. Adding k / 256 makes the periods differ: byte 0 is 0, byte 4096 is 16 and byte
    // 8192 is 32.
    for (int k = 0; k < kSamples; ++k) bytes.push_back(static_cast<char>((k * 7 + k / 256) & 0xFF));
    const std::string dict = "<< /FunctionType 0 /Domain [0 10000] /Range [0 1] /Size [10000] "
                             "/Encode [0 10000] /BitsPerSample 8 >>";
    // Domain and Encode are the same interval, so the encoded index equals the input and whole
    // inputs need no interpolation.
    Function f = Make(dict, bytes);
    // The indices sit on both sides of 4096 and 8192 and at the two ends of the table. The
    // expected byte goes through uint8_t because char may be signed, which would turn values from
    // 128 up negative.
    for (int k : {0, 1, 4095, 4096, 4097, 8191, 8192, 9999})
        EXPECT_DOUBLE_EQ(EvalAt(f, {double(k)})[0], static_cast<uint8_t>(bytes[k]) / 255.0) << k;
    EXPECT_EQ(CaughtException([&] { Make(dict, bytes.substr(1)); }).message, "BitsPerSample per sample is not valid.");
}

TEST_F(SampledTest, EncodeDecodeAndEmptyDomain) {
    // Encode [0 1] on Size [4]: input 2 lies outside Domain [0 1] and still
    // reaches index 2.
    const std::string ramp = PackSamples({0, 85, 170, 255}, 8);
    Function f = Make("<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [4] "
                      "/Encode [0 1] /BitsPerSample 8 >>", ramp);
    EXPECT_DOUBLE_EQ(EvalAt(f, {2})[0], 170.0 / 255);
    // Index 0.5 is halfway between the samples 0 and 85.
    EXPECT_DOUBLE_EQ(EvalAt(f, {0.5})[0], 85.0 / 255 / 2);

    // Decode maps to [10 20], then the Range clamps to [0 15].
    Function g = Make("<< /FunctionType 0 /Domain [0 1] /Range [0 15] /Size [4] "
                      "/Decode [10 20] /BitsPerSample 8 >>", ramp);
    EXPECT_DOUBLE_EQ(EvalAt(g, {0})[0], 10);
    // The last sample decodes to 20 and is then cut to 15.
    EXPECT_DOUBLE_EQ(EvalAt(g, {1})[0], 15);

    // Equal domain bounds: the encoded index is never NaN; the domain point
    // and anything below it read the first sample.
    Function h = Make("<< /FunctionType 0 /Domain [0.5 0.5] /Range [0 1] /Size [4] "
                      "/BitsPerSample 8 >>", ramp);
    EXPECT_DOUBLE_EQ(EvalAt(h, {0.5})[0], 0);
    EXPECT_DOUBLE_EQ(EvalAt(h, {0})[0], 0);
    // Above the point the last sample is read, so a domain of zero width acts as a step at 0.5.
    EXPECT_DOUBLE_EQ(EvalAt(h, {1})[0], 1);
}

TEST_F(SampledTest, MalformedOrHostileTablesFailCleanly) {
    // Left without brackets and Size, so that a case adds its own Size and the one entry that is
    // wrong. Cases that need another Domain, Range or sample width spell out the whole dictionary.
    const std::string one_input = "/FunctionType 0 /Domain [0 1] /Range [0 1] /BitsPerSample 8";
    struct Case {
        std::string dict;
        std::string data;
        std::string message;
    } cases[] = {
        {"<< /FunctionType 0 /Domain [0 1] /Size [2] /BitsPerSample 8 >>", "ab",
         "Sampled function is missing the range"},
        {"<< " + one_input + " /Size [2 2] >>", "abcd", "The function has invalid sample size."},
        {"<< " + one_input + " /Size [0] >>", "", "The function has invalid sample size."},
        {"<< " + one_input + " /Size [-3] >>", "", "The function has invalid sample size."},
        {"<< " + one_input + " /Size [2] /Encode [0 1 0 1] >>", "ab",
         "The function has invalid Encode array."},
        {"<< " + one_input + " /Size [2] /Decode [0] >>", "ab",
         "The function has invalid Decode array."},
        {"<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 33 >>", "ab",
         "BitsPerSample per sample is not valid."},
        {"<< " + one_input + " /Size [4] >>", "ab", "BitsPerSample per sample is not valid."},
        {"<< " + one_input + " /Size [2] >>", "a", "BitsPerSample per sample is not valid."},
        // The table size overflows 64 bits long before it would be allocated.
        {"<< /FunctionType 0 /Domain [" + Repeat("0 1 ", 8) +
             "] /Range [0 1] /BitsPerSample 8 /Size [" + Repeat("65536 ", 8) + "] >>",
         "", "The function has too many samples."},
        {"<< " + one_input + " /Size [2147483647] >>", "", "The function has too many samples."},
        // 2^1024 corners would be visited per output.
        {"<< /FunctionType 0 /Domain [" + Repeat("0 1 ", 1024) +
             "] /Range [0 1] /BitsPerSample 8 /Size [" + Repeat("1 ", 1024) + "] >>",
         "a", "Sampled function has too many inputs."},
    };
    // The order of the checks matters for the large tables. 65536^8 is 2^128, which wraps to 0 in
    // 64-bit arithmetic and could pass for a tiny table. The case with 1024 inputs of one sample
    // each needs exactly the one byte it is given, so only the number of inputs can refuse it.
    for (const Case& c : cases) {
        const Caught e = CaughtException([&] { Make(c.dict, c.data); });
        EXPECT_EQ(e.message, c.message) << c.dict;
    }
}

// One-input tables take a shortcut; a two-input twin whose second input has
// a single sample goes the general way and must give exactly the same
// numbers, inside and outside the domain, for every width, Encode and Decode.
TEST_F(SampledTest, OneInputShortcutEqualsTheGeneralPath) {
    struct Case {
        int bits;
        int outputs;
        int size;
        // Just the two numbers, without the key, because the two-input twin has to append a pair
        // for its second input inside the same array.
        std::string encode;  // of the one input, or empty
        // The complete entry with its key, as both twins use it unchanged.
        std::string decode;  // or empty
    } cases[] = {
        {8, 1, 2, "", ""},
        {8, 3, 256, "", ""},
        {1, 1, 7, "", ""},
        {12, 3, 33, "", "/Decode [1 0 0 2 -1 1]"},
        {16, 1, 100, "0.5 80", ""},
        {16, 3, 17, "16 0", "/Decode [0 1 0 1 0.25 0.75]"},
        {32, 2, 5, "", ""},
        {8, 1, 1, "", ""},
    };
    // A fixed start value gives the same samples on every run, so a failure can be repeated.
    uint64_t seed = 12345;
    for (const Case& c : cases) {
        std::vector<uint64_t> samples;
        const uint64_t top = c.bits == 32 ? 0xffffffffu : (uint64_t{1} << c.bits) - 1;
        for (int k = 0; k < c.size * c.outputs; ++k) {
            // Unsigned multiplication wraps modulo 2^64, which is well defined and is what this
            // kind of generator relies on.
            seed = seed * 6364136223846793005u + 1442695040888963407u;
            // The low bits of such a generator repeat after short periods, so 17 of them are
            // dropped. top is 64 bits wide, so top + 1 is 2^32 at the largest width instead of
            // wrapping to 0 and dividing by zero.
            samples.push_back((seed >> 17) % (top + 1));
        }
        const std::string data = PackSamples(samples, c.bits);
        // The upper limit of 1.5 makes the Range matter: the Decode pairs [0 2] and [-1 1] go past
        // it or below 0, so both paths must clamp alike.
        std::string range = Repeat("0 1.5 ", c.outputs);
        std::string tail = " /Range [" + range + "] /BitsPerSample " + std::to_string(c.bits) + " " + c.decode;
        // The default is written out as 0 to size - 1, since an Encode array in the twin must
        // cover both inputs. A table of one sample gets "0 0".
        const std::string encode = c.encode.empty() ? "0 " + std::to_string(c.size - 1) : c.encode;
        Function one = Make("<< /FunctionType 0 /Domain [-1 2] /Size [" + std::to_string(c.size) + "] /Encode [" +
                                encode + "]" + tail + " >>",
                            data);
        // The second input has Size 1 and Encode [0 0], so its index stays 0 and the sample count
        // is the same, which lets both functions read identical data.
        Function two = Make("<< /FunctionType 0 /Domain [-1 2 0 1] /Size [" + std::to_string(c.size) +
                                " 1] /Encode [" + encode + " 0 0]" + tail + " >>",
                            data);
        for (double x : {-5.0, -1.0, -0.37, 0.0, 0.001, 0.5, 1.0 / 3, 1.2, 1.999, 2.0, 7.5,
                         std::numeric_limits<double>::quiet_NaN()}) {
            const std::vector<double> a = EvalAt(one, {x});
            const std::vector<double> b = EvalAt(two, {x, 0.5});
            // Stops here on a mismatch, since the loop below indexes b by the size of a.
            ASSERT_EQ(a.size(), b.size());
            // The comparison is exact, without a tolerance. NaN never equals itself, so for the
            // NaN input both paths must also give the same ordinary number.
            for (size_t j = 0; j < a.size(); ++j)
                EXPECT_EQ(a[j], b[j]) << "bits " << c.bits << " size " << c.size << " x " << x << " output " << j;
        }
    }
}

TEST(FunctionTest, FunctionsReferringToThemselvesFail) {
    SDF::SDFDoc doc;
    // A stitching function listing itself, and two that list each other.
    SDF::Indirect* self = doc.CreateIndirectNull();
    // Objects are created empty first and filled later, because a and b must both exist before
    // either can list the other.
    SDF::Indirect* a = doc.CreateIndirectNull();
    SDF::Indirect* b = doc.CreateIndirectNull();
    const char* body = "<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] >>";
    // The body leaves out Functions, which is added next. Its empty Bounds and single Encode pair
    // fit exactly one sub-function, so no size check gets in before the cycle is noticed.
    // release() gives up the pointer, so the parsed object is not freed at the end of the
    // statement.
    for (SDF::Indirect* ind : {self, a, b})
        ind->SetObj(ParseObj(body).release(), true);
    self->PutArray("Functions")->PushBack(self);
    a->PutArray("Functions")->PushBack(b);
    b->PutArray("Functions")->PushBack(a);
    // Each member is tried as the starting point: building a needs b, which needs a again, and the
    // other way round.
    for (SDF::Indirect* ind : {self, a, b}) {
        const Caught e = CaughtException([&] { Function f(ind); });
        EXPECT_EQ(e.message, "A function refers to itself.");
    }
}

TEST(FunctionTest, HandlesShareTheDocumentsFunction) {
    // Declared before the handles, so it is destroyed after them.
    SDF::SDFDoc doc;
    SDF::Obj* stream = MakeStream(doc,
                                  "<< /FunctionType 4 /Domain [0 1 0 1 0] /Range [0 2] >>",
                                  "{ add }");
    Function first(stream);
    Function second(stream);
    // Compares addresses, not contents: the second handle must get the very object the first one
    // got.
    EXPECT_EQ(first.GetImpl(), second.GetImpl());
    EXPECT_EQ(first.GetImpl()->GetSDFObj(), stream);
    // A Domain of five numbers gives two inputs.
    EXPECT_EQ(first.GetInputCardinality(), 2);
    // The unpaired fifth number does not count as an input but stays in the stored Domain.
    EXPECT_EQ(first->GetDomain().size(), 5u);
    EXPECT_DOUBLE_EQ(EvalAt(first, {0.5, 1})[0], 1.5);
}

} // namespace
} // namespace vqz::PDF::testing
