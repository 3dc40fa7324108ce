/*
 * Checks SDF objects built directly in memory: which calls a kind of object refuses, how it
 * reports its type, and how equality, hashing and cloning treat it. Small helpers build
 * dictionaries, catch exceptions and compute expected hashes, so a test can list its cases as
 * data. Most objects here have no owner. Where references matter, a FakeDocument hands out the
 * indirect objects and counts how often one is loaded.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "FakeDocument.h"
#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/Str.h"

using namespace vqz::SDF;
using vqz::Common::Exception;
using vqz::SDF::testing::FakeDocument;

namespace {

// Returns the exception by value so the caller can inspect it after the handler has ended. If
// nothing is thrown, the test is marked failed but goes on with a blank exception, so the
// remaining cases still run.
template <class F>
Exception Thrown(F&& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e;
    }
    ADD_FAILURE() << "no exception";
    return Exception("", 0, "", "", "", 0);
}

TEST(Obj, IllegalFunctionsNameTheOperation) {
    Name name("N");
    Number num(1);
    // No stream is attached, so the stream calls below are refused even though the object is a
    // dictionary.
    Dict dict;
    struct Case {
        std::function<void()> call;
        const char* op;
    } cases[] = {
        {[&] { name.GetNumber(); }, "GetNumber"},
        {[&] { num.GetName(); }, "GetName"},
        {[&] { num.GetObjNum(); }, "GetObjNum"},
        {[&] { num.IsFree(); }, "IsFree"},
        {[&] { dict.GetAt(0); }, "GetAt"},
        {[&] { dict.PushBack(nullptr); }, "PushBack"},
        {[&] { name.Find("K"); }, "Find"},
        {[&] { dict.GetRawStreamLength(); }, "GetRawStreamLength"},
        {[&] { dict.GetDecodedStream(); }, "GetDecodedStream"},
        {[&] { dict.SetStreamData(nullptr, 0, nullptr); }, "SetStreamData"},
        {[&] { dict.SetBool(true); }, "SetBool"},
    };
    for (const auto& c : cases) {
        Exception e = Thrown(c.call);
        EXPECT_EQ(e.GetMessage(), std::string(c.op) + "() can't be invoked on Obj of this type.");
        EXPECT_EQ(e.GetConditionalExpression(), "false");
        // The reported function is the same for every case, so only the message tells which
        // operation was refused.
        EXPECT_EQ(e.GetFunction(), "vqz::SDF::Obj::IllegalFunctionException");
    }
    // Owner-forwarded marks answer quietly without owner.
    num.SetMark(true);
    EXPECT_FALSE(num.IsMarked());
    EXPECT_FALSE(num.IsDirty());
    EXPECT_EQ(num.GetDoc(), nullptr);
}

TEST(Obj, KindTestsAndSizes) {
    Null n;
    Bool b(true);
    Number x(2);
    Name nm("A");
    Str s("abc");
    Dict d;
    Array a;
    // The order is significant: each index is the type code expected of that object, from 0 for
    // Null to 6 for Array. Only the last two are containers, hence the test for i >= 5.
    const Obj* all[] = {&n, &b, &x, &nm, &s, &d, &a};
    for (int i = 0; i < 7; ++i) {
        const Obj* o = all[i];
        EXPECT_EQ(o->GetType(), i);
        EXPECT_EQ(o->IsNull(), i == 0);
        EXPECT_EQ(o->IsBool(), i == 1);
        EXPECT_EQ(o->IsNumber(), i == 2);
        EXPECT_EQ(o->IsName(), i == 3);
        EXPECT_EQ(o->IsString(), i == 4);
        EXPECT_EQ(o->IsDict(), i == 5);
        EXPECT_EQ(o->IsArray(), i == 6);
        EXPECT_EQ(o->IsContainer(), i >= 5);
        EXPECT_FALSE(o->IsIndirect());
        EXPECT_FALSE(o->IsStream());
        EXPECT_TRUE(o->IsLoaded());
    }
    EXPECT_EQ(s.Size(), 3u);
    EXPECT_EQ(x.Size(), 1u);
    // A default string has no buffer at all, so a reader has to allow for a null pointer.
    EXPECT_EQ(Str().GetBuffer(), nullptr);
}

std::unique_ptr<Dict> MakeDict(std::initializer_list<std::pair<const char*, double>> entries) {
    auto d = std::make_unique<Dict>();
    for (auto& [k, v] : entries)
        d->PutNumber(k, v);
    return d;
}

TEST(Obj, IsEqualValue) {
    struct Case {
        std::unique_ptr<Obj> a, b;
        bool equal;
    };
    auto arr = [](std::initializer_list<double> v) {
        auto a = std::make_unique<Array>();
        for (double x : v)
            a->PushBackNumber(x);
        return a;
    };
    // 0.0 / 0.0 is NaN, which differs even from itself. Equal bytes in a Name and a Str don't
    // match, because the type counts too. The {0, 1} and {0, 2} pair would look equal to a
    // comparison that stopped at a zero byte. Key order in a dictionary is irrelevant, while
    // element order in an array is not.
    Case cases[] = {
        {std::make_unique<Number>(1), std::make_unique<Number>(1.0), true},
        {std::make_unique<Number>(0.0 / 0.0), std::make_unique<Number>(0.0 / 0.0), false},
        {std::make_unique<Name>("abc"), std::make_unique<Str>("abc"), false},
        {std::make_unique<Str>("abc"), std::make_unique<Str>("abc"), true},
        {std::make_unique<Str>(std::vector<uint8_t>{0, 1}), std::make_unique<Str>(std::vector<uint8_t>{0, 2}), false},
        {std::make_unique<Null>(), std::make_unique<Null>(), true},
        {std::make_unique<Bool>(true), std::make_unique<Bool>(false), false},
        {MakeDict({{"A", 1}, {"B", 2}}), MakeDict({{"B", 2}, {"A", 1}}), true},
        {MakeDict({{"A", 1}, {"B", 2}}), MakeDict({{"A", 1}, {"C", 2}}), false},
        {MakeDict({{"A", 1}}), MakeDict({{"A", 1}, {"B", 2}}), false},
        {arr({1, 2}), arr({1, 2}), true},
        {arr({1, 2}), arr({2, 1}), false},
        {arr({1}), MakeDict({{"A", 1}}), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a->IsEqualValue(c.b.get()), c.equal) << vqz::SDF::testing::Written(*c.a);
        // Asked both ways because a walk over one side's keys alone could miss extras: {A} against
        // {A, B} finds every key, the reverse does not.
        EXPECT_EQ(c.b->IsEqualValue(c.a.get()), c.equal) << vqz::SDF::testing::Written(*c.b);
    }
    Number one(1);
    EXPECT_FALSE(one.IsEqualValue(nullptr));
    EXPECT_TRUE(one.IsEqual(&one));
    Number other(1);
    // IsEqual goes by identity, so a second Number holding 1 is not equal to the first.
    EXPECT_FALSE(one.IsEqual(&other));
}

// Expected values come from the library's one-shot hash over the bytes the
// object should feed: its type code as a little-endian word, then its value.
uint32_t OneShot(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    // The last argument is the seed; it has to match the one Hash() uses, or every expected value
    // here changes.
    return XXH32(all.data(), all.size(), 0x0B3F21C0);
}

// Shifting makes the byte order independent of the machine: 0x01020304 becomes 04 03 02 01.
std::vector<uint8_t> Word(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

TEST(Obj, HashFeedsTypeAndValue) {
    double v = 2.5;
    std::vector<uint8_t> v_bytes(reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 8);
    EXPECT_EQ(Null().Hash(), OneShot({Word(0)}));
    EXPECT_EQ(Bool(true).Hash(), OneShot({Word(1), Word(1)}));
    EXPECT_EQ(Number(2.5).Hash(), OneShot({Word(2), v_bytes}));
    EXPECT_EQ(Name("Type").Hash(), OneShot({Word(3), {'T', 'y', 'p', 'e'}}));
    EXPECT_EQ(Str("a").Hash(), OneShot({Word(4)}));
    EXPECT_EQ(Str("a").Hash(), Str("b").Hash());  // all strings hash alike

    auto d = MakeDict({{"A", 1}, {"B", 2}});
    // A container feeds the finished hashes of its members, not their bytes: here five words, 20
    // bytes in all, with each key's hash before its value's. Keys go in sorted order, which keeps
    // the hash equal for dictionaries that IsEqualValue calls equal.
    EXPECT_EQ(d->Hash(), OneShot({Word(5), Word(Name("A").Hash()), Word(Number(1).Hash()),
                                  Word(Name("B").Hash()), Word(Number(2).Hash())}));
    EXPECT_EQ(d->Hash(), MakeDict({{"B", 2}, {"A", 1}})->Hash());
    EXPECT_NE(MakeDict({{"A", 1}})->Hash(), MakeDict({{"A", 2}})->Hash());
    Array a;
    a.PushBackNumber(1);
    EXPECT_EQ(a.Hash(), OneShot({Word(6), Word(Number(1).Hash())}));

    FakeDocument doc;
    // The callback creates the object only on loading, so the zero load count below proves that
    // hashing a reference never fetches its target.
    Indirect* ref = doc.AddOnDisk([] { return new Number(1); });
    EXPECT_EQ(ref->Hash(), OneShot({Word(1)}));  // the object number alone
    EXPECT_EQ(doc.loads, 0);
}

TEST(Obj, CloneIsDeepAndFree) {
    FakeDocument doc;
    Indirect* ref = doc.Add(new Number(5));
    Indirect* holder = doc.Add(new Dict());
    Obj* inner = holder->PutDict("Inner");
    inner->Put("Ref", ref);
    inner->PutArray("A")->PushBackName("X");

    // The caller owns the clone of a direct object, hence the unique_ptr.
    std::unique_ptr<Obj> copy(holder->GetObj()->Clone());
    EXPECT_EQ(copy->GetOwner(), nullptr);
    EXPECT_TRUE(copy->IsEqualValue(holder));
    Obj* inner_copy = copy->FindObj("Inner");
    EXPECT_NE(inner_copy, inner);
    EXPECT_EQ(inner_copy->GetOwner(), nullptr);
    EXPECT_EQ(inner_copy->FindObj("Ref"), ref);  // references are shared
    // Cloning a reference yields the same pointer, so this result must not be deleted as the copy
    // above is.
    EXPECT_EQ(ref->Clone(), ref);
    // The nested copy has no owner, and thus no object number to report.
    EXPECT_THROW(inner_copy->GetObjNum(), Exception);
}

} // namespace
