// The user's preset library: where it lives, how names become files, what a save and a
// load change, and what a damaged or vanished file does.
#include "PersistenceTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace persistence_test;

namespace
{
// Each test gets fresh throw-away user folders and a fresh processor. Members are built in
// declaration order and destroyed in reverse, so `user` exists before `p` is constructed and
// outlives it.
class PresetLibrary : public ::testing::Test
{
protected:
    // A fatal assertion in SetUp skips the test body, so no test can write into a folder outside
    // the throw-away one.
    void SetUp() override
    {
        // Never the real home: stop here if the folder is not inside the throw-away one.
        ASSERT_TRUE (p.getPresetFolder().isAChildOf (user.folder())) << p.getPresetFolder().getFullPathName();
    }

    // Takes the file name after cleaning, not the typed name. For example, "Night Drive" becomes
    // the folder's "Night Drive.marovane".
    juce::File presetFile (const juce::String& fileName) const
    {
        return p.getPresetFolder().getChildFile (fileName + ".marovane");
    }

    void setCurrent (const Recipe& r) { p.replaceCurrentRecipe (r); }

    ScopedUserFolders user;
    MarovaneAudioProcessor p;
};
} // namespace

TEST_F (PresetLibrary, FolderIsVeskaroAudioMarovaneAccidentsInTheApplicationData)
{
    // The path is checked relative to the throw-away folder. The folder must already exist as a
    // directory before anything is saved.
    const auto expected = user.folder().getChildFile (".config/Veskaro Audio/Marovane/Accidents");
    EXPECT_EQ (p.getPresetFolder(), expected);
    EXPECT_TRUE (expected.isDirectory());
}

TEST_F (PresetLibrary, SaveWritesTheTrimmedNameUnderALegalFileName)
{
    // `typed` is what the user enters, and `fileName` is the expected file stem. `name` is the
    // expected preset name, which is trimmed but keeps characters the file name drops.
    struct Row { juce::String typed, fileName, name; };
    // "a/b:c?d" loses '/', ':' and '?' to give "abcd". "what? <really>" loses '?', '<' and '>' to
    // give "what really", with its single space kept.
    const Row rows[] = {
        { "  Night Drive  ", "Night Drive", "Night Drive" },
        { "\tTabbed\n", "Tabbed", "Tabbed" },
        { "a/b:c?d", "abcd", "a/b:c?d" },
        { "what? <really>", "what really", "what? <really>" },
    };

    // One wild amount and one recipe are stored by all four saves, so each file must parse back to
    // the same values.
    p.wildAmount = 0.77f;
    setCurrent (distinctiveRecipe());
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.typed);
        ASSERT_TRUE (p.saveUserPreset (row.typed, false));
        EXPECT_EQ (p.getStatus(), "ACCIDENT SAVED: " + row.name);
        EXPECT_EQ (p.getPresetName(), row.name);

        const auto file = presetFile (row.fileName);
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml"));   // the default text format
        const auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr);
        // Exactly 16 attributes: a preset document carries the recipe fields only.
        EXPECT_EQ (xml->getNumAttributes(), 16);   // never the host state's kept attributes
        EXPECT_EQ (xml->getStringAttribute ("name"), row.name);
        // "0" because every save in this loop is an accident (`false`).
        EXPECT_EQ (xml->getStringAttribute ("dna"), juce::String ("0"));

        Recipe r;
        // Starts at 0, so the 0.77 check shows the parse wrote it.
        float wild = 0.0f;
        bool dna = true;
        ASSERT_TRUE (p.recipeFromXml (*xml, r, wild, dna));
        EXPECT_TRUE (sameRecipe (r, distinctiveRecipe()));
        EXPECT_EQ (wild, 0.77f);
    }
    // Four distinct stems, so no row overwrote another's file.
    EXPECT_EQ (entriesOf (p.getPresetFolder()).size(), 4);
}

