// Host state: the current recipe, the kept seed and flag, the name and the wild amount in
// the framework's XML-in-binary form; restore from anything a host may hand back.
#include "PersistenceTestSupport.h"

#include <atomic>
#include <thread>

using namespace persistence_test;

namespace
{
// Asks the processor for its host state in a fresh block. The tests either decode this blob with
// getXmlFromBinary or pass it straight back to restore.
juce::MemoryBlock stateOf (MarovaneAudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation (blob);
    return blob;
}

// Hands the blob's bytes and size to setStateInformation the way a host does. The size is narrowed
// to int because that call takes an int length.
void restore (MarovaneAudioProcessor& p, const juce::MemoryBlock& blob)
{
    p.setStateInformation (blob.getData(), (int) blob.getSize());
}

// Wraps XML text with blobForText, so handwritten documents reach the parser through the same
// binary path as a saved state.
void restoreText (MarovaneAudioProcessor& p, const juce::String& text)
{
    restore (p, blobForText (text));
}
} // namespace

TEST (PluginState, RoundTripRestoresRecipeWildNameAndKeptSeed)
{
    // Runs once with the kept flag set and once with it cleared. Engaged is set equal to
    // keptActive in each run, so both flags are checked together as true and together as false.
    for (const bool keptActive : { true, false })
    {
        SCOPED_TRACE (keptActive ? "kept" : "nothing kept");
        MarovaneAudioProcessor saved;
        auto kept = distinctiveRecipe (0xFFFFFFF0u);
        // The kept recipe differs from the current one in seed, primary and mix. Because the
        // expected kept recipe below takes everything but the seed from the current recipe, these
        // fields must not survive the round trip.
        kept.primary = 2;   // only the seed of the kept recipe travels
        kept.mix = 0.5f;
        saved.replaceCurrentRecipe (distinctiveRecipe (0x80000001u));
        inside (saved).setKeptDirection (kept, keptActive);
        inside (saved).setPresetName ("Dusty Tape / 2");
        saved.wildAmount = 0.8123f;
        // The engaged flag travels with the state: the restored processor starts the other way.
        const bool savedEngaged = keptActive;
        setEngaged (saved, savedEngaged);

        MarovaneAudioProcessor restored;
        // The receiving instance starts with the opposite engaged flag, so a passing engaged check
        // can only come from the blob.
        setEngaged (restored, ! savedEngaged);
        // Taken before the restore, so UNDO's recipe and the status line can be compared unchanged
        // afterwards.
        const auto before = snapshot (restored);
        restore (restored, stateOf (saved));
        const auto after = snapshot (restored);

        // The kept recipe comes back as the current recipe with only the kept seed swapped in,
        // whatever primary and mix it had when saved.
        auto expectedKept = distinctiveRecipe (0x80000001u);
        expectedKept.seed = 0xFFFFFFF0u;
        EXPECT_TRUE (sameRecipe (after.current, distinctiveRecipe (0x80000001u)));
        // A restore leaves nothing waiting to apply: the pending recipe equals the current one and
        // the pending flag is clear.
        EXPECT_TRUE (sameRecipe (after.pending, after.current));
        EXPECT_FALSE (after.recipePending);
        EXPECT_TRUE (sameRecipe (after.kept, expectedKept));
        EXPECT_EQ (after.keptActive, keptActive);
        EXPECT_EQ (after.presetName, juce::String ("Dusty Tape / 2"));
        EXPECT_EQ (after.wild, 0.8123f);
        EXPECT_EQ (after.engaged, savedEngaged);

        // Nothing else moves: UNDO's recipe, the status line.
        EXPECT_TRUE (sameRecipe (after.previous, before.previous));
        EXPECT_EQ (after.status, before.status);
    }
}

