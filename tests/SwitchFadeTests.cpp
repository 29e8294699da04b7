// UNDO, slot recall and state restore replace the playing recipe at once; while the effect is
// heard they fade the output over as a switch does, so the change never clicks, and they
// change nothing else the switch would.
#include "RecipeTestSupport.h"
#include "StepRatio.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace recipetest;
using P = MarovaneAudioProcessor;
using Recipe = P::Recipe;

namespace
{
enum class Replacement { undo, recall, restore };

const char* nameOf (Replacement r)
{
    return r == Replacement::undo ? "UNDO" : r == Replacement::recall ? "recall" : "restore";
}
} // namespace

TEST (SwitchFade, ReplacementsFadeWhileEngagedAndResetNothingElse)
{
    struct Row
    {
        Replacement action;
        bool engaged;
    };
    const Row rows[] = {
        { Replacement::undo, true },    { Replacement::recall, true },    { Replacement::restore, true },
        { Replacement::undo, false },   { Replacement::recall, false },   { Replacement::restore, false },
    };
    constexpr int blockSize = 64;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::string (nameOf (row.action)) + (row.engaged ? ", engaged" : ", disengaged"));
        Host host;
        auto& p = host.processor;
        Recipe comesBack;
        comesBack.seed = 77u;
        comesBack.primary = P::bloom;
        comesBack.count = 1;
        Recipe playing = comesBack;
        playing.seed = 88u;
        playing.primary = P::space;
        playing.feedback = 0.9f;

        p.replaceCurrentRecipe (comesBack, row.engaged);
        host.play (0.2, sine (330.0));
        ASSERT_TRUE (p.captureSlot (0));
        juce::MemoryBlock state;
        p.getStateInformation (state);

        p.publishRecipe (playing);   // comesBack becomes UNDO's recipe
        host.play (0.5, sine (330.0));   // the switch's fade is over; the feedback line holds signal
        ASSERT_EQ (inside (p).switchFadeRemaining(), 0);
        const int feedbackPosition = inside (p).feedbackWritePos();
        const float heldLeft = inside (p).outputSmooth()[0], heldRight = inside (p).outputSmooth()[1];
        const bool engagedAfter = row.engaged || row.action == Replacement::recall;

        switch (row.action)
        {
            case Replacement::undo:    p.undo(); break;
            case Replacement::recall:  ASSERT_TRUE (p.recallSlot (0)); break;
            case Replacement::restore: p.setStateInformation (state.getData(), (int) state.getSize()); break;
        }
        host.playSamples (blockSize, sine (330.0));

        EXPECT_EQ (inside (p).blockRecipe(), comesBack);
        EXPECT_EQ (p.isEngaged(), engagedAfter);
        if (row.engaged)
        {
            EXPECT_EQ (inside (p).switchFadeRemaining(), inside (p).switchFadeLength() - blockSize);
            EXPECT_EQ (inside (p).switchFrom()[0], heldLeft);
            EXPECT_EQ (inside (p).switchFrom()[1], heldRight);
        }
        else
        {
            EXPECT_EQ (inside (p).switchFadeRemaining(), 0);
        }

        // None of the switch's resets: the feedback line runs on where it was, still full.
        EXPECT_EQ (inside (p).feedbackWritePos(), (feedbackPosition + blockSize) % inside (p).feedbackBuffer().getNumSamples());
        EXPECT_GT (inside (p).feedbackBuffer().getMagnitude (0, 0, inside (p).feedbackBuffer().getNumSamples()), 0.0f);
    }
}

//==============================================================================
// Heard as a listener hears a click: after each replacement, the largest step of the output
// in 20 ms, against the largest of the second before. It must be no larger than after a
// MAKE IT HAPPEN switch to the same recipe from the same moment, or than the music's own
// steps (a ratio of 1). Without the fade, four of the six kick-and-chord rows step 1.7 to
// 7.4 times harder than anything in the music.
struct StepRatioCase
{
    uint32_t seedA, seedB;
    bool kick;   // the kick-and-chord loop, else plucks over a pad
};

void PrintTo (const StepRatioCase& c, std::ostream* os)
{
    *os << (c.kick ? "kick and chord" : "plucks over a pad") << ", seeds " << c.seedA << " and " << c.seedB;
}

std::vector<StepRatioCase> stepRatioCases()
{
    juce::Random seeds (20261213);
    std::vector<StepRatioCase> cases;
    for (int i = 0; i < 8; ++i)
    {
        const auto a = (uint32_t) seeds.nextInt(), b = (uint32_t) seeds.nextInt();
        cases.push_back ({ a, b, i < 6 });
    }
    return cases;
}

class SwitchFadeStepRatio : public testing::TestWithParam<StepRatioCase>
{
};

TEST_P (SwitchFadeStepRatio, NoReplacementStepsHarderThanASwitch)
{
    const auto& c = GetParam();
    const stepratio::Input input = c.kick ? stepratio::Input (stepratio::kickAndChord) : stepratio::Input (stepratio::plucksOverPad);
    const float switchRatio = stepratio::stepRatio (stepratio::Action::makeItHappen, c.seedA, c.seedB, input);
    for (const auto action : { stepratio::Action::undo, stepratio::Action::recall, stepratio::Action::restore })
    {
        SCOPED_TRACE (stepratio::nameOf (action));
        EXPECT_LE (stepratio::stepRatio (action, c.seedA, c.seedB, input), std::max (switchRatio, 1.0f));
    }
}

INSTANTIATE_TEST_SUITE_P (Table, SwitchFadeStepRatio, testing::ValuesIn (stepRatioCases()));

// A silent input has no steps before the change; the measurement must fail rather than
// report a ratio that passes any bound.
TEST (SwitchFadeStepRatioMeasure, FailsWhenTheSecondBeforeHasNoSteps)
{
    EXPECT_NONFATAL_FAILURE (stepratio::stepRatio (stepratio::Action::undo, 1u, 2u, [] (long long, int) { return 0.0f; }),
                             "has no steps");
}
