/*
 * Tests the two-way mapping between enum values and names. Entries are registered in any order,
 * and Finalize then switches to an array if the values have no gaps, or keeps the map otherwise.
 * Lookups give the same kind of answer in both states: an unknown name yields the largest
 * registered value, which is why the tables give that value the name Unknown. A strict mapper
 * throws instead, and SimpleEnumMapper wraps all this for a real enum type.
 */
#include "Common/EnumIDRegistry.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using vqz::SimpleEnumMapper;
using vqz::SimpleEnumMapperImpl;

TEST(EnumIDRegistry, DenseValuesMoveToTheArray)
{
    auto m = SimpleEnumMapperImpl::Create();
    m->Register(0, "Text");
    m->Register(2, "Unknown");  // any order
    m->Register(1, "Link");
    // Values 0, 1 and 2 are all present, so each can index the array directly. The lookups of 7
    // and -1 below fall outside it on either side.
    m->Finalize();
    EXPECT_TRUE(m->IsDense());
    EXPECT_STREQ(m->GetName(1), "Link");
    EXPECT_STREQ(m->GetName(7), "Unknown");
    EXPECT_STREQ(m->GetName(-1), "Unknown");
    EXPECT_EQ(m->GetType("Link"), 1);
    EXPECT_EQ(m->GetType("Square"), 2);  // unknown names give the largest value
    EXPECT_EQ(m->GetType("Lin"), 2);     // no prefix matching
}

TEST(EnumIDRegistry, GapsKeepTheMap)
{
    auto m = SimpleEnumMapperImpl::Create();
    m->Register(0, "None");
    m->Register(2, "Unknown");
    // Value 1 is missing between 0 and 2, so an array would have a hole; asking for 1 must act
    // like any unknown value.
    m->Finalize();
    EXPECT_FALSE(m->IsDense());
    EXPECT_STREQ(m->GetName(1), "Unknown");
    EXPECT_STREQ(m->GetName(2), "Unknown");
    EXPECT_STREQ(m->GetName(0), "None");
    EXPECT_EQ(m->GetType("Never"), 2);
}

TEST(EnumIDRegistry, FirstEntryWinsInEachDirection)
{
    // Finalize is not called here, so these lookups also show that the map answers before it.
    auto m = SimpleEnumMapperImpl::Create();
    m->Register(5, "P");
    m->Register(5, "Q");
    m->Register(6, "P");
    EXPECT_STREQ(m->GetName(5), "P");
    // Q is not the name given back for 5, yet it still leads to 5. Each direction keeps its own
    // first entry.
    EXPECT_EQ(m->GetType("Q"), 5);
    EXPECT_EQ(m->GetType("P"), 5);
    EXPECT_STREQ(m->GetName(6), "P");
}

TEST(EnumIDRegistry, EmptyMapperAndStrictFailures)
{
    auto empty = SimpleEnumMapperImpl::Create();
    // The unary plus turns each lambda into a plain function pointer. Without it the three would
    // have different types and could not share one list.
    for (auto call : {+[](SimpleEnumMapperImpl& m) { m.Finalize(); },
                      +[](SimpleEnumMapperImpl& m) { m.GetType("Text"); },
                      +[](SimpleEnumMapperImpl& m) { m.GetName(0); }}) {
        try {
            call(*empty);
            ADD_FAILURE() << "no exception";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "EnumTypeRegistry not initialized.");
        }
    }

    // The argument true makes the mapper strict, so a failed lookup throws rather than falling
    // back.
    auto strict = SimpleEnumMapperImpl::Create(true);
    strict->Register(0, "Text");
    strict->Finalize();
    try {
        strict->GetType("Square");
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
        const std::string text = e.what();
        // rfind with start 0 can match only at the beginning, so this is a prefix test. The line
        // number later in the text is left unchecked, since it changes with edits to the source.
        EXPECT_EQ(text.rfind("Type not found: Square", 0), 0u) << text;
        EXPECT_NE(text.find("vqz::SimpleEnumMapperImpl::GetType, line "), std::string::npos);
        EXPECT_EQ(text.back(), '\n');
    }
    try {
        strict->GetName(3);
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("Type not found for enum value of 3\n", 0), 0u) << text;
        EXPECT_EQ(text.back(), '\n');
    }
}

namespace {
enum class LineEnding { e_Square, e_Circle, e_Diamond, e_OpenArrow, e_None, e_Unknown };

// The static is built on the first call and shared afterwards, so the table is registered once and
// the returned reference stays valid.
const SimpleEnumMapper<LineEnding>& LineEndingNames()
{
    static const SimpleEnumMapper<LineEnding> mapper({
        {LineEnding::e_Square, "Square"},
        {LineEnding::e_Circle, "Circle"},
        {LineEnding::e_None, "None"},  // registered out of order: still dense
        {LineEnding::e_Diamond, "Diamond"},
        {LineEnding::e_OpenArrow, "OpenArrow"},
        {LineEnding::e_Unknown, "Unknown"},
    });
    return mapper;
}
} // namespace

TEST(EnumIDRegistry, TypedAccessor)
{
    EXPECT_EQ(LineEndingNames().GetType("Diamond"), LineEnding::e_Diamond);
    EXPECT_EQ(LineEndingNames().GetType("Slash"), LineEnding::e_Unknown);
    EXPECT_STREQ(LineEndingNames().GetName(LineEnding::e_None), "None");
    // 42 is no enumerator, but the cast is allowed and the lookup has to handle it.
    EXPECT_STREQ(LineEndingNames().GetName(static_cast<LineEnding>(42)), "Unknown");
}