// The blob parses back as the framework's XML with exactly 20 attributes. The first 16 match what
// recipeToXml writes for the current recipe, and four extra attributes follow in a fixed order.
TEST (PluginState, BlobIsTheFrameworksBinaryXmlWithTheKeptEngagedAndWindowScaleAttributesLast)
{
    MarovaneAudioProcessor p;
    Recipe kept;
    kept.seed = 0xDEADBEEFu;
    inside (p).setKeptDirection (kept, true);
    setEngaged (p, true);
    ASSERT_TRUE (p.setWindowScalePercent (150));
    const auto blob = stateOf (p);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);

    // Reference document, written with the name "ADAPTIVE" and the false flag. Its first 16
    // attribute names and values give the expected prefix of the state in order.
    const auto document = p.recipeToXml (p.getCurrentRecipe(), "ADAPTIVE", false);
    ASSERT_EQ (xml->getNumAttributes(), 20);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (xml->getAttributeName (i), document->getAttributeName (i));
        EXPECT_EQ (xml->getAttributeValue (i), document->getAttributeValue (i));
    }
    EXPECT_EQ (xml->getAttributeName (16), juce::String ("keptSeed"));
    // The kept seed is stored as a signed int, so a seed with its top bit set appears as negative
    // text; the cast mirrors that.
    EXPECT_EQ (xml->getAttributeValue (16), juce::String ((int) 0xDEADBEEFu));
    EXPECT_EQ (xml->getAttributeName (17), juce::String ("keptActive"));
    EXPECT_EQ (xml->getAttributeValue (17), juce::String ("1"));
    EXPECT_EQ (xml->getAttributeName (18), juce::String ("engaged"));
    EXPECT_EQ (xml->getAttributeValue (18), juce::String ("1"));
    EXPECT_EQ (xml->getAttributeName (19), juce::String ("windowScale"));
    EXPECT_EQ (xml->getAttributeValue (19), juce::String ("150"));
}

//==============================================================================
// The window size the user chose travels with the project: a reopened project opens the
// window at its size, and anything but a size the window offers opens it at 100 %, so a
// state written before the choice existed opens it as it always did.
namespace
{
/** A state saved at 175 %, its "windowScale" then replaced by `text` (nullptr: removed). */
juce::MemoryBlock stateWithWindowScale (const char* text)
{
    // A distinctive recipe lets each damaged row also check that the rest of the state was read
    // normally.
    MarovaneAudioProcessor source;
    source.replaceCurrentRecipe (distinctiveRecipe (0x5CA1E001u));
    EXPECT_TRUE (source.setWindowScalePercent (175));
    auto blob = stateOf (source);
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    // nullptr removes the attribute, which imitates a state written before the window size was
    // stored.
    if (text == nullptr)
        xml->removeAttribute ("windowScale");
    else
        xml->setAttribute ("windowScale", text);
    juce::MemoryBlock edited;
    // Re-encodes the edited XML with the framework's binary wrapper, so only the one attribute
    // differs from a real saved state.
    juce::AudioProcessor::copyXmlToBinary (*xml, edited);
    return edited;
}
} // namespace

