/*
 * Tests how visitors travel through object trees and how a stream behaves as an object. The
 * visitor tests build trees in a fake document and check the order of a walk, or the owners and
 * dirty flags it leaves. The stream tests use an in-memory stream to check that container calls
 * reach its dictionary, and how hashing and equality treat the dictionary and the data.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FakeDocument.h"
#include "SDF/Array.h"
#include "SDF/AssocIndirectVst.h"
#include "SDF/Dict.h"
#include "SDF/DirtCleaner.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/ObjHasher.h"
#include "SDF/Str.h"
#include "SDF/Stream.h"

using namespace vqz::SDF;
using vqz::Common::Exception;
using vqz::SDF::testing::FakeDocument;

namespace {

// A stream whose decoded data is held in memory.
class MemStream : public Stream {
public:
    MemStream(Dict* dict, std::string data) : Stream(dict), m_data(std::move(data)) {}
    // Each call hands out a fresh filter over its own copy of the data, so one stream can be read
    // repeatedly; the flag is ignored.
    std::unique_ptr<vqz::Filters::Filter> GetDecodedStream(bool) const override {
        auto f = std::make_unique<vqz::Filters::MemoryFilter>(m_data.size(), true);
        if (!m_data.empty())
            std::memcpy(f->Begin(), m_data.data(), m_data.size());
        return f;
    }
    using Stream::GetDecodedStream;

private:
    std::string m_data;
};

// Records the order in which a walk meets objects.
class Recorder : public ContainerVisitor {
public:
    using ContainerVisitor::Visit;
    void VisitObj(Obj& obj) override { seen.push_back(Describe(obj)); }
    void EnterContainer(Container& c) override { seen.push_back(c.IsArray() ? "[" : "<<"); }
    // Notes the object number and stops, so the walk stays within direct objects.
    void Visit(Indirect& obj) override { seen.push_back("R" + std::to_string(obj.GetObjNum())); }
    static std::string Describe(Obj& obj) {
        if (obj.IsName())
            return std::string("/") + obj.GetName();
        if (obj.IsNumber())
            return std::to_string(int(obj.GetNumber()));
        return "?";
    }
    std::vector<std::string> seen;
};

TEST(Visitors, ContainerVisitorWalksKeysValuesAndItems) {
    FakeDocument doc;
    Indirect* ref = doc.Add(new Number(9));
    Dict d;
    // B goes in first, yet the walk is expected to give A first: entries come in key order, not
    // insertion order.
    d.PutArray("B")->PushBackNumber(1);
    d.Put("A", ref);
    Recorder r;
    d.Accept(r);
    std::vector<std::string> expected = {"<<", "/A", "R1", "/B", "[", "1"};
    EXPECT_EQ(r.seen, expected);

    // The base visitor loads a reference and visits what it holds.
    struct Plain : ObjVisitor {
        void Visit(Number& n) override { value = n.GetNumber(); }
        double value = 0;
    } plain;
    ref->Accept(plain);
    EXPECT_EQ(plain.value, 9);
}

// Putting a direct tree into an object of a document gives every direct
// object of it (keys included) the owner, but not referenced objects.
TEST(Visitors, AssociationReachesEveryDirectObjectOnly) {
    FakeDocument doc;
    // Numbers follow the order of adding: `other` is object 1 and `holder` object 2, which the
    // checks below rely on.
    Indirect* other = doc.Add(new Dict());
    Obj* other_value = other->PutNumber("V", 1);
    Indirect* holder = doc.Add(new Dict());

    auto* tree = new Dict();
    Obj* names = tree->PutArray("Names");
    names->PushBackName("X");
    names->PushBackName("Y");
    tree->Put("Ref", other);
    auto* stm_dict = new Dict();
    stm_dict->PutNumber("Length", 0);
    Obj* stm = tree->Put("Stm", new MemStream(stm_dict, ""))->second;
    // Everything under `tree` was built detached; this one call must spread the owner to keys,
    // array items and the stream's dictionary.
    holder->Put("Tree", tree);

    EXPECT_EQ(tree->GetObjNum(), 2u);
    EXPECT_EQ(names->GetAt(1)->GetObjNum(), 2u);
    for (auto it = tree->DictBegin(); it != tree->DictEnd(); ++it)
        EXPECT_EQ(it->first->GetObjNum(), 2u);
    EXPECT_EQ(stm->GetOwner(), holder);
    EXPECT_EQ(stm_dict->GetOwner(), holder);
    EXPECT_EQ(stm_dict->DictBegin()->first->GetOwner(), holder);
    EXPECT_EQ(other_value->GetObjNum(), 1u);
}

TEST(Visitors, DirtCleanerVisitsEachObjectOnceThroughCycles) {
    FakeDocument doc;
    Indirect* page = doc.Add(new Dict());
    Indirect* res = doc.Add(new Dict());
    page->Put("Resources", res);
    res->Put("Back", page);  // refers back to the page
    Indirect* unloaded = doc.AddOnDisk([] { return new Number(1); });
    res->Put("Lazy", unloaded);
    Indirect* freed = doc.AddFree();
    res->Put("Gone", freed);
    unloaded->SetDirty(true);
    ASSERT_TRUE(page->IsDirty() && res->IsDirty());

    DirtCleaner cleaner;
    page->Accept(cleaner);
    EXPECT_FALSE(page->IsDirty());
    EXPECT_FALSE(res->IsDirty());
    EXPECT_FALSE(unloaded->IsDirty());
    // The lazy object was read once, and the free one added no load.
    EXPECT_EQ(doc.loads, 1);
}

TEST(Stream, DictionaryOperationsActOnTheStreamDictionary) {
    FakeDocument doc;
    auto* stm = new MemStream(nullptr, "data");
    Indirect* holder = doc.Add(stm);
    holder->PutNumber("Length", 4);
    EXPECT_EQ(stm->GetStreamDict()->FindObj("Length")->GetNumber(), 4);
    EXPECT_FALSE(holder->IsDict());
    EXPECT_TRUE(holder->IsStream());
    EXPECT_TRUE(holder->IsContainer());
    EXPECT_EQ(holder->GetType(), Obj::e_stream);
    // Counts dictionary entries, not the four bytes of data.
    EXPECT_EQ(holder->Size(), 1u);
    // Rename returns the entry under its new key, which Replace then uses to swap the value from 4
    // to 5.
    auto it = stm->Rename("Length", "L");
    stm->Replace(it, new Number(5));
    EXPECT_EQ(stm->Get("L")->second->GetNumber(), 5);
    stm->Erase("L");
    EXPECT_EQ(stm->Size(), 0u);
    EXPECT_THROW(stm->GetAt(0), Exception);
    EXPECT_THROW(stm->IsNewStream(), Exception);
    EXPECT_EQ(stm->Clone(), holder);  // a stream is shared, never copied
    EXPECT_THROW(vqz::SDF::testing::Written(*stm), Exception);

    // The expected hash covers the type and the dictionary but not the data, so streams that
    // differ only in data share a hash and equality has to tell them apart.
    vqz::SDF::ObjHasher h(Obj::e_stream);
    h.Feed32(stm->GetStreamDict()->Hash());
    EXPECT_EQ(stm->Hash(), h.Digest());
}

TEST(Stream, EqualityComparesDataThenDictionaries) {
    auto dict = [](double n) {
        auto* d = new Dict();
        d->PutNumber("N", n);
        return d;
    };
    std::string big(5000, 'x');
    std::string big2 = big;
    // The only difference is at index 4000 of 5000 bytes, so a comparison that looked just at the
    // beginning would miss it.
    big2[4000] = 'y';
    MemStream a(dict(1), big), b(dict(1), big), c(dict(2), big), d(dict(1), big2),
        e(dict(1), big.substr(1));
    EXPECT_TRUE(a.IsEqualValue(&b));
    EXPECT_FALSE(a.IsEqualValue(&c));  // dictionaries differ in one entry
    EXPECT_FALSE(a.IsEqualValue(&d));
    // `e` holds 4999 bytes, a prefix of the data in `a`, so only the length tells them apart.
    EXPECT_FALSE(a.IsEqualValue(&e));
    MemStream empty1(nullptr, ""), empty2(nullptr, "");
    EXPECT_TRUE(empty1.IsEqualValue(&empty2));
    EXPECT_FALSE(empty1.IsEqualValue(a.GetStreamDict()));
}

} // namespace
