/*
 * Backs the stream interface with one std::string, whose own terminator supplies the zero byte
 * after the content.
 */
#include "Common/StdStringStream.h"

#include <algorithm>
#include <stdexcept>

namespace vqz {

BufferView StdStringStream::Grow(uint32_t n)
{
    const size_t old = m_str.size();
    if (old + n > UINT32_MAX)
        throw std::length_error("StdStringStream: content beyond 4 GiB");
    m_str.append(n, '\0');
    // This window lasts until the string next changes, since append may reallocate.
    return {m_str.data() + old, n};
}

void StdStringStream::Shrink(uint32_t n)
{
    m_str.resize(m_str.size() - std::min<size_t>(m_str.size(), n));
}

BufferView StdStringStream::GetBuffer() { return {m_str.data(), static_cast<uint32_t>(m_str.size())}; }

void StdStringStream::Clear() { m_str.clear(); }

} // namespace vqz
