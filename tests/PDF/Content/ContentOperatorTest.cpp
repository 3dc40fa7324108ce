/*
 * Checks how the bytes of a content-stream keyword are sorted into operators, unknown words,
 * malformed words and endstream. ClassifyKeyword yields a kind and an op. The op is then handed to
 * OperatorName, which has to give back the original text, and to RequiredOperands, which gives the
 * operand count. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "PDF/Content/ContentOperator.h"

namespace vqz::PDF {
namespace {

TEST(ContentOperatorTest, EveryOperatorIsRecognisedExactly) {
    const char* const kOperators[] = {
        "q",  "Q",  "cm", "w",  "J",  "j",  "M",  "d",  "ri", "i",   "gs",  "m",  "l",  "c",
        "v",  "y",  "re", "h",  "S",  "s",  "f",  "F",  "f*", "B",   "B*",  "b",  "b*", "n",
        "W",  "W*", "BT", "ET", "Tc", "Tw", "Tz", "TL", "Tf", "Tr",  "Ts",  "Td", "TD", "Tm",
        "T*", "Tj", "TJ", "'",  "\"", "d0", "d1", "CS", "cs", "SC",  "sc",  "SCN", "scn", "G",
        "g",  "RG", "rg", "K",  "k",  "sh", "Do", "BI", "ID", "EI",  "BMC", "BDC", "EMC", "MP",
        "DP", "BX", "EX", "PS"};
    for (const char* text : kOperators) {
        const ContentKeyword kw = ClassifyKeyword(text);
        ASSERT_EQ(kw.kind, KeywordClass::e_operator) << text;
        // The round trip catches an operator classified as another one, such as "f*" taken for
        // "f", which the kind check above would let through.
        EXPECT_STREQ(OperatorName(kw.op), text);
    }
}

TEST(ContentOperatorTest, OtherKeywordsAreUnknownOrMalformed) {
    const struct {
        const char* keyword;
        KeywordClass kind;
    } cases[] = {
        // No operator starts with these bytes.
        {"foo", KeywordClass::e_unknown},
        {"x", KeywordClass::e_unknown},
        {"R", KeywordClass::e_malformed},  // the R family holds RG
        {"obj", KeywordClass::e_unknown},
        // A wrong second byte: unknown in the families that log it so...
        {"Bz", KeywordClass::e_unknown},
        {"T", KeywordClass::e_unknown},
        {"re0", KeywordClass::e_malformed},
        {"r", KeywordClass::e_unknown},
        {"bx", KeywordClass::e_unknown},
        {"Dx", KeywordClass::e_unknown},
        // ...malformed in the others.
        {"Q1", KeywordClass::e_malformed},
        {"C", KeywordClass::e_malformed},
        {"w0", KeywordClass::e_malformed},
        {"'x", KeywordClass::e_malformed},
        // Extra or missing bytes after an operator's start.
        {"Tjx", KeywordClass::e_malformed},
        {"reX", KeywordClass::e_malformed},
        {"BTT", KeywordClass::e_malformed},
        {"BM", KeywordClass::e_malformed},
        {"SCNN", KeywordClass::e_malformed},
        {"f**", KeywordClass::e_malformed},
        {"endstream", KeywordClass::e_endstream},
        {"endstreamx", KeywordClass::e_unknown},
        {"endobj", KeywordClass::e_unknown},
    };
    for (const auto& c : cases) {
        const ContentKeyword kw = ClassifyKeyword(c.keyword);
        EXPECT_EQ(kw.kind, c.kind) << c.keyword;
        // A rejected keyword carries no op whatever the reason, endstream included, so kind and op
        // must agree in each row.
        EXPECT_EQ(kw.op, ContentOp::e_none) << c.keyword;
    }
}

// The op comes from ClassifyKeyword, so a failure here can also mean the keyword was misread.
TEST(ContentOperatorTest, OperandCounts) {
    EXPECT_EQ(RequiredOperands(ClassifyKeyword("cm").op), 6);
    EXPECT_EQ(RequiredOperands(ClassifyKeyword("RG").op), 3);
    // The double quote operator takes word spacing, character spacing and a string.
    EXPECT_EQ(RequiredOperands(ClassifyKeyword("\"").op), 3);
    EXPECT_EQ(RequiredOperands(ClassifyKeyword("BDC").op), 2);
    EXPECT_EQ(RequiredOperands(ClassifyKeyword("Q").op), 0);
}

} // namespace
} // namespace vqz::PDF
