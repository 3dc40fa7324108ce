/*
 * Tests the parts of RasterizerBase that work without a full render: the search for blend modes in
 * a page's resources, the component count chosen for a page group, the check of bit depths, and
 * the in-place inversion of a BGRA bitmap. The page tests build a small document in memory and add
 * just the dictionary entries the case needs. Some run the GraphicsStateVisitor directly as well,
 * to see its count, limit and cancel behaviour behind the yes or no of PageUsesBlendModes. The
 * bitmap tests give each pixel a value derived from its position, so a pixel changed or skipped by
 * mistake shows up.
 */
#include "PDF/Render/RasterizerBase.h"

#include <gtest/gtest.h>

#include <vector>

#include "Common/Exception.h"
#include "PDF/Page.h"
#include "PDF/PDFDoc.h"
#include "PDF/Render/GraphicsStateVisitor.h"
#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"

namespace vqz {
namespace PDF {
namespace {

SDF::Indirect* NewDict(PDFDoc& doc) { return SDF::CreateIndirectDict(doc.GetSDFDoc().GetImpl()); }

// A page with a resource dictionary of its own.
struct PageFixture {
    // The raw pointers below refer to objects made in this document, so they are usable only as
    // long as the fixture lives.
    PDFDoc doc;
    SDF::Indirect* page = nullptr;
    SDF::Obj* resources = nullptr;

