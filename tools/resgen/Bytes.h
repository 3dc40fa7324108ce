// Byte buffers and whole-file reading for the resource generator.
#pragma once

#include <string>
#include <vector>

namespace vqz::ResGen {

using Bytes = std::vector<unsigned char>;

// The whole content of a file; throws when it cannot be read.
Bytes ReadFile(const std::string& path);

// Writes the file in one piece (through a temporary name, so a failed run
// never leaves a half-written output that looks up to date).
void WriteFile(const std::string& path, const std::string& text);

void Append(Bytes& out, const std::string& text);
void Append(Bytes& out, const Bytes& data);

} // namespace vqz::ResGen