TEST (PluginState, WindowScaleRoundTripsAndAnythingElseOpensAtOneHundredPercent)
{
    EXPECT_EQ (MarovaneAudioProcessor().getWindowScalePercent(), 100) << "a new instance opens at 100 %";

    for (const int percent : { 100, 125, 150, 175, 200 })
    {
        SCOPED_TRACE (percent);
        MarovaneAudioProcessor saved;
        ASSERT_TRUE (saved.setWindowScalePercent (percent));
        MarovaneAudioProcessor restored;
        // The receiving instance starts at another offered size (200 when 125 is saved, 125
        // otherwise), so the check cannot pass on an unchanged value.
        ASSERT_TRUE (restored.setWindowScalePercent (percent == 125 ? 200 : 125));   // something else before
        restore (restored, stateOf (saved));
        EXPECT_EQ (restored.getWindowScalePercent(), percent);
    }

    struct Row { const char* label; const char* text; };
    // Each text is something other than one of the offered sizes 100, 125, 150, 175 or 200. Every
    // row starts at 150 and must end at 100, so a damaged value resets the size rather than
    // leaving it as it was.
    const Row damaged[] = {
        { "written before the choice existed", nullptr },
        { "empty", "" },          { "not a number", "abc" },   { "a fraction", "150.5" },
        { "a factor, not a percentage", "1.5" },              { "below the sizes", "90" },
        { "above the sizes", "250" }, { "between two sizes", "140" }, { "negative", "-125" },
        { "trailing text", "150%" },  { "leading space", " 150" },   { "beyond an int", "99999999999" },
    };
    for (const auto& row : damaged)
    {
        SCOPED_TRACE (row.label);
        MarovaneAudioProcessor p;
        ASSERT_TRUE (p.setWindowScalePercent (150));
        restore (p, stateWithWindowScale (row.text));
        EXPECT_EQ (p.getWindowScalePercent(), 100);
        // The rest of the state is read as always.
        EXPECT_TRUE (sameRecipe (p.getCurrentRecipe(), distinctiveRecipe (0x5CA1E001u)));
    }

    // A blob that is no state changes nothing, the size included.
    MarovaneAudioProcessor p;
    ASSERT_TRUE (p.setWindowScalePercent (150));
    // A document whose root has a different tag is refused as a whole. Its windowScale is never
    // read and the size stays at 150.
    restoreText (p, "<SOMETHING_ELSE windowScale=\"200\"/>");
    EXPECT_EQ (p.getWindowScalePercent(), 150);
}

TEST (PluginState, OnlyOfferedWindowScalesAreKept)
{
    MarovaneAudioProcessor p;
    // The refused values are zero, the neighbours of 100, values between and beyond the offered
    // sizes, and a negative one. Each call returns false and leaves the size at 100.
    for (const int refused : { 0, 99, 101, 120, 225, 300, -100 })
    {
        EXPECT_FALSE (p.setWindowScalePercent (refused)) << refused;
        EXPECT_EQ (p.getWindowScalePercent(), 100);
    }
    EXPECT_TRUE (p.setWindowScalePercent (200));
    EXPECT_EQ (p.getWindowScalePercent(), 200);
}

//==============================================================================
// A project reopens sounding as it was saved: a state saved while an accident played
// restores it engaged, one saved dry restores it dry, and a state written before the
// flag was stored leaves the effect as it is.
namespace
{
// One restore case: what the saved state says about engaged, the flag the receiving instance has
// before the restore, and the flag expected after it.
struct EngagedRow
{
    const char* label;
    std::optional<bool> savedEngaged;   // empty: an old state without the attribute
    bool engagedBeforeRestore;
    bool expectEngaged;
};

// Builds the state from a source engaged as the row asks. For an empty optional, the source is
// engaged through value_or (true) and the attribute is then stripped, so the missing flag cannot
// fall back on a saved true.
juce::MemoryBlock stateSavedWith (std::optional<bool> savedEngaged)
{
    MarovaneAudioProcessor source;
    source.replaceCurrentRecipe (distinctiveRecipe (0x5EED0001u));
    setEngaged (source, savedEngaged.value_or (true));
    auto blob = stateOf (source);
    if (savedEngaged.has_value())
        return blob;

    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    xml->removeAttribute ("engaged");
    juce::MemoryBlock old;
    juce::AudioProcessor::copyXmlToBinary (*xml, old);
    return old;
}

/** Two seconds of music-like input through a freshly prepared processor. */
std::vector<float> playTwoSeconds (MarovaneAudioProcessor& p)
{
    // Prepares again on every call, then feeds 2 × 44100 frames in 512-sample blocks. Every output
    // sample of every channel is appended in order, so two runs compare sample by sample.
    p.prepareToPlay (44100.0, 512);
    std::vector<float> out;
    marovane::test::process (p, 2 * 44100, 512, [] (int f, int c) { return marovane::test::musicLike (f, c); },
                             [&] (int, int, float y) { out.push_back (y); });
    return out;
}

float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float largest = 0.0f;
    // Loops over a's length, so b must hold at least as many samples; both arguments come from
    // playTwoSeconds and have equal length.
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max (largest, std::abs (a[i] - b[i]));
    return largest;
}
} // namespace

