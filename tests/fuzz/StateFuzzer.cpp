// libFuzzer target: any bytes as the host's saved state.
#include "FuzzEntries.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    marovane::fuzz::setUpFuzzingProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    marovane::fuzz::abortOnProblem (marovane::fuzz::replayStateBlob (data, size));
    return 0;
}
