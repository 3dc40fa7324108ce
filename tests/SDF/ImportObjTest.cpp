#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Filters/FilterTestUtil.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/FileStream.h"
#include "SDF/ImportObjClonerSet.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Stream.h"
#include "FakeDocument.h"
#include "ParserTestUtil.h"

namespace vqz::SDF::testing {
namespace {

std::string Text(const Obj* obj) { return Written(*obj->GetDirectObj()); }

// A source document with a small page tree: a Pages node with two pages that
// share one font, each page pointing back at its parent.
class ImportTest : public ::testing::Test {
protected:
    ImportTest() {
        font = src.AddObj(new Dict());
        font->PutName("Type", "Font");
        font->PutName("BaseFont", "Helvetica");
        pages = src.AddObj(new Dict());
        pages->PutName("Type", "Pages");
        Obj* kids = pages->PutArray("Kids");
        for (Indirect*& page : page_objs) {
            page = src.AddObj(new Dict());
            page->PutName("Type", "Page");
            page->Put("Parent", pages);
            page->PutDict("Resources")->PutDict("Font")->Put("F1", font);
            kids->PushBack(page);
        }
        pages->PutNumber("Count", 2);
    }
    // Target entries made since `before`.
    uint64_t Added(uint64_t before) { return dst.GetXRefSize() - before; }

