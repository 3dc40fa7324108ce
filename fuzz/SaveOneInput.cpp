/*
 * Parses the input as a document, prepares its root, encryption and pages, writes a copy with the
 * flags of one mode and checks that copy in a separate parse. An SDK exception up to the save ends
 * the run with 0. After it, a copy that throws on opening or had its cross-reference data rebuilt
 * aborts the process. The copy passes between the two halves as a string, so the first document is
 * gone before the second is opened.
 */
#include "SaveOneInput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Common/Exception.h"
#include "Filters/MemoryFilter.h"
#include "FuzzOneInput.h"
#include "PDF/PDFDoc.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Save/SDFLinarDoc.h"
#include "SDF/Save/SaveFlags.h"

namespace vqz {
namespace fuzz {

namespace {

uint32_t FlagsOf(SaveMode mode) {
    switch (mode) {
    case SaveMode::e_full:
        return SDF::e_save_compatibility;
    case SaveMode::e_objstm:
        return 0;
    case SaveMode::e_linearized:
        return SDF::e_save_linearized;
    case SaveMode::e_incremental:
        return SDF::e_save_incremental;
    }
    // Reached only by a value outside the enumerators, which then gets the same flags as e_objstm.
    return 0;
}

std::unique_ptr<Filters::MemoryFilter> InputOf(const uint8_t* data, size_t size) {
    auto input = std::make_unique<Filters::MemoryFilter>(size, true);
    // memcpy must not be given a null pointer even for a length of 0, and an empty input may come
    // with one.
    if (size > 0)
        std::memcpy(input->Begin(), data, size);
    return input;
}

} // namespace

// `mode` is written only on a match, so a caller must test the result before reading it. Null
// matches nothing.
bool SaveModeOf(const char* name, SaveMode& mode) {
    const struct {
        const char* name;
        SaveMode mode;
    } modes[] = {{"full", SaveMode::e_full},
                 {"objstm", SaveMode::e_objstm},
                 {"linearized", SaveMode::e_linearized},
                 {"incremental", SaveMode::e_incremental}};
    for (const auto& m : modes)
        if (name && std::strcmp(name, m.name) == 0) {
            mode = m.mode;
            return true;
        }
    return false;
}

size_t OpenSaveAndReopen(const uint8_t* data, size_t size, SaveMode mode) {
    std::string copy;
    try {
        PDF::PDFDoc doc(std::make_unique<SDF::SDFLinarDoc>(InputOf(data, size), false));
        doc.RepairRoot();
        SDF::DocImpl& impl = doc.GetSDFDoc().GetImpl();
        // An encrypted input opens with the empty password or not at all.
        if (!impl.InitSecurityHandler(false))
            return 0;
        // The pages are asked for, as a program does before it saves: a
        // page list recovered from a broken tree is saved too.
        doc.GetPageCount();
        impl.GetRoot()->SetDirty(true);
        const uint8_t* buf = nullptr;
        size_t length = 0;
        doc.Save(buf, length, FlagsOf(mode));
        // Copied while `doc` is still alive, since the bytes are needed after this block has
        // destroyed it.
        copy.assign(reinterpret_cast<const char*>(buf), length);
    } catch (const Common::Exception&) {
        // The input does not open or cannot be saved: a clear error.
        return 0;
    }
    try {
        SDF::SDFLinarDoc reopened(InputOf(reinterpret_cast<const uint8_t*>(copy.data()),
                                          copy.size()),
                                  false);
        // Opening without an exception is not enough: a rebuild can hide damage that the save
        // wrote.
        if (reopened.GetImpl().IsXRefRebuilt()) {
            std::fprintf(stderr, "the saved copy's cross-reference data is damaged\n");
            std::abort();
        }
    } catch (const Common::Exception& e) {
        std::fprintf(stderr, "the saved copy does not open: %s\n", e.GetMessage().c_str());
        std::abort();
    }
    OpenLoadAndDecode(reinterpret_cast<const uint8_t*>(copy.data()), copy.size());
    return copy.size();
}

} // namespace fuzz
} // namespace vqz
