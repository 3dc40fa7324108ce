// Test helpers for the cryptographic primitives: hex conversion, deterministic
// messages, and libcrypto as the independent reference ("oracle").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vqz {
namespace test {

using Bytes = std::vector<uint8_t>;

inline Bytes FromHex(const std::string& hex)
{
    auto nibble = [](char c) -> uint8_t {
        if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
        if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
        return static_cast<uint8_t>(c - 'A' + 10);
    };
    Bytes out;
    std::string digits;
    for (char c : hex)
        if (c != ' ') digits += c;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<uint8_t>(nibble(digits[i]) << 4 | nibble(digits[i + 1])));
    return out;
}

inline std::string ToHex(const uint8_t* data, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

inline std::string ToHex(const Bytes& b) { return ToHex(b.data(), b.size()); }

inline Bytes FromText(const std::string& s) { return Bytes(s.begin(), s.end()); }

// `length` bytes of a fixed pseudo-random sequence picked by `seed`.
inline Bytes Message(size_t length, uint32_t seed = 1)
{
    Bytes out(length);
    uint32_t x = seed * 2654435761u + 12345;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x >> 11);
    }
    return out;
}

// libcrypto's results. Digest names: "MD5", "SHA256", "SHA384", "SHA512".
Bytes OracleDigest(const char* name, const Bytes& message);
// AES with a 16- or 32-byte key, no padding; `iv` empty for ECB.
Bytes OracleAES(bool encrypt, const Bytes& key, const Bytes& iv, const Bytes& data);
Bytes OracleRC4(const Bytes& key, const Bytes& data);

}  // namespace test
}  // namespace vqz
