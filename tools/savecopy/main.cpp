// savecopy: writes a copy of a PDF file through the SDK's saving, for the
// round-trip check of scripts/save-roundtrip.py.
//
//   savecopy IN OUT MODE
//
// MODE is full (classic cross-reference table), objstm (object streams and
// a cross-reference stream), linearized (with object streams) or
// incremental (an update appended to the input). The document is marked
// changed first, so that no mode copies the input as it stands.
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

} // namespace

int main(int argc, char** argv) {
    uint32_t flags = 0;
    if (argc != 4 || !FlagsOf(argv[3], flags)) {
        std::fprintf(stderr, "usage: savecopy IN OUT full|objstm|linearized|incremental\n");
        return 1;
    }
    vqz::Folian::Initialize();
    int status = 0;
    {
        std::unique_ptr<vqz::PDF::PDFDoc> doc;
        try {
            doc = std::make_unique<vqz::PDF::PDFDoc>(vqz::UString(argv[1]));
            vqz::SDF::DocImpl& impl = doc->GetSDFDoc().GetImpl();
            if (impl.GetTrailer()->FindObj("Encrypt") && !impl.InitStdSecurityHandler()) {
                std::fprintf(stderr, "%s: needs a password\n", argv[1]);
                status = 2;
            } else {
                impl.GetRoot()->SetDirty(true);
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: does not open: %s\n", argv[1], e.what());
            status = 2;
        }
        if (status == 0) {
            try {
                doc->Save(vqz::UString(argv[2]), flags);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s: not saved: %s\n", argv[1], e.what());
                status = 3;
            }
        }
    }
    vqz::Folian::Terminate();
    return status;
}
