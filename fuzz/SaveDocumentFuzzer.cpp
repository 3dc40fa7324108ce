// libFuzzer entry: any bytes as a PDF file, saved into memory and opened
// again. FOLIAN_FUZZ_SAVE_MODE picks the way of saving (full, objstm,
// linearized or incremental); without it each input is saved in all four.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "PDF/Folian.h"
#include "SaveOneInput.h"

namespace {

std::vector<vqz::fuzz::SaveMode> Modes() {
    using vqz::fuzz::SaveMode;
    const char* name = std::getenv("FOLIAN_FUZZ_SAVE_MODE");
    SaveMode mode;
    if (name && *name) {
        if (!vqz::fuzz::SaveModeOf(name, mode)) {
            std::fprintf(stderr, "FOLIAN_FUZZ_SAVE_MODE: unknown mode '%s'\n", name);
            std::exit(1);
        }
        return {mode};
    }
    return {SaveMode::e_full, SaveMode::e_objstm, SaveMode::e_linearized, SaveMode::e_incremental};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<vqz::fuzz::SaveMode> modes = [] {
        vqz::Folian::Initialize();
        return Modes();
    }();
    for (vqz::fuzz::SaveMode mode : modes)
        vqz::fuzz::OpenSaveAndReopen(data, size, mode);
    return 0;
}
