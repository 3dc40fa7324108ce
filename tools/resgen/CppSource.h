// The generated C++ source that compiles the built-in byte arrays into the
// program.
#pragma once

#include "Bytes.h"

#include <string>
#include <vector>

namespace vqz::ResGen {

struct NamedArray {
    std::string name;  // C++ identifier; its size is `name + "Size"`
    Bytes data;
};

// A translation unit that includes `header` and defines, in namespace
// `ns`, each array (as a string literal, which compilers read far faster than
// a list of numbers) and its size.
std::string MakeCppSource(const std::string& header, const std::string& ns,
                          const std::vector<NamedArray>& arrays);

} // namespace vqz::ResGen
