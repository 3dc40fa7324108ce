// Routine tables of libraries opened on first use: the routines are bound on
// the first call, and a missing library or routine is a clear error, not a
// crash, that the next call meets again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Common/Exception.h"
#include "Common/LibraryRoutines.h"

// Declared only: no library has it.
extern "C" int folian_test_routine_no_library_has(int);

namespace vqz {
namespace {

#define FOLIAN_TEST_PRESENT_ROUTINES(X) X(strlen)
#define FOLIAN_TEST_PARTLY_MISSING_ROUTINES(X) X(strlen) X(folian_test_routine_no_library_has)

FOLIAN_LIBRARY_ROUTINES(PresentRoutines, Present, FOLIAN_TEST_PRESENT_ROUTINES, "libc.so.6", "C")
FOLIAN_LIBRARY_ROUTINES(AbsentLibraryRoutines, AbsentLibrary, FOLIAN_TEST_PRESENT_ROUTINES,
                        "libfolian-test-absent.so.1", "absent")
FOLIAN_LIBRARY_ROUTINES(AbsentRoutineRoutines, AbsentRoutine, FOLIAN_TEST_PARTLY_MISSING_ROUTINES, "libc.so.6",
                        "partial")

template <class Getter>
std::string ErrorOf(Getter getter)
{
    try {
        getter();
    } catch (const Common::Exception& e) {
        return e.what();
    }
    return "";
}

TEST(LibraryRoutinesTest, BindsOnFirstUseOrSaysWhatIsMissing)
{
    EXPECT_EQ(3u, Present().strlen("abc"));
    EXPECT_EQ(&Present(), &Present());  // bound once

    // Twice each: a failure is not remembered, the next call tries again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::string library = ErrorOf([] { AbsentLibrary(); });
        EXPECT_NE(std::string::npos, library.find("Unable to load the absent library (libfolian-test-absent.so.1)"))
            << library;
        const std::string routine = ErrorOf([] { AbsentRoutine(); });
        EXPECT_NE(std::string::npos, routine.find("Unable to load the partial library (libc.so.6)")) << routine;
    }
}

} // namespace
} // namespace vqz
