// Helpers of the decoder tests: hex conversion, sources over bytes (one large
// window, or one byte per window) and the two ways of draining a decoder.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include <zlib.h>

#include "Filters/BufFilter.h"
#include "Filters/MemoryFilter.h"

namespace vqz {
namespace test {

inline std::string Unhex(const std::string& hex) {
    std::string out;
    int high = -1;
    for (char ch : hex) {
        int v;
        if (ch >= '0' && ch <= '9') v = ch - '0';
        else if (ch >= 'A' && ch <= 'F') v = ch - 'A' + 10;
        else if (ch >= 'a' && ch <= 'f') v = ch - 'a' + 10;
        else continue;  // spaces group the digits
        if (high < 0) high = v;
        else {
            out.push_back(static_cast<char>(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

inline std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// An input over `bytes` handed out in one window.
inline std::unique_ptr<Filters::Filter> Source(const std::string& bytes) {
    auto f = std::make_unique<Filters::MemoryFilter>(bytes.size(), true);
    if (!bytes.empty()) std::memcpy(f->Begin(), bytes.data(), bytes.size());
    return f;
}

// An input that hands out one byte per window.
class TrickleFilter : public Filters::BufFilter {
public:
    explicit TrickleFilter(std::string bytes)
        : BufFilter(nullptr, 1, true), m_bytes(std::move(bytes)) {}
    const char* GetName() const override { return "TrickleFilter"; }
    void Flush() override {}
    uint64_t Process() override {
        if (m_next >= m_bytes.size()) return 0;
        mp_buf_begin[0] = static_cast<uint8_t>(m_bytes[m_next++]);
        return 1;
    }

private:
    std::string m_bytes;
    size_t m_next = 0;
};

inline std::unique_ptr<Filters::Filter> Trickle(const std::string& bytes) {
    return std::make_unique<TrickleFilter>(bytes);
}

// Drains `f` through its window one byte per Consume.
inline std::string ReadByteByByte(Filters::Filter& f) {
    std::string out;
    while (f.Size() > 0) {
        out.push_back(static_cast<char>(*f.Begin()));
        f.Consume(1);
    }
    return out;
}

// Drains `f` window by window.
inline std::string ReadWindows(Filters::Filter& f) {
    std::string out;
    for (uint64_t n; (n = f.Size()) > 0;) {
        out.append(reinterpret_cast<const char*>(f.Begin()), n);
        f.Consume(n);
    }
    return out;
}

// `data` in the zlib format, compressed by zlib itself.
inline std::string ZlibCompress(const std::string& data, int level = 6) {
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(data.data()), data.size(), level);
    out.resize(size);
    return out;
}

} // namespace test
} // namespace vqz