TEST_F (PresetLibrary, SavingUnderAnEquivalentNameReplacesTheFile)
{
    // "a?b" and "ab" clean to the same stem, so the second save lands on the first one's file. The
    // name, seed 2000 and dna "1" must all come from the second save.
    setCurrent (distinctiveRecipe (1000));
    ASSERT_TRUE (p.saveUserPreset ("a?b", false));
    setCurrent (distinctiveRecipe (2000));
    ASSERT_TRUE (p.saveUserPreset ("ab", true));

    EXPECT_EQ (entriesOf (p.getPresetFolder()), juce::StringArray ("ab.marovane"));
    const auto xml = juce::parseXML (presetFile ("ab"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("name"), juce::String ("ab"));
    EXPECT_EQ ((uint32_t) xml->getIntAttribute ("seed"), 2000u);
    EXPECT_EQ (xml->getStringAttribute ("dna"), juce::String ("1"));
}

TEST_F (PresetLibrary, OnlyAStartingPointBecomesTheKeptDirection)
{
    // A fresh processor for each pass, so the kept recipe from the first pass cannot leak into the
    // second.
    for (const bool dna : { false, true })
    {
        SCOPED_TRACE (dna ? "starting point" : "accident");
        MarovaneAudioProcessor fresh;
        fresh.replaceCurrentRecipe (distinctiveRecipe (5150));
        const auto keptBefore = fresh.getKeptRecipe();

        ASSERT_TRUE (fresh.saveUserPreset ("Idea", dna));
        EXPECT_EQ (fresh.getStatus(), juce::String (dna ? "STARTING POINT SAVED: Idea" : "ACCIDENT SAVED: Idea"));
        // Only a starting point (`dna` true) replaces and activates the kept recipe. An accident
        // leaves it as it was before the save.
        EXPECT_TRUE (sameRecipe (fresh.getKeptRecipe(), dna ? distinctiveRecipe (5150) : keptBefore));
        EXPECT_EQ (fresh.isKeptActive(), dna);
        EXPECT_EQ (juce::parseXML (presetFile ("Idea"))->getStringAttribute ("dna"), juce::String (dna ? "1" : "0"));
    }
}

TEST_F (PresetLibrary, NamesThatGiveNoFileNameWriteNothing)
{
    // "???" would be a hidden ".marovane" the list cannot show.
    const juce::String rows[] = { "", "   ", "\t\n", "???" };
    // A known name set beforehand makes any rename by a refused save visible.
    inside (p).setPresetName ("Untouched");
    const auto statusBefore = p.getStatus();

    for (const auto& typed : rows)
    {
        SCOPED_TRACE (typed);
        EXPECT_FALSE (p.saveUserPreset (typed, true));
        EXPECT_EQ (p.getStatus(), statusBefore);
        EXPECT_EQ (p.getPresetName(), juce::String ("Untouched"));
        EXPECT_FALSE (p.isKeptActive());
        EXPECT_TRUE (entriesOf (p.getPresetFolder()).isEmpty());
    }
}

// A save that cannot finish must commit nothing. That covers the file, the folder's entries, the
// status and the kept recipe, even though the failed save asked for a starting point.
TEST_F (PresetLibrary, AFailedWriteLeavesTheExistingFileIntact)
{
    setCurrent (distinctiveRecipe (1));
    ASSERT_TRUE (p.saveUserPreset ("Keep", false));
    const auto original = presetFile ("Keep").loadFileAsString();
    const auto keptBefore = p.getKeptRecipe();

    setCurrent (distinctiveRecipe (2));
    const auto statusBefore = p.getStatus();
    // Starts true, so the EXPECT_FALSE passes only if the call really returned false.
    bool saved = true;
    {
        // The new document is longer than this, so the write runs out of room part way.
        ScopedFileSizeLimit limit (64);
        // The limit is scoped to this block, so it is lifted before the checks below read the
        // file.
        saved = p.saveUserPreset ("Keep", true);
    }

    EXPECT_FALSE (saved);
    EXPECT_EQ (p.getStatus(), statusBefore);
    EXPECT_EQ (presetFile ("Keep").loadFileAsString(), original);
    EXPECT_EQ (entriesOf (p.getPresetFolder()), juce::StringArray ("Keep.marovane"));   // no half-written leftovers
    EXPECT_TRUE (sameRecipe (p.getKeptRecipe(), keptBefore));
    EXPECT_FALSE (p.isKeptActive());
}

TEST_F (PresetLibrary, AFolderInTheWayFailsWithoutLeftovers)
{
    // A directory with content occupies the exact path the save would write to.
    const auto inTheWay = presetFile ("Dir");
    ASSERT_TRUE (inTheWay.getChildFile ("inside.txt").create().wasOk());

    const auto statusBefore = p.getStatus();
    // The save must fail without removing or replacing the directory or what is inside it.
    EXPECT_FALSE (p.saveUserPreset ("Dir", false));
    EXPECT_EQ (p.getStatus(), statusBefore);
    EXPECT_TRUE (inTheWay.getChildFile ("inside.txt").existsAsFile());
    EXPECT_EQ (entriesOf (p.getPresetFolder()), juce::StringArray ("Dir.marovane"));
}

TEST_F (PresetLibrary, ListsPresetFilesCaseInsensitivelyAndNothingElse)
{
    const auto folder = p.getPresetFolder();
    // The list must exclude notes.txt, the .bak file, a bare "marovane" with no extension, a file
    // in a subfolder, a directory, and a FIFO, even though each sits in the folder.
    for (const char* name : { "b.marovane", "A.marovane", "c.marovane", ".hidden.marovane", "notes.txt", "b.marovane.bak", "marovane" })
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("<MAROVANE_ACCIDENT/>"));
    ASSERT_TRUE (folder.getChildFile ("sub/d.marovane").create().wasOk());
    ASSERT_TRUE (folder.getChildFile ("e.marovane").createDirectory().wasOk());
    // mkfifo returns 0 on success; the pipe is named like a preset but is no regular file.
    ASSERT_EQ (::mkfifo (folder.getChildFile ("f.marovane").getFullPathName().toRawUTF8(), 0600), 0);
    // Creates g.marovane as a link to A.marovane. A link to a real preset file is listed like the
    // file itself.
    ASSERT_TRUE (folder.getChildFile ("A.marovane").createSymbolicLink (folder.getChildFile ("g.marovane"), false));

    // Names come without the extension. A leading-dot file name still leaves the name ".hidden",
    // so it is listed.
    const juce::StringArray expected { ".hidden", "A", "b", "c", "g" };
    EXPECT_EQ (p.getUserPresetNames(), expected);
}

