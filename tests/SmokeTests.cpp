/*
 * Checks that a freshly constructed processor reports its name as Marovane.
 */
#include "PluginProcessor.h"
#include <gtest/gtest.h>

TEST (Processor, ReportsItsName)
{
    MarovaneAudioProcessor p;
    EXPECT_EQ (p.getName(), juce::String ("Marovane"));
}
