/*
 * Runs a single render end to end and turns each result into an exit status. runSingle checks the
 * input, the output and report targets and the requested action before opening the output. It then
 * has a RenderSession prepare the processor, play the input once with nothing written, apply the
 * action, and play the input again plus the tail into the output. play moves audio through three
 * rotating stretch buffers: while the processor works through one block by block, a task on files
 * writes the previous one and reads the next. runRender sends a positive accidents count
 * elsewhere.
 */
#include "Renderer.h"
#include "AccidentBatch.h"
#include "Report.h"

#include <cstdio>

namespace marovane::render
{
namespace
{
juce::Result fail (const juce::String& message) { return juce::Result::fail (message); }

/** A recipe document is a single short element; anything much larger is not one. */
constexpr juce::int64 maxRecipeFileBytes = 1 << 20;
} // namespace

// An interruption outranks whatever message the failed result carries, so a stopped render always
// ends with exitInterrupted and its own message.
int exitFor (const juce::Result& result)
{
    if (result.wasOk())
        return 0;
    if (wasInterrupted())
    {
        printError ("interrupted; the unfinished render was not kept");
        return exitInterrupted;
    }
    printError (result.getErrorMessage());
    return exitFailure;
}

/** trunc (tail x rate) frames of silence follow the input in the render pass. */
juce::int64 tailFrames (const RenderOptions& o, const InputWav& input)
{
    // Truncates toward zero: 0.5 s at 44100 Hz gives 22050 frames, while 0.00001 s gives 0.441, so
    // none.
    return (juce::int64) (o.tailSeconds * input.getSampleRate());
}

juce::Result openInput (InputWav& input, const juce::File& file)
{
    auto opened = input.open (file);
    // A short file is still played; only a warning is printed and the result stays ok.
    if (opened.wasOk() && input.isTruncated())
        printError ("warning: " + file.getFullPathName() + " is shorter than its header says; playing the "
                    + juce::String (input.getNumFrames()) + " frames it holds");
    return opened;
}

juce::Result checkReportTarget (const RenderOptions& o)
{
    if (o.reportFile == juce::File())
        return juce::Result::ok();
    // Both collisions are refused before any work starts, so a bad --report never replaces the
    // input or fights the output.
    if (o.reportFile == o.input)
        return fail ("--report " + o.reportFile.getFullPathName() + " would overwrite the input");
    if (o.reportFile == o.output)
        return fail ("--report and --output name the same file");
    return checkWritableTarget (o.reportFile, "report");
}

juce::Result deliverWithReport (const RenderOptions& o, const JsonObject& report, const std::function<juce::Result()>& commitWork)
{
    const auto text = report.toString() + "\n";
    std::unique_ptr<StagedFile> reportFile;
    if (o.reportFile != juce::File())
    {
        reportFile = std::make_unique<StagedFile> (o.reportFile);
        // The report is staged before commitWork runs, so a report that cannot be written stops
        // delivery before the work is committed.
        if (auto r = reportFile->writeText (text); r.failed())
            return r;
    }
    if (auto r = commitWork(); r.failed())
        return r;
    // Committed only after the work, so no report is put in place for an output that failed to
    // commit.
    if (reportFile != nullptr)
        if (auto r = reportFile->commit(); r.failed())
            return r;
    // Printed last, once everything on disk has succeeded, and flushed before the exit status is
    // returned.
    if (o.reportToStdout)
    {
        std::fputs (text.toRawUTF8(), stdout);
        std::fflush (stdout);
    }
    return juce::Result::ok();
}

juce::String clippingWarning (juce::int64 clippedSamples, SampleFormat format)
{
    // Zero gives an empty string, which addWarnings drops. Otherwise 1 clipped sample with int16
    // reads "1 sample was beyond full scale and held at the 16-bit limit"; any format other than
    // int16 is named 24-bit.
    if (clippedSamples == 0)
        return {};
    return juce::String (clippedSamples) + (clippedSamples == 1 ? " sample was" : " samples were") + " beyond full scale and held at the "
         + (format == SampleFormat::int16 ? "16" : "24") + "-bit limit";
}

void addWarnings (JsonObject& report, juce::StringArray warnings)
{
    // Taken by value so empty entries can be removed; with none left the report gets no warnings
    // member at all.
    warnings.removeEmptyStrings();
    if (! warnings.isEmpty())
        report.add ("warnings", warnings);
}

//==============================================================================
namespace
{
int runSingle (const RenderOptions& o)
{
    InputWav input;
    if (auto r = openInput (input, o.input); r.failed())
        return exitFor (r);
    // Every check that can refuse the command runs before the output is opened, so a refusal
    // writes nothing.
    if (auto r = checkWritableTarget (o.output, "output"); r.failed())
        return exitFor (r);
    if (auto r = checkReportTarget (o); r.failed())
        return exitFor (r);

    // The total covers both passes over the input plus the silent tail, the frames play advances
    // the bar by.
    ConsoleProgress bar (2 * input.getNumFrames() + tailFrames (o, input));
    RenderSession run (input, o, bar);
    if (auto r = run.checkAction(); r.failed())
        return exitFor (r);

    OutputWav output (o.output);
    if (auto r = output.open (input.getSampleRate(), o.format); r.failed())
        return exitFor (r);

    // Each step runs only if the one before succeeded; the dither gets the seed the processor
    // reports after the action.
    run.prepare();
    auto result = run.listen();
    if (result.wasOk())
        result = run.applyAction();
    if (result.wasOk())
    {
        output.seedDither (run.getHandedOverSeed());
        result = run.render (output);
    }
    // The bar is finished whatever the outcome, before the output is finished.
    bar.finish();
    if (result.wasOk())
        result = output.finish();

    if (result.failed())
        return exitFor (result);

    // The report describes the processor as the render left it; the output is committed only
    // inside deliverWithReport.
    auto report = describeProcessor (run.getProcessor());
    addWarnings (report, { clippingWarning (output.getClippedSamples(), o.format) });
    return exitFor (deliverWithReport (o, report, [&output] { return output.commit(); }));
}

} // namespace

//==============================================================================
RenderSession::RenderSession (InputWav& in, const RenderOptions& o, ConsoleProgress& p)
    : input (in), options (o), progress (p), playHead (o.bpm),
      processor (std::make_unique<MarovaneAudioProcessor>()),
      stretchFrames (o.blockSize * juce::jmax (1, 16384 / juce::jmax (1, o.blockSize)))
{
    // Each stretch gets two channels of stretchFrames frames here, so play never reallocates.
    // stretchFrames is the most whole blocks within 16384 frames, at least one: block 512 gives
    // 16384, block 1000 gives 16000, block 65536 gives 65536.
    for (auto& stretch : stretches)
        stretch.setSize (2, stretchFrames);
}

RenderSession::~RenderSession()
{
    // Detaches the play head so the processor keeps no pointer into this session.
    processor->setPlayHead (nullptr);
}

juce::Result RenderSession::checkAction() const
{
    using Action = RenderOptions::Action;
    if (options.action == Action::factory)
    {
        const auto names = processor->getFactoryPresetNames();
        if (names.isEmpty())
            return fail ("this build has no factory starting points");
        if (options.factoryIndex < 0 || options.factoryIndex >= names.size())
            return fail ("--factory " + juce::String (options.factoryIndex) + " is out of range: the starting points are numbered 0 to "
                         + juce::String (names.size() - 1));
    }
    else if (options.action == Action::recipe)
    {
        const auto& file = options.recipeFile;
        const auto path = file.getFullPathName();
        if (file.isDirectory())
            return fail ("recipe " + path + " is a folder, not a .marovane file");
        if (! file.existsAsFile())
            return fail ("cannot find recipe file " + path);
        // maxRecipeFileBytes is 1 << 20, 1048576 bytes; larger files are refused before the XML
        // parser reads them.
        if (file.getSize() > maxRecipeFileBytes)
            return fail (path + " is too large to be a Marovane recipe document");

        juce::XmlDocument document (file);
        const auto xml = document.getDocumentElement();
        if (xml == nullptr)
            return fail (path + " does not parse as XML: " + document.getLastParseError());

        MarovaneAudioProcessor::Recipe recipe;
        float wild = 0.58f;
        bool dna = false;
        // The recipe is parsed only to prove the file is one; recipe, wild and dna are discarded,
        // and applyAction loads the file again.
        if (! processor->recipeFromXml (*xml, recipe, wild, dna))
            return fail (path + " is not a Marovane recipe document (its root element is <" + xml->getTagName() + ">)");
    }
    return juce::Result::ok();
}

void RenderSession::prepare()
{
    const double rate = input.getSampleRate();
    processor->setPlayHead (&playHead);
    processor->setRateAndBufferSizeDetails (rate, options.blockSize);
    processor->prepareToPlay (rate, options.blockSize);
    // Only an explicit --wild overrides the processor's own amount.
    if (options.wild)
        processor->wildAmount.store (*options.wild);
}

juce::Result RenderSession::listen()
{
    return play (input.getNumFrames(), 0, nullptr);
}

juce::Result RenderSession::applyAction (std::optional<uint32_t> seed)
{
    using Action = RenderOptions::Action;
    // An explicit seed takes precedence over the command line's action.
    if (seed)
    {
        processor->triggerWithSeed (*seed);
        return juce::Result::ok();
    }

    switch (options.action)
    {
        case Action::none:
            return juce::Result::ok();
        case Action::seed:
            // options.seed is set whenever the action is seed, since the parser sets both
            // together.
            processor->triggerWithSeed (*options.seed);
            return juce::Result::ok();
        case Action::factory:
            if (! processor->loadFactoryPreset (options.factoryIndex))
                return fail ("factory starting point " + juce::String (options.factoryIndex) + " did not load");
            return juce::Result::ok();
        case Action::recipe:
            if (! processor->loadPresetFile (options.recipeFile, options.recipeFile.getFileNameWithoutExtension()))
                return fail (options.recipeFile.getFullPathName() + " did not load as a recipe");
            return juce::Result::ok();
    }
    return juce::Result::ok();
}

uint32_t RenderSession::getHandedOverSeed() const
{
    return processor->getHandedOverSeed();
}

juce::Result RenderSession::render (OutputWav& out)
{
    return play (input.getNumFrames(), tailFrames (options, input), &out);
}

juce::Result RenderSession::play (juce::int64 inputFrames, juce::int64 silentFrames, OutputWav* out)
{
    const juce::int64 total = inputFrames + silentFrames;

    if (total == 0)
    {
        // Even an empty stream is one (empty) host block, so what the action handed over
        // is taken over, as a host's zero-length block would.
        juce::AudioBuffer<float> empty (stretches[0].getArrayOfWritePointers(), 2, 0);
        processor->processBlock (empty, midi);
        return juce::Result::ok();
    }

    // The last stretch may be short: with 30000 frames in all and 16384 per stretch, the second
    // holds 13616.
    const auto framesOfStretchAt = [&] (juce::int64 start) { return (int) juce::jmin ((juce::int64) stretchFrames, total - start); };
    const auto fill = [&] (juce::AudioBuffer<float>& stretch, juce::int64 start)
    {
        const int n = framesOfStretchAt (start);
        // Input frames still left, limited to 0..n. With 20000 input frames, the second stretch
        // starts at 16384, takes 3616 frames from the input and clears the remaining 10000 as
        // silence.
        const int fromInput = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, inputFrames - start);
        if (fromInput > 0 && ! input.read (stretch, start, fromInput))
            return false;
        if (fromInput < n)
            stretch.clear (fromInput, n - fromInput);
        return true;
    };
    const auto cannotRead = [this] { return fail ("cannot read " + options.input.getFullPathName()); };
    const auto cannotWrite = [out] { return fail ("cannot write " + out->getTarget().getFullPathName() + " (is the disk full?)"); };

