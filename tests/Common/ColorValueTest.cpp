#include "Common/ColorValue.h"

#include <gtest/gtest.h>

#include <utility>

using vqz::PDF::ColorValue;

TEST(ColorValue, FourComponentsStayInline)
{
    ColorValue c{0.1, 0.2, 0.3, 0.4};
    EXPECT_TRUE(c.IsInline());
    c.Resize(3);
    c.Resize(4);
    EXPECT_TRUE(c.IsInline());
    EXPECT_DOUBLE_EQ(c[3], 0.4);  // inline resizes touch nothing
    ColorValue copy(c);
    EXPECT_TRUE(copy.IsInline());
    EXPECT_NE(copy.Data(), c.Data());
    EXPECT_DOUBLE_EQ(copy[2], 0.3);
}

TEST(ColorValue, ManyComponentsMoveToTheHeapAndStay)
{
    ColorValue c;
    c.Resize(5);
    EXPECT_FALSE(c.IsInline());
    EXPECT_EQ(c.GetCount(), 5);
    EXPECT_EQ(c.GetCapacity(), 5);
    double* array = c.Data();
    c.Resize(3);
    EXPECT_FALSE(c.IsInline());
    EXPECT_EQ(c.GetCount(), 3);
    EXPECT_EQ(c.GetCapacity(), 5);
    EXPECT_EQ(c.Data(), array);
    c.Resize(8);
    EXPECT_EQ(c.GetCount(), 8);
    EXPECT_EQ(c.GetCapacity(), 8);
    c.Resize(-3);  // treated as no components, not recorded as a negative count
    EXPECT_EQ(c.GetCount(), 0);
    ColorValue copy(c);
    EXPECT_EQ(copy.GetCount(), 0);
}

TEST(ColorValue, CopyAndAssignBetweenStates)
{
    ColorValue many{1, 2, 3, 4, 5, 6};
    ColorValue copy(many);
    EXPECT_FALSE(copy.IsInline());
    EXPECT_NE(copy.Data(), many.Data());
    EXPECT_EQ(copy.GetCount(), 6);
    EXPECT_EQ(copy.GetCapacity(), 6);
    EXPECT_DOUBLE_EQ(copy[5], 6);

    // Heap target, inline source: reuses the array with count 4.
    const ColorValue rgb{0.5, 0.25, 0.125};
    double* array = copy.Data();
    copy = rgb;
    EXPECT_EQ(copy.Data(), array);
    EXPECT_EQ(copy.GetCount(), 4);
    EXPECT_DOUBLE_EQ(copy[1], 0.25);

    // Inline target, heap source: moves to the heap.
    ColorValue gray{0.7};
    gray = many;
    EXPECT_FALSE(gray.IsInline());
    EXPECT_EQ(gray.GetCount(), 6);
    EXPECT_DOUBLE_EQ(gray[4], 5);

    gray = gray;  // self-assignment keeps the value
    EXPECT_DOUBLE_EQ(gray[4], 5);

    // Moving steals the array and leaves the source inline.
    double* stolen = many.Data();
    ColorValue moved(std::move(many));
    EXPECT_EQ(moved.Data(), stolen);
    EXPECT_TRUE(many.IsInline());
    ColorValue target{9, 9, 9, 9, 9};
    target = std::move(moved);
    EXPECT_EQ(target.Data(), stolen);
    EXPECT_EQ(target.GetCount(), 6);
}
