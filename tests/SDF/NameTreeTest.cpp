/*
 * Checks lookup and iteration in name trees and number trees, which share one node layout and
 * differ in the leaf array, /Names or /Nums, and in the key type. The tests build small trees by
 * hand, many of them damaged on purpose, and search them by key or walk them from the first entry.
 * A result is an NNTreeIterator that holds the path from the root down to a key, and an end
 * iterator means nothing was found. Where loading or cycles matter, the nodes are entries of a
 * FakeDocument.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeDocument.h"
#include "SDF/Array.h"
#include "SDF/Dict.h"
#include "SDF/NNTreeIterator.h"
#include "SDF/NTreeNode.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/Str.h"

using namespace vqz::SDF;
using vqz::Common::Exception;
using vqz::SDF::testing::FakeDocument;

namespace {

// Returns a marker for a null pointer, so a missing value shows up as a failed comparison instead
// of a crash.
std::string Text(const Obj* s) {
    return s ? std::string(reinterpret_cast<const char*>(s->GetBuffer()), s->Size()) : "<none>";
}

// A leaf node: /Names (or /Nums) with the given alternating keys and values.
Dict* Leaf(const char* arr_name, std::vector<std::pair<Obj*, Obj*>> entries) {
    auto* d = new Dict();
    Obj* arr = d->PutArray(arr_name);
    // A pair takes two slots: entry i has its key at index 2*i and its value at 2*i+1.
    for (auto& [k, v] : entries) {
        arr->PushBack(k);
        arr->PushBack(v);
    }
    return d;
}

// Stores the lowest and highest key a subtree claims to hold. Nothing is checked against the real
// keys, which lets a test make limits that lie.
Obj* Limits(Obj* node, Obj* low, Obj* high) {
    Obj* l = node->PutArray("Limits");
    l->PushBack(low);
    l->PushBack(high);
    return node;
}

TEST(NumberTree, FindsKeysInALeaf) {
    std::unique_ptr<Dict> root(Leaf("Nums", {{new Number(0), new Str("a")}, {new Number(5), new Str("b")},
                                             {new Number(7), new Null()}}));
    // Key 5 is at index 2 of the array, so its value is read from index 3.
    NNTreeIterator it = NumberTreeFind(root.get(), 5);
    ASSERT_FALSE(it.IsEnd());
    EXPECT_EQ(Text(it.Value()), "b");
    EXPECT_EQ(it.Key()->GetNumber(), 5);
    EXPECT_EQ(Text(NTreeNode::Value(it)), "b");
    // A failed search compares equal to a fresh iterator for the same array name.
    EXPECT_TRUE(NumberTreeFind(root.get(), 3) == NNTreeIterator("Nums"));
    EXPECT_TRUE(NumberTreeFind(root.get(), 7).IsEnd());  // a null value is not found
    EXPECT_FALSE(NumberTreeFind(root.get(), 0) == it);
    EXPECT_TRUE(NumberTreeFind(root.get(), 5) == it);
}

TEST(NumberTree, Errors) {
    std::unique_ptr<Dict> odd(Leaf("Nums", {{new Number(1), new Str("a")}}));
    // Makes three items, so the size check fails although key 1 itself has a value.
    odd->FindObj("Nums")->PushBackNumber(2);
    try {
        NumberTreeFind(odd.get(), 1);
        FAIL();
    } catch (const Exception& e) {
        // Message, condition and function name are compared letter by letter, so rewording or
        // moving the check in the tree code breaks this test.
        EXPECT_EQ(e.GetMessage(), "The size of Names array in the NameTree is not an even number");
        EXPECT_EQ(e.GetConditionalExpression(), "(sz%2)== 0");
        EXPECT_EQ(e.GetFunction(), "vqz::SDF::NTreeNode::FindImpl");
    }
    try {
        NNTreeIterator().Value();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.GetMessage(), "Dereferencing NULL NameTreeIterator");
        EXPECT_EQ(e.GetFunction(), "vqz::SDF::NTreeNode::Value");
    }
    // A path whose last level is not a leaf, or runs past its array.
    Array kids;
    kids.PushBackNumber(1);
    NNTreeIterator bad;
    // The three vectors run in parallel with one item per level: the position, the array it
    // indexes, and whether that array is a leaf's.
    bad.m_pos = {0};
    bad.m_names = {&kids};
    bad.m_arr = {false};
    EXPECT_THROW(bad.Value(), Exception);
    // Now the level counts as a leaf, but position 0 needs a value at index 1 and the array has
    // one item: 0+1<1 is false.
    bad.m_arr = {true};
    try {
        bad.Value();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.GetMessage(), "NameTreeIterator is corrupt");
        EXPECT_EQ(e.GetConditionalExpression(), "m_pos.back()+1<int(names_arr->Size())");
    }
    // A string key in a number tree.
    std::unique_ptr<Dict> wrong(Leaf("Nums", {{new Str("k"), new Str("a")}}));
    EXPECT_THROW(NumberTreeFind(wrong.get(), 1), Exception);
    // A /Limits array with one item.
    std::unique_ptr<Dict> short_limits(Leaf("Nums", {}));
    short_limits->PutArray("Limits")->PushBackNumber(0);
    // The leaf has no keys, so the exception can come only from the limits.
    EXPECT_THROW(NumberTreeFind(short_limits.get(), 1), Exception);
}

// Limits prune subtrees without loading them; a leaf's keys are searched
// whatever their order; limits that lie hide what they exclude.
TEST(NameTree, LimitsPruneAndLieAndCyclesEnd) {
    FakeDocument doc;
    Indirect* root = doc.Add(new Dict());
    Indirect* lazy = doc.AddOnDisk([] { return Leaf("Nums", {{new Number(15), new Str("q")}}); });
    // The keys are out of order on purpose: 25 stands before 1.
    Indirect* low = doc.Add(Leaf("Nums", {{new Number(25), new Str("x")}, {new Number(1), new Str("y")}}));
    Indirect* liar = doc.Add(Leaf("Nums", {{new Number(30), new Str("z")}}));
    Obj* kids = root->PutArray("Kids");
    Obj* mid = kids->PushBackDict();
    Limits(mid, new Number(10), new Number(20));
    mid->PutArray("Kids")->PushBack(lazy);
    Limits(low, new Number(0), new Number(29));
    Limits(liar, new Number(100), new Number(200));
    kids->PushBack(low);
    kids->PushBack(liar);
    kids->PushBack(root);  // a cycle back to the root

    EXPECT_EQ(Text(NumberTreeFind(root, 25).Value()), "x");
    EXPECT_EQ(doc.loads, 0);  // [10 20] was skipped without reading its child
    EXPECT_EQ(Text(NumberTreeFind(root, 1).Value()), "y");
    // Key 30 is outside 10 to 20, 0 to 29 and 100 to 200, so the leaf that does hold it is not
    // entered.
    EXPECT_TRUE(NumberTreeFind(root, 30).IsEnd());  // hidden by lying limits
    // The root has no limits to exclude it, so its own entry among the kids does not stop the
    // search by range.
    EXPECT_TRUE(NumberTreeFind(root, 99).IsEnd());  // the cycle ends
    EXPECT_EQ(Text(NumberTreeFind(root, 15).Value()), "q");
    EXPECT_EQ(doc.loads, 1);

    NNTreeIterator it = NumberTreeFind(root, 15);
    ASSERT_EQ(it.m_pos.size(), 3u);
    // Reads as kid 0 of the root, kid 0 of that node, then the key at index 0 of the leaf.
    EXPECT_EQ(it.m_pos, (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(it.m_arr, (std::vector<bool>{false, false, true}));

    // Without a key the first entry of the first leaf is found.
    NNTreeIterator first("Nums");
    EXPECT_EQ(Text(NTreeNode::Find(first, root, nullptr)), "q");
}

TEST(NameTree, StringKeysAndComparison) {
    std::unique_ptr<Dict> root(Leaf("Names", {{new Str("abc"), new Number(1)}, {new Str(""), new Number(2)}}));
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(NameTreeFind(root.get(), abc, 3).Value()->GetNumber(), 1);
    // A null pointer with length 0 is the empty string as a key, not a missing key: it finds the
    // second entry, not the first.
    EXPECT_EQ(NameTreeFind(root.get(), nullptr, 0).Value()->GetNumber(), 2);
    // Searches for "ab", which must not match "abc" as a prefix.
    EXPECT_TRUE(NameTreeFind(root.get(), abc, 2).IsEnd());
    EXPECT_TRUE(NumberTreeFind(root.get(), 1).IsEnd());  // no /Nums array: not found
}

TEST(NameTree, KeyComparison) {
    Str ab("ab"), abc("abc"), abd("abd"), empty(""), hi("\xFF");
    Number one(1), two(2);
    // When one string begins the other, the shorter sorts first.
    EXPECT_LT(NTreeNode::Compare(&ab, &abc), 0);
    EXPECT_GT(NTreeNode::Compare(&abd, &abc), 0);
    EXPECT_EQ(NTreeNode::Compare(&abc, &abc), 0);
    EXPECT_LT(NTreeNode::Compare(&empty, &ab), 0);
    EXPECT_GT(NTreeNode::Compare(&ab, &empty), 0);
    EXPECT_EQ(NTreeNode::Compare(&empty, &empty), 0);
    EXPECT_GT(NTreeNode::Compare(&hi, &abc), 0);  // bytes compare unsigned
    EXPECT_LT(NTreeNode::Compare(&one, &two), 0);
    EXPECT_GT(NTreeNode::Compare(&two, &one), 0);
    // Keys of different types have no order, whichever comes first.
    EXPECT_THROW(NTreeNode::Compare(&one, &ab), Exception);
    EXPECT_THROW(NTreeNode::Compare(&ab, &one), Exception);
}

TEST(NameTree, IterationVisitsEveryEntryOnceAndSurvivesDamage) {
    FakeDocument doc;
    Indirect* root = doc.Add(new Dict());
    Indirect* leaf1 = doc.Add(Leaf("Names", {{new Str("a"), new Number(1)}, {new Str("b"), new Number(2)}}));
    // Iteration still yields this key, although a lookup treats a null value as not found.
    Indirect* leaf2 = doc.Add(Leaf("Names", {{new Str("c"), new Null()}}));
    Indirect* empty = doc.Add(Leaf("Names", {}));
    Obj* kids = root->PutArray("Kids");
    kids->PushBackNumber(7);  // not a node
    kids->PushBack(empty);
    kids->PushBack(leaf1);
    kids->PushBack(root);  // cycle
    Obj* inner = kids->PushBackDict();
    inner->PutArray("Kids")->PushBack(leaf2);
    inner->FindObj("Kids")->PushBack(leaf1);  // shared subtree: entered once

    std::string keys;
    int steps = 0;
    // The cap of 100 steps turns an endless walk into a failed comparison instead of a hang.
    for (NNTreeIterator it = NNTreeIterator::Begin(root, "Names"); !it.IsEnd() && steps < 100; it.Next(), ++steps)
        keys += Text(it.Key());
    // The number and the empty leaf add nothing, leaf1 gives a and b, the cycle is passed over,
    // and leaf2 gives c. The second way to leaf1 adds no more keys.
    EXPECT_EQ(keys, "abc");
    EXPECT_TRUE(NNTreeIterator::Begin(empty, "Names").IsEnd());
}

} // namespace
