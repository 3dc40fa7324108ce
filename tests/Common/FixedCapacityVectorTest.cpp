/*
 * Tests a vector whose capacity changes through Reset and is never grown by push_back: the
 * exception it throws when full, its reuse of a large enough block, and its order of destruction.
 * Counted logs the id of each destroyed object in g_destroyed, which the tests share, so a test
 * that reads the list clears it first.
 */
#include "Common/Exception.h"
#include "Common/FixedCapacityVector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using vqz::Common::Exception;
using vqz::Common::FixedCapacityVector;

namespace {
std::vector<int> g_destroyed;

struct Renderer {
    virtual ~Renderer() = default;
    virtual int Kind() const { return 0; }
};
struct Counted : Renderer {
    explicit Counted(int id) : m_id(id) {}
    Counted(const Counted& o) : Renderer(o), m_id(o.m_id) {}
    ~Counted() override { g_destroyed.push_back(m_id); }
    int Kind() const override { return m_id; }
    int m_id;
};
} // namespace

TEST(FixedCapacityVector, FullVectorThrowsAndStaysUnchanged)
{
    FixedCapacityVector<Counted> v;
    v.Reset(16);
    for (int i = 0; i < 16; ++i)
        v.push_back(Counted(i));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(v.begin()) % 16, 0u);
    try {
        // The throw has to come before anything is stored, since the size and last element are
        // checked afterwards.
        v.push_back(Counted(16));
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "vector capacity exceeded");
        EXPECT_EQ(e.GetConditionalExpression(), "m_size<capacity()");
        // Compared word for word, so renaming the template parameters T or Align breaks this
        // check.
        EXPECT_EQ(e.GetFunction(), "vqz::Common::FixedCapacityVector<T, Align>::push_back");
    }
    EXPECT_EQ(v.size(), 16u);
    EXPECT_EQ(v[15].Kind(), 15);
}

TEST(FixedCapacityVector, ResetDestroysLastFirstAndKeepsLargeEnoughBlocks)
{
    FixedCapacityVector<Counted> v;
    v.Reset(4);
    for (int i = 0; i < 3; ++i)
        v.push_back(Counted(i));
    const Counted* block = v.begin();
    // Drops the ids logged by the temporaries of the push_back loop, leaving just what Reset
    // destroys.
    g_destroyed.clear();
    v.Reset(2);  // capacity 4 is enough: same block
    EXPECT_EQ(g_destroyed, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(v.size(), 0u);
    EXPECT_EQ(v.capacity(), 4u);
    EXPECT_EQ(v.begin(), block);
    v.Reset(10);  // grows to exactly 10
    EXPECT_EQ(v.capacity(), 10u);
}

TEST(FixedCapacityVector, ElementsAreDestroyedThroughTheirClass)
{
    g_destroyed.clear();
    {
        FixedCapacityVector<Counted> v;
        v.Reset(2);
        // Building in place leaves no temporary to log, so the list gets one id per element.
        v.emplace_back(7);
        v.emplace_back(8);
    }
    EXPECT_EQ(g_destroyed, (std::vector<int>{8, 7}));
}
