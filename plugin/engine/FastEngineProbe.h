#pragma once

// The tests' one view of what the fast render engine keeps private for speed: a switch for the
// zero-crossing scan's vector width, and the score that marks "no candidate yet".

#include "PluginProcessor.h"
#include "RenderScratch.h"

class FastEngineProbe
{
public:
    static constexpr float noCandidateScore = marovane::RenderScratch::ZeroCrossingCache::noCandidateScore;

    /** Eight lanes where the CPU has AVX2 (the default there), or four. */
    static void scanInEightLanes (MarovaneAudioProcessor& processor, bool eightLanes)
    {
        processor.scratch.scanInEightLanes = eightLanes;
    }
};
