// A scratch file that one process writes and reads back while it grows:
// writers write through the one file descriptor, and every reader reads
// through one shared read-only mapping of the file, so that handing out a
// reader costs neither a file handle nor a mapping of its own.
//
// The mapping reserves more address space than the file holds and is made
// anew, twice as large, only when the file has grown past it; a reader keeps
// the mapping its window lies in alive (an older one is unmapped when its
// last reader lets go), so growth never pulls bytes from under a reader.
// Readers are only ever shown bytes that writers have written, never the
// unwritten tail of the mapping.
//
// When the file cannot take more bytes (a full disk, a file-size limit, a
// quota, a write the system cuts short), the bytes it holds stay there and
// every byte after them is kept in memory instead, in blocks that never
// move; a GrowingFile made without a file keeps all its bytes in memory.
// Readers and writers go on alike either way; MemoryReason tells why bytes
// went to memory. With SetWriteBehind, appended bytes wait in the same
// blocks until enough of them have gathered to go to the file together,
// so that many small records cost a few writes, not one each.
//
// The file is this process's own (made new and private by its owner): it
// only grows while open, since a mapped page past the end of a file cannot
// be read.
//
// Writers are used one at a time, under their owner's control; readers may
// be used on other threads meanwhile, each reader by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Common/UString.h"
#include "Filters/BufFilter.h"

namespace vqz {
namespace Filters {

class GrowingFile : public std::enable_shared_from_this<GrowingFile> {
public:
    // Address space reserved by the first mapping.
    static constexpr uint64_t kFirstMappingSize = uint64_t(1) << 20;
    // Buffer of a writer.
    static constexpr uint64_t kWriterBufferSize = 65536;
    // Bytes of one block of the bytes kept in memory.
    static constexpr uint64_t kMemoryBlockSize = 65536;

    // A read-only mapping of the file's first `capacity` bytes (unmapped
    // with its last holder).
    struct Mapping {
        const uint8_t* base = nullptr;
        uint64_t capacity = 0;
        Mapping() = default;
        Mapping(const Mapping&) = delete;
        Mapping& operator=(const Mapping&) = delete;
        ~Mapping();
    };
    // The bytes readable from one offset on without a break: `size` of
    // them at `data`, which `hold` keeps valid (a mapping or a memory block).
    struct Window {
        std::shared_ptr<const void> hold;
        const uint8_t* data = nullptr;
        uint64_t size = 0;
    };

    // Takes over `fd`, a regular file open for reading and writing whose
    // bytes so far count as written; `path` is what GetFilePath answers.
    // Use through std::make_shared: readers and writers share the file.
    GrowingFile(int fd, const UString& path);
    // Without a file: every byte is kept in memory, for the reason `error`
    // (an errno value, what MemoryReason answers); `path` is what
    // GetFilePath answers.
    GrowingFile(const UString& path, int error);
    GrowingFile(const GrowingFile&) = delete;
    GrowingFile& operator=(const GrowingFile&) = delete;
    // Closes the file descriptor; readers keep what Close leaves them.
    ~GrowingFile();

    // A new output filter that writes at the end of the file (seekable within
    // the bytes written). What it has buffered is written when its buffer is
    // full and by Flush; destroying it drops what was not flushed.
    std::unique_ptr<Filter> CreateWriter();
    // A new seekable input filter from offset 0 over the bytes written so
    // far; bytes written later are read too (a reader's end and its Seek
    // bounds are the bytes written at the moment it asks).
    std::unique_ptr<Filter> CreateReader();