    // The first stretch is read here; each later one is read by the task of the iteration before.
    if (! fill (stretches[0], 0))
        return cannotRead();

    bool readFailed = false, writeFailed = false;
    for (juce::int64 start = 0, k = 0; start < total; start += stretchFrames, ++k)
    {
        // Three buffers rotate with k: previous was processed in iteration k-1 and waits to be
        // written, current is processed now, and next is read for iteration k+1.
        auto& current = stretches[k % 3];
        auto& next = stretches[(k + 1) % 3];
        auto& previous = stretches[(k + 2) % 3];
        const juce::int64 nextStart = start + stretchFrames;
        const int previousFrames = k > 0 ? stretchFrames : 0;   // every stretch but the last is whole

        // The task touches only previous and next, and its flags are read only after files.wait().
        files.start ([&, nextStart, previousFrames]
        {
            if (out != nullptr && previousFrames > 0 && ! out->write (previous, previousFrames))
                writeFailed = true;
            if (nextStart < total && ! fill (next, nextStart))
                readFailed = true;
        });

        const int n = framesOfStretchAt (start);
        for (int offset = 0; offset < n; offset += options.blockSize)
        {
            if (wasInterrupted())
            {
                // Waits first so the task no longer uses the buffers or flags once play returns.
                files.wait();
                return fail ("interrupted");
            }
            // A view of the next block of the stretch: the host's block, without reallocating.
            const int blockFrames = juce::jmin (options.blockSize, n - offset);
            juce::AudioBuffer<float> view (current.getArrayOfWritePointers(), 2, offset, blockFrames);
            midi.clear();
            processor->processBlock (view, midi);
            progress.advance (blockFrames);
        }

        files.wait();
        if (writeFailed)
            return cannotWrite();
        if (readFailed)
            return cannotRead();
        // The final stretch has no later iteration to write it, so it is written here with its
        // possibly short length.
        if (nextStart >= total && out != nullptr && ! out->write (current, n))
            return cannotWrite();
    }
    return juce::Result::ok();
}

//==============================================================================
int runRender (const RenderOptions& options)
{
    return options.accidents > 0 ? runAccidentBatch (options) : runSingle (options);
}

void printError (const juce::String& message)
{
    // One line, whatever the message quotes (a file name may hold a line break).
    const auto line = message.replaceCharacters ("\r\n", "  ");
    // Each carriage return or line feed becomes a space, so a file name containing a line break
    // still gives one line.
    std::fprintf (stderr, "marovane-render: %s\n", line.toRawUTF8());
    std::fflush (stderr);
}
} // namespace marovane::render