    DocImpl src{nullptr};
    DocImpl dst{nullptr};
    Indirect* font;
    Indirect* pages;
    Indirect* page_objs[2];
};

Obj* FontOf(Obj* page) {
    return page->FindObj("Resources")->FindObj("Font")->FindObj("F1");
}

TEST_F(ImportTest, APageBringsItsWholePageTreeWithTheCyclesPreserved) {
    const uint64_t before = dst.GetXRefSize();
    Indirect* copy = dst.ImportObj(page_objs[0]);
    EXPECT_EQ(Added(before), 4u);  // both pages, their parent and the font
    EXPECT_EQ(copy->GetDocObjects(), &dst);
    EXPECT_NE(copy, page_objs[0]);
    Obj* parent = copy->FindObj("Parent");
    ASSERT_TRUE(parent && parent->IsIndirect());
    EXPECT_EQ(static_cast<Indirect*>(parent)->GetDocObjects(), &dst);
    EXPECT_EQ(parent->FindObj("Kids")->GetAt(0), copy);
    Obj* other = parent->FindObj("Kids")->GetAt(1);
    EXPECT_EQ(other->FindObj("Parent"), parent);
    EXPECT_EQ(FontOf(copy), FontOf(other));
    EXPECT_EQ(Text(FontOf(copy)), "<</BaseFont/Helvetica/Type/Font>>");
    EXPECT_EQ(parent->FindObj("Count")->GetNumber(), 2);

    // The copy is independent of the source.
    FontOf(copy)->PutName("BaseFont", "Courier");
    EXPECT_EQ(font->FindObj("BaseFont")->GetName(), std::string("Helvetica"));
}

TEST_F(ImportTest, OneListSharesWhatItsObjectsHaveInCommonAndSkipsWhatIsAskedFor) {
    const std::set<Obj*> skip{pages};
    uint64_t before = dst.GetXRefSize();
    std::vector<Obj*> copies = dst.ImportObjs({page_objs[0], page_objs[1]}, &skip);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(Added(before), 3u);  // two pages, one font
    EXPECT_EQ(FontOf(copies[0]), FontOf(copies[1]));
    for (Obj* c : copies)
        EXPECT_EQ(c->FindObj("Parent"), nullptr);

    // Separate calls copy the shared font twice.
    Indirect* a = dst.ImportObj(page_objs[0]);
    Indirect* b = dst.ImportObj(page_objs[1]);
    EXPECT_NE(FontOf(a), FontOf(b));
    EXPECT_EQ(dst.ImportObjs({}).size(), 0u);
}

TEST_F(ImportTest, SelfReferencesFreeObjectsSkippedItemsAndDirectObjects) {
    // A dictionary that refers to itself, and a two-object cycle.
    Indirect* self = src.AddObj(new Dict());
    self->Put("Me", self);
    Indirect* a = src.AddObj(new Dict());
    Indirect* b = src.AddObj(new Dict());
    a->Put("Next", b);
    b->Put("Next", a);
    Indirect* c = dst.ImportObj(self);
    EXPECT_EQ(c->FindObj("Me"), c);
    const uint64_t before = dst.GetXRefSize();
    Indirect* ca = dst.ImportObj(a);
    EXPECT_EQ(Added(before), 2u);
    EXPECT_EQ(ca->FindObj("Next")->FindObj("Next"), ca);

    // A reference to a free object becomes a reference to a new null.
    Indirect* freed = src.AddObj(new Number(1));
    Indirect* holder = src.AddObj(new Array());
    holder->PushBack(freed);
    src.FreeObj(freed);
    Indirect* ch = dst.ImportObj(holder);
    Obj* item = ch->GetAt(0);
    ASSERT_TRUE(item->IsIndirect());
    EXPECT_TRUE(item->IsNull());
    EXPECT_FALSE(item->IsFree());

    // The skipped middle item of an array closes up.
    Indirect* x = src.AddObj(new Number(1));
    Indirect* y = src.AddObj(new Number(2));
    Indirect* z = src.AddObj(new Number(3));
    Indirect* arr = src.AddObj(new Array());
    for (Indirect* i : {x, y, z})
        arr->PushBack(i);
    const std::set<Obj*> skip{y};
    Obj* carr = dst.ImportObjs({arr}, &skip).at(0);
    ASSERT_EQ(carr->Size(), 2u);
    EXPECT_EQ(carr->GetAt(0)->GetNumber(), 1);
    EXPECT_EQ(carr->GetAt(1)->GetNumber(), 3);

    // A direct dictionary of the source becomes a new indirect object.
    Obj* direct = page_objs[0]->FindObj("Resources");
    Indirect* cd = dst.ImportObj(direct);
    EXPECT_EQ(Text(cd->FindObj("Font")->FindObj("F1")), "<</BaseFont/Helvetica/Type/Font>>");
    EXPECT_EQ(cd->FindObj("Font")->GetOwner(), cd);
    // Skipped itself, it still yields a copy: an indirect null.
    const std::set<Obj*> skip_direct{direct};
    Obj* skipped = dst.ImportObjs({direct}, &skip_direct).at(0);
    EXPECT_TRUE(skipped->IsIndirect() && skipped->IsNull());

    // Values that are not containers are copied into new indirect objects,
    // also when they belong to no document.
    Number loose(7);
    for (Obj* v : std::vector<Obj*>{x, &loose, direct->FindObj("Font")->FindObj("F1")->FindObj("Type")}) {
        Indirect* cv = dst.ImportObj(v);
        EXPECT_EQ(cv->GetDocObjects(), &dst);
        EXPECT_TRUE(cv->GetObj()->IsEqualValue(v->GetDirectObj()));
    }
    std::vector<Obj*> plain = dst.ImportObjs({x, z});
    EXPECT_EQ(plain.at(1)->GetNumber(), 3);
}

TEST_F(ImportTest, ImportsFromADocumentThatLoadsItsObjectsOnDemand) {
    FakeDocument lazy;
    Indirect* leaf = lazy.AddOnDisk([] { return new Number(5); });
    Indirect* root = lazy.AddOnDisk([&] {
        auto* d = new Dict();
        d->Put("Leaf", leaf);
        return d;
    });
    Indirect* copy = dst.ImportObj(root);
    EXPECT_EQ(lazy.loads, 2);
    EXPECT_EQ(copy->FindObj("Leaf")->GetNumber(), 5);
    EXPECT_EQ(copy->FindObj("Leaf")->GetOffset(), 0u);
}

TEST_F(ImportTest, ErrorsNameTheirCause) {
    FakeDocument other;
    Indirect* foreign = other.Add(new Dict());
    Number loose(1);
    const std::set<Obj*> skip_pages{pages};
    struct Case {
        const char* message;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"A NULL pointer can't be imported", [&] { dst.ImportObj(nullptr); }},
        {"A NULL pointer encountered in the object import list",
         [&] { dst.ImportObjs({font, nullptr}); }},
        {"A NULL pointer encountered in the object import list",
         [&] { dst.ImportObjs({nullptr, font}); }},
        {"An import object does not belong to a document", [&] { dst.ImportObjs({&loose}); }},
        {"All import objects must belong to the same source document",
         [&] { dst.ImportObjs({foreign, font}); }},
        {"Obj is in both Import list and Skip list - cannot proceed.",
         [&] { dst.ImportObjs({font, pages}, &skip_pages); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThrownMessage(c.call), c.message);
}

// A target stream without data whose dictionary holds only /Length, so that
// the copy of the source dictionary shows on its own (the source streams here
// have no data to copy).
class StreamCloner : public ImportObjClonerSet {
public:
    using ImportObjClonerSet::ImportObjClonerSet;
    DocImpl* target = nullptr;

protected:
    Indirect* NewTargetStream(Obj&) override {
        auto* dict = new Dict();
        dict->PutNumber("Length", 0);
        return target->AddObj(new Stream(dict));
    }
};

TEST_F(ImportTest, AStreamGetsItsDictionaryWithoutLengthAndItsReferencesCopied) {
    auto* dict = new Dict();
    dict->PutNumber("Length", 99);
    dict->PutName("Filter", "FlateDecode");
    dict->PutDict("DecodeParms")->PutNumber("Predictor", 12);
    dict->Put("Font", font);
    Indirect* stream = src.AddObj(new Stream(dict));
    Indirect* owner = src.AddObj(new Dict());
    owner->Put("Contents", stream);
    stream->Put("Owner", owner);  // a cycle through the stream dictionary

    StreamCloner cloner(dst, nullptr);
    cloner.target = &dst;
    Obj* copy = cloner.Clone(owner);
    cloner.Drain();
    Obj* cs = copy->FindObj("Contents");
    ASSERT_TRUE(cs && cs->IsStream());
    EXPECT_EQ(cs->FindObj("Length")->GetNumber(), 0);
    EXPECT_EQ(cs->FindObj("Filter")->GetName(), std::string("FlateDecode"));
    EXPECT_EQ(Text(cs->FindObj("DecodeParms")), "<</Predictor 12>>");
    EXPECT_EQ(cs->FindObj("Owner"), copy);
    EXPECT_EQ(Text(cs->FindObj("Font")), "<</BaseFont/Helvetica/Type/Font>>");
    EXPECT_EQ(cs->GetDirectObj()->GetOwner(), cs);
}

std::string RawText(Obj* stream) { return test::ReadAll(*stream->GetRawStream(true)); }

TEST_F(ImportTest, StreamsAreCopiedWithTheirEncodedData) {
    // Data "encoded" as hexadecimal; the copy keeps it encoded, with the
    // filter, and decodes to the same bytes.
    const std::string hex = "48656C6C6F>";
    auto* dict = new Dict();
    dict->PutName("Filter", "ASCIIHexDecode");
    dict->Put("Font", font);
    Indirect* stream = FileStream::CreateIndirectHelper(
        src, nullptr, reinterpret_cast<const uint8_t*>(hex.data()), hex.size(), nullptr, dict,
        nullptr);
    stream->PutName("Filter", "ASCIIHexDecode");  // the helper names no chain of its own
    Indirect* owner = src.AddObj(new Dict());
    owner->Put("Contents", stream);
    owner->PutArray("Both")->PushBack(stream);

    Indirect* copy = dst.ImportObj(owner);
    Obj* cs = copy->FindObj("Contents");
    ASSERT_TRUE(cs && cs->IsStream());
    EXPECT_EQ(cs, copy->FindObj("Both")->GetAt(0));  // one copy of the stream
    EXPECT_NE(cs, stream);
    EXPECT_EQ(cs->GetDoc(), dst.GetSDFDoc());
    EXPECT_EQ(RawText(cs), hex);
    EXPECT_EQ(cs->FindObj("Length")->GetNumber(), static_cast<double>(hex.size()));
    EXPECT_EQ(cs->FindObj("Filter")->GetName(), std::string("ASCIIHexDecode"));
    EXPECT_EQ(Text(cs->FindObj("Font")), "<</BaseFont/Helvetica/Type/Font>>");
    EXPECT_EQ(test::ReadAll(*cs->GetDecodedStream()), "Hello");

    // A stream imported by itself, and one imported twice in one list.
    Indirect* alone = dst.ImportObj(stream);
    EXPECT_EQ(RawText(alone), hex);
    std::vector<Obj*> both = dst.ImportObjs({stream, owner});
    EXPECT_EQ(both[1]->FindObj("Contents"), both[0]);
}

} // namespace
} // namespace vqz::SDF::testing
