// The built VST3 in a host: JUCE's own VST3 hosting loads the bundle, as a DAW would, and
// talks to the plug-in only through the VST3 interfaces.
#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
const juce::File bundle { MAROVANE_VST3_BUNDLE };

std::unique_ptr<juce::PluginDescription> describePlugin()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle.getFullPathName());
    if (found.size() != 1)
        return {};
    return std::make_unique<juce::PluginDescription> (*found[0]);
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double rate = 44100.0, int block = 512)
{
    const auto description = describePlugin();
    if (description == nullptr)
        return {};
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*description, rate, block, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

//==============================================================================
// The host state of a VST3 is the framework's binary XML of <VST3PluginState>, whose
// <IComponent> child holds, in base 64, what the plug-in's component saved: the
// processor's own state (here binary XML as well), maybe followed by the wrapper's
// private data, which the binary XML reader ignores since it knows its own length.
juce::MemoryBlock hostStateFor (const juce::XmlElement& processorState)
{
    juce::MemoryBlock component;
    juce::AudioProcessor::copyXmlToBinary (processorState, component);
    juce::XmlElement host ("VST3PluginState");
    host.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (host, state);
    return state;
}

std::unique_ptr<juce::XmlElement> processorStateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    const auto host = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    if (host == nullptr || host->getChildByName ("IComponent") == nullptr)
        return {};
    juce::MemoryBlock component;
    if (! component.fromBase64Encoding (host->getChildByName ("IComponent")->getAllSubText()))
        return {};
    return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
}

//==============================================================================
TEST (HostedVst3, IsAStereoEffectNamedMarovane)
{
    ASSERT_TRUE (bundle.isDirectory()) << bundle.getFullPathName();
    const auto description = describePlugin();
    ASSERT_NE (description, nullptr) << "the bundle does not hold exactly one plug-in";
    EXPECT_EQ (description->name, "Marovane");
    EXPECT_EQ (description->manufacturerName, "Veskaro Audio");
    EXPECT_EQ (description->pluginFormatName, "VST3");
    EXPECT_FALSE (description->isInstrument);
    EXPECT_EQ (description->numInputChannels, 2);
    EXPECT_EQ (description->numOutputChannels, 2);

    const auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Marovane");
    EXPECT_DOUBLE_EQ (plugin->getTailLengthSeconds(), 12.0);
}

TEST (HostedVst3, OffersOnlyStereoInStereoOut)
{
    const auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getBusCount (true), 1);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getChannelLayoutOfBus (true, 0), juce::AudioChannelSet::stereo());
    EXPECT_EQ (plugin->getChannelLayoutOfBus (false, 0), juce::AudioChannelSet::stereo());

    const auto layout = [] (juce::AudioChannelSet in, juce::AudioChannelSet out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (layout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (layout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono())));
}

//==============================================================================
// Disengaged (as loaded), a constant settles at the output stage's value on both channels.
struct SettleCase
{
    float input;
    double rate;
    int block;
};

void PrintTo (const SettleCase& c, std::ostream* os) { *os << c.input << " at " << c.rate << " Hz in blocks of " << c.block; }

class HostedVst3Settle : public testing::TestWithParam<SettleCase>
{
};

TEST_P (HostedVst3Settle, DisengagedConstantSettlesAtTheOutputStageValue)
{
    const auto& c = GetParam();
    const auto plugin = loadPlugin (c.rate, c.block);
    ASSERT_NE (plugin, nullptr);
    plugin->setPlayConfigDetails (2, 2, c.rate, c.block);
    plugin->prepareToPlay (c.rate, c.block);
    // What the host reads to delay the other tracks: nothing, the output is never behind.
    EXPECT_EQ (plugin->getLatencySamples(), 0);

    juce::AudioBuffer<float> buffer (2, c.block);
    juce::MidiBuffer midi;
    for (int done = 0; done < (int) c.rate; done += c.block)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), c.input, c.block);
        plugin->processBlock (buffer, midi);
    }
    plugin->releaseResources();

    const float expected = juce::jlimit (-0.9f, 0.9f, std::tanh (0.84f * juce::jlimit (-1.0f, 1.0f, c.input)) / 0.6858091f);
    EXPECT_NEAR (buffer.getSample (0, c.block - 1), expected, 1.0e-4f);
    EXPECT_NEAR (buffer.getSample (1, c.block - 1), expected, 1.0e-4f);
}

INSTANTIATE_TEST_SUITE_P (Table, HostedVst3Settle,
                          testing::Values (SettleCase { 0.5f, 44100.0, 512 }, SettleCase { -0.5f, 48000.0, 128 },
                                           SettleCase { 2.0f, 96000.0, 1024 }),
                          [] (const auto& row)
                          {
                              return std::string (row.param.input < 0 ? "InputMinus" : "Input")
                                   + std::to_string (std::abs ((int) (row.param.input * 100))) + "Rate" + std::to_string ((int) row.param.rate) + "Block" + std::to_string (row.param.block);
                          });

