/*
 * Feeds short PDF texts to the parser and checks the objects left on its operand stack, the raw
 * tokens, or the message of the exception it throws. Most tests build a Parsed, which joins a
 * trickling input to a parser, call GetObj to push the next object, and compare its written form
 * with the expected text. Several repeat a text with tiny windows, since the result must not
 * depend on where the input is cut. The stack carries over from one GetObj call to the next, even
 * past an exception, until ClearStack or Reset empties it.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SDF/Parser.h"
#include "SDF/ObjParser.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Number.h"
#include "SDF/Str.h"
#include "FakeDocument.h"
#include "ParserTestUtil.h"

namespace vqz::SDF::testing {
namespace {

// Parses `text` (through windows of `chunk` bytes) and keeps the parser.
struct Parsed {
    Parsed(const std::string& text, uint64_t chunk = 4096)
        : input(text, chunk), parser(nullptr, input) {}
    // Declared before the parser because members are built in declaration order and the parser's
    // constructor is given this input.
    TrickleInput input;
    Parser parser;
};

// The PDF syntax of the one object `text` parses into.
std::string ParseOne(const std::string& text, uint64_t chunk = 4096) {
    Parsed p(text, chunk);
    // EXPECT rather than ASSERT, since the ASSERT macros cannot be used in a function that returns
    // a value. The size test in the return then keeps a failed parse from reading an empty stack.
    EXPECT_TRUE(p.parser.GetObj()) << text;
    EXPECT_EQ(p.parser.GetStackSize(), 1u) << text;
    return p.parser.GetStackSize() ? Written(*p.parser.GetStackObj()) : "";
}

std::string Bytes(const Obj& s) {
    // Built from pointer and size, so a zero byte inside the string does not cut it short.
    return std::string(reinterpret_cast<const char*>(s.GetBuffer()), s.Size());
}

std::string ParseError(const std::string& text) {
    Parsed p(text);
    // Goes on until GetObj answers false, so an error behind the first object is found too. A text
    // that parses without an exception gives "", which the nesting tests rely on.
    return ThrownMessage([&] { while (p.parser.GetObj()) {} });
}

TEST(ParserTest, ScalarsAndContainers) {
    // Malformed numbers come out as 0 instead of failing: 1e5, 12abc and 1.2.3 all do, while --3
    // still reads as -3. 3000000000 lies above the signed 32-bit range and must keep its value. In
    // the last case /A#00B counts as the same key as /A, so 2 replaces 1.
    struct Case {
        const char* text;
        const char* written;
    } cases[] = {
        {"true", "true"},
        {"false", "false"},
        {"null", "null"},
        {"  % comment\n 42", "42"},
        {"-3.5", "-3.5"},
        {"+5", "5"},
        {"--3", "-3"},
        {"1e5", "0"},
        {"12abc", "0"},
        {"1.2.3", "0"},
        {".", "0"},
        {"-", "0"},
        {"3000000000", "3000000000"},
        {"/Name", "/Name"},
        {"/A#20B", "/A#20B"},
        {"/ ", "/"},
        {"[1 [2] /x]", "[1 [2] /x]"},
        {"[]", "[]"},
        {"<</A 1 /B [true] /C <</D null>>>>", "<</A 1/B[true]/C<</D null>>>>"},
        {"<</A 1 /A 2>>", "<</A 2>>"},
        // Later keys replace earlier ones wherever they stand; keys that
        // share a prefix stay apart, in byte order.
        {"<</Ab 1 /A 2 /Abc 3 /A 4 /Ab 5>>", "<</A 4/Ab 5/Abc 3>>"},
        {"<</Zz 1 /Type /X /Zz [2] /Type /Y>>", "<</Type/Y/Zz[2]>>"},
        {"<</A#00B 1 /A 2>>", "<</A 2>>"},
    };
    // 4096 holds each of these texts in one window; 1 puts a seam between every two bytes.
    for (const auto& c : cases)
        for (uint64_t chunk : {4096u, 1u})
            EXPECT_EQ(ParseOne(c.text, chunk), c.written) << c.text << " chunk " << chunk;
}

// A large dictionary with every key given twice keeps the last value of
// each, in key order (the sorted entries are written as they are kept).
TEST(ParserTest, ManyKeysEachGivenTwice) {
    std::string text = "<<";
    std::map<std::string, int> expected;
    for (int round = 0; round < 2; ++round)
        for (int i = 999; i >= 0; --i) {
            // The number after the x makes each key unique, while i % 37 gives many keys a common
            // start. For i = 999 the key is K0x999, with value 999 in round 0 and 10999 in round
            // 1; only 10999 may remain.
            const std::string key = "K" + std::to_string(i % 37) + "x" + std::to_string(i);
            const int value = round * 10000 + i;
            text += "/" + key + " " + std::to_string(value) + " ";
            expected[key] = value;
        }
    text += ">>";
    std::string written = "<<";
    // std::map walks its string keys in byte order, the order the parser must keep its entries in.
    for (const auto& [key, value] : expected)
        written += "/" + key + " " + std::to_string(value);
    written += ">>";
    EXPECT_EQ(ParseOne(text), written);
}

TEST(ParserTest, NamesKeepBrokenEscapesAndEndAtComments) {
    // An escape is decoded only when two hex digits follow the #. In "/A#2 x" the space comes
    // after one digit, so the # and the 2 stay in the name as they are.
    struct Case {
        const char* text;
        std::string name;
    } cases[] = {
        {"/A#20B", "A B"},
        {"/A#2 x", "A#2"},
        {"/A#zz", "A#zz"},
        {"/a%comment\n", "a"},
        {"/#41#42", "AB"},
    };
    for (const auto& c : cases) {
        Parsed p(c.text);
        ASSERT_TRUE(p.parser.GetObj()) << c.text;
        EXPECT_EQ(p.parser.GetStackObj()->GetName(), c.name) << c.text;
    }
    // The comment after a name is skipped by the next token.
    Parsed p("/a%rest of line\n7");
    ASSERT_TRUE(p.parser.GetObj());
    // The second call pushes 7 above the name, and GetStackObj without an index reads the top.
    ASSERT_TRUE(p.parser.GetObj());
    EXPECT_EQ(p.parser.GetStackObj()->GetNumber(), 7);
}

TEST(ParserTest, Strings) {
    // In hex strings an odd last digit is completed with 0, so <41 4> gives 0x41 0x40, "A@". Octal
    // escapes take at most three digits: \1234 is \123, an S, followed by a plain 4. \777 is 511
    // and keeps its low eight bits, 0xFF. Both CR LF and a lone CR become one LF, a backslash
    // before a line end removes it, and an unknown escape such as \q loses only its backslash.
    struct Case {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"<4 1>", "A"},
        {"<41 4>", "A@"},
        {"<4%comment\n1 42>", "AB"},
        {"<>", ""},
        {"(a\\\nb)", "ab"},
        {"(a(b)c)", "a(b)c"},
        {"(\\53)", "+"},
        {"(\\101\\0x\\777)", std::string("A\0x\xFF", 4)},
        {"(\\1234)", "S4"},
        {"(a\r\nb)", "a\nb"},
        {"(a\rb\nc)", "a\nb\nc"},
        {"(a\\\r\nb)", "ab"},
        {"(\\b\\f\\n\\r\\t\\(\\)\\\\\\q)", "\b\f\n\r\t()\\q"},
    };
    for (const auto& c : cases)
        for (uint64_t chunk : {4096u, 1u}) {
            Parsed p(c.text, chunk);
            ASSERT_TRUE(p.parser.GetObj()) << c.text;
            EXPECT_EQ(Bytes(*p.parser.GetStackObj()), c.bytes) << c.text << " chunk " << chunk;
        }
}

TEST(ParserTest, Errors) {
    // <</A>> holds one element, so it fails on the count; <<1 2>> has an even count but starts
    // with a number where a name must be. One > followed by x, or by the end of the input, does
    // not close a dictionary.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {")", "')' is not matched"},
        {"<</A>>", "the number of key-value elements should be even"},
        {"<<1 2>>", "Bad key"},
        {"<</A 1>x", "'<<' is not matched"},
        {"<</A 1>", "'<<' is not matched"},
        {"<4G>", "Bad String"},
        {"<41", "Bad String"},
        {"(abc", "Corrupt string"},
        {"(abc\\", "Corrupt string"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseError(c.text), c.message) << c.text;
}

TEST(ParserTest, ErrorsCarryTheirConditions) {
    Parsed p("<<1 2>>");
    try {
        p.parser.GetObj();
        FAIL();
    } catch (const Common::Exception& e) {
        // The text is the source of the parser's own check, so rewording that condition or
        // renaming LexDict breaks this test even if the behaviour stays the same.
        EXPECT_EQ(e.GetConditionalExpression(),
                  "!m_operand_stack[i-1]->IsIndirect() && m_operand_stack[i-1]->IsName()");
        EXPECT_EQ(e.GetFunction(), "vqz::SDF::Parser::LexDict");
    }
    // Objects pushed before the failure stay on the stack until cleared.
    EXPECT_EQ(p.parser.GetStackSize(), 2u);
    p.parser.ClearStack();
    EXPECT_EQ(p.parser.GetStackSize(), 0u);
}

TEST(ParserTest, KeywordsEndGetObj) {
    // A reference split across one-byte windows: two numbers, then "R".
    Parsed p("12 0 R", 1);
    EXPECT_TRUE(p.parser.GetObj());
    EXPECT_TRUE(p.parser.GetObj());
    // False means a keyword or the end of the input. The token tells them apart: here it is R, and
    // after the next call its size is 0.
    EXPECT_FALSE(p.parser.GetObj());
    EXPECT_STREQ(p.parser.GetToken(), "R");
    EXPECT_EQ(p.parser.GetStackSize(), 2u);
    // Indexes count down from the top, so 0 is the generation-like 0 pushed last and 1 is the 12
    // below it.
    EXPECT_EQ(p.parser.GetStackObj(1)->GetNumber(), 12);
    EXPECT_FALSE(p.parser.GetObj());
    EXPECT_EQ(p.parser.GetTokenSize(), 0u);  // end of input

    // Inside an array the base parser hands the keyword back: the array ends.
    Parsed a("[1 2 foo 3]");
    // The array is still pushed with the elements read so far, although the answer is false.
    // Callers therefore cannot take false to mean that the stack is unchanged.
    EXPECT_FALSE(a.parser.GetObj());
    EXPECT_STREQ(a.parser.GetToken(), "foo");
    EXPECT_EQ(Written(*a.parser.GetStackObj()), "[1 2]");

    // A dictionary ended by a keyword is still pushed, and GetObj answers true.
    Parsed d("<</A 1 foo");
    EXPECT_TRUE(d.parser.GetObj());
    EXPECT_EQ(Written(*d.parser.GetStackObj()), "<</A 1>>");
}

// A subclass that consumes "R" inside containers, as the object parser does.
class RefParser : public Parser {
public:
    using Parser::Parser;
    // Answering true tells the parser that the keyword is used up and the container goes on; false
    // leaves the base behaviour, which ends it. For [1 5 0 R the two pops remove 0 and 5, and one
    // string takes their place after the 1.
    bool ContainerOperator(const char* token) override {
        if (std::string(token) != "R")
            return false;
        PopObj();
        PopObj();
        PushObj(new Str("ref"));
        return true;
    }
    // Changes the bytes in place before they become an object. Flipping bit 0x20 swaps the case of
    // ASCII letters, so (ab) turns into AB and <4142>, which is AB, into ab. This shows that both
    // string forms pass through here, while the pushed "ref" does not.
    void ProcessString(std::vector<uint8_t>& bytes) override {
        for (auto& b : bytes)
            b = static_cast<uint8_t>(b ^ 0x20);
    }
};

TEST(ParserTest, SubclassesSeeKeywordsAndStrings) {
    TrickleInput in("[1 5 0 R (ab) <4142>]", 3);
    RefParser p(nullptr, in);
    ASSERT_TRUE(p.GetObj());
    EXPECT_EQ(Written(*p.GetStackObj()), "[1 (ref) (AB) (ab)]");
}

std::string Nested(int levels, char open, char close, const char* inner = "") {
    std::string s(levels, open);
    s += inner;
    s += std::string(levels, close);
    return s;
}

TEST(ParserTest, NestingLimit) {
    EXPECT_EQ(ParseError(Nested(999, '[', ']')), "");
    // The level is raised before it is compared with the limit, so 999 open containers pass and
    // the 1000th fails.
    EXPECT_EQ(ParseError(Nested(1000, '[', ']')), "Exceeds maximum nesting level");
    std::string dicts;
    for (int i = 0; i < 999; ++i)
        dicts += "<</A ";
    // Each dictionary closes with two characters, hence 999 * 2. Wrapping the result in one more
    // dictionary below makes the 1000th level.
    dicts += "1" + std::string(999 * 2, '>');
    EXPECT_EQ(ParseError(dicts), "");
    EXPECT_EQ(ParseError("<</A " + dicts + ">>"), "Exceeds maximum nesting level");

    // The level falls back after a failure, so the parser can go on.
    Parsed p(Nested(1000, '[', ']') + " " + Nested(999, '[', ']'));
    EXPECT_THROW(p.parser.GetObj(), Common::Exception);
    EXPECT_EQ(p.parser.GetNestingLevel(), 0);
}

TEST(ParserTest, OneFailureRejectsTheWholeRunThatReachedTheLimit) {
    for (const std::string open : {"[", "<<", "[ <<"}) {
        SCOPED_TRACE(open);
        std::string run;
        // With "[ <<" this makes 10,000 openers, otherwise 5,000, all far beyond the limit. If the
        // parser stopped right at the failing opener, the next GetObj would meet the rest of the
        // run and fail again.
        for (int i = 0; i < 5000; ++i)
            run += open;
        Parsed p(run + "\n(after)", 100);
        try {
            p.parser.GetObj();
            ADD_FAILURE() << "no exception";
        } catch (const Common::Exception& e) {
            EXPECT_EQ(e.GetMessage(), "Exceeds maximum nesting level");
            EXPECT_EQ(e.GetConditionalExpression(), "++m_max_nesting < gl_max_levels");
            // In the mixed run arrays stand at odd levels and dictionaries at even ones, so the
            // 1000th opener is a dictionary and LexDict reports the error.
            EXPECT_EQ(e.GetFunction(), open == "[" ? "vqz::SDF::Parser::LexArray"
                                                   : "vqz::SDF::Parser::LexDict");
        }
        EXPECT_EQ(p.parser.GetNestingLevel(), 0);
        p.parser.ClearStack();
        // Succeeds only if the whole run was consumed by the one failure, leaving the string after
        // it as the next object.
        ASSERT_TRUE(p.parser.GetObj());
        EXPECT_EQ(Written(*p.parser.GetStackObj()), "(after)");
    }
}

void* ParseDeep(void* result) {
    *static_cast<std::string*>(result) = ParseError(std::string(100000, '['));
    return nullptr;
}

TEST(ParserTest, DeepInputEndsWithTheNestingErrorOnASmallStack) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // A small stack makes runaway recursion crash here instead of passing unnoticed on a roomy
    // default one. std::thread offers no way to set the size, hence pthread.
    pthread_attr_setstacksize(&attr, 512 * 1024);
    std::string result;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, ParseDeep, &result), 0);
    // The thread writes into the local result, so it must have ended before that string is read or
    // goes out of scope.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(result, "Exceeds maximum nesting level");
}

TEST(ParserTest, PoppingKeepsReferences) {
    FakeDocument doc;
    Indirect* ref = doc.Add(new Number(5));
    Parser parser(nullptr);
    EXPECT_FALSE(parser.HasInput());
    parser.PushObj(ref);
    parser.PushNumber(1);
    parser.ClearStack();
    // Reading the number after the stack was cleared shows that clearing did not delete the
    // indirect object, which belongs to the document.
    EXPECT_EQ(ref->GetNumber(), 5);
    EXPECT_FALSE(parser.GetObj());  // no input: the empty token
}

// Tokens read alike whatever the window size: across window seams, after
// comments, and longer than the token buffer's first room (1,024 bytes).
TEST(ParserTest, TokensAcrossWindowsAndLongTokens) {
    const std::string long_keyword(3000, 'k');
    // 1,503 characters long, so a number as well as a keyword outgrows the token buffer's first
    // room.
    const std::string long_number = "1" + std::string(1500, '0') + ".5";
    const std::string text = "12.5 -3 re%c\n f\n" + long_keyword + "\r\n/N[" + long_number +
                             " ]<<x>>   % tail\nQ";
    // Tokens are smaller than objects: the slash is apart from its name, and << arrives as two
    // separate < tokens. The last, empty entry is the end of the input.
    const std::vector<std::string> expected = {"12.5", "-3", "re", "f", long_keyword, "/",
                                               "N", "[", long_number, "]", "<", "<",
                                               "x", ">", ">", "Q", ""};
    // 1023 and 1024 put the first window seam just before and exactly at the buffer's first size.
    for (uint64_t chunk : {1u, 2u, 3u, 7u, 1023u, 1024u, 4096u}) {
        Parsed p(text, chunk);
        for (const std::string& token : expected) {
            p.parser.ReadToken();
            EXPECT_EQ(p.parser.GetToken(), token) << "chunk " << chunk;
            EXPECT_EQ(p.parser.GetTokenSize(), token.size()) << "chunk " << chunk;
        }
    }
}

// Numbers popped from the stack are reused by later pushes: every pushed
// value reads back, and a number taken off the stack belongs to its taker.
TEST(ParserTest, ReusedNumbersKeepTheirValues) {
    Parser parser(nullptr);
    std::unique_ptr<Obj> taken;
    for (int round = 0; round < 3; ++round) {
        // More numbers than the parser keeps for reuse.
        const int count = static_cast<int>(Parser::kMaxFreeNumbers) * 2 + round;
        // A fraction of 0.25 is exact in binary, so the values can be compared for equality.
        for (int i = 0; i < count; ++i)
            parser.PushNumber(round * 1000 + i + 0.25);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(parser.GetStackObj(static_cast<size_t>(count - 1 - i))->GetNumber(),
                      round * 1000 + i + 0.25);
        // Takes the top number before the rest goes back for reuse. Round 2 then pushes new
        // values, which must not overwrite the taken one.
        if (round == 1)
            taken.reset(parser.TakeObj());
        parser.PopObj();
        parser.ClearStack();
    }
    ASSERT_TRUE(taken);
    // Round 1 pushes 2 * kMaxFreeNumbers + 1 numbers, so its last i is 2 * kMaxFreeNumbers.
    EXPECT_EQ(taken->GetNumber(), 1000 + Parser::kMaxFreeNumbers * 2 + 0.25);  // round 1's top

    // The budget still counts reused numbers.
    uint64_t left = 2;
    parser.SetObjectBudget(&left);
    parser.PushNumber(1);
    parser.PushNumber(2);
    // The budget of 2 is used up by the first two pushes. The third throws and leaves the stack at
    // two entries.
    EXPECT_THROW(parser.PushNumber(3), Common::Exception);
    EXPECT_TRUE(parser.ObjectBudgetSpent());
    EXPECT_EQ(parser.GetStackSize(), 2u);
}

TEST(ParserTest, BareNumbersReadAsValuesAndBecomeObjectsOnDemand) {
    // Outside containers numbers stay values; more of them than the values
    // had room for at first; arrays and dictionaries still hold objects.
    std::string text = "[1 -2.5] <</K 3>> /N";
    for (int i = 0; i < 600; ++i)
        text += " " + std::to_string(i) + ".5";
    Parsed p(text, 7);
    p.parser.SetUnboxedNumbers(true);
    while (p.parser.GetObj()) {}
    // 600 numbers plus the array, the dictionary and the name. The numbers came last, so they fill
    // indexes 0 to 599 and the three objects lie at 600 to 602.
    ASSERT_EQ(p.parser.GetStackSize(), 603u);
    for (size_t i = 0; i < 600; ++i)
        ASSERT_EQ(p.parser.GetStackNumber(i), 599.5 - static_cast<double>(i));
    EXPECT_EQ(Written(*p.parser.GetStackObj(600)), "/N");
    EXPECT_EQ(Written(*p.parser.GetStackObj(601)), "<</K 3>>");
    EXPECT_EQ(Written(*p.parser.GetStackObj(602)), "[1 -2.5]");
    EXPECT_THROW(p.parser.GetStackNumber(600), Common::Exception);  // a name
    EXPECT_THROW(p.parser.GetStackNumber(603), Common::Exception);  // below the stack

    // An object asked for stays the stack's; a taken one is the caller's.
    Obj* top = p.parser.GetStackObj(0);
    EXPECT_EQ(top->GetNumber(), 599.5);
    // The same pointer again: the object made on the first request is kept in the stack, and its
    // value can still be read as a plain number.
    EXPECT_EQ(p.parser.GetStackObj(0), top);
    EXPECT_EQ(p.parser.GetStackNumber(0), 599.5);
    p.parser.PopObj();
    std::unique_ptr<Obj> taken(p.parser.TakeObj());
    EXPECT_EQ(taken->GetNumber(), 598.5);
    // Turns the values still on the stack into objects. 599.5 was popped and 598.5 taken, so 597.5
    // is now on top.
    p.parser.BoxStack();
    EXPECT_EQ(p.parser.GetStackObj(0)->GetNumber(), 597.5);
    p.parser.ClearStack();

    // The limits hold for values as for objects.
    Parsed limited("1 2 3", 2);
    limited.parser.SetUnboxedNumbers(true);
    limited.parser.SetMaxStackSize(2);
    EXPECT_TRUE(limited.parser.GetObj());
    EXPECT_TRUE(limited.parser.GetObj());
    EXPECT_EQ(ThrownMessage([&] { limited.parser.GetObj(); }), "Too many operands");
    limited.parser.ClearStack();
    uint64_t left = 1;
    limited.parser.SetObjectBudget(&left);
    limited.parser.PushNumber(1);
    EXPECT_THROW(limited.parser.PushNumber(2), Common::Exception);
    EXPECT_TRUE(limited.parser.ObjectBudgetSpent());
    EXPECT_EQ(limited.parser.GetStackNumber(0), 1);
}

TEST(ParserTest, ReadCharAndSkipEOL) {
    Parsed p("\r\nab\nc\rd");
    // ReadChar passes over line ends and consumes the byte it returns. SkipEOL also passes over
    // them but only looks at the next byte, which is why b and d are each seen twice.
    EXPECT_EQ(p.parser.ReadChar(), 'a');
    EXPECT_EQ(p.parser.SkipEOL(), 'b');
    EXPECT_EQ(p.parser.ReadChar(), 'b');
    EXPECT_EQ(p.parser.ReadChar(), 'c');
    EXPECT_EQ(p.parser.SkipEOL(), 'd');
    EXPECT_EQ(p.parser.ReadChar(), 'd');
    EXPECT_EQ(p.parser.ReadChar(), -1);
}

TEST(ParserTest, SkipHeader) {
    // The offset counts the bytes before the % that starts the header: 7 for "garbage". A failed
    // candidate does not end the search. %PDF-1 lacks the point and minor digit, so the header on
    // the next line is found at 7, and in %%PDF-1.5 the second % starts it. A header behind 4,090
    // other bytes is not found.
    struct Case {
        std::string text;
        std::string header;  // "" when none is found
        uint64_t offset;
    } cases[] = {
        {"%PDF-1.7\n1 0 obj", "%PDF-1.7", 0},
        {"garbage%PDF-1.4\n1 0 obj", "%PDF-1.4", 7},
        {"%FDF-1.2 1 0 obj", "%FDF-1.2", 0},
        {"%RES-1.0\r1 0 obj", "%RES-1.0", 0},
        {"%%PDF-1.5\n1 0 obj", "%PDF-1.5", 1},
        {"%PDF-1\n%PDF-2.0\n1 0 obj", "%PDF-2.0", 7},
        {"%PDF-1\n", "", 0},
        {"%ABCDEFGHIJKLMNOP-1.0\n", "", 0},
        {std::string(4090, 'x') + "%PDF-1.7\n", "", 0},
        {"%PDF-1.7", "", 0},  // the byte after the version must be there
    };
    for (const auto& c : cases) {
        // The parser needs a document here because SkipHeader stores the header text in it.
        DocImpl doc(nullptr);
        auto input = InputOf(c.text);
        Parser parser(&doc, *input);
        if (c.header.empty()) {
            EXPECT_EQ(ThrownMessage([&] { parser.SkipHeader(); }), "Header not found") << c.text;
            continue;
        }
        EXPECT_EQ(parser.SkipHeader(), c.offset) << c.text;
        EXPECT_EQ(doc.GetHeader(), c.header);
        // Parsing goes on right behind the header, so the first object is the 1 of "1 0 obj".
        parser.GetObj();
        EXPECT_EQ(parser.GetStackObj()->GetNumber(), 1) << c.text;
    }
}

TEST(ParserTest, ResetHandsBackTheInput) {
    auto input = InputOf("1 2 3 4");
    Parser parser(nullptr, *input);
    parser.GetObj();
    parser.GetObj();
    // Two objects used the three bytes "1 2", and the input is put back to that place however far
    // the parser had read ahead.
    parser.Reset();
    EXPECT_EQ(parser.GetStackSize(), 0u);
    EXPECT_EQ(parser.GetTokenSize(), 0u);
    // The input stands right after what the parser used: " 3 4" remains.
    EXPECT_EQ(input->Tell(), 3u);
    // Moving the input by hand works after Reset because the parser no longer holds bytes of its
    // old window; otherwise it would go on with 3.
    input->Seek(0, Filters::Filter::e_begin);
    ASSERT_TRUE(parser.GetObj());
    EXPECT_EQ(parser.GetStackObj()->GetNumber(), 1);
}

} // namespace
} // namespace vqz::SDF::testing
