/*
 * Tests the dictionary and array containers: who owns a value, how entries are ordered, which
 * calls throw and how changes are reported to the document. Containers are used both free-standing
 * and inside an Indirect made by a FakeDocument, whose invalidator records modifications and whose
 * counter records loads. Values put into a container belong to it, so the tests pass bare new
 * expressions and watch destruction through a live-instance counter. Written turns a container
 * into PDF text, which lets one comparison cover both content and order.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "FakeDocument.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/ObjVisitor.h"
#include "SDF/Number.h"
#include "SDF/Str.h"

using namespace vqz::SDF;
using vqz::Common::Exception;
using vqz::SDF::testing::FakeDocument;
using vqz::SDF::testing::Written;

namespace {

// Counts live instances so that tests see what a container destroyed.
struct Tracked : Obj {
    // The counter is borrowed from the test, so it must be declared before the container that
    // holds the instances and outlive it.
    explicit Tracked(int* live) : mp_live(live) { ++*mp_live; }
    ~Tracked() override { --*mp_live; }
    Type GetType() const override { return e_number; }
    bool IsNumber() const override { return true; }
    double GetNumber() const override { return 0; }
    void Accept(ObjVisitor& v) override { v.VisitObj(*this); }
    // A clone goes through the same constructor and is therefore counted as another live instance.
    Obj* Clone() const override { return new Tracked(mp_live); }
    void Write(vqz::Filters::FilterWriter& w) const override { w.WriteUChar('0'); }
    int* mp_live;
};

TEST(Dict, PutReplacesAndDestroysTheOldValue) {
    FakeDocument doc;
    Indirect* holder = doc.Add(new Dict());
    int live = 0;
    auto* first = new Tracked(&live);
    holder->Put("A", first);
    // The first Put has already marked the holder and logged a change. Both traces are cleared so
    // that the checks below see the effect of the repeated Put alone.
    holder->SetDirty(false);
    doc.invalidator.modified.clear();

    // The same object again changes nothing and marks nothing dirty.
    holder->Put("A", first);
    EXPECT_EQ(live, 1);
    EXPECT_FALSE(holder->IsDirty());
    EXPECT_TRUE(doc.invalidator.modified.empty());

    auto* second = new Tracked(&live);
    auto it = holder->Put("A", second);
    EXPECT_EQ(live, 1);  // the first was destroyed
    EXPECT_EQ(it->second, second);
    EXPECT_EQ(holder->Size(), 1u);
    EXPECT_TRUE(holder->IsDirty());
    ASSERT_EQ(doc.invalidator.modified.size(), 1u);
    EXPECT_EQ(doc.invalidator.modified[0].first, holder);
    // The log pairs the containing indirect object with the new value, not with the one it
    // displaced.
    EXPECT_EQ(doc.invalidator.modified[0].second, second);

    holder->Replace(it, new Tracked(&live));
    EXPECT_EQ(live, 1);
    // Deleting the old value before storing the new one would leave a dangling pointer here, since
    // both are the same object.
    holder->Replace(it, it->second);  // replacing with itself keeps it
    EXPECT_EQ(live, 1);
    holder->Erase("A");
    EXPECT_EQ(live, 0);
    EXPECT_EQ(holder->Size(), 0u);
}

TEST(Dict, AbsentEntriesAndErrors) {
    FakeDocument doc;
    Indirect* freed = doc.AddFree();
    Dict d;
    d.Put("K", new Null());
    d.Put("F", freed);
    d.PutNumber("N", 1);
    // A stored null reads as absent through FindObj, although Get still returns it and Size still
    // counts it.
    EXPECT_EQ(d.FindObj("K"), nullptr);
    EXPECT_EQ(d.Find("F"), d.DictEnd());  // a reference to a deleted object
    EXPECT_TRUE(d.Get("K")->second->IsNull());
    EXPECT_EQ(d.Size(), 3u);
    EXPECT_EQ(d.FindObj(Names::e_N)->GetNumber(), 1);
    // The deleted object was recognised from its entry, without asking the document to load it.
    EXPECT_EQ(doc.loads, 0);

    try {
        d.Get("X");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.GetMessage(), "The dictionary does not contain required key: X");
        EXPECT_EQ(e.GetFunction(), "vqz::SDF::Dict::Get");
    }
    // Each row is a call that must throw, with the exact message, condition text and function name
    // its exception carries. Changing an assertion's wording or its condition in the containers
    // breaks this table.
    struct Case {
        std::function<void()> call;
        const char* message;
        const char* condition;
        const char* function;
    } errors[] = {
        {[&] { d.Put("A", nullptr); }, "The value can't be NULL (0)", "obj", "vqz::SDF::Dict::Put"},
        {[&] { d.Replace(d.Get("N"), nullptr); }, "The value can't be NULL (0)", "obj",
         "vqz::SDF::Dict::Replace"},
        {[&] { Array().Insert(0, nullptr); }, "Obj can't be NULL (0)", "obj", "vqz::SDF::Array::Insert"},
        {[&] { Array().GetAt(0); }, "Array::GetAt - Index is out of range", "index<size()",
         "vqz::SDF::Array::GetAt"},
    };
    for (const auto& c : errors) {
        try {
            c.call();
            // ADD_FAILURE records the failure and lets the loop go on to the remaining rows, where
            // FAIL would leave the test.
            ADD_FAILURE() << c.message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.GetMessage(), c.message);
            EXPECT_EQ(e.GetConditionalExpression(), c.condition);
            EXPECT_EQ(e.GetFunction(), c.function);
        }
    }
}

TEST(Dict, Rename) {
    Dict d;
    d.PutNumber("A", 1);
    d.PutNumber("B", 2);
    // Rename gives up and returns the end iterator when the new key is taken, which includes
    // renaming a key to itself, and when the old key is missing. The dictionary stays as it was in
    // these cases.
    EXPECT_EQ(d.Rename("A", "B"), d.DictEnd());
    EXPECT_EQ(d.Rename("A", "A"), d.DictEnd());
    EXPECT_EQ(d.Rename("Missing", "C"), d.DictEnd());
    EXPECT_EQ(Written(d), "<</A 1/B 2>>");
    auto it = d.Rename("A", "Type");
    EXPECT_STREQ(it->first->GetName(), "Type");
    // The renamed entry moves to its sorted place: Type now follows B, while A stood before it.
    EXPECT_EQ(Written(d), "<</B 2/Type 1>>");
}

// The entries stay sorted by key bytes through puts in any order, replaces,
// erases and renames, with keys that are prefixes of one another, and the
// iterators answered point at the entry meant.
TEST(Dict, KeepsKeyOrderThroughChanges) {
    Dict d;
    // std::map serves as the model. std::string compares its bytes as unsigned, so a key with \xC3
    // or \xFF sorts after the ASCII ones, and the dictionary has to agree.
    std::map<std::string, int> expected;
    auto check = [&] {
        // Equal sizes are required first, because the loop advances the model's iterator without
        // testing it against the end.
        ASSERT_EQ(d.Size(), expected.size());
        auto want = expected.begin();
        for (auto it = d.DictBegin(); it != d.DictEnd(); ++it, ++want) {
            EXPECT_EQ(it->first->GetName(), want->first);
            EXPECT_EQ(it->second->GetNumber(), want->second);
        }
    };
    // Reverse order, a prefix family and non-ASCII bytes.
    for (int i = 300; i > 0; --i) {
        // For example, 22 gives K22, 30 gives Key30, and 21, divisible by both 3 and 7, gives
        // Key21 followed by the byte C3.
        const std::string key = (i % 3 ? "K" : "Key") + std::to_string(i) + (i % 7 ? "" : "\xC3");
        auto it = d.Put(key.c_str(), new Number(i));
        EXPECT_EQ(it->first->GetName(), key);
        expected[key] = i;
    }
    for (const char* key : {"K", "Ke", "Key", "A", "Type", "\x7F", "\xFF"}) {
        d.PutNumber(key, 1000);
        expected[key] = 1000;
    }
    check();
    d.PutNumber("Key3", -3);  // replaces in place
    expected["Key3"] = -3;
    d.Erase("K");
    expected.erase("K");
    // Erasing through an iterator is tried here beside erasing by key, and the absent key after it
    // must change nothing.
    d.Erase(d.Find("Key"));
    expected.erase("Key");
    d.Erase("Absent");
    auto renamed = d.Rename("Ke", "ZZ");
    ASSERT_NE(renamed, d.DictEnd());
    EXPECT_STREQ(renamed->first->GetName(), "ZZ");
    expected["ZZ"] = expected["Ke"];
    expected.erase("Ke");
    check();
    for (const auto& [key, value] : expected)
        ASSERT_EQ(d.FindObj(key.c_str())->GetNumber(), value) << key;
    // This key is the existing Key30 plus one byte, so a lookup that compared just the common
    // prefix would wrongly find it.
    EXPECT_EQ(d.FindObj("Key30x"), nullptr);
    // Erasing from the front one by one empties it.
    while (d.DictBegin() != d.DictEnd())
        d.Erase(d.DictBegin());
    EXPECT_EQ(d.Size(), 0u);
}

// A reference from another document is refused by a container of this
// document; a free-standing container takes references of any document.
TEST(Containers, RefuseReferencesOfAnotherDocument) {
    FakeDocument mine, theirs;
    Indirect* holder = mine.Add(new Dict());
    Indirect* array = mine.Add(new Array());
    Indirect* foreign = theirs.Add(new Number(1));
    try {
        holder->Put("X", foreign);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.GetMessage(), "Objects cannot belong to different documents");
        EXPECT_EQ(e.GetConditionalExpression(), "this_doc == obj->GetDoc()");
    }
    holder->PutNumber("N", 1);
    try {
        holder->Replace(holder->Get("N"), foreign);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.GetMessage(), "Objects can't belong to different documents");
    }
    EXPECT_THROW(array->PushBack(foreign), Exception);
    // Gives the array an element at index 0, so the Replace that follows fails because of the
    // foreign reference and not because of the range.
    array->PushBackNumber(0);
    EXPECT_THROW(array->Replace(0, foreign), Exception);
    // The refused Put left no entry behind.
    EXPECT_EQ(holder->FindObj("X"), nullptr);

    Dict loose;
    loose.Put("X", foreign);
    EXPECT_EQ(loose.FindObj("X"), foreign);
}

TEST(Array, InsertEraseReplace) {
    int live = 0;
    Array a;
    for (int i = 0; i < 3; ++i)
        a.PushBack(new Tracked(&live));
    Obj* fourth = a.Insert(10, new Number(4));  // past the end: appended
    EXPECT_EQ(a.GetAt(3), fourth);
    // Four elements occupy indexes 0 to 3, so 4 is the first index out of range.
    a.EraseAt(4);  // out of range: nothing
    EXPECT_EQ(a.Size(), 4u);
    a.PushFront(new Number(-1));
    EXPECT_EQ(a.GetAt(0)->GetNumber(), -1);
    // Both inserts use index 1, so the later one pushes the earlier one back: -1 /Mid becomes -1
    // 0.5 /Mid. The empty array then goes in front of them.
    a.InsertName(1, "Mid");
    a.InsertNumber(1, 0.5);
    a.InsertArray(0);
    EXPECT_EQ(Written(a), "[[] -1 0.5 /Mid 0 0 0 4]");

    // Index 4 is the first of the three tracked zeros, after [], -1, 0.5 and /Mid. Once it is
    // erased the next zero slides into index 4, and the Replace destroys that one.
    a.EraseAt(4);
    EXPECT_EQ(live, 2);
    a.Replace(4, new Number(9));
    EXPECT_EQ(live, 1);

    // The range test comes after the value was attached; it stays the caller's.
    auto extra = std::make_unique<Number>(1);
    try {
        a.Replace(99, extra.get());
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.GetMessage(), "Array::Replace: Index is out of range");
        EXPECT_EQ(e.GetConditionalExpression(), "pos < size()");
    }
    EXPECT_THROW(a.Replace(0, nullptr), Exception);
}

TEST(Containers, HelpersWorkThroughAReference) {
    FakeDocument doc;
    Indirect* page = doc.Add(new Dict());
    page->PutName(Names::e_Type, Names::e_Page);
    page->PutMatrix(Names::e_Matrix, 1, 0, 0, 1, 10.5, -2);
    page->PutRect("MediaBox", 0, 0, 612, 792);
    page->PutBool(Names::e_Open, true);
    page->PutNumber(Names::e_Rotate, 90);
    // PutDict and PutArray return the container they have just created, which makes it possible to
    // fill nested levels in one expression.
    page->PutDict(Names::e_Resources)->PutArray(Names::e_ProcSet)->PushBackName(Names::e_PDF);
    page->PutArray("Annots");
    page->PutDict("Group");
    page->PutName("S", "Transparency");
    page->PutBool("Hidden", false);
    // The entries come out in key order, whatever the order of the calls above.
    EXPECT_EQ(Written(*page->GetObj()),
              "<</Annots[]/Group<<>>/Hidden false/Matrix[1 0 0 1 10.5 -2]/MediaBox[0 0 612 792]"
              "/Open true/Resources<</ProcSet[/PDF]>>/Rotate 90/S/Transparency/Type/Page>>");
    Indirect* fresh = CreateIndirectDict(doc);
    EXPECT_TRUE(fresh->IsDict());
    EXPECT_EQ(fresh->Size(), 0u);
    EXPECT_EQ(fresh->GetObjNum(), 2u);

    // Keys made by helpers are predefined names where the table has them.
    auto it = page->Find(Names::e_MediaBox);
    // MediaBox was put as plain text, yet its key shares the predefined name's text and owns no
    // copy.
    EXPECT_FALSE(static_cast<Name*>(it->first)->OwnsText());
    // The key answers with the number of the indirect object around its dictionary, here the page.
    EXPECT_EQ(it->first->GetObjNum(), 1u);
}

} // namespace
