/*
 * Checks the conversions between a date's numeric fields, its PDF text form and string objects.
 * Parse fills the fields from text, Format turns them back into text, and Update writes that text
 * into a string object.
 */
#include <gtest/gtest.h>

#include <regex>

#include "SDF/Date.h"
#include "SDF/Str.h"

namespace vqz::PDF {
namespace {

std::string Text(const SDF::Str& s) {
    return std::string(reinterpret_cast<const char*>(s.GetBuffer()), s.Size());
}

TEST(DateTest, FormatsWithAndWithoutUTMark) {
    // In the last row the mark is 0, so the offsets 7 and 7 must be dropped and the text ends in a
    // bare Z.
    struct Case {
        char ut;
        uint8_t oh, om;
        const char* expected;
    } cases[] = {
        {'Z', 0, 0, "D:20260102030405Z00'00'"},
        {'+', 5, 30, "D:20260102030405+05'30'"},
        {'-', 8, 0, "D:20260102030405-08'00'"},
        {0, 7, 7, "D:20260102030405Z"},
    };
    for (const Case& c : cases) {
        Date d;
        d.year = 2026;
        d.month = 1;
        d.day = 2;
        d.hour = 3;
        d.minute = 4;
        d.second = 5;
        d.ut = c.ut;
        d.ut_hour = c.oh;
        d.ut_minutes = c.om;
        EXPECT_EQ(d.Format(), c.expected);
        // The old content shows that Update replaces the text and does not append to it.
        SDF::Str target("old text");
        EXPECT_TRUE(d.Update(&target));
        EXPECT_EQ(Text(target), c.expected);
    }
}

TEST(DateTest, UpdateWithoutTargetFails) {
    Date d;
    d.SetCurrentTime();
    EXPECT_FALSE(d.Update());
}

TEST(DateTest, CurrentTimeIsUtcWithZeroOffsets) {
    Date d;
    d.SetCurrentTime();
    EXPECT_EQ(d.ut, 'Z');
    EXPECT_GE(d.year, 2024);
    EXPECT_TRUE(std::regex_match(d.Format(), std::regex(R"(D:\d{14}Z00'00')")));
}

TEST(DateTest, ParsesFullAndPartialDates) {
    Date d;
    ASSERT_TRUE(d.Parse("D:19991231235958+01'30'"));
    EXPECT_EQ(d.Format(), "D:19991231235958+01'30'");
    // Missing parts become month 1, day 1 and time 0. The same object held +01'30' before, so the
    // bare Z also shows that parsing resets the zone.
    ASSERT_TRUE(d.Parse("D:2001"));
    EXPECT_EQ(d.Format(), "D:20010101000000Z");
    ASSERT_TRUE(d.Parse("20020304"));
    EXPECT_EQ(d.month, 3);
    EXPECT_EQ(d.day, 4);
    SDF::Str s("D:20260101120000Z00'00'");
    Date from_obj(&s);
    EXPECT_EQ(from_obj.Format(), "D:20260101120000Z00'00'");
}

TEST(DateTest, RejectsWhatIsNotADate) {
    Date d;
    // A failed parse must leave the year already held untouched.
    d.year = 1234;
    for (const char* text : {"", "D:", "D:12", "D:20261301", "D:20260132", "D:2026010125", "abc"})
        EXPECT_FALSE(d.Parse(text)) << text;
    EXPECT_EQ(d.year, 1234);
}

} // namespace
} // namespace vqz::PDF