//==============================================================================
// A recipe handed to the plug-in as host state comes back from it, and a second instance
// given the first one's state saves the same recipe.
TEST (HostedVst3, StateRoundTripsThroughTheHostedInstance)
{
    juce::XmlElement saved ("MAROVANE_ACCIDENT");
    saved.setAttribute ("name", "Hosted Chaos");
    saved.setAttribute ("dna", 0);
    saved.setAttribute ("seed", -1234567);   // the seed's 32 bits, written signed
    saved.setAttribute ("primary", 6);
    saved.setAttribute ("secondary", 8);
    saved.setAttribute ("tertiary", 5);
    saved.setAttribute ("count", 3);
    saved.setAttribute ("mix", 0.6648);
    saved.setAttribute ("intensity", 0.6984);
    saved.setAttribute ("feedback", 0.2648);
    saved.setAttribute ("sliceDiv", 12);
    saved.setAttribute ("rotation", 1);
    saved.setAttribute ("cloud", 1);
    saved.setAttribute ("shimmer", 1);
    saved.setAttribute ("fluke", 0);
    saved.setAttribute ("wild", 0.78);
    saved.setAttribute ("keptSeed", 5395525);
    saved.setAttribute ("keptActive", 1);

    const auto first = loadPlugin();
    ASSERT_NE (first, nullptr);
    const auto hostState = hostStateFor (saved);
    first->setStateInformation (hostState.getData(), (int) hostState.getSize());

    const auto restored = processorStateOf (*first);
    ASSERT_NE (restored, nullptr) << "the hosted plug-in saved no readable state";
    EXPECT_EQ (restored->getTagName(), "MAROVANE_ACCIDENT");
    EXPECT_EQ (restored->getStringAttribute ("name"), "Hosted Chaos");
    for (const char* key : { "seed", "primary", "secondary", "tertiary", "count", "sliceDiv", "rotation", "cloud",
                             "shimmer", "fluke", "keptSeed", "keptActive" })
        EXPECT_EQ (restored->getIntAttribute (key, -99), saved.getIntAttribute (key)) << key;
    for (const char* key : { "mix", "intensity", "feedback", "wild" })   // single precision inside
        EXPECT_NEAR (restored->getDoubleAttribute (key, -99.0), saved.getDoubleAttribute (key), 1.0e-6) << key;

    juce::MemoryBlock firstState;
    first->getStateInformation (firstState);
    const auto second = loadPlugin();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (firstState.getData(), (int) firstState.getSize());
    const auto copied = processorStateOf (*second);
    ASSERT_NE (copied, nullptr);
    EXPECT_TRUE (copied->isEquivalentTo (restored.get(), false))
        << copied->toString() << "\nis not\n" << restored->toString();
}
//==============================================================================
// A reopened project sounds as it was saved. The state a project holds is restored into a
// fresh hosted instance, which then plays music-like input: saved while an accident played,
// it must play wet (its output differs from a fresh instance's dry path); saved dry, or
// written before the flag was stored, it must play exactly the dry path. The restored
// instance's own save carries the flag on, so the project reopens the same way again.
struct ReopenCase
{
    const char* name;
    const char* engaged;   // nullptr: a state written before the flag was stored
    bool wet;
};

void PrintTo (const ReopenCase& c, std::ostream* os) { *os << c.name; }

class HostedVst3Reopen : public testing::TestWithParam<ReopenCase>
{
};

float musicLike (int frame, int channel, double rate)
{
    const int beat = (int) (rate / 2.0);
    const double t = (frame % beat) / rate;
    const double pi = juce::MathConstants<double>::pi;
    const double pluck = 0.45 * std::exp (-t * 9.0) * std::sin (2.0 * pi * (220.0 + 55.0 * ((frame / beat) % 4)) * t);
    const double pad = 0.08 * std::sin (2.0 * pi * (110.0 + channel * 0.5) * frame / rate);
    return (float) (pluck + pad);
}

/** Two seconds of music-like input at 48 kHz through the hosted instance, every output sample. */
std::vector<float> playMusic (juce::AudioPluginInstance& plugin)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    plugin.setPlayConfigDetails (2, 2, rate, block);
    plugin.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<float> out;
    for (int done = 0; done < 2 * (int) rate; done += block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample (ch, i, musicLike (done + i, ch, rate));
        plugin.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + block);
    }
    plugin.releaseResources();
    return out;
}

float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    EXPECT_EQ (a.size(), b.size());
    float largest = 0.0f;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        largest = std::max (largest, std::abs (a[i] - b[i]));
    return largest;
}

