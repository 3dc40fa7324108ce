// The UString handle: construction, ownership, access and comparison. The
// byte decoding and the conversions are in UStringImpl.cpp.
#include "Common/UString.h"

#include "Common/Exception.h"
#include "Common/UnicodeUtils.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace vqz {

UString::UString() : mp_impl(new std::u16string()), m_owns(true) {}

UString::UString(const UString& other) : mp_impl(new std::u16string(*other.mp_impl)), m_owns(true) {}

UString::UString(UString&& other) noexcept : UString()
{
    std::swap(mp_impl, other.mp_impl);
    std::swap(m_owns, other.m_owns);
}

UString::UString(const Unicode* value) : UString()
{
    VQZ_CHECK(value, "Null wide string");
    mp_impl->assign(value);
}

UString::UString(const std::u16string& value) : mp_impl(new std::u16string(value)), m_owns(true) {}

UString::UString(NoBody) : mp_impl(nullptr), m_owns(false) {}

UString::UString(const char* buf, int32_t buf_sz, TextEncoding enc) : mp_impl(nullptr), m_owns(false)
{
    // Decode into a fresh body through a handle that does not own it; the
    // body becomes ours only when decoding succeeded.
    auto body = std::make_unique<std::u16string>();
    UString view{NoBody{}};
    view.mp_impl = body.get();
    IMPL_VQZ_UStringAssignAscii(view, buf, buf_sz, enc);
    mp_impl = body.release();
    m_owns = true;
}

UString::UString(const std::string& utf8) : UString()
{
    // The same decoding as the byte constructor with e_utf8, without its
    // 32-bit limit on the byte count.
    Uni::ToUTF16Native(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size(), *mp_impl);
}

UString::UString(Unicode unit) : mp_impl(new std::u16string(1, unit)), m_owns(true) {}

UString::~UString()
{
    if (m_owns && mp_impl)
        delete mp_impl;
}

UString& UString::operator=(const UString& other)
{
    if (this != &other)
        *mp_impl = *other.mp_impl;
    return *this;
}

UString& UString::operator=(UString&& other) noexcept
{
    std::swap(mp_impl, other.mp_impl);
    std::swap(m_owns, other.m_owns);
    return *this;
}

UString& UString::Assign(const Unicode* value)
{
    // std::u16string::assign copes with a source inside the string's own
    // buffer and throws std::length_error for an impossible length.
    VQZ_CHECK(value, "Null wide string");
    mp_impl->assign(value);
    return *this;
}

int32_t UString::GetLength() const { return static_cast<int32_t>(mp_impl->size()); }

bool UString::IsEmpty() const { return mp_impl->empty(); }

const UString::Unicode* UString::CStr() const { return mp_impl->c_str(); }

std::u16string UString::ToWString() const { return *mp_impl; }

UString UString::SubStr(int32_t start, int32_t count) const
{
    if (start < 0 || static_cast<size_t>(start) > mp_impl->size())
        throw std::out_of_range("UString::SubStr: start beyond the length");
    const size_t n = count < 0 ? std::u16string::npos : static_cast<size_t>(count);
    return UString(mp_impl->substr(static_cast<size_t>(start), n));
}

int UString::Compare(const UString& other) const
{
    const std::u16string& a = *mp_impl;
    const std::u16string& b = *other.mp_impl;
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return static_cast<uint16_t>(a[i]) < static_cast<uint16_t>(b[i]) ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

void UString::Concat(const UString& other, UString& out) const
{
    std::u16string joined;
    joined.reserve(mp_impl->size() + other.mp_impl->size());
    joined.append(*mp_impl).append(*other.mp_impl);
    out.mp_impl->swap(joined);
}

UString UString::operator+(const UString& other) const
{
    UString out;
    Concat(other, out);
    return out;
}

} // namespace vqz