    // Bytes written so far.
    uint64_t Size();
    // The bytes written from `offset` on as far as they lie together (none
    // at or past the end), the file mapped anew when it has outgrown the
    // mapping. Throws with the system's reason when the file cannot be
    // mapped.
    Window GetWindow(uint64_t offset);
    // Writes `n` bytes at `offset` (at most the size so far). What the file
    // cannot take goes to memory; only bytes the file already holds that
    // cannot be rewritten there throw "Error writing to the file: <reason>"
    // (what was written is counted).
    void Write(uint64_t offset, const uint8_t* data, uint64_t n);
    // Maps every byte the file holds (so that readers need the file
    // descriptor no more), then closes the file descriptor; writing
    // afterwards throws "The file is closed". False when closing failed.
    // Readers go on reading what was written.
    bool Close();
    bool IsOpen();
    // Why bytes are kept in memory (an errno value): 0 while the file takes
    // every byte.
    int MemoryReason();
    // Appended bytes wait in memory until `bytes` of them have gathered (0,
    // as made: every write goes to the file at once).
    void SetWriteBehind(uint64_t bytes);
    // Writes the bytes waiting in memory to the file; false when the file
    // could not take them (they stay in memory, MemoryReason tells why).
    bool FlushToFile();
    const UString& GetPath() const { return m_path; }

    // A writer's buffer of kWriterBufferSize bytes: the one the last writer
    // gave back, or a new one. Writers come and go once per stream written,
    // and a buffer of this size freed and allocated anew each time can cost
    // fresh pages from the system every time.
    std::unique_ptr<uint8_t[]> TakeWriterBuffer();
    void GiveBackWriterBuffer(std::unique_ptr<uint8_t[]> buffer);

private:
    // With m_lock held.
    void MapLocked();
    void FlushLocked();

    std::mutex m_lock;
    std::unique_ptr<uint8_t[]> mp_spare_buffer;
    int m_fd;
    bool m_open = true;
    uint64_t m_size = 0;
    // Bytes [0, m_file_size) are in the file; those after them in m_blocks,
    // block i from m_file_size + i * kMemoryBlockSize on: bytes waiting for
    // the file, or kept in memory for good once the file has failed
    // (m_memory_reason set).
    uint64_t m_file_size = 0;
    int m_memory_reason = 0;
    uint64_t m_write_behind = 0;
    std::vector<std::shared_ptr<uint8_t[]>> m_blocks;
    std::shared_ptr<const Mapping> mp_mapping;
    UString m_path;
};

// The reader of a GrowingFile: windows point straight into the mapping.
class GrowingFileReader : public BufFilter {
public:
    explicit GrowingFileReader(std::shared_ptr<GrowingFile> file);

    const char* GetName() const override { return "GrowingFileReader"; }
    bool CanSeek() const override { return true; }
    void Flush() override {}
    UString GetFilePath() const override { return mp_file->GetPath(); }
    uint64_t Tell() override { return m_offset; }
    void Consume(uint64_t n) override;
    // Delivers exactly n more bytes (fewer at the end of the data), counting
    // those already in the window.
    void SetStreamLength(uint64_t n) override;
    uint64_t Process() override;
    // Throws "File seek failed" for a target outside [0, bytes written].
    void Seek(int64_t offset, ReferencePos origin) override;
    // A reader from offset 0 over the same file.
    std::unique_ptr<Filter> CreateInputIterator() override;

private:
    std::shared_ptr<GrowingFile> mp_file;
    // What keeps the window readable.
    std::shared_ptr<const void> mp_hold;
    // File offset of the first byte of the window.
    uint64_t m_offset = 0;
    uint64_t m_limit = kNoLimit;
};

// The writer of a GrowingFile.
class GrowingFileWriter : public BufFilter {
public:
    explicit GrowingFileWriter(std::shared_ptr<GrowingFile> file);
    ~GrowingFileWriter() override;

    const char* GetName() const override { return "GrowingFileWriter"; }
    bool CanSeek() const override { return true; }
    UString GetFilePath() const override { return mp_file->GetPath(); }
    uint64_t Tell() override;
    uint64_t Process() override;
    void Flush() override;
    // Writes what is buffered, then moves; a target outside [0, bytes
    // written] throws "File seek failed".
    void Seek(int64_t offset, ReferencePos origin) override;

private:
    GrowingFileWriter(std::shared_ptr<GrowingFile> file, std::unique_ptr<uint8_t[]> buffer);
    void Drain();

    std::shared_ptr<GrowingFile> mp_file;
    std::unique_ptr<uint8_t[]> mp_buffer;
    // File offset of the first buffered byte.
    uint64_t m_write_pos;
};

} // namespace Filters
} // namespace vqz