TEST (PluginState, RestoreSetsEngagedFromTheStateOrLeavesItWhenAbsent)
{
    MarovaneAudioProcessor dryReference;
    // An instance that was never engaged gives the dry output that every other run is measured
    // against.
    const auto dry = playTwoSeconds (dryReference);

    const EngagedRow rows[] = {
        { "saved while engaged, restored into a fresh instance", true, false, true },
        { "saved while disengaged, restored into an engaged instance", false, true, false },
        { "old state, fresh instance stays dry", std::nullopt, false, false },
        { "old state, engaged instance stays engaged", std::nullopt, true, true },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        const auto blob = stateSavedWith (row.savedEngaged);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        ASSERT_NE (xml, nullptr);
        if (row.savedEngaged.has_value())
            EXPECT_EQ (xml->getStringAttribute ("engaged"), *row.savedEngaged ? "1" : "0");
        else
            EXPECT_FALSE (xml->hasAttribute ("engaged"));

        MarovaneAudioProcessor p;
        setEngaged (p, row.engagedBeforeRestore);
        restore (p, blob);
        EXPECT_EQ (p.isEngaged(), row.expectEngaged);
        EXPECT_TRUE (sameRecipe (p.getCurrentRecipe(), distinctiveRecipe (0x5EED0001u)));

        // Heard, not only flagged: wet output differs from the dry path on the same input.
        const float difference = largestDifference (playTwoSeconds (p), dry);
        if (row.expectEngaged)
            EXPECT_GT (difference, 0.01f);
        else
            EXPECT_EQ (difference, 0.0f);
    }
}

