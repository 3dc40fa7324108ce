// Growable byte buffers behind a small interface, used to build short texts
// (thread names, cache and font-request keys) without stream machinery.
//
// Every implementation keeps a zero byte after its content, so the content
// can always be read as a zero-terminated string.
#pragma once

#include <cstdint>
#include <string>

namespace vqz {

// A window on bytes: content of a stream, or room handed out for writing.
struct BufferView {
    char* data = nullptr;
    uint32_t size = 0;
};

// A copy of the window's bytes; empty for a null pointer.
std::string BufferToString(const BufferView& view);

class iBufferStream {
public:
    // Makes the content n bytes longer (the new bytes are zero) and returns
    // the window of those n bytes.
    virtual BufferView Grow(uint32_t n) = 0;
    // Makes the content n bytes shorter, or empty when it holds fewer.
    virtual void Shrink(uint32_t n) = 0;
    // The window of the whole content.
    virtual BufferView GetBuffer() = 0;
    // Makes the content empty.
    virtual void Clear() = 0;

protected:
    // Streams are never deleted through this interface.
    ~iBufferStream() = default;
};

class iStringStream : public iBufferStream {
public:
    // The same as Grow; the text formatter writes through this entry.
    virtual BufferView Extend(uint32_t n) = 0;

protected:
    ~iStringStream() = default;
};

} // namespace vqz
