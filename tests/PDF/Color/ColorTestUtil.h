// Helpers of the colour-space tests: spaces parsed from PDF text inside a
// document, engine selection, and conversions as plain vectors.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/ColorValue.h"
#include "PDF/Color/ColorSpace.h"
#include "PDF/ElementTestUtil.h"
#include "PDF/Resource.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "support/PdfBuilder.h"

namespace vqz::PDF::testing {

// Selects an engine kind for one test and goes back to none afterwards.
class EngineKind {
public:
    explicit EngineKind(int kind) { Resource::SetColorManagement(kind); }
    ~EngineKind() { Resource::SetColorManagement(2); }
    EngineKind(const EngineKind&) = delete;
    EngineKind& operator=(const EngineKind&) = delete;
};

// Target models of Convert and ConvertRow: their component counts.
enum Model { e_to_gray = 1, e_to_rgb = 3, e_to_cmyk = 4 };

// The single-colour conversion of `in` to `to`, as a vector of 1, 3 or 4.
inline std::vector<double> Convert(const ColorSpace& cs, int to, const std::vector<double>& in) {
    ColorValue src, dst;
    src.Resize(static_cast<int32_t>(in.size()));
    for (size_t i = 0; i < in.size(); ++i) src[i] = in[i];
    switch (to) {
        case e_to_gray: cs.Convert2Gray(src, dst); break;
        case e_to_rgb: cs.Convert2RGB(src, dst); break;
        case e_to_cmyk: cs.Convert2CMYK(src, dst); break;
        default: ADD_FAILURE() << "no model of " << to << " components"; return {};
    }
    return std::vector<double>(dst.Data(), dst.Data() + to);
}

// The row conversion of `in` to `to`.
inline std::vector<uint8_t> ConvertRow(const ColorSpace& cs, int to, const std::vector<uint8_t>& in,
                                       size_t pixels) {
    std::vector<uint8_t> out(pixels * static_cast<size_t>(to), 0xAB);
    const int bytes = static_cast<int>(in.size());
    switch (to) {
        case e_to_gray: cs.Convert2Gray(in.data(), bytes, out.data()); break;
        case e_to_rgb: cs.Convert2RGB(in.data(), bytes, out.data()); break;
        case e_to_cmyk: cs.Convert2CMYK(in.data(), bytes, out.data()); break;
        default: ADD_FAILURE() << "no model of " << to << " components";
    }
    return out;
}

inline void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, double tol,
                       const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " [" << i << "]";
}

// A colour space parsed from `text` as a new indirect object of `doc`.
inline ColorSpace SpaceOf(SDF::SDFDoc& doc, const std::string& text) {
    return ColorSpace(AddObj(doc, text));
}

// Objects written as PDF text (references included), numbered from 1, read
// back as a document on the first Get.
class ObjectDoc {
public:
    int Add(const std::string& body) { return m_builder.AddObject(body); }
    int AddStream(const std::string& dict, const std::string& data) {
        return m_builder.AddStream(dict, data);
    }
    static std::string Ref(int num) { return std::to_string(num) + " 0 R"; }

    SDF::Indirect* Get(int num) {
        if (!m_doc) {
            const int catalog = m_builder.AddObject("<< /Type /Catalog >>");
            m_builder.SetTrailer("/Root", vqz::test::PdfBuilder::Ref(catalog));
            m_doc = std::make_unique<SDF::SDFDoc>(vqz::test::InputOf(m_builder.Build().bytes), false);
        }
        return m_doc->GetObj(static_cast<uint32_t>(num));
    }
    ColorSpace Space(int num) { return ColorSpace(Get(num)); }

private:
    vqz::test::PdfBuilder m_builder;
    std::unique_ptr<SDF::SDFDoc> m_doc;
};

} // namespace vqz::PDF::testing
