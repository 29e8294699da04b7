#pragma once

// Recipes the benchmarks play, shared so every bench names a chain the same way.

#include "PluginProcessor.h"

namespace marovanebench
{
/** Three stages with CLOUD and SHIMMER. */
inline MarovaneAudioProcessor::Recipe chainWithVoices (int primary, int secondary, int tertiary)
{
    MarovaneAudioProcessor::Recipe r;
    r.primary = primary;
    r.secondary = secondary;
    r.tertiary = tertiary;
    r.count = 3;
    r.cloud = r.shimmer = true;
    return r;
}
} // namespace marovanebench