// Rows give the kept attributes added to a minimal document. With no keptSeed the kept seed is the
// document's seed (4242). keptSeed "-1" becomes all bits set. A keptActive of "yes" still sets the
// flag.
TEST (PluginState, KeptSeedAndFlagFollowTheirRules)
{
    struct Row
    {
        const char* label;
        std::vector<std::pair<const char*, juce::String>> extra;
        uint32_t keptSeed;
        bool keptActive;
    };
    const Row rows[] = {
        { "both absent: a full copy, nothing kept", {}, 4242u, false },
        { "all bits set", { { "keptSeed", "-1" }, { "keptActive", "1" } }, 0xFFFFFFFFu, true },
        { "the nothing-kept seed", { { "keptSeed", "1" }, { "keptActive", "0" } }, 1u, false },
        { "flag as a word", { { "keptActive", "yes" } }, 4242u, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        MarovaneAudioProcessor p;
        // Making every field distinctive first means no expectation can be met by state left over
        // from before the restore.
        makeEverythingDistinctive (p);
        // Each row starts from seed 4242, primary 5 and count 3, then appends its own extra
        // attributes.
        std::vector<std::pair<const char*, juce::String>> attributes { { "seed", "4242" }, { "primary", "5" }, { "count", "3" } };
        attributes.insert (attributes.end(), row.extra.begin(), row.extra.end());
        restoreText (p, documentText (attributes));

        // The expected kept recipe is the restored current recipe with only the row's seed, so the
        // kept recipe must match the current one in every other field.
        auto expected = p.getCurrentRecipe();
        ASSERT_EQ (expected.seed, 4242u);
        ASSERT_EQ (expected.primary, 5);
        expected.seed = row.keptSeed;
        EXPECT_TRUE (sameRecipe (p.getKeptRecipe(), expected));
        EXPECT_EQ (p.isKeptActive(), row.keptActive);
    }
}

// Wild is clamped into 0..1 (1.7 becomes 1, -0.2 becomes 0), a missing name becomes "ADAPTIVE",
// and "dna" neither changes the recipe nor sets the kept flag.
TEST (PluginState, ClampsWildDefaultsTheNameAndIgnoresDna)
{
    struct Row { const char* label; juce::String text; float wild; juce::String name; };
    const Row rows[] = {
        { "wild above one", documentText ({ { "name", "Loud" }, { "wild", "1.7" } }), 1.0f, "Loud" },
        { "wild below zero", documentText ({ { "name", "Quiet" }, { "wild", "-0.2" } }), 0.0f, "Quiet" },
        { "no name", documentText ({ { "wild", "0.4" } }), 0.4f, "ADAPTIVE" },
        { "a preset file's starting point", documentText ({ { "name", "Seedling" }, { "dna", "1" }, { "wild", "0.5" } }), 0.5f, "Seedling" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.label);
        MarovaneAudioProcessor p;
        makeEverythingDistinctive (p);
        const auto before = snapshot (p);
        restoreText (p, row.text);
        const auto after = snapshot (p);

        EXPECT_EQ (after.wild, row.wild);
        EXPECT_EQ (after.presetName, row.name);
        // These documents carry no recipe attributes, so the current recipe must equal
        // documentDefaults.
        EXPECT_TRUE (sameRecipe (after.current, documentDefaults()));
        EXPECT_FALSE (after.keptActive);   // "dna" does not make a kept direction
        EXPECT_TRUE (sameRecipe (after.previous, before.previous));
        EXPECT_EQ (after.status, before.status);
    }
}

TEST (PluginState, RunningAudioPlaysTheRestoredRecipeFromTheNextBlockFadingOver)
{
    MarovaneAudioProcessor source;
    source.replaceCurrentRecipe (distinctiveRecipe (31337));
    setEngaged (source, true);
    const auto blob = stateOf (source);

    MarovaneAudioProcessor p;
    p.prepareToPlay (44100.0, 512);
    setEngaged (p, true);
    // Four blocks are played first, so the restore lands on an engine that is already running with
    // another recipe.
    ASSERT_TRUE (playsSafely (p, 4));

    restore (p, blob);
    ASSERT_TRUE (playsSafely (p, 1));
    EXPECT_TRUE (sameRecipe (inside (p).blockRecipe(), distinctiveRecipe (31337)));
    // The switch fade started at the full length and one 512-sample block has consumed it, so the
    // new recipe took over at the start of that block.
    EXPECT_EQ (inside (p).switchFadeRemaining(), inside (p).switchFadeLength() - 512) << "engaged, the output fades over to it";
    EXPECT_TRUE (p.isEngaged());
}

TEST (PluginState, SaveAndRestoreFromHostThreadsWhileAudioRunsStayWhole)
{
    // Two complete states restored in turn on one thread, saved on another, while the
    // audio thread plays: every save and every block must see one of them whole.
    const auto x = distinctiveRecipe (0x11111111u);
    // y differs from x in several fields, so a recipe mixed from both would match neither.
    auto y = distinctiveRecipe (0x22222222u);
    y.primary = 1;
    y.count = 1;
    y.cloud = false;
    y.sliceDiv = 4;
    y.mix = 0.5f;

    MarovaneAudioProcessor a, b;
    Recipe keptX, keptY;
    keptX.seed = 0xAAAAu;
    keptY.seed = 0xBBBBu;
    a.replaceCurrentRecipe (x);
    inside (a).setPresetName ("X");
    inside (a).setKeptDirection (keptX, true);
    b.replaceCurrentRecipe (y);
    inside (b).setPresetName ("Y");
    inside (b).setKeptDirection (keptY, false);
    const auto blobX = stateOf (a), blobY = stateOf (b);

    MarovaneAudioProcessor p;
    restore (p, blobX);
    // Prepared after X is restored, so the first audio blocks already play X.
    p.prepareToPlay (44100.0, 64);   // the audio thread starts out playing X
    setEngaged (p, true);

    std::atomic<bool> stop { false };
    std::atomic<int> tornBlocks { 0 };
    // Audio thread: processes cleared 64-sample blocks until told to stop. After each block, the
    // block's recipe must equal x or y exactly.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            buffer.clear();
            p.processBlock (buffer, midi);
            if (! (inside (p).blockRecipe() == x || inside (p).blockRecipe() == y))
                ++tornBlocks;
        }
    });
    // Host thread: 400 restores alternating Y and X, racing both the saves below and the audio
    // thread.
    std::thread host ([&]
    {
        for (int i = 0; i < 400; ++i)
            restore (p, (i % 2) == 0 ? blobY : blobX);
    });

    int tornSaves = 0;
    // Main thread saves 400 times. Each decoded save must be wholly X or wholly Y: recipe, name,
    // kept seed and kept flag together.
    for (int i = 0; i < 400; ++i)
    {
        const auto blob = stateOf (p);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        Recipe r;
        float wild = 0.0f;
        bool dna = false;
        // ok is false when the blob does not parse as XML or recipeFromXml refuses it. Either case
        // counts as torn.
        const bool ok = xml != nullptr && p.recipeFromXml (*xml, r, wild, dna);
        const bool isX = ok && r == x && xml->getStringAttribute ("name") == "X" && xml->getIntAttribute ("keptSeed") == 0xAAAA
                         && xml->getIntAttribute ("keptActive") == 1;
        const bool isY = ok && r == y && xml->getStringAttribute ("name") == "Y" && xml->getIntAttribute ("keptSeed") == 0xBBBB
                         && xml->getIntAttribute ("keptActive") == 0;
        if (! (isX || isY))
            ++tornSaves;
    }

    // The host thread is joined before stop is set, so audio keeps running through every restore.
    host.join();
    stop = true;
    audio.join();
    EXPECT_EQ (tornSaves, 0);
    EXPECT_EQ (tornBlocks.load(), 0);
}

