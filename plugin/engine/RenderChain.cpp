// The chain over one chunk: each frame's input into the memory, through up to three
// stages, each later stage mixed into what the stages before made, then the tail (the
// smoother, CLOUD and SHIMMER, the feedback line and its slew). Where no result can change,
// it runs stage by stage over the chunk instead (StagePasses.cpp); otherwise frame by frame,
// here, as the algorithm reads.
#include "ChainSteps.h"
#include "StrategyProperties.h"

double marovane::FastEngine::renderChain (float* const* samples, int numChannels, int start, int frames,
                                            const ChainSettings& settings, bool voicesAhead, double inputEnergy)
{
    renderStagesAhead (samples, numChannels, start, frames);

    // A stage whose reads were made ahead had its positions followed there.
    unsigned positionsToFollow = block.strategiesInChain;
    for (int strategy = 0; strategy < numStrategies; ++strategy)
        if (marovane::readerFollowsPositionsAhead (strategy) && stageReadsMadeAhead (strategy))
            positionsToFollow &= ~strategyBit (strategy);

    const bool inPasses = chainRunsInPasses (numChannels, frames, voicesAhead, settings);
    if (! inPasses)
        renderFirstStageAhead (samples, numChannels, start, frames);

    // The channel count fixed at compile time: the per-channel state is then addressed
    // directly and the two channels' work runs without a loop between them.
    switch (numChannels)
    {
        case 2:
            inputEnergy = inPasses ? renderChainInPasses<2> (samples, start, frames, settings, positionsToFollow, inputEnergy)
                                   : renderChainFrameByFrame<2> (samples, start, frames, settings, positionsToFollow,
                                                                 voicesAhead, inputEnergy);
            break;
        case 1:
            inputEnergy = inPasses ? renderChainInPasses<1> (samples, start, frames, settings, positionsToFollow, inputEnergy)
                                   : renderChainFrameByFrame<1> (samples, start, frames, settings, positionsToFollow,
                                                                 voicesAhead, inputEnergy);
            break;
        default:
            inputEnergy = renderChainFrameByFrame<0> (samples, start, frames, settings, positionsToFollow, voicesAhead,
                                                      inputEnergy);
            break;
    }

    forgetReadsAhead();
    return inputEnergy;
}

template <int numChannels>
double marovane::FastEngine::renderChainFrameByFrame (float* const* samples, int start, int frames,
                                                        const ChainSettings& settings, unsigned positionsToFollow,
                                                        bool voicesAhead, double inputEnergy)
{
    const Recipe& recipe = inputs.recipe;
    const int memoryLength = phraseMemory.getNumSamples();
    float* memoryChannels[2] = { phraseMemory.getWritePointer (0), phraseMemory.getWritePointer (1) };
    auto& chunk = scratch.chunk;
    const auto& ahead = scratch.ahead;
    ChainTail tail (*this, settings, frames);
    ChainPosition at = chainPositionNow();

    for (int j = 0; j < frames; ++j)
    {
        const int i = start + j;
        followFramePositions (i, positionsToFollow, at);

        #pragma GCC unroll 2
        for (int c = 0; c < numChannels; ++c)
        {
            const float x = takeInput (samples, memoryChannels, c, i, j, at.memory, inputEnergy);
            float y = firstStageOf (recipe.primary, x, c, j, at.memory);
            if (recipe.count >= 2)
                y = marovane::mixLaterStage (y, ahead.made.ageStage == 2 ? ageTapeAfterCurve (ahead.ageCurve[c][j], c)
                                                                         : transform (recipe.secondary, y, c, j, at.memory),
                                             settings.k2);
            if (recipe.count >= 3)
                y = marovane::mixLaterStage (y, transform (recipe.tertiary, y, c, j, at.memory), settings.k3);

            marovane::VoiceReads voices;
            if (tail.hearsVoices())
                voices = voicesAhead ? voiceReadsAhead (c, j) : readVoices (c, settings.shimmerOn, at.memory);
            chunk.wet[c][j] = tail.step (c, y, x, voices);
        }

        at = marovane::nextChainPosition (at, memoryLength, block);
        tail.nextFrame();
    }
    tail.keep();
    keepChainPosition (at);
    return inputEnergy;
}

/** What CLOUD (when the recipe has it) and SHIMMER (when `shimmer`) read for channel c at
    the chain's write position writePos, through their smoothed readers: only where their
    reads could not be made ahead, so kept out of the chain's loop. */
marovane::VoiceReads marovane::FastEngine::readVoices (int c, bool shimmer, int writePos)
{
    marovane::VoiceReads reads;
    if (inputs.recipe.cloud)
    {
        int d[3];
        cloudDelays (c, d);
        for (int tap = 0; tap < 3; ++tap)
            reads.cloud[tap] = smoothReadAt (c, d[tap], 1 + tap, rate.cloudFade, writePos);
    }
    if (shimmer)
        reads.shimmerFolded = shimmerFolded (c, smoothReadAt (c, rate.shimmerDelay, 4, rate.shimmerFade, writePos));
    return reads;
}
