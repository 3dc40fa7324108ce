// The page-list and clip-rectangle parsers.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Apps/Mornicle/PageList.h"
#include "Common/Exception.h"

namespace imprillo {
namespace {

struct PagesCase {
    const char* list;
    int32_t page_count;
    std::set<int32_t> expected;
    const char* error_token;  // null: no error
};

const PagesCase kPagesCases[] = {
    {"1,3,5-7", 10, {1, 3, 5, 6, 7}, nullptr},
    {"7-5", 10, {5, 6, 7}, nullptr},
    {"-3", 10, {1, 2, 3}, nullptr},
    {"5-", 7, {5, 6, 7}, nullptr},
    {"-", 4, {1, 2, 3, 4}, nullptr},
    {"2-9e", 6, {2, 4, 6}, nullptr},
    {"1-10odd", 6, {1, 3, 5}, nullptr},
    {"2-5odd", 6, {3, 5}, nullptr},
    {"3-6even", 6, {4, 6}, nullptr},
    {"e", 6, {2, 4, 6}, nullptr},
    {"odd", 6, {1, 3, 5}, nullptr},
    {"O", 5, {1, 3, 5}, nullptr},
    {"9-12", 6, {}, nullptr},             // wholly beyond the document: nothing, no error
    {"12", 6, {12}, nullptr},             // kept; reported later as not found
    {",,2,,", 6, {2}, nullptr},           // empty tokens are dropped
    {" 4", 6, {4}, nullptr},              // strtol skips leading blanks
    {"Even", 6, {}, "Even"},              // only e, E and even name the even pages
    {"0", 6, {}, "0"},
    {"abc", 6, {}, "abc"},
    {"3,abc,4", 6, {3}, "abc"},           // pages before the bad token stay
    {"0-3", 6, {}, "0-3"},
    {"-e", 6, {}, "-e"},                  // "e" after the dash reads as the number 0
};

TEST(ParsePagesTest, Cases)
{
    for (const PagesCase& c : kPagesCases) {
        SCOPED_TRACE(c.list);
        std::set<int32_t> pages = {99};  // emptied first
        if (c.error_token) {
            try {
                ParsePages(c.list, pages, c.page_count);
                ADD_FAILURE() << "no exception";
            } catch (const vqz::Common::Exception& e) {
                EXPECT_EQ(std::string("Incorrect Syntax for Pagelist ") + c.error_token, e.what());
            }
        } else {
            ParsePages(c.list, pages, c.page_count);
        }
        EXPECT_EQ(c.expected, pages);
    }
}

TEST(ParsePagesTest, HugeNumbersDoNotOverflow)
{
    std::set<int32_t> pages;
    ParsePages("99999999999", pages, 3);  // beyond the 32-bit range: saturates
    EXPECT_EQ((std::set<int32_t>{INT32_MAX}), pages);
    ParsePages("1-99999999999", pages, 3);
    EXPECT_EQ((std::set<int32_t>{1, 2, 3}), pages);
}

TEST(ParseRectTest, Cases)
{
    vqz::PDF::Rect r(7, 7, 7, 7);
    EXPECT_FALSE(ParseRect("1,2,3", r));
    EXPECT_EQ(7, r.x1);

    ASSERT_TRUE(ParseRect("300,400,100,200", r));
    EXPECT_EQ(100, r.x1);
    EXPECT_EQ(200, r.y1);
    EXPECT_EQ(300, r.x2);
    EXPECT_EQ(400, r.y2);

    ASSERT_TRUE(ParseRect(" 216, 522.5 ,330,600", r));  // blanks around the numbers
    EXPECT_EQ(522.5, r.y1);
    EXPECT_EQ(600, r.y2);

    // Anything but four whole, finite numbers is no rectangle.
    for (const char* bad : {"216,522.5,330,600,9", "1,2,x,4", "1,2,3,4x", "1,,3,4", "1,2,3,inf", "1,2,3,4,"})
        EXPECT_FALSE(ParseRect(bad, r)) << bad;
}

} // namespace
} // namespace imprillo
