// Every page of every corpus file through the element reader: its elements,
// its forms, transparency groups, soft masks and tiling cells. Errors are
// fine (broken and hostile files are part of the corpus); crashes, hangs and
// runaway memory are not. Skips when the corpus is absent.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "Common/UString.h"
#include "PDF/Content/ContentTestUtil.h"
#include "PDF/Content/ElementBuilderImpl.h"
#include "PDF/Content/GState.h"
#include "PDF/Content/IFormXObj.h"
#include "support/TestFiles.h"

namespace vqz::PDF::testing {
namespace {

// Bounds that keep one hostile file from taking the whole run.
constexpr int kPagesPerFile = 30;
constexpr long kStepsPerPage = 200000;

struct Walk {
    ElementReaderImpl& reader;
    long steps = 0;
    long elements = 0;
    long errors = 0;

    // Calls `descend` and, when it opened a level, reads it and ends it.
    template <typename Fn>
    void Nested(Fn&& descend) {
        try {
            descend();
        } catch (const Common::Exception&) {
            ++errors;
            return;
        }
        ReadLevel();
        reader.End();
    }

    void ReadLevel() {
        while (steps < kStepsPerPage) {
            ++steps;
            Element* e = nullptr;
            try {
                e = reader.Next();
            } catch (const Common::Exception&) {
                ++errors;
                continue;
            }
            if (!e)
                return;
            ++elements;
            GState* gs = e->GetGState();
            if (gs->GetSoftMask() && e->GetType() != Element::e_group_begin)
                Nested([&] { reader.SoftMaskBegin(false); });
            if (e->GetType() == Element::e_path && e->IsFilled() &&
                gs->GetFillPattern().GetSDFObj() && gs->GetFillPattern().GetType() < 2)
                Nested([&] { reader.PatternBegin(gs, true, false); });
            if (e->GetType() == Element::e_form) {
                try {
                    if (reader.IsFormEmpty())
                        continue;
                } catch (const Common::Exception&) {
                    ++errors;
                    continue;
                }
                bool isolated = false, knockout = false;
                const bool group = e->GetFormXObj()->IsTransparencyGroup(isolated, knockout);
                Nested([&] { group ? reader.FormGroupBegin() : reader.FormBegin(); });
            }
        }
    }
};

TEST(ElementReaderCorpusTest, EveryPageReadsOrFailsCleanly) {
    FOLIAN_REQUIRE_CORPUS();
    long files = 0, pages = 0, elements = 0, errors = 0;
    ElementReaderImpl reader;  // one reader for everything, as the renderer keeps it
    for (const std::string& path : test::CorpusFiles()) {
        SCOPED_TRACE(path);
        std::unique_ptr<PDFDoc> doc;
        int count = 0;
        try {
            doc = std::make_unique<PDFDoc>(UString(path));
            count = doc->GetPageCount();
        } catch (const Common::Exception&) {
            continue;
        }
        ++files;
        for (int n = 1; n <= count && n <= kPagesPerFile; ++n) {
            Walk walk{reader};
            try {
                reader.Begin(doc->GetPageIterator(n).Current().GetSDFObj(), nullptr);
            } catch (const Common::Exception&) {
                ++errors;
                continue;
            }
            walk.ReadLevel();
            while (!reader.End()) {
            }
            ++pages;
            elements += walk.elements;
            errors += walk.errors;
        }
    }
    std::cout << pages << " pages of " << files << " files: " << elements << " elements, "
              << errors << " errors\n";
    EXPECT_GT(elements, 0);
}

} // namespace
} // namespace vqz::PDF::testing