TEST_F (PresetLibrary, LoadingMakesTheRecipeSoundAndUndoReturnsToTheOneBefore)
{
    // Unlike a save, a load of either kind makes the loaded recipe kept and active.
    for (const bool dna : { false, true })
    {
        SCOPED_TRACE (dna ? "starting point" : "accident");
        MarovaneAudioProcessor fresh;
        // Prepared so the later playsSafely call can run blocks.
        fresh.prepareToPlay (44100.0, 512);
        fresh.wildAmount = 0.77f;
        fresh.replaceCurrentRecipe (distinctiveRecipe (42));
        ASSERT_TRUE (fresh.saveUserPreset ("Idea", dna));

        const auto before = distinctiveRecipe (43);
        // This recipe is what playing before the load held, so it must become `previous` for undo.
        fresh.replaceCurrentRecipe (before);
        fresh.wildAmount = 0.2f;
        ASSERT_FALSE (fresh.isEngaged());

        ASSERT_TRUE (fresh.loadUserPreset ("Idea"));
        const auto after = snapshot (fresh);
        EXPECT_EQ (after.status, juce::String (dna ? "STARTING POINT LOADED: Idea" : "ACCIDENT LOADED: Idea"));
        // A load only publishes the recipe as pending. The current and block recipes take it once
        // a block has played, as checked after playsSafely.
        EXPECT_TRUE (after.recipePending);
        EXPECT_TRUE (sameRecipe (after.pending, distinctiveRecipe (42)));
        EXPECT_TRUE (sameRecipe (after.previous, before));
        EXPECT_TRUE (sameRecipe (after.kept, distinctiveRecipe (42)));
        EXPECT_TRUE (after.keptActive);
        EXPECT_TRUE (after.engaged);
        EXPECT_EQ (after.presetName, juce::String ("Idea"));
        EXPECT_EQ (after.wild, 0.77f);

        ASSERT_TRUE (playsSafely (fresh, 1));
        EXPECT_TRUE (sameRecipe (fresh.getCurrentRecipe(), distinctiveRecipe (42)));
        EXPECT_TRUE (sameRecipe (inside (fresh).blockRecipe(), distinctiveRecipe (42)));
    }
}

TEST_F (PresetLibrary, TheListedNameNamesTheLoadNotTheDocument)
{
    // The document claims another name and an out-of-range wild value. The load must take its name
    // from the listed file name and clamp wild to at most 1.
    ASSERT_TRUE (presetFile ("Listed").replaceWithText (documentText ({ { "name", "Something Else" }, { "wild", "2" } })));
    ASSERT_TRUE (p.loadUserPreset ("Listed"));
    EXPECT_EQ (p.getPresetName(), juce::String ("Listed"));
    EXPECT_EQ (p.getStatus(), juce::String ("ACCIDENT LOADED: Listed"));
    EXPECT_EQ (p.wildAmount.load(), 1.0f);   // "wild" 2 is clamped
}

