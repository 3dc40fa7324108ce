// The lexer and object builder of PDF syntax.
//
// A parser reads bytes from an input filter, cuts them into tokens and builds
// objects on its operand stack: scalars directly, dictionaries and arrays
// from the objects pushed inside them. Keywords that are not objects ("R",
// "obj", "stream", content operators, braces) end GetObj with false and stay
// in the token buffer for the caller; inside a container they go to the
// virtual ContainerOperator of a subclass.
//
// Objects on the stack are free-standing and owned by the stack until they
// are popped. A parser is used by one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Filters/FilterReader.h"

namespace vqz {
namespace Filters {
class Filter;
}
namespace SDF {

class Obj;
class Number;
class DocImpl;

// Class bits of a byte in PDF syntax.
enum CharClass : uint32_t {
    e_white_space = 1,  // blank, tab, line ends, form feed, zero
    e_token_end = 2,    // ends a token (white space, '%', delimiters)
    e_regular = 4,      // written unchanged inside a name
    e_delimiter = 8,    // a token of one byte
};

// One class word per byte value.
extern const std::array<uint32_t, 256> kCharClass;

class Parser {
public:
    // Dictionaries and arrays nest at most this deep (999 levels accepted);
    // it also bounds the recursion of the builders.
    static constexpr int32_t gl_max_levels = 1000;
    // A header ("%" through the last version digit) is searched for in this
    // many leading bytes of a file.
    static constexpr uint32_t kHeaderSearchBytes = 4096;
    // A longer match is not taken for a header.
    static constexpr uint32_t kMaxHeaderLength = 20;

    explicit Parser(DocImpl* doc);
    // `input` is read, not owned; it must outlive the parser (or be replaced
    // with AttachInput first).
    Parser(DocImpl* doc, Filters::Filter& input);
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    virtual ~Parser();

    // Reads from `input` from now on (not owned). The bytes the previous
    // input's reader held are handed back to it first.
    void AttachInput(Filters::Filter& input);
    bool HasInput() const { return &m_stream.GetFilter() != mp_no_input.get(); }

    // Reads one token; when it begins an object, builds and pushes the object
    // and answers true (for an array: whether it ended with "]"). False when
    // the token is a keyword, which stays in the token buffer.
    bool GetObj() {
        const bool result = ReadObj();
        if (m_nesting_exceeded != e_within_limit)
            ThrowNestingExceeded();
        return result;
    }
    // Reads the next token into the token buffer (empty at end of input).
    void ReadToken();
    // Skips one end-of-line sequence at the current position, then reads and
    // returns the next byte; -1 at end of input.
    int32_t ReadChar();
    // Skips one end-of-line sequence at the current position and returns the
    // byte that follows without taking it; -1 at end of input.
    int32_t SkipEOL();

    // Finds the file header within the first bytes from the current position,
    // stores it as the document's header text and positions the input after
    // it. Returns the offset of its "%" in the input. Needs a seekable input.
    uint64_t SkipHeader();

    // Empties the token buffer and the operand stack, hands the bytes read so
    // far back to the input and flushes it; used before the input is read
    // again from another place.
    void Reset();

    // The current token (zero-terminated) and its length.
    const char* GetToken() const { return m_token.data(); }
    size_t GetTokenSize() const { return m_token_size; }
    bool TokenIs(const char* text) const;

    // Operand stack. PushObj takes `obj` over; beyond the stack limit it
    // destroys it and throws "Too many operands".
    void PushObj(Obj* obj);
    void PushNumber(double value) {
        const size_t size = m_operand_stack.size();
        // m_values is empty unless unboxed numbers are on.
        if (size < m_values.size() && m_max_nesting == 0 && size < m_max_stack &&
            *mp_objects_left != 0) {
            // The common case of a content operand: a bare value.
            --*mp_objects_left;
            m_values[size] = value;
            m_operand_stack.push_back(nullptr);
            return;
        }
        PushNumberSlow(value);
    }
    // Destroys the top object unless it is an Indirect.
    void PopObj();
    // Pops everything, destroying direct objects.
    void ClearStack();
    // Number objects the parser keeps for reuse once popped, at most.
    static constexpr size_t kMaxFreeNumbers = 64;
    void ReserveStack(size_t n);
    // Most objects the operand stack holds (containers being built count
    // their elements); unlimited by default.
    void SetMaxStackSize(size_t n) { m_max_stack = n; }
    // Bounds the work a parse may do: `*objects_left` is counted down by
    // every object pushed, and at zero (unless RefillObjectBudget adds to
    // it) pushing throws "Too many objects for the size of the input"
    // (ObjectBudgetSpent() then answers true). The counter is the caller's,
    // so that several parsers of one input can share it; null lifts the
    // bound (the default).
    void SetObjectBudget(uint64_t* objects_left);
    bool ObjectBudgetSpent() const { return m_budget_spent; }
    size_t GetStackSize() const { return m_operand_stack.size(); }
    // The object `depth_from_top` places below the top (0 is the top);
    // throws when the stack is not that deep.
    Obj* GetStackObj(size_t depth_from_top = 0) const {
        const size_t size = m_operand_stack.size();
        if (depth_from_top >= size)
            StackTooShort();
        Obj* obj = m_operand_stack[size - 1 - depth_from_top];
        // Boxing a bare number does not change what the stack holds.
        return obj ? obj : const_cast<Parser*>(this)->BoxSlot(size - 1 - depth_from_top);
    }
    // The number `depth_from_top` places below the top, read without making
    // an object of a bare number; throws when the stack is not that deep or
    // the operand is no number.
    double GetStackNumber(size_t depth_from_top) const {
        const size_t size = m_operand_stack.size();
        if (depth_from_top >= size)
            StackTooShort();
        const size_t i = size - 1 - depth_from_top;
        const Obj* obj = m_operand_stack[i];
        return obj ? NumberOf(*obj) : m_values[i];
    }
    // Takes the top object off the stack and hands it to the caller.
    Obj* TakeObj();

