// The composite fonts and ToUnicode maps of every corpus file: each font is
// made, its codes read through its CMap and mapped to CIDs, widths, vertical
// metrics and Unicode. Errors are fine (broken and hostile files are part of
// the corpus); crashes, hangs and runaway memory are not. Skips when the
// corpus is absent.
#include <algorithm>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Common/UString.h"
#include "Filters/MemoryFilter.h"
#include "PDF/Font/Font.h"
#include "PDF/Font/FontTestUtil.h"
#include "PDF/ObjReaders.h"
#include "PDF/Resources.h"
#include "SDF/SDFDoc.h"

namespace vqz::PDF::testing {
namespace {

// Objects looked at in one file.
constexpr uint64_t kObjectsPerFile = 20000;

struct Counts {
    long composite = 0;
    long to_unicode = 0;
    long errors = 0;
    // Errors by message, for the summary.
    std::map<std::string, long> messages;

    void Error(const Common::Exception& e) {
        ++errors;
        ++messages[e.GetMessage()];
    }
};

// Every code of two bytes whose bytes are alike (00 00, 01 01, ...) and every
// single byte, through the font.
void Exercise(const Font& font, Counts& counts) {
    UString text;
    if (font.GetType() != FontImpl::e_Type0) {
        ++counts.to_unicode;
        for (uint32_t code = 0; code < 256; ++code)
            font.MapToUnicode(code, text);
        return;
    }
    ++counts.composite;
    const bool horizontal = font.IsHorizontalMode();
    Font descendant = font.GetDescendant();
    for (uint32_t b = 0; b < 256; ++b) {
        const uint8_t bytes[2] = {static_cast<uint8_t>(b), static_cast<uint8_t>(b)};
        for (uint32_t size = 1; size <= 2; ++size) {
            uint32_t code = 0, cid = 0;
            const uint32_t used = font.MapToCID(bytes, size, code, cid);
            EXPECT_GE(used, 1u);
            EXPECT_LE(used, size);
            font.GetWidth(code);
            if (!horizontal) {
                double w1 = 0, vx = 0, vy = 0;
                descendant.GetVerticalAdvance(cid, w1, vx, vy);
            }
            try {
                font.MapToUnicode(code, text);
            } catch (const Common::Exception& e) {
                counts.Error(e);  // a predefined CMap the resources lack
            }
        }
    }
}

class FontCorpusTest : public FreeTypeTest {};

TEST_F(FontCorpusTest, CompositeAndToUnicodeFontsMapTheirCodesOrFailCleanly) {
    FOLIAN_REQUIRE_CORPUS();
    Resource::OpenResources();
    Counts counts;
    for (const std::string& path : test::CorpusFiles()) {
        SCOPED_TRACE(path);
        const std::string bytes = test::ReadFileBytes(path);
        std::unique_ptr<SDF::SDFDoc> doc;
        try {
            auto input = std::make_unique<Filters::MemoryFilter>(bytes.size(), true);
            if (!bytes.empty())
                std::memcpy(input->Begin(), bytes.data(), bytes.size());
            doc = std::make_unique<SDF::SDFDoc>(std::move(input), true);
        } catch (const Common::Exception&) {
            continue;
        }
        const uint64_t objects = std::min(doc->GetImpl().GetXRefSize(), kObjectsPerFile);
        for (uint64_t i = 1; i < objects; ++i) {
            try {
                SDF::Indirect* entry = doc->GetObj(static_cast<uint32_t>(i));
                SDF::Obj* dict = entry != nullptr && !entry->IsFree() ? entry->GetDirectObj() : nullptr;
                if (dict == nullptr || !dict->IsDict() || !IsNameObj(DirectEntry(dict, "Type"), "Font"))
                    continue;
                const bool composite = IsNameObj(DirectEntry(dict, "Subtype"), "Type0");
                if (!composite && DirectEntry(dict, "ToUnicode") == nullptr)
                    continue;
                Exercise(Font(entry), counts);
            } catch (const Common::Exception& e) {
                counts.Error(e);
            }
        }
    }
    std::cout << counts.composite << " composite fonts, " << counts.to_unicode
              << " simple fonts with ToUnicode, " << counts.errors << " errors\n";
    for (const auto& [message, n] : counts.messages)
        std::cout << "  " << n << " x " << message << "\n";
    EXPECT_GT(counts.composite, 0);
}

} // namespace
} // namespace vqz::PDF::testing