// The name is listed, then the file vanishes before loading. The load must fail and change
// nothing.
TEST_F (PresetLibrary, AFileDeletedAfterListingLoadsNothing)
{
    setCurrent (distinctiveRecipe (7));
    ASSERT_TRUE (p.saveUserPreset ("Gone", false));
    ASSERT_TRUE (p.getUserPresetNames().contains ("Gone"));
    ASSERT_TRUE (presetFile ("Gone").deleteFile());

    // Moves every field off its default, so any reset by the failed load would show in the
    // snapshot.
    makeEverythingDistinctive (p);
    auto expected = snapshot (p);
    EXPECT_FALSE (p.loadUserPreset ("Gone"));
    EXPECT_TRUE (snapshot (p) == expected);
}

TEST_F (PresetLibrary, HostileFilesAreRefusedOrMadeSafe)
{
    p.prepareToPlay (44100.0, 512);
    for (const auto& row : hostileDocuments())
    {
        SCOPED_TRACE (row.label);
        ASSERT_TRUE (presetFile ("hostile").replaceWithText (row.text));
        makeEverythingDistinctive (p);
        // Disengaged first, so an engaged state after an accepted load proves the load engaged it.
        setEngaged (p, false);
        auto before = snapshot (p);

        const bool loaded = p.loadUserPreset ("hostile");
        const auto after = snapshot (p);
        // A row with an expected recipe must load; a row without one must be refused.
        EXPECT_EQ (loaded, row.expected.has_value());
        if (row.expected.has_value())
        {
            EXPECT_TRUE (sameRecipe (after.pending, *row.expected));
            EXPECT_TRUE (sameRecipe (after.kept, *row.expected));
            EXPECT_EQ (after.wild, row.expectedWild);
            EXPECT_TRUE (after.engaged);
        }
        else
        {
            EXPECT_TRUE (after == before) << "a refused file changed the state";
            // Engaging here lets playsSafely exercise an engaged recipe in both branches.
            setEngaged (p, true);   // play the distinctive recipe anyway
        }
        EXPECT_TRUE (playsSafely (p, 100));
    }
}

TEST_F (PresetLibrary, FilesThatAreNoDocumentsLoadNothing)
{
    const auto folder = p.getPresetFolder();
    // Each of these names has a .marovane entry that is no readable document, or none at all.
    ASSERT_EQ (::mkfifo (presetFile ("pipe").getFullPathName().toRawUTF8(), 0600), 0);   // reading would block forever
    ASSERT_TRUE (presetFile ("folder").createDirectory().wasOk());
    // 2 << 20 is 2,097,152 spaces ahead of an otherwise valid root element, so the file is
    // rejected for its size alone.
    ASSERT_TRUE (presetFile ("huge").replaceWithText (juce::String::repeatedString (" ", 2 << 20) + "<MAROVANE_ACCIDENT/>"));
    {
        juce::MemoryBlock noise (5000);
        // A fixed seed of 99 makes the 5000 noise bytes the same on every run.
        juce::Random (99).fillBitsRandomly (noise.getData(), noise.getSize());
        ASSERT_TRUE (presetFile ("noise").replaceWithData (noise.getData(), noise.getSize()));
    }
    // Creates dangling.marovane as a link to missing.marovane, which does not exist.
    ASSERT_TRUE (folder.getChildFile ("missing.marovane").createSymbolicLink (presetFile ("dangling"), false));

    makeEverythingDistinctive (p);
    for (const char* name : { "pipe", "folder", "huge", "noise", "dangling", "never saved" })
    {
        SCOPED_TRACE (name);
        auto expected = snapshot (p);
        // Every case must return false with the snapshot unchanged, including a name that was
        // never saved.
        EXPECT_FALSE (p.loadUserPreset (name));
        EXPECT_TRUE (snapshot (p) == expected);
    }

    // The same document in UTF-16 with a byte order mark is read.
    ASSERT_TRUE (presetFile ("wide").replaceWithText (documentText ({ { "seed", "9" } }), true, true, "\n"));
    ASSERT_TRUE (p.loadUserPreset ("wide"));
    // Seed 9 reaching the kept recipe shows the attribute was parsed from the wide text.
    EXPECT_EQ (p.getKeptRecipe().seed, 9u);
}