    // Numbers pushed outside any container are kept as bare values (null
    // slots of the operand stack) until an object is asked for; off by
    // default. Subclasses that turn it on read m_operand_stack only through
    // GetStackObj, GetStackNumber, TakeObj or after BoxStack.
    void SetUnboxedNumbers(bool on);
    // Makes an object of every bare number on the stack.
    void BoxStack();

    // Reserves room in the token buffer.
    void ReserveToken(size_t n);

    // The nesting depth of the containers being built; subclasses reset it
    // before each top-level object.
    int32_t GetNestingLevel() const { return m_max_nesting; }
    void SetNestingLevel(int32_t level) { m_max_nesting = level; }

    Filters::FilterReader& GetReader();
    DocImpl* GetDocImpl() const { return mp_doc; }

protected:
    // A keyword met inside a dictionary or array; true when the subclass
    // consumed it and the container goes on.
    virtual bool ContainerOperator(const char* token);
    // For a keyword R met inside a container: true when the two objects
    // below it are not the numbers of a reference, so that the keyword is
    // stray and is dropped (the container goes on). In "1 0 R 0 R" the lone
    // number after the completed reference goes with it.
    bool DropStrayReference();
    // For a keyword met inside a container: true for a "]" there. An array
    // ends at its own "]", so this one stands in a dictionary and closes
    // nothing; it is stray and is dropped (the dictionary goes on with the
    // keys after it).
    static bool IsStrayArrayEnd(const char* token);
    // The value stored under `key` in a dictionary or stream dictionary,
    // without loading what it refers to (objects may be loading, or not yet
    // placed); null when there is none.
    static Obj* StoredValue(Obj& dict, const char* key);
    // The bytes of every string before its object is made (for decryption).
    virtual void ProcessString(std::vector<uint8_t>& bytes);
    // Called when the object budget is spent: a subclass whose bound grows
    // with the input read adds to the counter and answers true; false ends
    // the parse.
    virtual bool RefillObjectBudget() { return false; }

    bool LexDict();
    bool LexArray();
    void LexName();
    void LexNumber();
    void LexHexString();
    void LexLiteralString();
    // Pushes a string object of the bytes read into m_string_bytes.
    void PushString();

    // Skips white space and comments; returns the next byte (not taken) or -1.
    int32_t SkipWhiteSpaceAndComments();
    // At the nesting limit (before a container is entered): takes the rest
    // of the run of opening brackets that reached it and marks the parse as
    // failed; the containers being built then end without their objects and
    // GetObj throws once. The depth is checked before recursing, so a run
    // costs one exception, not one per level or per bracket.
    enum NestingExceeded { e_within_limit, e_array_too_deep, e_dict_too_deep };
    bool NestingLimitReached(NestingExceeded kind);
    // GetObj without the nesting-limit exception (used inside containers).
    bool ReadObj();
    // Appends bytes to the token (the terminating zero is written by
    // ReadToken).
    void AppendToken(const uint8_t* bytes, size_t n);
    // Appends the rest of a token that went on to the end of the window
    // (or of the token buffer) to the token.
    void ReadTokenRest();
    // Destroys a popped direct object; plain numbers are kept for reuse.
    void Discard(Obj* obj);
    [[noreturn]] static void StackTooShort();
    [[noreturn]] void ThrowNestingExceeded();
    static double NumberOf(const Obj& obj);
    // PushNumber with a new or reused object (and PushObj's errors).
    void PushNumberSlow(double value);
    // The Number object for the bare number in slot `i`, put in its place.
    Obj* BoxSlot(size_t i);
    // A Number object holding `value`, reused when one is free.
    Number* MakeNumber(double value);

    DocImpl* mp_doc;
    // A null slot holds a bare number, its value in m_values at the same
    // index (only with unboxed numbers on).
    std::vector<Obj*> m_operand_stack;
    std::vector<double> m_values;
    // An empty input read until a real one is attached.
    std::unique_ptr<Filters::Filter> mp_no_input;
    Filters::FilterReader m_stream;
    // The token (m_token_size bytes) followed by a zero byte; the vector's
    // size is the room, never less than the token and its zero.
    std::vector<char> m_token;
    size_t m_token_size = 0;
    // Popped number objects ready for PushNumber (content streams are mostly
    // numbers: no allocation per operand).
    std::array<Number*, kMaxFreeNumbers> m_free_numbers{};
    size_t m_free_count = 0;
    // The decoded text of the name being read (kept for its capacity).
    std::string m_name_text;
    // The bytes of the string being read (kept for their capacity).
    std::vector<uint8_t> m_string_bytes;
    int32_t m_max_nesting = 0;
    NestingExceeded m_nesting_exceeded = e_within_limit;
    size_t m_max_stack = static_cast<size_t>(-1);
    // Counted down by each push; points at m_no_budget when unbounded.
    uint64_t m_no_budget = UINT64_MAX;
    uint64_t* mp_objects_left = &m_no_budget;
    bool m_budget_spent = false;
};

} // namespace SDF
} // namespace vqz
