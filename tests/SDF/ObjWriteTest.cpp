#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Common/UString.h"
#include "FakeDocument.h"
#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/Str.h"

using namespace vqz::SDF;
using vqz::SDF::testing::FakeDocument;
using vqz::SDF::testing::Written;

namespace {

std::unique_ptr<Obj> PageDict(Indirect* kid) {
    auto d = std::make_unique<Dict>();
    d->PutName("Type", "Page");
    d->PutNumber("Count", 3);
    d->PutArray("Kids")->PushBack(kid);
    return d;
}

TEST(ObjWrite, Scalars) {
    struct Case {
        std::unique_ptr<Obj> obj;
        const char* written;
    };
    Case cases[] = {
        {std::make_unique<Null>(), "null"},
        {std::make_unique<Bool>(true), "true"},
        {std::make_unique<Bool>(false), "false"},
        {std::make_unique<Number>(7), "7"},
        {std::make_unique<Number>(-3), "-3"},
        {std::make_unique<Number>(-0.0), "0"},
        {std::make_unique<Number>(0.5), "0.5"},
        // Every digit that tells a real apart: it reads back unchanged.
        {std::make_unique<Number>(2.0 / 3), "0.6666666666666666"},
        {std::make_unique<Number>(595.303937007874), "595.303937007874"},
        {std::make_unique<Number>(12345.678), "12345.678"},
        {std::make_unique<Number>(-0.1), "-0.1"},
        {std::make_unique<Number>(1e-7), "0.0000001"},
        {std::make_unique<Number>(1e20), "100000000000000000000.0"},
        {std::make_unique<Number>(2251799813685248.5), "2251799813685248.5"},
        // Beyond what PDF readers take: as short as before.
        {std::make_unique<Number>(1e39), "1000000000000000000000000000000000000000.0"},
        {std::make_unique<Number>(1e-39), "0.0"},
        {std::make_unique<Str>(""), "()"},
        {std::make_unique<Str>("a(b)\\\n\x01"), "(a\\(b\\)\\\\\\n\\001)"},
        {std::make_unique<Str>("\b\t\f\r\x7F\xE9~ "), "(\\b\\t\\f\\r\\177\\351~ )"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Written(*c.obj), c.written);
}

TEST(ObjWrite, Containers) {
    FakeDocument doc;
    Indirect* kid = doc.Add(new Dict());
    EXPECT_EQ(Written(*PageDict(kid)), "<</Count 3/Kids[1 0 R]/Type/Page>>");

    // Blanks only before references, numbers, booleans and nulls; nested
    // containers and strings follow their key directly.
    Dict d;
    d.Put("N", new Null());
    d.PutBool("B", false);
    d.PutDict("D")->PutString(Names::e_T, "x");
    d.Put("S", new Str("s"));
    d.Put("R", kid);
    d.PutName("Nm", "A B");
    d.PutRect(Names::e_BBox, 0, 0, 612.5, 792);
    EXPECT_EQ(Written(d), "<</B false/BBox[0 0 612.5 792]/D<</T(x)>>/N null/Nm/A#20B/R 1 0 R/S(s)>>");

    EXPECT_EQ(Written(Dict()), "<<>>");
    EXPECT_EQ(Written(Array()), "[]");
    Array a;
    a.PushBackName("Name");
    a.PushBackArray()->PushBackNumber(1);
    a.PushBackDict();
    a.PushBack(kid);
    a.PushBack(new Str("\xAB"));
    EXPECT_EQ(Written(a), "[/Name [1] <<>> 1 0 R (\\253)]");
}

// A line feed follows the items at index 50, 100, ...; blanks elsewhere.
TEST(ObjWrite, LongArrayBreaksLines) {
    Array a;
    std::string expected = "[";
    for (int i = 1; i <= 120; ++i) {
        a.PushBackNumber(i);
        expected += std::to_string(i);
        if (i < 120)
            expected += (i == 51 || i == 101) ? "\n" : " ";
    }
    expected += "]";
    EXPECT_EQ(Written(a), expected);
}

// Strings of a document are written encrypted (hexadecimal) when it encrypts
// strings, else hexadecimal when a save asked for it, else literal.
TEST(ObjWrite, StringFormsFollowTheDocument) {
    FakeDocument doc;
    Indirect* holder = doc.Add(new Dict());
    Obj* s = holder->PutString(Names::e_T, "A\x01(");
    EXPECT_EQ(Written(*s), "(A\\001\\()");
    doc.hex_strings = true;
    EXPECT_EQ(Written(*s), "<410128>");
    doc.encrypt_strings = true;  // the fake XORs with object number 1 + generation 0
    EXPECT_EQ(Written(*s), "<400029>");
    EXPECT_EQ(s->Size(), 3u);
    EXPECT_EQ(s->GetBuffer()[0], 'A');  // the object keeps its plain bytes
    EXPECT_EQ(Written(Str("x")), "(x)");  // no document: literal
}

TEST(ObjWrite, SetStringPicksTheEncoding) {
    Str s;
    s.SetString(vqz::UString(u"\u00E9"));
    ASSERT_EQ(s.Size(), 1u);
    EXPECT_EQ(s.GetBuffer()[0], 0xE9);
    s.SetString(vqz::UString(u"\u03A9"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.GetBuffer()), s.Size()),
              "\xFE\xFF\x03\xA9");
    vqz::UString text;
    s.GetAsPDFText(text);
    EXPECT_EQ(text, vqz::UString(u"\u03A9"));
    Str().GetAsPDFText(text);
    EXPECT_EQ(text.GetLength(), 0);
}

} // namespace
