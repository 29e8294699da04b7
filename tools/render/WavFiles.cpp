#include "WavFiles.h"

namespace marovane::render
{
namespace
{
juce::Result fail (const juce::String& message) { return juce::Result::fail (message); }

/** Where the content of the first chunk with the given name of a RIFF/RF64 WAVE file
    starts, or -1. */
juce::int64 findChunk (juce::InputStream& in, const char* name)
{
    if (! in.setPosition (12))
        return -1;

    for (int chunk = 0; chunk < 4096 && ! in.isExhausted(); ++chunk)
    {
        char id[4] {};
        if (in.read (id, 4) != 4)
            return -1;
        const auto size = (juce::uint32) in.readInt();
        if (std::memcmp (id, name, 4) == 0)
            return in.getPosition();
        if (! in.setPosition (in.getPosition() + size + (size & 1)))
            return -1;
    }
    return -1;
}

/** Where the sample data starts, or -1. The framework's reader trusts the header's data
    length; a cut-off recording (or one whose writer never went back to fill in the length)
    would otherwise play minutes of invented silence. */
juce::int64 findDataChunkStart (juce::InputStream& in) { return findChunk (in, "data"); }

/** What the framework's reader will meet on its walk over the chunks. */
struct ChunkSurvey
{
    int largestChannelCount = -1;   // of any format chunk; the reader takes the last one
    bool chunkPastTheEnd = false;   // a chunk other than the sample data runs past the file's end
};

/** Walks the chunks as the framework's reader does: every chunk up to the end of the RIFF
    (or RF64) chunk, the sample data of an RF64 file measured by its ds64 chunk. Each chunk
    takes at least eight bytes, so the walk ends. */
ChunkSurvey surveyChunks (juce::InputStream& in)
{
    ChunkSurvey survey;
    char head[4] {};
    if (! in.setPosition (0) || in.read (head, 4) != 4)
        return survey;
    const bool rf64 = std::memcmp (head, "RF64", 4) == 0;
    auto riffEnd = (juce::int64) (juce::uint32) in.readInt() + 8;   // an RF64 file says it in ds64
    bool riffEndKnown = ! rf64;
    juce::int64 rf64DataLength = 0;
    const auto fileLength = in.getTotalLength();

    if (! in.setPosition (12))
        return survey;

    while ((! riffEndKnown || in.getPosition() < riffEnd) && ! in.isExhausted())
    {
        char id[4] {};
        if (in.read (id, 4) != 4)
            break;
        const auto size = (juce::uint32) in.readInt();
        const auto start = in.getPosition();
        auto end = start + size + (size & 1);

        if (std::memcmp (id, "data", 4) == 0)
        {
            if (rf64 && rf64DataLength > 0)
                end = start + rf64DataLength + (rf64DataLength & 1);   // at most the file's length: no overflow
        }
        else if (start + (juce::int64) size > fileLength)
        {
            survey.chunkPastTheEnd = true;
        }

        if (std::memcmp (id, "fmt ", 4) == 0 && size >= 4 && in.setPosition (start + 2))
            survey.largestChannelCount = juce::jmax (survey.largestChannelCount, (int) (juce::uint16) in.readShort());

        if (rf64 && std::memcmp (id, "ds64", 4) == 0 && size >= 16 && in.setPosition (start))
        {
            // 64-bit sizes from the file, held to its length so that no sum overflows.
            riffEnd = juce::jlimit ((juce::int64) 0, fileLength, in.readInt64()) + 8;
            rf64DataLength = juce::jlimit ((juce::int64) 0, fileLength, in.readInt64());
            riffEndKnown = true;
        }

        if (! in.setPosition (end))
            break;
    }
    return survey;
}

bool hasWaveHeader (juce::InputStream& in)
{
    char head[12] {};
    if (in.read (head, 12) != 12)
        return false;
    return (std::memcmp (head, "RIFF", 4) == 0 || std::memcmp (head, "RF64", 4) == 0)
        && std::memcmp (head + 8, "WAVE", 4) == 0;
}

constexpr double maxSampleRate = 768000.0;
} // namespace

//==============================================================================
juce::Result InputWav::open (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (file.isDirectory())
        return fail (path + " is a folder, not a WAV file");
    if (! file.existsAsFile())
        return fail ("cannot find input file " + path);

    auto fileStream = std::make_unique<juce::FileInputStream> (file);
    if (fileStream->failedToOpen())
        return fail ("cannot read " + path + ": " + fileStream->getStatus().getErrorMessage());

    if (! hasWaveHeader (*fileStream))
        return fail (path + " is not a WAV file");

    const auto dataStart = findDataChunkStart (*fileStream);
    const auto fileLength = fileStream->getTotalLength();
    if (dataStart < 0)
        return fail (path + " is a damaged WAV file: it has no audio data");

    // Checked before the framework's reader sees the file. For a multichannel header it
    // builds a channel layout of one entry per channel, and thousands of channels take it
    // beyond its own range of channel types (undefined behaviour). It also allocates and
    // scans every metadata chunk (cue points, loops, broadcast text) at the length the
    // chunk claims: a few damaged bytes would make it take gigabytes and minutes.
    const auto survey = surveyChunks (*fileStream);
    if (survey.largestChannelCount > 2)
        return fail (path + " has " + juce::String (survey.largestChannelCount)
                     + " channels; only mono and stereo files can be played");
    if (survey.chunkPastTheEnd)
        return fail (path + " is a damaged WAV file: a chunk claims more bytes than the file holds");
    fileStream->setPosition (0);

    // Buffered: the WAV reader asks for about a kilobyte at a time.
    reader.reset (juce::WavAudioFormat().createReaderFor (new juce::BufferedInputStream (fileStream.release(), 1 << 16, true),
                                                         true));
    if (reader == nullptr)
        return fail (path + " is a WAV file in an encoding this tool cannot read "
                            "(it reads 8/16/24/32-bit integer and 32-bit float samples)");

    const auto bits = (int) reader->bitsPerSample;
    const bool supportedBits = reader->usesFloatingPointData ? bits == 32
                                                             : (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    if (! supportedBits)
        return fail (path + " holds " + juce::String (bits) + "-bit " + (reader->usesFloatingPointData ? "float" : "integer")
                     + " samples; this tool reads 8/16/24/32-bit integer and 32-bit float samples");

    if (reader->numChannels > 2)
        return fail (path + " has " + juce::String (reader->numChannels) + " channels; only mono and stereo files can be played");

    if (! (reader->sampleRate > 0.0 && reader->sampleRate <= maxSampleRate))
        return fail (path + " has a sample rate of " + juce::String (reader->sampleRate) + " Hz; rates up to "
                     + juce::String ((int) maxSampleRate) + " Hz are played");

    // An RF64 header carries its 64-bit data length as a signed number; a negative one is damage.
    if (reader->lengthInSamples < 0)
        return fail (path + " is a damaged WAV file: its header gives a negative length");

    const auto bytesPerFrame = (juce::int64) reader->numChannels * bits / 8;
    const auto framesPresent = juce::jmax ((juce::int64) 0, fileLength - dataStart) / bytesPerFrame;
    numFrames = juce::jmin (reader->lengthInSamples, framesPresent);
    truncated = numFrames < reader->lengthInSamples;
    return juce::Result::ok();
}

juce::String InputWav::describe() const
{
    return juce::String (getNumChannels() == 1 ? "mono" : "stereo") + ", " + juce::String (getSampleRate()) + " Hz, "
         + juce::String (reader->bitsPerSample) + "-bit" + (reader->usesFloatingPointData ? " float" : "") + ", "
         + juce::String (numFrames) + " frames";
}

bool InputWav::read (juce::AudioBuffer<float>& dest, juce::int64 start, int count)
{
    jassert (dest.getNumChannels() >= 2 && count <= dest.getNumSamples());
    const int fromFile = (int) juce::jlimit ((juce::int64) 0, (juce::int64) count, numFrames - start);
    if (fromFile < count)
        dest.clear (fromFile, count - fromFile);
    // The framework's reader plays a mono file on both channels of a stereo buffer.
    return reader->read (&dest, 0, fromFile, start, true, true);
}

//==============================================================================
StagedFile::StagedFile (const juce::File& targetFile)
    : target (targetFile), temporary (targetFile, juce::TemporaryFile::useHiddenFile)
{
}

StagedFile::~StagedFile() = default;   // the TemporaryFile removes whatever was not committed

juce::Result StagedFile::writeText (const juce::String& text)
{
    juce::FileOutputStream out (temporary.getFile());
    if (out.failedToOpen())
        return fail ("cannot write in " + target.getParentDirectory().getFullPathName() + ": "
                     + out.getStatus().getErrorMessage());
    out.writeText (text, false, false, nullptr);
    out.flush();
    if (out.getStatus().failed())
        return fail ("cannot write " + target.getFullPathName() + ": " + out.getStatus().getErrorMessage());
    return juce::Result::ok();
}

juce::Result StagedFile::writeData (const juce::MemoryBlock& data)
{
    juce::FileOutputStream out (temporary.getFile());
    if (out.failedToOpen())
        return fail ("cannot write in " + target.getParentDirectory().getFullPathName() + ": "
                     + out.getStatus().getErrorMessage());
    out.write (data.getData(), data.getSize());
    out.flush();
    if (out.getStatus().failed())
        return fail ("cannot write " + target.getFullPathName() + ": " + out.getStatus().getErrorMessage());
    return juce::Result::ok();
}

juce::Result StagedFile::commit()
{
    if (! temporary.overwriteTargetFileWithTemporary())
        return fail ("cannot replace " + target.getFullPathName());
    return juce::Result::ok();
}

//==============================================================================
OutputWav::~OutputWav()
{
    writer.reset();   // closes the temporary file before StagedFile removes it
}

juce::Result OutputWav::open (double sampleRate, SampleFormat format)
{
    bits = format == SampleFormat::int16 ? 16 : format == SampleFormat::int24 ? 24 : 32;
    if (bits != 32)
        quantiser.emplace (bits, 0u);

    auto out = std::make_unique<juce::FileOutputStream> (staged.getTemporary());
    if (out->failedToOpen())
        return fail ("cannot write in " + staged.getTarget().getParentDirectory().getFullPathName() + ": "
                     + out->getStatus().getErrorMessage());

    writer.reset (juce::WavAudioFormat().createWriterFor (out.get(), sampleRate, 2, bits, {}, 0));
    if (writer == nullptr)
        return fail ("cannot write a WAV file at " + juce::String (sampleRate) + " Hz");

    stream = out.release();   // the writer owns it now
    return juce::Result::ok();
}

void OutputWav::seedDither (uint32_t seed)
{
    if (quantiser)
        quantiser.emplace (bits, seed);
}

bool OutputWav::write (const juce::AudioBuffer<float>& buffer, int numFrames)
{
    if (observer != nullptr)
        observer->add (buffer, numFrames);
    if (failed)
        return false;

    const bool written = quantiser ? writeIntegers (buffer, numFrames)
                                   : writer->writeFromAudioSampleBuffer (buffer, 0, numFrames);
    failed = ! written;
    return written;
}

bool OutputWav::writeIntegers (const juce::AudioBuffer<float>& buffer, int numFrames)
{
    for (auto& channel : integers)
        channel.resize ((size_t) numFrames);

    // Frame by frame, left then right: the dither sequence does not depend on how the
    // stream is cut into blocks. The writer takes the top bits of a 32-bit integer.
    const int shift = 32 - bits;
    for (int i = 0; i < numFrames; ++i)
        for (int ch = 0; ch < 2; ++ch)
            integers[ch][(size_t) i] = (int32_t) ((uint32_t) quantiser->quantise (buffer.getSample (ch, i)) << shift);

    const int* channels[] = { integers[0].data(), integers[1].data(), nullptr };
    return writer->write (channels, numFrames);
}

juce::Result OutputWav::finish()
{
    const bool flushed = writer->flush() && stream->getStatus().wasOk();
    writer.reset();
    stream = nullptr;
    if (failed || ! flushed)
        return fail ("cannot write " + staged.getTarget().getFullPathName() + " (is the disk full?)");
    return juce::Result::ok();
}

//==============================================================================
juce::Result checkWritableTarget (const juce::File& target, const juce::String& what)
{
    if (target.isDirectory())
        return fail (what + " " + target.getFullPathName() + " is a folder");
    if (! target.getParentDirectory().isDirectory())
        return fail ("cannot write " + what + " " + target.getFullPathName() + ": its folder does not exist");
    return juce::Result::ok();
}
} // namespace marovane::render
