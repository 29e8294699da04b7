// Slot WAV export: a filled slot written to a new 24-bit stereo WAV file in the temporary
// folder, for dragging out of the window, or to a file the user chose.
#include "PluginProcessor.h"

#include <cmath>
#include <limits>

namespace
{
/** The rate goes into the WAV header as a 32-bit integer, six bytes per frame per second;
    a rate that cannot be written there gives no file rather than a broken one. */
bool isWritableRate (double rate)
{
    return std::isfinite (rate) && rate >= 1.0 && rate <= (double) std::numeric_limits<int>::max() / 6.0;
}

/** Writes the audio as a 24-bit WAV into the stream's file and tells whether all of it got
    there. The framework's file stream does not notice a short write (a full disk, a file
    size limit), so the result is checked on disk: the file must be as long as everything
    written, and read back as 2 channels of 24 bits and the full length. */
bool writeWav (const juce::File& file, std::unique_ptr<juce::FileOutputStream> stream,
               const juce::AudioBuffer<float>& audio, double rate)
{
    auto* out = stream.get();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (out, rate, 2, 24, {}, 0));
    if (writer == nullptr)
        return false;   // the stream is still ours and closes here
    stream.release();   // the writer owns it now

    const int numSamples = audio.getNumSamples();
    bool ok = writer->writeFromAudioSampleBuffer (audio, 0, numSamples) && writer->flush();
    const auto expectedSize = out->getPosition();
    ok = ok && out->getStatus().wasOk();
    writer.reset();   // completes the header and closes the file

    if (! ok || file.getSize() != expectedSize)
        return false;

    const std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (file), true));
    return reader != nullptr && reader->numChannels == 2 && reader->bitsPerSample == 24
        && reader->lengthInSamples == numSamples;
}
} // namespace

juce::File MarovaneAudioProcessor::exportSlotToTempWav (int slot)
{
    if (slot < 0 || slot >= (int) slots.size())
        return {};

    const juce::ScopedLock lock (slotLock);
    const auto& s = slots[(size_t) slot];
    if (! s.filled || s.audio.getNumChannels() != 2 || ! isWritableRate (sampleRate))
        return {};

    const auto prefix = juce::String ("Marovane-") + juce::String::charToString ((juce::juce_wchar) ('A' + slot));
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile (prefix, ".wav");

    auto stream = file.createOutputStream (32768);
    if (stream == nullptr || ! stream->openedOk())
        return {};

    // A stream that does not start at 0 opened a file that appeared since the name was
    // chosen: someone else's, so it is left alone.
    if (stream->getPosition() != 0)
        return {};

    if (! writeWav (file, std::move (stream), s.audio, sampleRate))
    {
        file.deleteFile();   // nothing half-written is left behind
        return {};
    }
    return file;
}

juce::Result MarovaneAudioProcessor::saveSlotAsWav (int slot, const juce::File& target)
{
    if (slot < 0 || slot >= (int) slots.size())
        return juce::Result::fail ("NO SUCH MEMORY");

    const auto letter = juce::String::charToString ((juce::juce_wchar) ('A' + slot));
    const juce::ScopedLock lock (slotLock);
    const auto& s = slots[(size_t) slot];
    if (! s.filled || s.audio.getNumChannels() != 2)
        return juce::Result::fail ("NOTHING TO SAVE IN MEMORY " + letter);
    if (! isWritableRate (sampleRate))
        return juce::Result::fail ("COULD NOT SAVE MEMORY " + letter + ": NO SAMPLE RATE YET");

    // A sibling with a short random name and a hidden, unrelated extension: in the same
    // folder, so the final move is a rename that replaces the target in one step.
    const auto folder = target.getParentDirectory();
    const auto sibling = folder.getNonexistentChildFile (
        "." + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), ".saving", false);
    auto stream = sibling.createOutputStream (32768);
    if (stream == nullptr || ! stream->openedOk() || stream->getPosition() != 0)
        return juce::Result::fail ("COULD NOT SAVE MEMORY " + letter + ": " + folder.getFullPathName() + " IS NOT WRITABLE");

    if (! writeWav (sibling, std::move (stream), s.audio, sampleRate) || ! sibling.replaceFileIn (target))
    {
        sibling.deleteFile();   // nothing half-written is left behind; the target is untouched
        return juce::Result::fail ("COULD NOT SAVE MEMORY " + letter + " TO " + target.getFullPathName());
    }
    return juce::Result::ok();
}
