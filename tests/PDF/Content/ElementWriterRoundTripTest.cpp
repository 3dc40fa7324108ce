// What the writer writes reads back into the same elements: every element of
// a page of a corpus file is written to a new page of the same document, the
// new page is read again, and the two sequences are compared (numbers within
// the precision of the written real form). Text is compared glyph by glyph in
// page space, since the writer merges runs. Pages whose own reading fails
// (broken content, fonts that need a font program) are skipped. Skips when
// the corpus is absent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Common/UString.h"
#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/Content/ContentTestUtil.h"
#include "PDF/Content/ElementWriterImpl.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/ISoftMask.h"
#include "PDF/Content/PatternColor.h"
#include "PDF/Font/Font.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "support/TestFiles.h"

namespace vqz::PDF::testing {
namespace {

constexpr size_t kFiles = 300;
constexpr int kPagesPerFile = 3;
constexpr size_t kMaxElements = 20000;

// One element (or one glyph of a text element) reduced to what the content
// says: a text key and numbers.
struct Item {
    std::string key;
    std::vector<double> numbers;
};

uint32_t ObjNum(SDF::Obj* obj) {
    SDF::Obj* ref = SDF::IndirectOf(obj);
    return ref != nullptr ? ref->GetObjNum() : 0;
}

void AddMatrix(std::vector<double>& out, const Common::Matrix2D& m) {
    out.insert(out.end(), {m.m_a, m.m_b, m.m_c, m.m_d, m.m_h, m.m_v});
}

void AddColor(std::ostringstream& key, std::vector<double>& out, const ColorSpace& cs,
              const ColorValue& color, const PatternColor& pattern) {
    key << " cs" << (cs ? cs.GetType() : -1);
    const int n = cs ? cs.GetComponentNum() : 0;
    for (int i = 0; i < n; ++i)
        out.push_back(i < color.GetCount() ? color[static_cast<size_t>(i)] : 0);
    if (n == 0)
        key << " pattern" << ObjNum(pattern.GetSDFObj());
}

void AddState(std::ostringstream& key, std::vector<double>& out, GState& g) {
    AddColor(key, out, g.GetStrokeColorSpace(), g.GetStrokeColor(), g.GetStrokePattern());
    AddColor(key, out, g.GetFillColorSpace(), g.GetFillColor(), g.GetFillPattern());
    std::vector<double> dash;
    g.GetDashArray(dash);
    key << " J" << g.GetLineCap() << " j" << g.GetLineJoin() << " d" << dash.size() << " Tr"
        << g.GetTextRenderMode() << " BM" << g.GetBlendMode() << " OP" << g.GetStrokeOverprint()
        << g.GetFillOverprint() << " OPM" << g.GetOverprintMode() << " SA"
        << g.GetStrokeAdjustment() << " TK" << g.IsTextKnockout() << " AIS" << g.GetAlphaIsShape()
        << " SMask" << (g.GetSoftMask() != nullptr)
        // An unknown intent name reads as 4 and is written as the default.
        << " ri" << (g.GetRenderingIntent() == 4 ? 1 : g.GetRenderingIntent());
    out.insert(out.end(), dash.begin(), dash.end());
    out.insert(out.end(), {g.GetLineWidth(), g.GetMiterLimit(), g.GetDashPhase(), g.GetFlatness(),
                           g.GetCharSpacing(), g.GetWordSpacing(), g.GetHorizontalScale(),
                           g.GetLeading(), g.GetTextRise(), g.GetFillOpacity(),
                           g.GetStrokeOpacity(), g.GetSmoothness()});
}

void Describe(Element& e, std::vector<Item>& items) {
    std::ostringstream key;
    std::vector<double> numbers;
    const Element::Type type = e.GetType();
    key << TypeName(type);
    switch (type) {
    case Element::e_path:
        key << " ops";
        for (int i = 0; i < e.GetPathOperatorCount(); ++i)
            key << int(e.GetPathOperators()[i]);
        key << " paint" << e.IsClippingPath() << e.IsStroked() << e.IsFilled() << e.IsWindingFill()
            << e.IsClipWindingFill();
        numbers.assign(e.GetPathPoints(), e.GetPathPoints() + e.GetPathPointCount());
        break;
    case Element::e_text: {
        // One item per glyph: its code and its origin on the page.
        GState& g = *e.GetGState();
        const Common::Matrix2D to_page = e.GetCTM() * e.GetTextMatrix();
        for (CharIterator it = e.GetCharIterator(); it != e.GetCharIteratorEnd(); ++it) {
            std::ostringstream glyph;
            std::vector<double> values;
            double x = it.GetX(), y = it.GetY();
            to_page.Mult(x, y);
            glyph << "glyph " << it.GetCharCode() << " font" << ObjNum(g.GetFont().GetImpl()->GetSDFObj());
            values.insert(values.end(), {x, y, g.GetFontSize()});
            AddMatrix(values, to_page);
            AddState(glyph, values, g);
            items.push_back({glyph.str(), values});
        }
        return;
    }
    case Element::e_image:
    case Element::e_form:
    case Element::e_shading:
        key << " obj" << ObjNum(e.GetXObject());
        break;
    case Element::e_inline_image: {
        key << " " << e.GetImageWidth() << "x" << e.GetImageHeight() << "x"
            << e.GetBitsPerComponent() << " mask" << e.IsImageMask();
        std::unique_ptr<Filters::Filter> data = e.GetImageData();
        Filters::FilterReader reader(*data);
        uint64_t sum = 0, count = 0;
        uint8_t chunk[4096];
        while (uint64_t n = reader.Read(chunk, sizeof chunk))
            for (uint64_t i = 0; i < n; ++i, ++count)
                sum = sum * 31 + chunk[i];
        key << " data" << count << ":" << sum;
        break;
    }
    case Element::e_marked_content_begin:
    case Element::e_marked_content_point:
        if (SDF::Obj* tag = e.GetMCTag(); tag != nullptr && tag->IsName())
            key << " " << tag->GetName();
        key << " props" << (e.GetMCPropertyDict() != nullptr);
        break;
    default:
        break;
    }
    // The state that reaches the drawing: paths, images, shadings and forms.
    if (type == Element::e_path || (type >= Element::e_image && type <= Element::e_form)) {
        AddMatrix(numbers, e.GetCTM());
        AddState(key, numbers, *e.GetGState());
    }
    items.push_back({key.str(), numbers});
}

bool Near(double a, double b) {
    if (a == b || (std::isnan(a) && std::isnan(b)))
        return true;
    const double scale = std::max({1.0, std::fabs(a), std::fabs(b)});
    // Six significant digits are written: a translation of hundreds of
    // points may move by a thousandth, and such errors add up in products.
    return std::fabs(a - b) <= 1e-4 * scale || std::fabs(a - b) <= 1e-2;
}

// The items of the page; false when reading it fails or it is too large.
bool ReadPage(SDF::Obj* page, std::vector<Item>& items) {
    ElementReaderImpl reader;
    try {
        reader.Begin(page, nullptr);
        while (Element* e = reader.Next()) {
            Describe(*e, items);
            if (items.size() > kMaxElements)
                return false;
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// A new page of the document that holds the elements of `page`.
SDF::Obj* WriteCopy(PDFDoc& doc, SDF::Obj* page) {
    // The reader looks the page's contents up before any new object exists:
    // a broken file may refer to a deleted object whose number a new object
    // takes.
    ElementReaderImpl reader;
    reader.Begin(page, nullptr);
    SDF::SDFDoc& sdf = doc.GetSDFDoc();
    SDF::Obj* copy = SDF::CreateIndirectDict(sdf.GetImpl());
    copy->PutName("Type", "Page");
    copy->PutRect("MediaBox", 0, 0, 612, 792);
    ElementWriterImpl writer;
    writer.Begin(copy, ElementWriterImpl::e_replacement);
    while (Element* e = reader.Next())
        writer.WriteElement(*e);
    writer.End();
    return copy;
}

std::string Show(const Item& item) {
    std::ostringstream s;
    s << item.key << " [";
    for (double v : item.numbers)
        s << " " << v;
    s << " ]";
    return s.str();
}

TEST(ElementWriterRoundTripTest, PagesReadBackIntoTheSameElements) {
    FOLIAN_REQUIRE_CORPUS();
    size_t files = 0, pages = 0, skipped = 0, items_compared = 0;
    for (const std::string& path : vqz::test::CorpusFiles()) {
        if (files >= kFiles)
            break;
        std::unique_ptr<PDFDoc> doc;
        int count = 0;
        try {
            doc = std::make_unique<PDFDoc>(UString(path));
            SDF::Obj* trailer = doc->GetSDFDoc().GetImpl().GetTrailer();
            if (trailer == nullptr || trailer->FindObj("Encrypt") != nullptr)
                continue;
            count = doc->GetPageCount();
        } catch (const std::exception&) {
            continue;
        }
        ++files;
        for (int n = 1; n <= count && n <= kPagesPerFile; ++n) {
            SCOPED_TRACE(path + " page " + std::to_string(n));
            SDF::Obj* page = nullptr;
            std::vector<Item> before;
            try {
                page = PageObj(*doc, n);
            } catch (const std::exception&) {
                ++skipped;
                continue;
            }
            if (!ReadPage(page, before)) {
                ++skipped;
                continue;
            }
            SDF::Obj* copy = nullptr;
            try {
                copy = WriteCopy(*doc, page);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "writing failed: " << e.what();
                continue;
            }
            std::vector<Item> after;
            ASSERT_TRUE(ReadPage(copy, after));
            ++pages;
            ASSERT_EQ(before.size(), after.size());
            for (size_t i = 0; i < before.size(); ++i) {
                bool same = before[i].key == after[i].key &&
                            before[i].numbers.size() == after[i].numbers.size();
                for (size_t k = 0; same && k < before[i].numbers.size(); ++k)
                    same = Near(before[i].numbers[k], after[i].numbers[k]);
                if (!same) {
                    ADD_FAILURE() << "item " << i << "\n  read:    " << Show(before[i])
                                  << "\n  written: " << Show(after[i]);
                    break;
                }
            }
            items_compared += before.size();
        }
    }
    std::cout << pages << " pages of " << files << " files compared (" << items_compared
              << " items), " << skipped << " pages skipped\n";
    EXPECT_GT(pages, 0u);
}

} // namespace
} // namespace vqz::PDF::testing
