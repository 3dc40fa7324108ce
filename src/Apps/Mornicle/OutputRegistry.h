// The output files one run has written, known by their file-system identity
// (device and inode), so that another name of the same file (a link, "a/../b")
// is recognised too.
//
// A file written once in a run is never replaced by a later document of the
// same run: two inputs of the same name converted into one folder, or a
// --prefix used for several documents, would otherwise leave only the last
// document's images.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <utility>

namespace imprillo {

// What an output was made from: the input file, and the name given on the
// command line that led to it (the file itself, or a folder above it).
struct OutputSource {
    std::string input;
    std::string named;
};

// Why `later` would take a file name written for `earlier` in this run, and
// how to keep both: the words in parentheses after "It was written for ...
// earlier in this run and is not replaced". `prefix` is the --prefix value.
std::string CollisionAdvice(const OutputSource& earlier, const OutputSource& later, const std::string& prefix);

class OutputRegistry {
public:
    // Records the file at path (just written) as made from `source`.
    void Add(const std::string& path, OutputSource source);
    // What an existing file at path was made from earlier in this run; null
    // when this run did not write it.
    const OutputSource* WrittenFrom(const std::string& path) const;

private:
    std::map<std::pair<dev_t, ino_t>, OutputSource> m_written;
};

} // namespace imprillo
