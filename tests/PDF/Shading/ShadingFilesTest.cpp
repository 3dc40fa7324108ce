// Shadings through the routine of the shading fuzz target: the inputs kept
// under tests/data/PDF/Shading/fuzz (hostile Decode arrays, truncated and
// inflating streams, edge flags without a previous patch, ...) and every
// shading of the public corpus. Refusals with a message are fine; crashes,
// reads outside a mesh and hangs are not, nor a document of the corpus that
// does not open, nor a kind of shading (types 1 to 7) that is never read.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

// What became of the shadings read: per ShadingType that the dictionaries
// give, how many there are and how many were read whole; and the messages of
// those that were not.
struct ShadingTally {
    std::map<int, size_t> present;
    std::map<int, size_t> read;
    std::map<std::string, size_t> failures;
    // Built as another type than their dictionary gives.
    std::vector<std::string> mistyped;
};

// The ShadingType written in the dictionary, or 0 when it is not a number.
int DeclaredType(SDF::Obj* dict) {
    try {
        SDF::Obj* type = dict->FindObj("ShadingType")->GetDirectObj();
        if (type != nullptr && type->IsNumber())
            return static_cast<int>(type->GetNumber());
    } catch (const Common::Exception&) {
    }
    return 0;
}

// `obj` when it names a ShadingType, and the dictionaries and arrays written
// inside it (shadings of patterns and resource dictionaries), exercised and
// tallied.
void ExerciseShadingsIn(SDF::Obj* obj, int depth, ShadingTally& tally) {
    if (depth > 6)
        return;
    const bool dict = obj->IsDict() || obj->IsStream();
    if (dict && obj->FindObj("ShadingType") != nullptr) {
        const int declared = DeclaredType(obj);
        ++tally.present[declared];
        const fuzz::ShadingOutcome outcome = fuzz::ExerciseShading(obj);
        if (outcome.built && outcome.type + 1 != declared)
            tally.mistyped.push_back("ShadingType " + std::to_string(declared) + " built as type " +
                                     std::to_string(outcome.type + 1));
        if (outcome.built && outcome.error.empty())
            ++tally.read[declared];
        else
            ++tally.failures["type " + std::to_string(declared) + (outcome.built ? ", built: " : ", not built: ") +
                             outcome.error];
        return;
    }
    if (dict) {
        for (auto it = obj->DictBegin(); it != obj->DictEnd(); ++it)
            if (!it->second->IsIndirect())
                ExerciseShadingsIn(it->second, depth + 1, tally);
    } else if (obj->IsArray()) {
        for (size_t i = 0; i < obj->Size(); ++i)
            if (!obj->GetAt(i)->IsIndirect())
                ExerciseShadingsIn(obj->GetAt(i), depth + 1, tally);
    }
}

void ExerciseDocumentShadings(SDF::SDFDoc& doc, ShadingTally& tally) {
    for (uint64_t i = 1; i < doc.GetImpl().GetXRefSize(); ++i) {
        try {
            SDF::Indirect* entry = doc.GetObj(static_cast<uint32_t>(i));
            if (entry == nullptr || entry->IsFree())
                continue;
            if (SDF::Obj* obj = entry->GetDirectObj())
                ExerciseShadingsIn(obj, 0, tally);
        } catch (const Common::Exception&) {
            // A damaged object; the others are still read.
        }
    }
}

// A file with a PDF header in its first KiB: a document that must open. The
// corpus also holds empty files and files that are no PDF at all (from the
// test suites of other readers), which may be refused.
bool HasPdfHeader(const std::string& bytes) {
    return bytes.substr(0, 1024).find("%PDF-") != std::string::npos;
}

// Every document of the corpus opens, and every kind of shading, types 1 to
// 7, is met and read at least once; a shading that is refused says why, in
// a message of the SDK.
TEST(ShadingFilesTest, CorpusShadingsReadOrFailCleanly) {
    FOLIAN_REQUIRE_CORPUS();
    ShadingTally tally;
    std::vector<std::string> unopened;
    for (const auto& path : test::CorpusFiles()) {
        SCOPED_TRACE(path);
        const std::string bytes = test::ReadFileBytes(path);
        try {
            auto input = std::make_unique<Filters::MemoryFilter>(bytes.size(), true);
            if (!bytes.empty())
                std::memcpy(input->Begin(), bytes.data(), bytes.size());
            SDF::SDFDoc doc(std::move(input), false);
            ExerciseDocumentShadings(doc, tally);
        } catch (const Common::Exception& e) {
            // Its shadings would go unseen.
            if (HasPdfHeader(bytes))
                unopened.push_back(path + ": " + e.GetMessage());
        }
    }
    for (const std::string& failure : unopened)
        ADD_FAILURE() << "the document does not open: " << failure;
    for (const auto& [type, count] : tally.present)
        std::cout << "ShadingType " << type << ": " << count << ", read " << tally.read[type] << "\n";
    for (const auto& [failure, count] : tally.failures)
        std::cout << count << "  " << failure << "\n";

    // Each kind is met (a kind that never parses is caught here as well as
    // one the corpus lost); types outside 1 to 7 only need their refusal
    // checked, below.
    for (int type = 1; type <= 7; ++type)
        EXPECT_GT(tally.read[type], 0u) << "no shading of type " << type << " is read, of " << tally.present[type];
    for (const auto& [failure, count] : tally.failures) {
        const std::string message = failure.substr(failure.find(": ") + 2);
        EXPECT_FALSE(message.empty()) << count << " shadings refused without a message: " << failure;
    }
    EXPECT_TRUE(tally.mistyped.empty()) << tally.mistyped.front();
}

} // namespace
} // namespace vqz::PDF::testing
