/*
 * Turns the bytes of an input into PDF objects on an operand stack. ReadObj reads one token, picks
 * a Lex method by its first byte and leaves the result on top of the stack; a token that is no
 * object stays in m_token for the caller to judge. Containers read their items through ReadObj
 * again and then fold the slots above their start into one object. The stack owns the direct
 * objects on it until a container or TakeObj takes them over. A null slot stands for a number
 * whose value is in m_values, and discarded numbers are kept for reuse.
 */
#include "SDF/Parser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <typeinfo>

#include "Common/Exception.h"
#include "Filters/Filter.h"
#include "Filters/MemoryFilter.h"
#include "Filters/RealNumber.h"
#include "SDF/Array.h"
#include "SDF/Bool.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Null.h"
#include "SDF/Number.h"
#include "SDF/ParserNumbers.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Str.h"

namespace vqz {
namespace SDF {

namespace {

constexpr uint32_t kWhite = e_white_space | e_token_end;
constexpr uint32_t kDelim = e_token_end | e_delimiter;

// Later assignments replace earlier ones, so the special bytes must follow the loop that marks the
// printable range. '%' ends a token without being a token of its own. Control bytes outside the
// white-space list and bytes above 0x7E keep class 0: they neither end a token nor count as white
// space, so they become part of it.
constexpr std::array<uint32_t, 256> MakeCharClass() {
    std::array<uint32_t, 256> t{};
    for (int c = 0x21; c <= 0x7E; ++c)
        t[c] = e_regular;
    for (int c : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20})
        t[c] = kWhite;
    t['%'] = e_token_end;
    t['#'] = 0;
    for (int c : {'(', ')', '/', '<', '>', '[', ']', '{', '}'})
        t[c] = kDelim;
    return t;
}

constexpr std::array<uint32_t, 256> kTable = MakeCharClass();

// The value of a hexadecimal digit, or -1.
inline int HexValue(int32_t c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

inline bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
inline bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Lowers the nesting level that a container raised when the container is
// done, also when building it fails.
class NestingGuard {
public:
    // Does not raise the level itself: the container raises it right after making the guard, and
    // the destructor takes that one step back.
    explicit NestingGuard(int32_t& level) : m_level(level) {}
    ~NestingGuard() { --m_level; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

private:
    int32_t& m_level;
};

// Operand-stack capacity at construction, and the token buffer's.
constexpr size_t kInitialStack = 256;
constexpr size_t kInitialToken = 1024;
// The string buffer keeps at most this much room between strings.
constexpr size_t kKeptStringRoom = 64 << 10;

} // namespace

constexpr std::array<uint32_t, 256> kCharClass = kTable;

// m_stream needs a filter to refer to before any input is attached, so it starts on the empty
// mp_no_input, which must therefore be declared ahead of it.
Parser::Parser(DocImpl* doc)
    : mp_doc(doc), mp_no_input(std::make_unique<Filters::MemoryFilter>(0, true)),
      m_stream(*mp_no_input) {
    m_operand_stack.reserve(kInitialStack);
    m_token.resize(kInitialToken);
    m_token[0] = 0;
}

Parser::Parser(DocImpl* doc, Filters::Filter& input) : Parser(doc) { AttachInput(input); }

// ClearStack may move numbers from the stack to the free list, so the list is deleted after it.
Parser::~Parser() {
    ClearStack();
    for (size_t i = 0; i < m_free_count; ++i)
        delete m_free_numbers[i];
}

// The window is released while the reader still refers to the old input; the assignment then
// replaces that reader.
void Parser::AttachInput(Filters::Filter& input) {
    m_stream.ReleaseWindow();
    m_stream = Filters::FilterReader(input);
}

Filters::FilterReader& Parser::GetReader() { return m_stream; }

bool Parser::TokenIs(const char* text) const { return std::strcmp(m_token.data(), text) == 0; }

void Parser::ReserveToken(size_t n) {
    if (m_token.size() < n)
        m_token.resize(n);
}

// Leaves out the ending zero, which the caller writes once the token is complete. The buffer at
// least doubles when it grows: 1023 bytes held and 10 to add need 1034, which takes a buffer of
// 1024 to 2048.
void Parser::AppendToken(const uint8_t* bytes, size_t n) {
    // Room for the bytes and the zero that ends the token.
    const size_t need = m_token_size + n + 1;
    if (need > m_token.size())
        m_token.resize(std::max(need, 2 * m_token.size()));
    std::memcpy(m_token.data() + m_token_size, bytes, n);
    m_token_size += n;
}

// Returns the next byte that matters without consuming it, or -1 at the end of the input. A
// comment is consumed with the first byte of its line end, and the loop then goes on because more
// white space or another comment may follow.
int32_t Parser::SkipWhiteSpaceAndComments() {
    for (;;) {
        size_t n = 0;
        const uint8_t* run = m_stream.Window(n);
        if (!run)
            return -1;
        size_t k = 0;
        while (k < n && (kTable[run[k]] & e_white_space))
            ++k;
        m_stream.Skip(k);
        if (k == n)
            continue;
        if (run[k] != '%')
            return run[k];
        int32_t c;
        do
            c = m_stream.Get();
        while (c >= 0 && c != '\r' && c != '\n');
    }
}

// Leaves the next token in m_token, ended by a zero. At the end of the input the token is empty,
// which ReadObj reports as no object. Since a delimiter is taken alone, "<<" arrives as "<" and
// the callers look at the byte after it.
void Parser::ReadToken() {
    for (;;) {
        size_t n = 0;
        const uint8_t* run = m_stream.Window(n);
        size_t k = 0;
        while (k < n && (kTable[run[k]] & e_white_space))
            ++k;
        if (k == n || run[k] == '%') {
            // White space to the end of the window, a comment, or the end of
            // the input; then the window starts with the token.
            m_stream.Skip(k);
            if (SkipWhiteSpaceAndComments() < 0) {
                m_token_size = 0;
                m_token[0] = 0;
                return;
            }
            continue;
        }
        // A delimiter is a token of its own; any other token runs to the next
        // token end, usually inside the window and within the buffer's room.
        const uint8_t* start = run + k;
        char* out = m_token.data();
        if (kTable[start[0]] & e_delimiter) {
            out[0] = static_cast<char>(start[0]);
            out[1] = 0;
            m_token_size = 1;
            m_stream.Skip(k + 1);
            return;
        }
        // One byte of the buffer is held back for the ending zero. The loop below can take its
        // first byte untested, because white space, '%' and delimiters were dealt with above.
        const size_t limit = std::min(n - k, m_token.size() - 1);
        size_t j = 0;
        do {
            out[j] = static_cast<char>(start[j]);
            ++j;
        } while (j < limit && !(kTable[start[j]] & e_token_end));
        m_token_size = j;
        m_stream.Skip(k + j);
        if (j == limit)
            ReadTokenRest();  // the window or the buffer ended first
        // Goes through m_token and not `out`, since ReadTokenRest may have moved the buffer.
        m_token[m_token_size] = 0;
        return;
    }
}

// Adds nothing when the token happened to end exactly at the limit, because the next byte is then
// already a token end. The end of the input ends the token too.
void Parser::ReadTokenRest() {
    size_t n = 0;
    while (const uint8_t* run = m_stream.Window(n)) {
        size_t k = 0;
        while (k < n && !(kTable[run[k]] & e_token_end))
            ++k;
        AppendToken(run, k);
        m_stream.Skip(k);
        if (k < n)
            break;
    }
}

// Consumes at most one line end (CR, LF or CR LF) and returns the byte after it unread. Of "\n\r"
// only the line feed goes.
int32_t Parser::SkipEOL() {
    int32_t c = m_stream.Peek();
    if (c == '\r') {
        m_stream.Get();
        c = m_stream.Peek();
    }
    if (c == '\n') {
        m_stream.Get();
        c = m_stream.Peek();
    }
    return c;
}

// Passes over one line end before the byte it consumes, so "\r\nA" gives 'A'.
int32_t Parser::ReadChar() {
    SkipEOL();
    return m_stream.Get();
}

void Parser::ThrowNestingExceeded() {
    // The run that reached the limit was left level by level without an
    // exception; one exception now stands for the whole run.
    const char* function = m_nesting_exceeded == e_dict_too_deep ? "vqz::SDF::Parser::LexDict"
                                                                 : "vqz::SDF::Parser::LexArray";
    // Cleared before the throw, or the next container read would return at once as if it too had
    // gone too deep.
    m_nesting_exceeded = e_within_limit;
    throw Common::Exception::Format("++m_max_nesting < gl_max_levels", __LINE__, __FILE__, function,
                                    "Exceeds maximum nesting level");
}

// True means the token was taken as an object. False means a keyword, a closing bracket or the end
// of the input, with the token left in m_token, or a nesting limit noted in m_nesting_exceeded. An
// array ended by a keyword is pushed but still gives false, so the container around it is offered
// the same keyword.
bool Parser::ReadObj() {
    ReadToken();
    const char* t = m_token.data();
    switch (t[0]) {
    case '(':
        LexLiteralString();
        return true;
    case ')':
        VQZ_THROW("')' is not matched");
    case '/':
        LexName();
        return true;
    case '<':
        // Only a '<' that follows directly opens a dictionary; with white space between them the
        // first one starts a hexadecimal string.
        if (m_stream.Peek() == '<')
            LexDict();
        else
            LexHexString();
        return true;
    case '[':
        return LexArray();
    case '+':
    case '-':
    case '.':
        LexNumber();
        return true;
    default:
        break;
    }
    if (IsDigit(static_cast<uint8_t>(t[0]))) {
        LexNumber();
        return true;
    }
    // The keywords that are objects, by length first: long runs of them
    // (nulls above all) cost no more than the bytes they take.
    const size_t n = GetTokenSize();
    if (n == 4 && std::memcmp(t, "null", 4) == 0) {
        PushObj(new Null());
        return true;
    }
    if ((n == 4 && std::memcmp(t, "true", 4) == 0) || (n == 5 && std::memcmp(t, "false", 5) == 0)) {
        PushObj(new Bool(t[0] == 't'));
        return true;
    }
    return false;
}

// Called before the level is raised, so a container opens only while the level it would get is
// below gl_max_levels. On refusal it only sets the flag: each enclosing container sees it after
// ReadObj and returns, its guard lowering the level. Objects read so far stay on the stack for the
// owner to clear.
bool Parser::NestingLimitReached(NestingExceeded kind) {
    if (m_max_nesting + 1 < gl_max_levels)
        return false;
    // The rest of the run of opening brackets goes with it.
    for (int32_t c = SkipWhiteSpaceAndComments(); c == '[' || c == '<';
         c = SkipWhiteSpaceAndComments())
        m_stream.Get();
    m_nesting_exceeded = kind;
    return true;
}

// The first '<' was the token read by ReadObj. Items pile up above `start` until ">>", or until
// ContainerOperator declines a token; the dictionary is then built from the pairs so far and the
// result is false. The empty token at the end of the input takes that second way as well.
bool Parser::LexDict() {
    if (NestingLimitReached(e_dict_too_deep))
        return false;
    NestingGuard nesting(m_max_nesting);
    ++m_max_nesting;
    m_stream.Get();  // the second '<'
    const size_t start = m_operand_stack.size();
    bool result = true;
    for (;;) {
        const bool object = ReadObj();
        // Tested before the token, because after a refused container m_token no longer tells what
        // follows in the input.
        if (m_nesting_exceeded != e_within_limit)
            return false;
        if (object)
            continue;
        if (TokenIs(">")) {
            // The closing '>' came as a single token, so its twin must be the very next byte; ">
            // >" fails.
            VQZ_CHECK(m_stream.Get() == '>', "'<<' is not matched");
            break;
        }
        const bool goes_on = ContainerOperator(m_token.data());
        // A keyword's operands must lie inside this container, also when it
        // ends the container (the objects above `start` become its items).
        VQZ_CHECK(m_operand_stack.size() >= start, "Reference expects two arguments");
        if (!goes_on) {
            result = false;
            break;
        }
    }
    const int64_t num_elements = static_cast<int64_t>(m_operand_stack.size() - start);
    VQZ_CHECK(num_elements>=0 && (num_elements % 2 == 0),
              "the number of key-value elements should be even");
    // Pairs from the top down: the value at i, its key below it.
    for (size_t pair = 0; pair < static_cast<size_t>(num_elements) / 2; ++pair) {
        // All keys are checked while the stack still owns every object, so a bad key leaves them
        // to be freed with the stack. With "/A 1 /B 2" above `start`, the first round finds 2 at i
        // and /B below it, the second 1 and /A.
        const size_t i = m_operand_stack.size() - 1 - 2 * pair;
        VQZ_CHECK(!m_operand_stack[i-1]->IsIndirect() && m_operand_stack[i-1]->IsName(),
                  "Bad key");
    }
    // A key given twice keeps its last value: later pairs replace earlier ones.
    auto dict = std::make_unique<Dict>();
    dict->AdoptEntries(m_operand_stack.data() + start, static_cast<size_t>(num_elements) / 2);
    // The dictionary owns the entries now, so the slots are dropped without destroying what they
    // point to.
    m_operand_stack.resize(start);
    PushObj(dict.release());
    return result;
}

// Works like LexDict, with "]" as its end and no rule on the number of items; "[]" gives an array
// of size 0. When a keyword ends it early, the items read so far still form the array.
bool Parser::LexArray() {
    if (NestingLimitReached(e_array_too_deep))
        return false;
    NestingGuard nesting(m_max_nesting);
    ++m_max_nesting;
    const size_t start = m_operand_stack.size();
    bool result = true;
    for (;;) {
        const bool object = ReadObj();
        if (m_nesting_exceeded != e_within_limit)
            return false;
        if (object)
            continue;
        if (TokenIs("]"))
            break;
        const bool goes_on = ContainerOperator(m_token.data());
        // A keyword's operands must lie inside this container, also when it
        // ends the container (the objects above `start` become its items).
        VQZ_CHECK(m_operand_stack.size() >= start, "Reference expects two arguments");
        if (!goes_on) {
            result = false;
            break;
        }
    }
    auto array = std::make_unique<Array>(m_operand_stack.size() - start);
    for (size_t i = start; i < m_operand_stack.size(); ++i) {
        array->PushBack(m_operand_stack[i]);
        // An item must have one owner at a time: if a later step throws, the array destroys what
        // it holds and clearing the stack passes over the null slots.
        m_operand_stack[i] = nullptr;
    }
    m_operand_stack.resize(start);
    PushObj(array.release());
    return result;
}

// The short form is tried first and ParseReal takes what it declines. A token that neither can
// read counts as 0 and does not stop the parse.
void Parser::LexNumber() {
    double value = 0;
    if (!Filters::ParseShortDecimal(m_token.data(), m_token_size, value) &&
        !Filters::ParseReal(m_token.data(), value))
        value = 0;
    PushNumber(value);
}

// Reads straight from the input after the '/', without skipping white space, so a '/' followed by
// a space gives an empty name. The byte that ends the name stays unread. In "A#42C" the escape
// gives 4 * 16 + 2 = 66, a 'B', and the name is "ABC".
void Parser::LexName() {
    std::string& text = m_name_text;
    text.clear();
    size_t n = 0;
    while (const uint8_t* run = m_stream.Window(n)) {
        // Plain bytes a window's run at a time; "#" escapes one by one.
        size_t k = 0;
        while (k < n && run[k] != '#' && !(kTable[run[k]] & e_token_end))
            ++k;
        text.append(reinterpret_cast<const char*>(run), k);
        m_stream.Skip(k);
        if (k == n)
            continue;
        if (run[k] != '#')
            break;
        m_stream.Get();
        int hi = HexValue(m_stream.Peek());
        // A '#' without two hexadecimal digits stands for itself: "#G" stays "#G", and "#4G" keeps
        // the digit already consumed.
        if (hi < 0) {
            text.push_back('#');
            continue;
        }
        int32_t first = m_stream.Get();
        int lo = HexValue(m_stream.Peek());
        if (lo < 0) {
            text.push_back('#');
            text.push_back(static_cast<char>(first));
            continue;
        }
        m_stream.Get();
        text.push_back(static_cast<char>(hi * 16 + lo));
    }
    // A "#00" ends the name's text.
    PushObj(new Name(text.c_str(), std::strlen(text.c_str())));
}

void Parser::PushString() {
    // Must come before the copy, since a subclass may change the bytes in place, as by decrypting
    // them.
    ProcessString(m_string_bytes);
    // An exact copy: the scratch buffer keeps its room for the next string,
    // unless a long string made it large.
    std::vector<uint8_t> bytes(m_string_bytes.begin(), m_string_bytes.end());
    if (m_string_bytes.capacity() > kKeptStringRoom)
        m_string_bytes = std::vector<uint8_t>();
    PushObj(new Str(std::move(bytes)));
}

// White space and comments may stand between any two digits, so a '%' here starts a comment. An
// odd last digit is the high half of a byte: "<48 6>" gives 0x48 and 0x60. Another byte, or the
// end of the input, throws "Bad String".
void Parser::LexHexString() {
    std::vector<uint8_t>& bytes = m_string_bytes;
    bytes.clear();
    for (;;) {
        SkipWhiteSpaceAndComments();
        int32_t c = m_stream.Get();
        if (c == '>')
            break;
        int hi = HexValue(c);
        if (hi < 0)
            VQZ_THROW("Bad String");
        SkipWhiteSpaceAndComments();
        c = m_stream.Get();
        if (c == '>') {
            bytes.push_back(static_cast<uint8_t>(hi << 4));
            break;
        }
        int lo = HexValue(c);
        if (lo < 0)
            VQZ_THROW("Bad String");
        bytes.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    PushString();
}

// Starts inside the opening parenthesis and ends at the one that balances it, so "(a(b)c)" gives
// a(b)c with the inner pair kept. An input that ends first throws "Corrupt string".
void Parser::LexLiteralString() {
    std::vector<uint8_t>& bytes = m_string_bytes;
    bytes.clear();
    int depth = 1;
    auto next = [this] {
        int32_t c = m_stream.Get();
        if (c < 0)
            VQZ_THROW("Corrupt string");
        return c;
    };
    for (;;) {
        // Bytes that stand for themselves go over a window's run at a time.
        size_t n = 0;
        if (const uint8_t* run = m_stream.Window(n)) {
            size_t k = 0;
            while (k < n && run[k] != '(' && run[k] != ')' && run[k] != '\\' && run[k] != '\r')
                ++k;
            bytes.insert(bytes.end(), run, run + k);
            m_stream.Skip(k);
        }
        // Either the special byte that stopped the run or, when the window ran out, the first byte
        // of the next one; the switch therefore has to cope with plain bytes too.
        int32_t c = next();
        switch (c) {
        case '(':
            ++depth;
            break;
        case ')':
            if (--depth == 0) {
                PushString();
                return;
            }
            break;
        // A bare CR and a CR LF both become one line feed, whatever line ends the input uses.
        case '\r':
            if (m_stream.Peek() == '\n')
                m_stream.Get();
            c = '\n';
            break;
        case '\\':
            c = next();
            switch (c) {
            case '\n':
                // A backslash before a line end joins the two lines: `continue` goes back to the
                // outer loop, so nothing is added.
                continue;
            case '\r':
                if (m_stream.Peek() == '\n')
                    m_stream.Get();
                continue;
            case 'b': c = 0x08; break;
            case 'f': c = 0x0C; break;
            case 'n': c = 0x0A; break;
            case 'r': c = 0x0D; break;
            case 't': c = 0x09; break;
            default:
                // Takes one to three octal digits and keeps the low 8 bits: "\101" gives 65, and
                // "\777" is 511 and gives 255. Any other byte stands for itself without its
                // backslash, so an escaped parenthesis is added without touching the depth.
                if (c >= '0' && c <= '7') {
                    int value = c - '0';
                    for (int i = 1; i < 3; ++i) {
                        int32_t d = m_stream.Peek();
                        if (d < '0' || d > '7')
                            break;
                        m_stream.Get();
                        value = value * 8 + (d - '0');
                    }
                    c = value & 0xFF;
                }
                break;
            }
            break;
        default:
            break;
        }
        bytes.push_back(static_cast<uint8_t>(c));
    }
}

// Searches kHeaderSearchBytes from the current position, so bytes ahead of the header are
// tolerated. Returns the position of the '%' and leaves the reader just after the header; for
// "%PDF-1.7" and a line feed that is 8 bytes further on. At least one byte must follow the last
// digit within the bytes read, or the header does not count.
uint64_t Parser::SkipHeader() {
    const uint64_t start = m_stream.Tell();
    std::vector<uint8_t> buf(kHeaderSearchBytes);
    const size_t n = static_cast<size_t>(m_stream.Read(buf.data(), buf.size()));
    // Matches "%", letters, "-", digits, ".", digits and then a byte that is
    // not a digit. A failed attempt goes on at the byte that broke it.
    size_t i = 0;
    while (i < n) {
        if (buf[i] != '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        auto run = [&](bool (*pred)(uint8_t)) {
            size_t from = j;
            while (j < n && pred(buf[j]))
                ++j;
            return j > from;
        };
        auto one = [&](uint8_t c) {
            if (j < n && buf[j] == c) {
                ++j;
                return true;
            }
            return false;
        };
        bool ok = run(IsLetter) && one('-') && run(IsDigit) && one('.') && run(IsDigit) && j < n;
        if (!ok) {
            // No byte matched between i and j can be a '%', so jumping to j misses no possible
            // start. When nothing matched, the step is one byte.
            i = j > i + 1 ? j : i + 1;
            continue;
        }
        if (j - i > kMaxHeaderLength)
            VQZ_THROW("Header not found");
        if (mp_doc)
            mp_doc->SetHeader(std::string(reinterpret_cast<const char*>(&buf[i]), j - i));
        // The search read well past the header, so the reader is put back to its end.
        m_stream.Seek(static_cast<int64_t>(start + j), Filters::Filter::e_begin);
        return start + i;
    }
    VQZ_THROW("Header not found");
}

// Gives up the token and operands, then the window before the filter under it is flushed. The
// nesting flag and the object budget are left as they are.
void Parser::Reset() {
    m_token_size = 0;
    m_token[0] = 0;
    ClearStack();
    m_stream.ReleaseWindow();
    m_stream.GetFilter().Flush();
}

// Takes over `obj` even when it refuses it, so callers may pass a released pointer. A refill that
// returns true must have raised the count above 0, as the decrement below would otherwise wrap
// around.
void Parser::PushObj(Obj* obj) {
    if (m_operand_stack.size() >= m_max_stack) {
        DestroyOwned(obj);
        VQZ_THROW("Too many operands");
    }
    if (*mp_objects_left == 0 && !RefillObjectBudget()) {
        DestroyOwned(obj);
        m_budget_spent = true;
        VQZ_THROW("Too many objects for the size of the input");
    }
    --*mp_objects_left;
    m_operand_stack.push_back(obj);
}

// Null switches to a private count so large that it acts as no limit. A given counter is used in
// place, not copied: it goes down with every push and must stay alive as long as the parser uses
// it.
void Parser::SetObjectBudget(uint64_t* objects_left) {
    m_no_budget = UINT64_MAX;
    mp_objects_left = objects_left ? objects_left : &m_no_budget;
    m_budget_spent = false;
}

Number* Parser::MakeNumber(double value) {
    if (m_free_count == 0)
        return new Number(value);
    Number* number = m_free_numbers[--m_free_count];
    number->Reset(value);
    return number;
}

void Parser::PushNumberSlow(double value) {
    const size_t size = m_operand_stack.size();
    // PushObj makes the decision in both cases. If a refill of the budget succeeds there, the
    // number stays on the stack as an object, even while unboxed numbers are on.
    if (size >= m_max_stack || *mp_objects_left == 0) {
        PushObj(new Number(value));  // throws
        return;
    }
    // Only at the outermost level, because a container takes over the pointers in its slots and
    // needs real objects. `size` is the index the new slot will get, so m_values must reach at
    // least size + 1; with 256 slots and 256 values it grows to 512.
    if (!m_values.empty() && m_max_nesting == 0) {
        // Unboxed numbers on, and the values ran out of room.
        m_values.resize(std::max(2 * m_values.size(), size + 1));
        m_values[size] = value;
        --*mp_objects_left;
        m_operand_stack.push_back(nullptr);
        return;
    }
    Number* number = MakeNumber(value);
    --*mp_objects_left;
    // Until the push succeeds nothing else owns the number, so a failed growth of the stack has to
    // delete it here.
    try {
        m_operand_stack.push_back(number);
    } catch (...) {
        delete number;
        throw;
    }
}

// Null slots are turned into objects first, since switching off throws away the values they stand
// for. A non-empty m_values is itself the sign that the mode is on, and it starts with room for as
// many slots as the stack can hold without growing.
void Parser::SetUnboxedNumbers(bool on) {
    BoxStack();
    if (!on)
        m_values = std::vector<double>();
    else if (m_values.empty())
        m_values.resize(std::max(m_operand_stack.capacity(), kInitialStack));
}

double Parser::NumberOf(const Obj& obj) { return obj.GetNumber(); }

// Charges nothing to the object budget: the number was counted when its null slot was pushed.
Obj* Parser::BoxSlot(size_t i) {
    Number* number = MakeNumber(m_values[i]);
    m_operand_stack[i] = number;
    return number;
}

void Parser::BoxStack() {
    for (size_t i = 0; i < m_operand_stack.size(); ++i)
        if (!m_operand_stack[i])
            BoxSlot(i);
}

inline void Parser::Discard(Obj* obj) {
    // A bare number needs nothing. Only a free-standing number is kept: a
    // reference is never owned, and anything else is destroyed as usual.
    if (!obj)
        return;
    // The type must be exactly Number, as MakeNumber hands these objects out again as plain
    // numbers. An object with an owner belongs to its container and must not be reused. Once the
    // list is full, further numbers are destroyed.
    if ( typeid(*obj) == typeid(Number) && !obj->GetOwner() &&
        m_free_count < kMaxFreeNumbers) {
        m_free_numbers[m_free_count++] = static_cast<Number*>(obj);
        return;
    }
    DestroyOwned(obj);
}

// Does nothing on an empty stack, unlike TakeObj, which throws.
void Parser::PopObj() {
    if (m_operand_stack.empty())
        return;
    Discard(m_operand_stack.back());
    m_operand_stack.pop_back();
}

void Parser::ClearStack() {
    // From the top down, as PopObj would.
    for (size_t i = m_operand_stack.size(); i > 0; --i)
        Discard(m_operand_stack[i - 1]);
    m_operand_stack.clear();
}

void Parser::ReserveStack(size_t n) { m_operand_stack.reserve(n); }

void Parser::StackTooShort() {
    VQZ_THROW("The operand stack is too short");
}

// Ownership of a direct object passes to the caller. A bare number is made into an object before
// its slot goes, so the result is not null.
Obj* Parser::TakeObj() {
    VQZ_CHECK(!m_operand_stack.empty(), "The operand stack is empty");
    Obj* obj = m_operand_stack.back();
    if (!obj)
        obj = BoxSlot(m_operand_stack.size() - 1);
    m_operand_stack.pop_back();
    return obj;
}

// The base knows no keyword, so any token that is not an object ends the container being read. A
// subclass returns true for one it has handled, and reading goes on.
bool Parser::ContainerOperator(const char*) { return false; }

// Returns the value just as the dictionary stores it, so a reference comes back as the reference
// itself; null when no key matches.
Obj* Parser::StoredValue(Obj& dict, const char* key) {
    for (auto it = dict.DictBegin(); it != dict.DictEnd(); ++it)
        if (std::strcmp(it->first->GetName(), key) == 0)
            return it->second;
    return nullptr;
}

// False when the top two operands are plain numbers, as a reference needs. Otherwise true, and a
// number that sits on top of a finished reference is dropped: in "5 0 R 0 R" the second R removes
// the lone 0 and the first reference stays.
bool Parser::DropStrayReference() {
    const size_t n = m_operand_stack.size();
    if (n >= 2 && IsDirectNumber(GetStackObj(0)) && IsDirectNumber(GetStackObj(1)))
        return false;
    if (n >= 2 && IsDirectNumber(GetStackObj(0)) && GetStackObj(1)->IsIndirect())
        PopObj();
    return true;
}

bool Parser::IsStrayArrayEnd(const char* token) { return token[0] == ']' && token[1] == '\0'; }

// Strings stay as read unless a subclass changes them.
void Parser::ProcessString(std::vector<uint8_t>&) {}

} // namespace SDF
} // namespace vqz
