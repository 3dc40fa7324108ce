// savecopy: writes a copy of a PDF file through the SDK's saving, for the
// round-trip check of scripts/save-roundtrip.py.
//
//   savecopy [--password-file FILE] IN OUT MODE
//
// MODE is full (classic cross-reference table), objstm (object streams and
// a cross-reference stream), linearized (with object streams) or
// incremental (an update appended to the input). The pages are counted and
// the document is marked changed first, so that a page tree recovered when
// the pages are asked for is saved and no mode copies the input as it
// stands.
//
// An encrypted input is opened with the empty user password, else with the
// password read from FILE (its first line, without the line end; "-" reads
// it from the standard input). The password is never printed; the copy
// keeps the input's encryption.
// Exit status: 0 written, 2 the input does not open (or needs a password),
// 3 the save failed, 1 bad arguments.
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "Common/UString.h"
#include "PDF/Folian.h"
#include "PDF/PDFDoc.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Save/SaveFlags.h"

namespace {

bool FlagsOf(const char* mode, uint32_t& flags) {
    using namespace vqz::SDF;
    if (std::strcmp(mode, "full") == 0)
        flags = e_save_compatibility;
    else if (std::strcmp(mode, "objstm") == 0)
        flags = 0;
    else if (std::strcmp(mode, "linearized") == 0)
        flags = e_save_linearized;
    else if (std::strcmp(mode, "incremental") == 0)
        flags = e_save_incremental;
    else
        return false;
    return true;
}

// The first line of `path` ("-": the standard input) without its line end.
bool ReadPassword(const char* path, std::string& password) {
    std::FILE* file = std::strcmp(path, "-") == 0 ? stdin : std::fopen(path, "rb");
    if (!file)
        return false;
    password.clear();
    for (int c; (c = std::fgetc(file)) != EOF && c != '\n';)
        password += static_cast<char>(c);
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    if (file != stdin)
        std::fclose(file);
    return true;
}

// Opens the document's encryption: nothing to do for a plain file, the
// empty user password, then `password` when one was given.
bool Authorize(vqz::SDF::DocImpl& doc, const std::string* password) {
    if (doc.HasSecurityHandler() || doc.InitSecurityHandler(false))
        return true;
    if (!password)
        return false;
    // The password's bytes are handed over one unit per byte.
    return doc.InitStdSecurityHandler(
        vqz::UString(password->data(), static_cast<int32_t>(password->size()), vqz::e_bytes));
}

void Usage() {
    std::fprintf(stderr, "usage: savecopy [--password-file FILE] IN OUT "
                         "full|objstm|linearized|incremental\n");
}

} // namespace

int main(int argc, char** argv) {
    std::string password;
    bool have_password = false;
    int first = 1;
    if (argc > 2 && std::strcmp(argv[1], "--password-file") == 0) {
        if (!ReadPassword(argv[2], password)) {
            std::fprintf(stderr, "savecopy: cannot read the password file %s\n", argv[2]);
            return 1;
        }
        have_password = true;
        first = 3;
    }
    uint32_t flags = 0;
    if (argc - first != 3 || !FlagsOf(argv[first + 2], flags)) {
        Usage();
        return 1;
    }
    const char* in = argv[first];
    const char* out = argv[first + 1];
    vqz::Folian::Initialize();
    int status = 0;
    {
        std::unique_ptr<vqz::PDF::PDFDoc> doc;
        try {
            doc = std::make_unique<vqz::PDF::PDFDoc>(vqz::UString(in));
            vqz::SDF::DocImpl& impl = doc->GetSDFDoc().GetImpl();
            if (!Authorize(impl, have_password ? &password : nullptr)) {
                std::fprintf(stderr, "%s: needs a password\n", in);
                status = 2;
            } else {
                // The pages are asked for as the converter asks for them, so
                // that a page list recovered from a broken tree is saved.
                doc->GetPageCount();
                impl.GetRoot()->SetDirty(true);
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: does not open: %s\n", in, e.what());
            status = 2;
        }
        if (status == 0) {
            try {
                doc->Save(vqz::UString(out), flags);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s: not saved: %s\n", in, e.what());
                status = 3;
            }
        }
    }
    std::fill(password.begin(), password.end(), '\0');
    vqz::Folian::Terminate();
    return status;
}
