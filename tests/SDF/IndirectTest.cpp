/*
 * Checks how an Indirect, one numbered cross-reference entry, stands in for the object it holds.
 * Most tests put entries into a FakeDocument, then use them through the ordinary Obj calls and
 * watch what happens behind them. The document counts loads and its invalidator records changes
 * and deletions, so the tests can tell a silent call from one that loads or reports. The rest
 * covers written syntax, failed loads, who destroys a replaced object, and two threads racing for
 * the first load.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "FakeDocument.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/ObjVisitor.h"
#include "SDF/Str.h"

using namespace vqz::SDF;
using vqz::Common::Exception;
using vqz::SDF::testing::FakeDocument;
using vqz::SDF::testing::Written;

namespace {

// Builds an entry with neither document nor object, as writing its table line needs only offset,
// generation and type. The writer is flushed before the buffer is read, so that no bytes are still
// held back.
std::string XRefLine(uint64_t offset, uint16_t gen, uint8_t type) {
    Indirect entry(nullptr, nullptr, offset, 1, gen, type, false);
    vqz::Filters::MemoryFilter out(0, false);
    vqz::Filters::FilterWriter w(out);
    entry.WriteXRefEntry(w);
    w.Flush();
    return std::string(reinterpret_cast<const char*>(out.GetBuffer()), out.Count());
}

TEST(Indirect, ReferenceSyntaxAndXRefLines) {
    EXPECT_EQ(Written(Indirect(nullptr, nullptr, 0, 7, 2, 1, false)), "7 2 R");
    // For type 2 the generation is written as 0, although the entry was given 4.
    EXPECT_EQ(Written(Indirect(nullptr, nullptr, 3, 9, 4, 2, false)), "9 0 R");
    EXPECT_EQ(XRefLine(17, 0, 1), "0000000017 00000 n\r\n");
    EXPECT_EQ(XRefLine(0, 65535, 0), "0000000000 65535 f\r\n");
    // Only the last ten digits of the offset are kept: 123456789012 becomes 3456789012. The line
    // thus stays 20 bytes long.
    EXPECT_EQ(XRefLine(123456789012ULL, 1, 2), "3456789012 00001 n\r\n");
}

TEST(Indirect, LoadsOnDemandAndForwards) {
    FakeDocument doc;
    Indirect* num = doc.AddOnDisk([] { return new Number(42); }, 1234);
    Indirect* dict = doc.AddOnDisk([] {
        auto* d = new Dict();
        d->PutName("Type", "Page");
        return d;
    });
    // Cross-reference data, hashing, identity and visiting never load.
    EXPECT_FALSE(num->IsLoaded());
    EXPECT_EQ(num->GetOffset(), 1234u);
    EXPECT_EQ(num->GetObjNum(), 1u);
    EXPECT_FALSE(num->IsFree());
    EXPECT_TRUE(num->IsIndirect());
    // With false the call hands back what is held now, here nothing, instead of loading.
    EXPECT_EQ(num->GetDirectObj(false), nullptr);
    EXPECT_FALSE(num->IsEqual(dict));
    EXPECT_EQ(num->Clone(), num);
    EXPECT_EQ(doc.loads, 0);

    // The first call that needs the value loads it; the count then stays at 1 for later calls.
    EXPECT_EQ(num->GetType(), Obj::e_number);
    EXPECT_TRUE(num->IsLoaded());
    EXPECT_EQ(doc.loads, 1);
    EXPECT_EQ(num->GetNumber(), 42);
    EXPECT_EQ(doc.loads, 1);
    EXPECT_TRUE(num->IsEqual(num->GetObj()));
    EXPECT_TRUE(num->GetObj()->IsEqual(num));
    EXPECT_EQ(num->GetObj()->GetObjNum(), 1u);

    EXPECT_TRUE(dict->IsDict());
    EXPECT_STREQ(dict->FindObj("Type")->GetName(), "Page");
    EXPECT_EQ(dict->Size(), 1u);
    EXPECT_THROW(dict->GetNumber(), Exception);
    // Writing the entry gives a reference, while writing the object it holds gives the value
    // itself.
    EXPECT_EQ(Written(*dict), "2 0 R");
    EXPECT_EQ(Written(*dict->GetObj()), "<</Type/Page>>");
}

TEST(Indirect, EqualityAndHashAcrossDocuments) {
    FakeDocument a, b;
    // Both become object 1 of their own document, so the numbers agree and only the documents
    // differ.
    Indirect* x = a.Add(new Number(1));
    Indirect* y = b.Add(new Number(1));
    EXPECT_FALSE(x->IsEqual(y));
    EXPECT_FALSE(x->IsEqual(nullptr));
    EXPECT_TRUE(x->IsEqualValue(y));  // compares what they hold
    EXPECT_EQ(x->Hash(), y->Hash());  // the number alone
    Number direct(1);
    EXPECT_TRUE(direct.IsEqualValue(x));
    EXPECT_TRUE(x->IsEqualValue(&direct));
    EXPECT_NE(x->GetDoc(), y->GetDoc());
}

TEST(Indirect, ChangesInsideMarkTheOwnerDirty) {
    FakeDocument doc;
    Indirect* page = doc.AddOnDisk([] {
        auto* d = new Dict();
        d->PutDict("Res")->PutNumber("N", 1);
        return d;
    });
    Obj* n = page->FindObj("Res")->FindObj("N");
    // Building the tree in the loader does not count as a change.
    EXPECT_FALSE(page->IsDirty());
    EXPECT_EQ(n->GetObjNum(), 1u);
    EXPECT_EQ(n->GetDoc(), page->GetDoc());
    // The number lies two levels below the page, yet the change reaches the entry that owns the
    // whole tree.
    n->SetNumber(2);
    EXPECT_TRUE(page->IsDirty());
    ASSERT_EQ(doc.invalidator.modified.size(), 1u);
    EXPECT_EQ(doc.invalidator.modified[0].first, page);
    EXPECT_EQ(doc.invalidator.modified[0].second, n);
    n->SetMark(true);
    EXPECT_TRUE(page->IsMarked());

    // Without an invalidator the flag is still kept.
    doc.use_invalidator = false;
    // Cleared first, or the flag left by SetNumber would satisfy the check below.
    page->SetDirty(false);
    page->FindObj("Res")->PutBool("B", true);
    EXPECT_TRUE(page->IsDirty());
}

TEST(Indirect, FailedLoadLeavesNothingHeld) {
    FakeDocument doc;
    Indirect* freed = doc.AddFree();
    EXPECT_TRUE(freed->IsFree());
    EXPECT_EQ(freed->GetGenNum(), 65535);
    EXPECT_THROW(freed->GetType(), Exception);
    EXPECT_FALSE(freed->IsLoaded());
    // Has no document to load from, so the first call that needs the value throws.
    Indirect loose(nullptr, nullptr, 0, 3, 0, 1, false);
    EXPECT_THROW(loose.IsDict(), Exception);
    EXPECT_EQ(loose.GetDoc(), nullptr);
}

TEST(Indirect, SetObjTakesOverOrOnlyStores) {
    FakeDocument doc;
    Indirect* entry = doc.Add(new Number(1));
    auto* d = new Dict();
    d->PutArray("A")->PushBackNumber(1);
    entry->SetObj(d, true);  // the number is destroyed, the tree re-pointed
    EXPECT_EQ(d->FindObj("A")->GetAt(0)->GetOwner(), entry);
    entry->SetObj(d, true);  // again: kept
    EXPECT_EQ(entry->GetObj(), d);

    Dict other;
    entry->SetObj(&other, false);  // only stores: not re-pointed, not destroyed
    EXPECT_EQ(other.GetOwner(), nullptr);
    // Drops the pointer to the local Dict, which is destroyed before doc is. The earlier store did
    // not destroy d either, so the test deletes it itself.
    entry->SetObj(nullptr, false);
    delete d;
    EXPECT_FALSE(entry->IsLoaded());
}

TEST(Indirect, DestructionIsReported) {
    FakeDocument doc;
    Indirect* entry;
    {
        auto owned = std::make_unique<Indirect>(&doc, nullptr, 0, 5, 0, 1, false);
        entry = owned.get();
    }
    ASSERT_EQ(doc.invalidator.deleted.size(), 1u);
    // The entry is already gone, so its address is compared but must not be dereferenced.
    EXPECT_EQ(doc.invalidator.deleted[0], entry);
}

// Loading takes the document's lock, so two threads asking at once load once.
TEST(Indirect, ConcurrentFirstUseLoadsOnce) {
    FakeDocument doc;
    Indirect* entry = doc.AddOnDisk([] { return new Number(3); });
    std::thread t1([&] { EXPECT_EQ(entry->GetNumber(), 3); });
    std::thread t2([&] { EXPECT_EQ(entry->GetNumber(), 3); });
    // Both threads must end before the load count is read.
    t1.join();
    t2.join();
    EXPECT_EQ(doc.loads, 1);
}

} // namespace
