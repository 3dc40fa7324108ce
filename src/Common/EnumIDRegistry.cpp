/*
 * Looks up enumeration values and names through two maps, one per direction. Register fills both;
 * Finalize may then replace the value map with an array, and a non-empty m_names tells the lookups
 * that this happened. All Register calls belong before the single Finalize: a dense mapper has an
 * empty value map, so finalizing it again throws.
 */
#include "Common/EnumIDRegistry.h"

#include <stdexcept>

namespace vqz {

namespace {
const char kNotInitialized[] = "EnumTypeRegistry not initialized.";
const char kUnknown[] = "Unknown";
} // namespace

std::unique_ptr<SimpleEnumMapperImpl> SimpleEnumMapperImpl::Create(bool strict)
{
    return std::unique_ptr<SimpleEnumMapperImpl>(new SimpleEnumMapperImpl(strict));
}

void SimpleEnumMapperImpl::Register(int32_t value, const char* name)
{
    if (!name)
        throw std::logic_error("SimpleEnumMapper::Register() called with a null name.");
    // emplace leaves an existing key alone: after (1, "A") and (1, "B") both names give 1, but 1
    // gives "A".
    m_type2name.emplace(value, name);
    m_name2type.emplace(name, value);
}

void SimpleEnumMapperImpl::Finalize()
{
    if (m_type2name.empty())
        throw std::logic_error(kNotInitialized);
    std::vector<const char*> names;
    int32_t expected = 0;
    for (const auto& [value, name] : m_type2name) {
        // The map iterates in ascending order, so values 0, 1, 2 pass however they were
        // registered, while 0, 2 stops at the second entry.
        if (value != expected)
            return;  // not dense: keep the map
        names.push_back(name);
        ++expected;
    }
    m_names = std::move(names);
    m_type2name.clear();
}

int32_t SimpleEnumMapperImpl::GetType(const char* name) const
{
    // Tests the name map because the value map is also empty after a switch to the dense array.
    if (m_name2type.empty())
        throw std::logic_error(kNotInitialized);
    const auto it = m_name2type.find(name ? name : "");
    if (it != m_name2type.end())
        return it->second;
    if (m_strict)
        throw std::logic_error(std::string("Type not found: ") + (name ? name : "") + __FILE__ +
                               ", " + "vqz::SimpleEnumMapperImpl::GetType" + ", line " +
                               std::to_string(__LINE__) + "\n");
    // Both fallbacks give the largest registered value: the last key of the ordered map, or size -
    // 1 when dense, so 2 for values 0 to 2.
    if (!m_type2name.empty())
        return m_type2name.rbegin()->first;
    if (!m_names.empty())
        return static_cast<int32_t>(m_names.size() - 1);
    throw std::logic_error("EnumTypeRegistry bug: have m_name2type but nothing else.");
}

const char* SimpleEnumMapperImpl::GetName(int32_t value) const
{
    const char* found = nullptr;
    if (!m_names.empty()) {
        // The sign is tested before the cast, which would turn a negative value into a huge index.
        if (value >= 0 && static_cast<size_t>(value) < m_names.size())
            found = m_names[static_cast<size_t>(value)];
    } else {
        if (m_type2name.empty())
            throw std::logic_error(kNotInitialized);
        const auto it = m_type2name.find(value);
        if (it != m_type2name.end())
            found = it->second;
    }
    if (found)
        return found;
    if (m_strict)
        throw std::logic_error("Type not found for enum value of " + std::to_string(value) + "\n" +
                               __FILE__ + ", " + "vqz::SimpleEnumMapperImpl::GetName" + ", line " +
                               std::to_string(__LINE__) + "\n");
    return kUnknown;
}

} // namespace vqz
