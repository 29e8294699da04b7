// Slot WAV export: the file's name, format and content, taken names, and failures that
// must leave nothing behind.
#include "PersistenceTestSupport.h"

using namespace persistence_test;

namespace
{
constexpr int capturedLength = 352800;   // eight seconds at 44.1 kHz

// Each test gets its own scoped user folders and a processor prepared at 44.1 kHz with 512-sample
// blocks; SetUp asserts that the temporary folder lies inside the scoped user folder, so the
// emptiness checks below see only files these tests wrote.
class SlotExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (tempFolder().isAChildOf (user.folder()));
        p.prepareToPlay (44100.0, 512);
    }

    static juce::File tempFolder() { return juce::File::getSpecialLocation (juce::File::tempDirectory); }

    /** Fills a slot the way a capture does: two channels of output and the recipe. */
    void fillSlot (int slot, int numSamples, int signalSeed)
    {
        // The slot is written under the processor's slot lock, the same lock the comparison in the
        // first test takes when it reads the slot back.
        const juce::ScopedLock lock (inside (p).slotLock());
        auto& s = inside (p).slots()[(size_t) slot];
        s.audio.setSize (2, numSamples);
        juce::Random random (signalSeed);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                s.audio.setSample (ch, i, 1.8f * (random.nextFloat() - 0.5f));
        // The recipe is derived from the seed, so slots filled with different seeds carry
        // different recipes.
        s.recipe = distinctiveRecipe ((uint32_t) signalSeed);
        s.filled = true;
    }

    ScopedUserFolders user;
    MarovaneAudioProcessor p;
};

struct WavContent
{
    int channels = 0, bits = 0;
    double rate = 0.0;
    juce::AudioBuffer<float> audio;
};

// Returns nullopt when the file cannot be opened as WAV; the reader is created owning the stream,
// and all of the file's samples are read into one buffer of its channel count.
std::optional<WavContent> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    if (reader == nullptr)
        return std::nullopt;

    WavContent content;
    content.channels = (int) reader->numChannels;
    content.bits = (int) reader->bitsPerSample;
    content.rate = reader->sampleRate;
    content.audio.setSize (content.channels, (int) reader->lengthInSamples);
    reader->read (&content.audio, 0, (int) reader->lengthInSamples, 0, true, true);
    return content;
}
} // namespace

TEST_F (SlotExport, WritesTheSlotAs24BitStereoWavInTheTemporaryFolder)
{
    fillSlot (1, capturedLength, 11);
    const auto file = p.exportSlotToTempWav (1);

    // Slot index 1 is exported under the letter B; index 2 becomes C in the test on taken names.
    EXPECT_EQ (file, tempFolder().getChildFile ("Marovane-B.wav"));
    const auto wav = readWav (file);
    ASSERT_TRUE (wav.has_value());
    EXPECT_EQ (wav->channels, 2);
    EXPECT_EQ (wav->bits, 24);
    EXPECT_EQ (wav->rate, 44100.0);
    ASSERT_EQ (wav->audio.getNumSamples(), capturedLength);

    // Every sample, first to last, to 24-bit precision.
    float worst = 0.0f;
    {
        const juce::ScopedLock lock (inside (p).slotLock());
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < capturedLength; ++i)
                worst = std::max (worst, std::abs (wav->audio.getSample (ch, i) - inside (p).slots()[1].audio.getSample (ch, i)));
    }
    // 8388607 is the largest 24-bit sample value, so the bound allows one and a half quantisation
    // steps of error on any sample.
    EXPECT_LE (worst, 1.5f / 8388607.0f);
}

TEST_F (SlotExport, KeepsTheCapturedLengthAtAnotherRate)
{
    fillSlot (0, capturedLength, 12);
    // Preparing again at 48 kHz after the capture must not resample or trim the slot: the file
    // keeps all 352800 samples and its header carries the new rate.
    p.prepareToPlay (48000.0, 256);

    const auto wav = readWav (p.exportSlotToTempWav (0));
    ASSERT_TRUE (wav.has_value());
    EXPECT_EQ (wav->audio.getNumSamples(), capturedLength);
    EXPECT_EQ (wav->rate, 48000.0);
}

TEST_F (SlotExport, TakenNamesGetBracketedNumbersAndTheSamePayload)
{
    fillSlot (2, capturedLength, 13);
    const auto foreign = tempFolder().getChildFile ("Marovane-C.wav");
    // The unsuffixed name is already taken by an unrelated file, which the export must neither
    // overwrite nor reuse.
    ASSERT_TRUE (foreign.replaceWithText ("someone else's file"));

    const auto first = p.exportSlotToTempWav (2);
    const auto second = p.exportSlotToTempWav (2);

    EXPECT_EQ (first, tempFolder().getChildFile ("Marovane-C(2).wav"));
    EXPECT_EQ (second, tempFolder().getChildFile ("Marovane-C(3).wav"));
    EXPECT_EQ (foreign.loadFileAsString(), juce::String ("someone else's file"));

    juce::MemoryBlock a, b;
    ASSERT_TRUE (first.loadFileAsData (a) && second.loadFileAsData (b));
    // 24-bit stereo takes 6 bytes per frame, so a file larger than 6 times the length holds the
    // whole payload plus a header; both exports must be byte-identical.
    EXPECT_GT (a.getSize(), (size_t) capturedLength * 6);
    EXPECT_TRUE (a == b);
}

TEST_F (SlotExport, EmptySlotsAndBadIndicesGiveNoFile)
{
    fillSlot (3, 1000, 14);
    // Only slot 3 is filled, so slot 0 is empty, -1 and 4 lie just outside A-D, and the two int
    // extremes must be refused as well.
    for (const int slot : { 0, -1, 4, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() })
    {
        SCOPED_TRACE (slot);
        EXPECT_EQ (p.exportSlotToTempWav (slot), juce::File());
    }
    EXPECT_TRUE (entriesOf (tempFolder()).isEmpty());
}

TEST_F (SlotExport, AFailedWriteLeavesNoPartialFile)
{
    fillSlot (0, capturedLength, 15);
    // The file starts as a non-empty path, so the check after the call proves the export returned
    // an empty File instead of leaving the old value.
    juce::File file ("/not-empty");
    {
        // The limit lasts only for this scope; the full export is 352800 × 6 bytes, a little over
        // 2 MB, so the write fails partway through.
        ScopedFileSizeLimit limit (100000);   // about a twentieth of the file
        file = p.exportSlotToTempWav (0);
    }
    EXPECT_EQ (file, juce::File());
    EXPECT_TRUE (entriesOf (tempFolder()).isEmpty());

    // The same slot exports whole once there is room again.
    const auto wav = readWav (p.exportSlotToTempWav (0));
    ASSERT_TRUE (wav.has_value());
    EXPECT_EQ (wav->audio.getNumSamples(), capturedLength);
}

TEST_F (SlotExport, ARateNoWavHeaderCanHoldGivesNoFile)
{
    // A rate of zero is accepted by prepareToPlay, but the export must then refuse to write rather
    // than produce a broken header.
    p.prepareToPlay (0.0, 512);
    fillSlot (0, 16, 16);
    EXPECT_EQ (p.exportSlotToTempWav (0), juce::File());
    EXPECT_TRUE (entriesOf (tempFolder()).isEmpty());
}
