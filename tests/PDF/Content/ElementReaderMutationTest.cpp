// Damaged content through the element reader: a content stream that uses
// most operators, with bytes changed, inserted and removed at random (a fixed
// seed), read to its end with every form descended into. Errors are fine;
// every reading must end.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "PDF/Content/ContentTestUtil.h"

namespace vqz::PDF::testing {
namespace {

const char* const kContent =
    "q 1 0 0 1 10 10 cm 0.5 w 1 J 1 j 4 M [2 1] 0 d /GS0 gs 1 0 0 RG 0 0 1 rg\n"
    "0 0 m 10 0 l 10 10 20 20 30 30 c 5 5 6 6 v 7 7 8 8 y h 0 0 5 5 re W n B*\n"
    "BT /F1 12 Tf 14 TL 1 0 0 1 50 50 Tm (ab) Tj [(a) -20 (b)] TJ T* (a) ' 1 2 (b) \" ET\n"
    "/CS0 cs 0.2 sc /Pattern cs /P0 scn /Span << /MCID 0 >> BDC /Fm0 Do EMC\n"
    "BI /W 2 /H 2 /BPC 8 /CS /G ID \x01\x02\x03\x04 EI\n"
    "BI /W 2 /H 1 /BPC 8 /CS /G /F /AHx ID 4142> EI Q\n";

std::string Mutate(std::string s, std::mt19937& rng) {
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < edits && !s.empty(); ++i) {
        const size_t at = rng() % s.size();
        switch (rng() % 3) {
        case 0:
            s[at] = static_cast<char>(rng() % 256);
            break;
        case 1:
            s.insert(at, 1, "[]<>()/ {}%\\0Tq"[rng() % 15]);
            break;
        default:
            s.erase(at, 1 + rng() % 8);
            break;
        }
    }
    return s;
}

long ReadEverything(ElementReaderImpl& reader, int depth_budget) {
    long steps = 0;
    for (int guard = 0; guard < 10000; ++guard) {
        ++steps;
        Element* e = nullptr;
        try {
            e = reader.Next();
        } catch (const Common::Exception&) {
            continue;
        }
        if (!e)
            break;
        if (e->GetType() == Element::e_form && depth_budget > 0) {
            try {
                reader.FormBegin();
            } catch (const Common::Exception&) {
                continue;
            }
            steps += ReadEverything(reader, depth_budget - 1);
            reader.End();
        }
    }
    return steps;
}

TEST(ElementReaderMutationTest, DamagedContentReadsToItsEnd) {
    std::mt19937 rng(20261213);
    for (int round = 0; round < 300; ++round) {
        const std::string content = Mutate(kContent, rng);
        ContentDoc d;
        const int form = d.Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Fm0 1 0 R >> >>",
                                  Mutate(kContent, rng));
        ASSERT_EQ(form, 1);
        const int font = d.Object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        const int pattern = d.Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1",
                                     "0 0 m f");
        d.Page(Ref(d.Stream("", content)),
               "<< /Font << /F1 " + Ref(font) + " >> /XObject << /Fm0 1 0 R >> /Pattern << /P0 " +
                   Ref(pattern) + " >> /ColorSpace << /CS0 /DeviceGray >> /ExtGState << /GS0 << /LW 2 >> >> >>");
        std::unique_ptr<PDFDoc> doc = d.Open();
        ElementReaderImpl reader;
        reader.Begin(PageObj(*doc), nullptr);
        EXPECT_LT(ReadEverything(reader, 3), 10000) << content;
        while (!reader.End()) {
        }
    }
}

} // namespace
} // namespace vqz::PDF::testing
