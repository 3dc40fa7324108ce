/*
 * Loads and saves whole files and joins text or bytes onto a growing buffer; a failed open, read,
 * write or rename ends in an exception.
 */
#include "Bytes.h"

#include "Common/Exception.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace vqz::ResGen {

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    VQZ_CHECK(in.good(), "Cannot open input file %s", path.c_str());
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    VQZ_CHECK(!in.bad(), "Cannot read input file %s", path.c_str());
    return data;
}

void WriteFile(const std::string& path, const std::string& text) {
    const std::string tmp = path + ".tmp";
    {
        // The inner scope closes the stream before the rename. Flushing first makes a late write
        // error show up in the check while the target is still untouched.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        VQZ_CHECK(out.good(), "Cannot create output file %s", tmp.c_str());
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        VQZ_CHECK(out.good(), "Cannot write output file %s", tmp.c_str());
    }
    VQZ_CHECK(std::rename(tmp.c_str(), path.c_str()) == 0, "Cannot rename %s to %s", tmp.c_str(),
              path.c_str());
}

void Append(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

void Append(Bytes& out, const Bytes& data) { out.insert(out.end(), data.begin(), data.end()); }

} // namespace vqz::ResGen