    PageFixture() {
        page = NewDict(doc);
        page->PutName("Type", "Page");
        page->PutRect("MediaBox", 0, 0, 200, 100);
        resources = page->PutDict("Resources");
    }
    Page GetPage() { return Page(page); }
    // An ExtGState /GSn with the given blend-mode entry maker.
    SDF::Obj* AddExtGState(const char* name) {
        // An existing dictionary is reused, so a second state joins the first instead of replacing
        // it.
        SDF::Obj* ext = resources->FindObj("ExtGState");
        if (!ext)
            ext = resources->PutDict("ExtGState");
        SDF::Indirect* gs = NewDict(doc);
        ext->Put(name, gs);
        return gs;
    }
};

TEST(RasterizerBlendScan, FindsBlendModesOtherThanNormal) {
    {
        PageFixture f;
        f.AddExtGState("GS0")->PutName("BM", "Normal");
        EXPECT_FALSE(RasterizerBase::PageUsesBlendModes(f.GetPage(), nullptr));
    }
    {
        PageFixture f;
        f.AddExtGState("GS0")->PutName("BM", "Multiply");
        EXPECT_TRUE(RasterizerBase::PageUsesBlendModes(f.GetPage(), nullptr));
    }
    {
        // The array form counts as a blend mode even though its one entry is Normal, unlike the
        // plain name in the first case.
        PageFixture f;
        SDF::Obj* modes = f.AddExtGState("GS0")->PutArray("BM");
        modes->PushBackName("Normal");
        EXPECT_TRUE(RasterizerBase::PageUsesBlendModes(f.GetPage(), nullptr));
    }
    {
        // A blend mode inside a form's resources, reached through XObject.
        PageFixture f;
        SDF::Obj* xobjects = f.resources->PutDict("XObject");
        SDF::Indirect* form = NewDict(f.doc);
        xobjects->Put("Fm0", form);
        form->PutDict("Resources")->PutDict("ExtGState")->PutDict("G")->PutName("BM", "Screen");
        EXPECT_TRUE(RasterizerBase::PageUsesBlendModes(f.GetPage(), nullptr));
    }
}

TEST(RasterizerBlendScan, AnnotationsAndOtherPagesAreNotWalked) {
    PageFixture f;
    // The annotation hangs off /Properties, within the page's resources, and holds a Multiply
    // entry one level down. The expected false pins that such an entry does not make the page
    // count as blended.
    SDF::Indirect* annot = NewDict(f.doc);
    annot->PutName("Type", "Annot");
    annot->PutDict("MK")->PutName("BM", "Multiply");
    f.resources->PutDict("Properties")->Put("A", annot);
    EXPECT_FALSE(RasterizerBase::PageUsesBlendModes(f.GetPage(), nullptr));
}

TEST(RasterizerBlendScan, ManyObjectsCountAsBlendModes) {
    PageFixture f;
    SDF::Obj* ext = f.resources->PutDict("ExtGState");
    // 1 resources + 1 ExtGState dictionary + 2 per indirect state.
    for (int i = 0; i < 499; ++i)
        ext->Put(("G" + std::to_string(i)).c_str(), NewDict(f.doc));
    {
        // 499 states give 1 + 1 + 2 * 499 = 1000 visits, which still fits under the limit, so the
        // answer rests on a finished walk that met no /BM.
        GraphicsStateVisitor visitor;
        f.resources->Accept(visitor);
        EXPECT_FALSE(visitor.LimitReached());
        EXPECT_EQ(visitor.VisitedCount(), 1000u);
        EXPECT_FALSE(RasterizerBase::PageUsesBlendModes(f.GetPage(), nullptr));
    }
    // One more state would need 1002 visits. The walk now stops at kMaxObjects, and the page is
    // reported as using blend modes although no state has a /BM: an unfinished search must not be
    // read as "none found".
    ext->Put("G499", NewDict(f.doc));
    {
        GraphicsStateVisitor visitor;
        f.resources->Accept(visitor);
        EXPECT_TRUE(visitor.LimitReached());
        EXPECT_EQ(visitor.VisitedCount(), GraphicsStateVisitor::kMaxObjects);
        EXPECT_TRUE(RasterizerBase::PageUsesBlendModes(f.GetPage(), nullptr));
    }
}

TEST(RasterizerBlendScan, CancelStopsTheWalkAndAMissingResourceCounts) {
    PageFixture f;
    f.AddExtGState("GS0")->PutName("BM", "Multiply");
    // The flag is set before the walk starts, so the visitor gives up before it gets to the
    // Multiply entry.
    const volatile uint8_t cancel = 1;
    GraphicsStateVisitor visitor(&cancel);
    f.resources->Accept(visitor);
    EXPECT_FALSE(visitor.FoundBlendMode());

    PageFixture bare;
    bare.page->Erase("Resources");
    // Without resources there is nothing to search, and the answer is again the cautious true.
    EXPECT_TRUE(RasterizerBase::PageUsesBlendModes(bare.GetPage(), nullptr));
}

TEST(RasterizerBase, GroupComponents) {
    PageFixture f;
    // With no group the flag alone decides: 4 for false, 5 for true. DeviceCMYK then gives 5
    // despite false and DeviceRGB gives 4 despite true, while DeviceGray with true gives the same
    // 5 as no group at all.
    EXPECT_EQ(RasterizerBase::GetOutputComponentsForGroup(f.GetPage(), false), 4);
    EXPECT_EQ(RasterizerBase::GetOutputComponentsForGroup(f.GetPage(), true), 5);
    SDF::Obj* group = f.page->PutDict("Group");
    group->PutName("CS", "DeviceCMYK");
    EXPECT_EQ(RasterizerBase::GetOutputComponentsForGroup(f.GetPage(), false), 5);
    group->PutName("CS", "DeviceRGB");
    EXPECT_EQ(RasterizerBase::GetOutputComponentsForGroup(f.GetPage(), true), 4);
    group->PutName("CS", "DeviceGray");
    EXPECT_EQ(RasterizerBase::GetOutputComponentsForGroup(f.GetPage(), true), 5);
}

TEST(RasterizerBase, NormalizeBitsPerComponent) {
    // Zero and the listed depths come back unchanged; other values, negative ones included, become
    // -16.
    for (int32_t bits : {0, 1, 2, 4, 8, 16})
        EXPECT_EQ(NormalizeBitsPerComponent(bits), bits);
    for (int32_t bits : {3, 5, 32, -1})
        EXPECT_EQ(NormalizeBitsPerComponent(bits), -16);
}

// A BGRA bitmap whose pixel (i, j) is (i, j, 7, 200).
struct Bitmap {
    std::vector<uint8_t> bytes;
    // The view points into bytes, so a copy of a Bitmap would still look at the original's pixels.
    BitmapView view;
    Bitmap(uint32_t w, uint32_t h, int64_t stride) {
        // Storage is sized by the stride's magnitude. The buffer pointer is the start of the
        // allocation even for a negative stride, and At makes up for that by flipping rows.
        const int64_t step = stride < 0 ? -stride : stride;
        bytes.assign(static_cast<size_t>(step * h), 0);
        view.width = w;
        view.height = h;
        view.comps = 4;
        view.stride = stride;
        view.buffer = bytes.data();
        for (uint32_t j = 0; j < h; ++j)
            for (uint32_t i = 0; i < w; ++i) {
                uint8_t* p = At(i, j);
                p[0] = static_cast<uint8_t>(i);
                p[1] = static_cast<uint8_t>(j);
                p[2] = 7;
                p[3] = 200;
            }
    }
    // With a negative stride row 0 is stored last. For height 3 and stride -20, pixel (1, 0) lies
    // in stored row 2, at byte 2 * 20 + 1 * 4 = 44.
    uint8_t* At(uint32_t i, uint32_t j) {
        const int64_t step = view.stride < 0 ? -view.stride : view.stride;
        const int64_t row = view.stride < 0 ? view.height - 1 - j : j;
        return bytes.data() + row * step + i * 4;
    }
    // The complement is computed as a wider integer, so it must be cut back to a byte before
    // comparing: 7 becomes 248. Alpha has to stay at 200.
    bool Inverted(uint32_t i, uint32_t j) {
        const uint8_t* p = At(i, j);
        return p[0] == static_cast<uint8_t>(~i) && p[1] == static_cast<uint8_t>(~j) &&
               p[2] == static_cast<uint8_t>(~7) && p[3] == 200;
    }
    bool Untouched(uint32_t i, uint32_t j) {
        const uint8_t* p = At(i, j);
        return p[0] == i && p[1] == j && p[2] == 7 && p[3] == 200;
    }
};

TEST(RasterizerPostProcess, InvertsColourAndKeepsAlpha) {
    // 16 is exactly four pixels of 4 bytes; -20 adds 4 bytes of padding per row and stores the
    // rows bottom-up.
    for (int64_t stride : {int64_t{16}, int64_t{-20}}) {
        Bitmap bm(4, 3, stride);
        RasterizerBase::ApplyPostProcess(bm.view, RasterizerBase::e_postprocess_invert,
                                         Common::Matrix2D(), nullptr, nullptr);
        for (uint32_t j = 0; j < 3; ++j)
            for (uint32_t i = 0; i < 4; ++i)
                EXPECT_TRUE(bm.Inverted(i, j)) << stride << " " << i << "," << j;
    }
}

TEST(RasterizerPostProcess, ClipLimitsTheInvertedPixelsSnappedOutward) {
    Bitmap bm(6, 6, 24);
    const Rect clip(1.5, 2.2, 3.1, 3.9);  // device box 1.5..3.1 x 2.2..3.9 -> columns 1-3, rows 2-3
    RasterizerBase::ApplyPostProcess(bm.view, RasterizerBase::e_postprocess_invert,
                                     Common::Matrix2D(), &clip, nullptr);
    for (uint32_t j = 0; j < 6; ++j)
        for (uint32_t i = 0; i < 6; ++i) {
            // The lower edges round down and the upper edges round up to an exclusive end: 1.5 to
            // 3.1 becomes 1 up to 4, and 2.2 to 3.9 becomes 2 up to 4.
            const bool inside = i >= 1 && i <= 3 && j >= 2 && j <= 3;
            EXPECT_EQ(inside ? bm.Inverted(i, j) : bm.Untouched(i, j), true) << i << "," << j;
        }

    Bitmap none(4, 4, 16);
    // This clip shares no area with the 4 x 4 bitmap, so nothing may be inverted.
    const Rect outside(10, 10, 20, 20);
    RasterizerBase::ApplyPostProcess(none.view, RasterizerBase::e_postprocess_invert,
                                     Common::Matrix2D(), &outside, nullptr);
    EXPECT_TRUE(none.Untouched(0, 0));

    Bitmap mode0(2, 2, 8);
    RasterizerBase::ApplyPostProcess(mode0.view, RasterizerBase::e_postprocess_none,
                                     Common::Matrix2D(), nullptr, nullptr);
    EXPECT_TRUE(mode0.Untouched(1, 1));
}

TEST(RasterizerPostProcess, StrideMustBeAMultipleOfFour) {
    // Ten bytes are enough for two pixels of 4 bytes, so the row length is sufficient and only the
    // divisibility by 4 fails.
    Bitmap bm(2, 2, 10);
    try {
        RasterizerBase::ApplyPostProcess(bm.view, RasterizerBase::e_postprocess_invert,
                                         Common::Matrix2D(), nullptr, nullptr);
        FAIL() << "no exception";
    } catch (const Common::Exception& e) {
        EXPECT_EQ(e.GetMessage(), "This only works on stride alignments divisible by 4");
    }
}

} // namespace
} // namespace PDF
} // namespace vqz
