#include "talvek/InitSteps.h"

#include "talvek/os/Printer.h"

namespace talvek {

namespace {
int InitializationCount = 0;
}

InitStepVector& getInitializationSteps()
{
    // Built on first use: modules register from their static initialisers, in any order.
    static InitStepVector steps;
    return steps;
}

int registerInitStep(InitStep step)
{
    InitStepVector& steps = getInitializationSteps();
    steps.push_back(step);
    return static_cast<int>(steps.size());
}

bool init()
{
    const bool first = InitializationCount == 0;
    if (first) {
        for (InitStep step : getInitializationSteps())
            step(true);
    }
    ++InitializationCount;
    return first;
}

bool exit()
{
    // Without this check an unmatched exit would leave the count negative, and the next init
    // would not start the engine.
    if (InitializationCount == 0) {
        os::Printer::log("talvek::exit: called without a matching talvek::init", ELL_ERROR);
        return false;
    }
    if (--InitializationCount != 0)
        return false;
    const InitStepVector& steps = getInitializationSteps();
    for (auto step = steps.rbegin(); step != steps.rend(); ++step)
        (*step)(false);
    return true;
}

}  // namespace talvek