//==============================================================================
TEST (PluginState, HostileDocumentsAreRefusedOrMadeSafe)
{
    // A row with an expected recipe must leave both the current and the kept recipe equal to it,
    // along with the expected wild amount. A row without one must leave the whole snapshot
    // unchanged. Audio must keep passing playsSafely in both cases.
    for (const auto& row : hostileDocuments())
    {
        SCOPED_TRACE (row.label);
        MarovaneAudioProcessor p;
        p.prepareToPlay (44100.0, 512);
        setEngaged (p, true);
        // The processor is already playing engaged, so each document reaches a running engine.
        ASSERT_TRUE (playsSafely (p, 2));
        makeEverythingDistinctive (p);
        const auto before = snapshot (p);

        restoreText (p, row.text);
        const auto after = snapshot (p);

        if (row.expected.has_value())
        {
            EXPECT_TRUE (sameRecipe (after.current, *row.expected));
            EXPECT_TRUE (sameRecipe (after.kept, *row.expected));
            EXPECT_EQ (after.wild, row.expectedWild);
            EXPECT_TRUE (isPlayable (after.current));
        }
        else
        {
            EXPECT_TRUE (after == before) << "a refused document changed the state";
        }

        EXPECT_TRUE (playsSafely (p, 100));
    }
}

