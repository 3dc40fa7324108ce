// Shadings through the routine of the shading fuzz target: the inputs kept
// under tests/data/PDF/Shading/fuzz (hostile Decode arrays, truncated and
// inflating streams, edge flags without a previous patch, ...) and every
// shading of the public corpus. Refusals are fine; crashes, reads outside a
// mesh and hangs are not.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "Filters/MemoryFilter.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "support/TestFiles.h"

// The routine the fuzz target runs, built into this test as well.
#include "../../../fuzz/ShadingFuzzOneInput.cpp"

namespace vqz::PDF::testing {
namespace {

TEST(ShadingFilesTest, FuzzInputsReadOrFailCleanly) {
    namespace fs = std::filesystem;
    size_t files = 0, built = 0;
    for (const auto& e : fs::directory_iterator(test::DataPath("PDF/Shading/fuzz"))) {
        if (!e.is_regular_file() || e.path().extension() != ".bin")
            continue;
        SCOPED_TRACE(e.path().string());
        const std::string bytes = test::ReadFileBytes(e.path().string());
        built += fuzz::ReadShadingFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                                            bytes.size());
        ++files;
    }
    EXPECT_GT(files, 0u);
    EXPECT_GT(built, 0u);
}

// `obj` when it names a ShadingType, and the dictionaries and arrays written
// inside it (shadings of patterns and resource dictionaries), exercised;
// outcomes counted by kind and message.
void ExerciseShadingsIn(SDF::Obj* obj, int depth, std::map<std::string, size_t>& outcomes) {
    if (depth > 6)
        return;
    const bool dict = obj->IsDict() || obj->IsStream();
    if (dict && obj->FindObj("ShadingType") != nullptr) {
        const fuzz::ShadingOutcome outcome = fuzz::ExerciseShading(obj);
        const std::string kind = "type " + std::to_string(outcome.type + 1) + ": ";
        ++outcomes[(outcome.built ? kind : "not built: ") +
                   (outcome.error.empty() ? "read" : outcome.error)];
        return;
    }
    if (dict) {
        for (auto it = obj->DictBegin(); it != obj->DictEnd(); ++it)
            if (!it->second->IsIndirect())
                ExerciseShadingsIn(it->second, depth + 1, outcomes);
    } else if (obj->IsArray()) {
        for (size_t i = 0; i < obj->Size(); ++i)
            if (!obj->GetAt(i)->IsIndirect())
                ExerciseShadingsIn(obj->GetAt(i), depth + 1, outcomes);
    }
}

void ExerciseDocumentShadings(SDF::SDFDoc& doc, std::map<std::string, size_t>& outcomes) {
    for (uint64_t i = 1; i < doc.GetImpl().GetXRefSize(); ++i) {
        try {
            SDF::Indirect* entry = doc.GetObj(static_cast<uint32_t>(i));
            if (entry == nullptr || entry->IsFree())
                continue;
            if (SDF::Obj* obj = entry->GetDirectObj())
                ExerciseShadingsIn(obj, 0, outcomes);
        } catch (const Common::Exception&) {
            // A damaged object; the others are still read.
        }
    }
}

TEST(ShadingFilesTest, CorpusShadingsReadOrFailCleanly) {
    FOLIAN_REQUIRE_CORPUS();
    std::map<std::string, size_t> outcomes;
    for (const auto& path : test::CorpusFiles()) {
        SCOPED_TRACE(path);
        const std::string bytes = test::ReadFileBytes(path);
        try {
            auto input = std::make_unique<Filters::MemoryFilter>(bytes.size(), true);
            if (!bytes.empty())
                std::memcpy(input->Begin(), bytes.data(), bytes.size());
            SDF::SDFDoc doc(std::move(input), false);
            ExerciseDocumentShadings(doc, outcomes);
        } catch (const Common::Exception&) {
            // The document does not open.
        }
    }
    for (const auto& [outcome, count] : outcomes)
        std::cout << count << "  " << outcome << "\n";
}

} // namespace
} // namespace vqz::PDF::testing
