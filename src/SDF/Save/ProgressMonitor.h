// The caller's view of a save's progress: the range of steps, the step size,
// and one step per cross-reference entry written. Optional everywhere.
#pragma once

#include <cstdint>

namespace vqz {
namespace SDF {

class ProgressMonitor {
public:
    virtual ~ProgressMonitor() = default;
    virtual void SetRange(int64_t first, int64_t last) = 0;
    virtual void SetStep(int64_t step) = 0;
    virtual void StepIt() = 0;
};

} // namespace SDF
} // namespace vqz
