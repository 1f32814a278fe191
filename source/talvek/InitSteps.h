// The engine's init steps: modules register a start/stop callback during static initialisation;
// the first talvek::init() (the first device) runs every step with true in registration order,
// the matching last talvek::exit() runs them with false in reverse order.
// Renderer thread only.
#pragma once

#include <vector>

#include "talvek/core/SAllocator.h"

namespace talvek {

using InitStep = void (*)(bool start);
using InitStepVector = std::vector<InitStep, core::SAllocator<InitStep>>;

// Returns the number of registered steps.
int registerInitStep(InitStep step);
InitStepVector& getInitializationSteps();

// True exactly when this call ran the start steps (the first of nested calls).
bool init();
// True exactly when this call ran the stop steps (the one matching the first init). A call
// without a matching init logs a line, runs nothing and returns false.
bool exit();

}  // namespace talvek
