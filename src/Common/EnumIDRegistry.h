// Two-way maps between the values of an enumeration and their names.
//
// A mapper is filled with Register and then finalized; a mapper whose values
// are exactly 0, 1, 2, ... switches to a dense array for value-to-name
// lookups. Lookups of a non-strict mapper never fail once it holds an entry:
// an unknown name gives the largest registered value (tables end with an
// "Unknown" entry), an unknown value gives "Unknown". Failures are
// std::logic_error, not the SDK exception.
//
// Names are not copied for value-to-name lookups: the strings passed to
// Register must outlive the mapper (tables use static text).
//
// Filling is not synchronised; lookups only read and may run on any thread.
// SimpleEnumMapper (below) fills one mapper per enumeration from a constant
// table, once and thread-safely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vqz {

class SimpleEnumMapperImpl {
public:
    // A new empty mapper. Every mapper of the system is non-strict; a strict
    // one raises on unknown names and values instead of falling back.
    static std::unique_ptr<SimpleEnumMapperImpl> Create(bool strict = false);

    // Adds value -> name unless the value is present, and name -> value unless
    // the name is present: each direction keeps its first entry.
    void Register(int32_t value, const char* name);

    // Switches value-to-name lookups to a dense array when the registered
    // values are exactly 0..n-1 (in any registration order); otherwise leaves
    // the mapper as it is. Raises "EnumTypeRegistry not initialized." when
    // nothing is registered.
    void Finalize();

    int32_t GetType(const char* name) const;
    const char* GetName(int32_t value) const;

    bool IsDense() const { return !m_names.empty(); }

private:
    explicit SimpleEnumMapperImpl(bool strict) : m_strict(strict) {}

    bool m_strict;
    std::map<int32_t, const char*> m_type2name;
    std::map<std::string, int32_t> m_name2type;
    std::vector<const char*> m_names;
};

// One mapper per enumeration, filled from a constant table on construction.
// Hold it in a function-level static, which makes the first use thread-safe:
//
//   enum class LineEnding { e_Square, e_Circle, ..., e_Unknown };
//   const SimpleEnumMapper<LineEnding>& LineEndingNames()
//   {
//       static const SimpleEnumMapper<LineEnding> mapper({
//           {LineEnding::e_Square, "Square"}, {LineEnding::e_Circle, "Circle"}, ...,
//           {LineEnding::e_Unknown, "Unknown"}});
//       return mapper;
//   }
//   LineEnding e = LineEndingNames().GetType("Circle");
template <typename Enum>
class SimpleEnumMapper {
public:
    struct Entry {
        Enum value;
        const char* name;
    };

    SimpleEnumMapper(std::initializer_list<Entry> table) : mp_impl(SimpleEnumMapperImpl::Create())
    {
        for (const Entry& e : table)
            mp_impl->Register(static_cast<int32_t>(e.value), e.name);
        mp_impl->Finalize();
    }

    Enum GetType(const char* name) const { return static_cast<Enum>(mp_impl->GetType(name)); }
    const char* GetName(Enum value) const { return mp_impl->GetName(static_cast<int32_t>(value)); }

private:
    std::unique_ptr<SimpleEnumMapperImpl> mp_impl;
};

} // namespace vqz