TEST_P (HostedVst3Reopen, RestoredInstancePlaysAsSaved)
{
    const auto& c = GetParam();
    juce::XmlElement saved ("MAROVANE_ACCIDENT");
    saved.setAttribute ("name", "Reopened");
    saved.setAttribute ("dna", 0);
    saved.setAttribute ("seed", 4242);
    saved.setAttribute ("primary", 6);     // FRACTURE > MEMORY > AGE with CLOUD
    saved.setAttribute ("secondary", 8);
    saved.setAttribute ("tertiary", 4);
    saved.setAttribute ("count", 3);
    saved.setAttribute ("mix", 0.7);
    saved.setAttribute ("cloud", 1);
    saved.setAttribute ("wild", 0.6);
    saved.setAttribute ("keptSeed", 4242);
    saved.setAttribute ("keptActive", 0);
    if (c.engaged != nullptr)
        saved.setAttribute ("engaged", c.engaged);

    const auto fresh = loadPlugin (48000.0, 512);
    ASSERT_NE (fresh, nullptr);
    const auto dry = playMusic (*fresh);

    const auto reopened = loadPlugin (48000.0, 512);
    ASSERT_NE (reopened, nullptr);
    const auto hostState = hostStateFor (saved);
    reopened->setStateInformation (hostState.getData(), (int) hostState.getSize());
    const auto expectSoundsAsSaved = [&] (juce::AudioPluginInstance& instance)
    {
        const float difference = largestDifference (playMusic (instance), dry);
        if (c.wet)
            EXPECT_GT (difference, 0.01f);
        else
            EXPECT_EQ (difference, 0.0f);
    };
    expectSoundsAsSaved (*reopened);

    // Saved again by the host and reopened once more: the same sound.
    const auto resaved = processorStateOf (*reopened);
    ASSERT_NE (resaved, nullptr);
    EXPECT_EQ (resaved->getIntAttribute ("engaged", -1), c.wet ? 1 : 0);
    juce::MemoryBlock projectState;
    reopened->getStateInformation (projectState);
    const auto again = loadPlugin (48000.0, 512);
    ASSERT_NE (again, nullptr);
    again->setStateInformation (projectState.getData(), (int) projectState.getSize());
    expectSoundsAsSaved (*again);
}

INSTANTIATE_TEST_SUITE_P (Table, HostedVst3Reopen,
                          testing::Values (ReopenCase { "SavedEngaged", "1", true },
                                           ReopenCase { "SavedDisengaged", "0", false },
                                           ReopenCase { "OldStateWithoutTheFlag", nullptr, false }),
                          [] (const auto& row) { return std::string (row.param.name); });

//==============================================================================
// The plug-in's window in the host: it opens at the size the project was saved with and,
// while it is open, follows a size restored with a setting the host recalls, asking the host
// to resize through the VST3 frame. It needs a display: ctest runs it under xvfb-run.
TEST (HostedVst3Window, OpensAtTheSavedSizeAndHasTheHostFollowARestoredOne)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display: ctest runs it under xvfb-run";
    // A test program is no framework application, so the framework installs no X error
    // handler and Xlib's own ends the process at the first harmless error (a window property
    // naming an atom only a window manager creates; none runs on the virtual display). Do as
    // the framework does for applications: carry on.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    const auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto restoreWithWindowScale = [&] (const char* percent)   // nullptr: a state from before the choice
    {
        auto state = processorStateOf (*plugin);
        ASSERT_NE (state, nullptr);
        if (percent == nullptr)
            state->removeAttribute ("windowScale");
        else
            state->setAttribute ("windowScale", percent);
        const auto host = hostStateFor (*state);
        plugin->setStateInformation (host.getData(), (int) host.getSize());
    };
    // The host's window follows the plug-in's size through resizeView; give it the time a
    // few of the window's refreshes take.
    const auto settlesAt = [] (juce::Component& window, int width, int height)
    {
        for (int i = 0; i < 40 && (window.getWidth() != width || window.getHeight() != height); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (window.getWidth(), width);
        EXPECT_EQ (window.getHeight(), height);
    };

    restoreWithWindowScale ("200");
    std::unique_ptr<juce::AudioProcessorEditor> window (plugin->createEditorIfNeeded());
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getWidth(), 1920);
    EXPECT_EQ (window->getHeight(), 1280);

    window->addToDesktop (0);   // on screen: the host attaches the plug-in's view
    window->setVisible (true);
    settlesAt (*window, 1920, 1280);

    struct Size { const char* percent; int width, height; };
    for (const auto& size : { Size { "125", 1200, 800 }, Size { "175", 1680, 1120 }, Size { "150", 1440, 960 },
                              Size { nullptr, 960, 640 } })
    {
        SCOPED_TRACE (size.percent != nullptr ? size.percent : "a state from before the choice");
        restoreWithWindowScale (size.percent);
        settlesAt (*window, size.width, size.height);
    }

    window->removeFromDesktop();
}
} // namespace
