// A string stream over one standard byte string.
#pragma once

#include "Common/StringStream.h"

#include <string>

namespace vqz {

class StdStringStream final : public iStringStream {
public:
    // Growth beyond what a 32-bit window can describe throws std::length_error.
    BufferView Grow(uint32_t n) override;
    void Shrink(uint32_t n) override;
    BufferView GetBuffer() override;
    void Clear() override;
    BufferView Extend(uint32_t n) override { return Grow(n); }

    const std::string& GetString() const { return m_str; }

private:
    std::string m_str;
};

} // namespace vqz