TEST (PluginState, RefusesPointersAndSizesNoBlobHas)
{
    MarovaneAudioProcessor source;
    const auto blob = stateOf (source);

    MarovaneAudioProcessor p;
    makeEverythingDistinctive (p);
    const auto before = snapshot (p);

    // Null pointers, zero and negative sizes, and a size of 8 are all refused. Eight bytes cover
    // only the two 32-bit header words that the random-bytes test writes, so no text follows them.
    p.setStateInformation (nullptr, 100);
    p.setStateInformation (nullptr, 0);
    p.setStateInformation (blob.getData(), 0);
    p.setStateInformation (blob.getData(), -1);
    p.setStateInformation (blob.getData(), std::numeric_limits<int>::min());
    p.setStateInformation (blob.getData(), 8);
    EXPECT_TRUE (snapshot (p) == before);

    // A declared text length of zero, or one that reads as negative.
    for (const uint32_t declared : { 0u, 0x80000000u, 0xFFFFFFFFu })
    {
        juce::MemoryBlock damaged (blob);
        // Overwrites the second 32-bit word, the declared text length, in little-endian order.
        // 0x80000000 and 0xFFFFFFFF are negative when read as signed.
        static_cast<uint32_t*> (damaged.getData())[1] = juce::ByteOrder::swapIfBigEndian (declared);
        restore (p, damaged);
        EXPECT_TRUE (snapshot (p) == before) << "declared length " << declared;
    }
}

TEST (PluginState, RefusesEveryTruncationOfAValidBlob)
{
    MarovaneAudioProcessor source;
    source.replaceCurrentRecipe (distinctiveRecipe());
    const auto blob = stateOf (source);

    MarovaneAudioProcessor p;
    makeEverythingDistinctive (p);
    const auto before = snapshot (p);

    // Cutting off only the terminating zero keeps the whole text.
    const int whole = (int) blob.getSize() - 1;
    for (int length = 0; length < whole; ++length)
    {
        p.setStateInformation (blob.getData(), length);
        ASSERT_TRUE (snapshot (p) == before) << "a blob cut to " << length << " of " << blob.getSize() << " bytes was taken";
    }

    p.setStateInformation (blob.getData(), whole);
    EXPECT_TRUE (sameRecipe (p.getCurrentRecipe(), distinctiveRecipe()));
}

TEST (PluginState, RandomBytesChangeNothingAndAudioStaysSafe)
{
    MarovaneAudioProcessor p;
    p.prepareToPlay (44100.0, 512);
    setEngaged (p, true);
    makeEverythingDistinctive (p);
    const auto before = snapshot (p);

    // A fixed seed replays the same 600 inputs on every run.
    juce::Random random (20240917);
    for (int i = 0; i < 600; ++i)
    {
        // Sizes run from 1 to 4096 bytes, filled with random bits.
        juce::MemoryBlock bytes ((size_t) random.nextInt (4096) + 1);
        random.fillBitsRandomly (bytes.getData(), bytes.getSize());
        // Every third input gets the tag and a declared length that matches its remaining bytes,
        // so it passes the header checks and its random text reaches the parser.
        if (i % 3 == 0 && bytes.getSize() > 8)
        {
            // A valid tag and length in front of random text, so the bytes reach the parser.
            static_cast<uint32_t*> (bytes.getData())[0] = juce::ByteOrder::swapIfBigEndian (0x21324356u);
            static_cast<uint32_t*> (bytes.getData())[1] = juce::ByteOrder::swapIfBigEndian ((uint32_t) bytes.getSize() - 8);
        }
        // Another third are a real start tag followed by 200 printable ASCII characters (codes 32
        // to 126), run through the normal text wrapper.
        if (i % 3 == 1)
        {
            // Printable noise around a real start tag.
            juce::String text ("<MAROVANE_ACCIDENT ");
            for (int c = 0; c < 200; ++c)
                text << juce::String::charToString ((juce::juce_wchar) (32 + random.nextInt (95)));
            bytes = blobForText (text);
        }
        p.setStateInformation (bytes.getData(), (int) bytes.getSize());
    }

    // None of the 600 inputs may change the state, and audio must still pass playsSafely
    // afterwards.
    EXPECT_TRUE (snapshot (p) == before);
    EXPECT_TRUE (playsSafely (p, 20));
}
