// libFuzzer target: any bytes as a WAV file given to the offline renderer.
#include "FuzzEntries.h"

namespace
{
juce::File scratch;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    scratch = marovane::fuzz::setUpFuzzingProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    marovane::fuzz::abortOnProblem (marovane::fuzz::replayWavFile (data, size, scratch));
    return 0;
}
