#include "Filters/CallbackInputFilter.h"

namespace vqz {
namespace Filters {

uint64_t CallbackInputFilter::Process()
{
    while (m_avail == 0 && !m_ended) {
        const uint8_t* data = nullptr;
        uint64_t size = 0;
        if (!m_next(data, size) || !data) {
            m_ended = true;
            break;
        }
        mp_pos = data;
        m_avail = size;
    }
    return m_avail;
}

uint8_t* CallbackInputFilter::Begin()
{
    if (m_avail == 0)
        Process();
    // The window is only ever read: the writer side of the interface is unused.
    return const_cast<uint8_t*>(mp_pos);
}

uint64_t CallbackInputFilter::Size()
{
    if (m_avail == 0)
        Process();
    return m_avail;
}

void CallbackInputFilter::Consume(uint64_t n)
{
    mp_pos += n;
    m_avail -= n;
    m_count += n;
}

uint64_t CallbackInputFilter::SetCount(uint64_t n)
{
    const uint64_t previous = m_count;
    m_count = n;
    return previous;
}

} // namespace Filters
} // namespace vqz
