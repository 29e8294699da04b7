#include "AccidentBatch.h"
#include "ContactSheet.h"
#include "Renderer.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace marovane::render
{
namespace
{
juce::Result fail (const juce::String& message) { return juce::Result::fail (message); }

juce::String accidentName (int number, int count)
{
    const int digits = juce::jmax (2, juce::String (count).length());
    return "accident-" + juce::String (number).paddedLeft ('0', digits);
}

juce::String describeFormat (SampleFormat format)
{
    switch (format)
    {
        case SampleFormat::int16: return "16-bit WAV with TPDF dither";
        case SampleFormat::int24: return "24-bit WAV";
        case SampleFormat::float32: return "32-bit float WAV";
    }
    return {};
}

/** What every worker reads and nobody changes once the workers run. */
struct Batch
{
    const RenderOptions& options;
    uint32_t firstSeed = 0;
    juce::int64 totalFrames = 0;   // input and tail: the time line of every picture
    WaveformPeaks inputPeaks;

    juce::String nameOf (int number) const { return accidentName (number, options.accidents); }
    uint32_t seedOf (int number) const { return firstSeed + (uint32_t) (number - 1); }   // wraps past 4294967295 to 0
};

/** One accident, once its worker is done with it. */
struct Outcome
{
    bool finished = false;
    juce::String error;        // set when it failed (not when the run was interrupted)
    JsonObject report;
    ContactSheetRow row;
    juce::String line;         // what the standard output says of it
};

/** The input's waveform, on the time line of input plus tail that every output shares. */
juce::Result readInputPeaks (InputWav& input, WaveformPeaks& peaks)
{
    juce::AudioBuffer<float> chunk (2, 1 << 16);
    for (juce::int64 start = 0; start < input.getNumFrames(); start += chunk.getNumSamples())
    {
        const int n = (int) juce::jmin ((juce::int64) chunk.getNumSamples(), input.getNumFrames() - start);
        if (wasInterrupted())
            return fail ("interrupted");
        if (! input.read (chunk, start, n))
            return fail ("cannot read " + input.describe());
        peaks.add (chunk, n);
    }
    return juce::Result::ok();
}

/** Puts an accident's three files in place; if one cannot be, those already placed are
    removed again, so a failed accident leaves none of its files. */
juce::Result commitTogether (OutputWav& audio, StagedFile& document, StagedFile& picture)
{
    auto result = audio.commit();
    if (result.wasOk())
    {
        result = document.commit();
        if (result.wasOk())
        {
            result = picture.commit();
            if (result.failed())
                document.getTarget().deleteFile();
        }
        if (result.failed())
            audio.getTarget().deleteFile();
    }
    return result;
}

/** Renders accident `number` into the out-dir: its WAV, recipe document and picture appear
    together or not at all. */
Outcome renderAccident (const Batch& batch, InputWav& input, int number, ConsoleProgress& bar)
{
    const auto& o = batch.options;
    const auto name = batch.nameOf (number);
    const auto seed = batch.seedOf (number);

    RenderSession run (input, o, bar);
    OutputWav output (o.outDir.getChildFile (name + ".wav"));
    StagedFile document (o.outDir.getChildFile (name + ".marovane"));
    StagedFile picture (o.outDir.getChildFile (name + ".png"));
    WaveformPeaks outputPeaks (waveformWidth, batch.totalFrames);
    output.showFramesTo (&outputPeaks);

    auto result = output.open (input.getSampleRate(), o.format);
    if (result.wasOk())
    {
        output.seedDither (seed);
        run.prepare();
        result = run.listen();
    }
    if (result.wasOk())
        result = run.applyAction (seed);
    if (result.wasOk())
        result = run.render (output);
    if (result.wasOk())
        result = output.finish();

    auto& p = run.getProcessor();
    if (result.wasOk())
    {
        if (auto xml = p.recipeToXml (p.getCurrentRecipe(), name, false))
            result = document.writeText (xml->toString());
        else
            result = fail ("could not build the recipe document of " + name);
    }
    if (result.wasOk())
        result = picture.writeData (encodePng (drawWaveformPicture (batch.inputPeaks, outputPeaks)));
    if (result.wasOk())
        result = commitTogether (output, document, picture);

    Outcome outcome;
    if (result.failed())
    {
        if (! wasInterrupted())
            outcome.error = name + ": " + result.getErrorMessage();
        return outcome;
    }

    const auto warning = clippingWarning (output.getClippedSamples(), o.format);
    outcome.finished = true;
    outcome.report = describeProcessor (p);
    outcome.report.add ("file", output.getTarget().getFullPathName())
                  .add ("recipeFile", document.getTarget().getFullPathName());
    addWarnings (outcome.report, { warning });
    outcome.row = { number, name, p.getChainDescription(), p.getSourceDescription(), p.getKeyDescription(),
                    seed, p.wildAmount.load(), warning };
    outcome.line = output.getTarget().getFullPathName() + ": seed " + juce::String ((juce::uint64) seed) + ", "
                 + p.getChainDescription();
    return outcome;
}

/** Hands out accident numbers in order and tells of each result in that order too, so the
    standard output reads the same whatever number of workers finished first. */
class Dispatcher
{
public:
    Dispatcher (const Batch& b, ConsoleProgress& progress)
        : batch (b), bar (progress), outcomes ((size_t) b.options.accidents + 1),
          settled ((size_t) b.options.accidents + 1, false) {}

    /** The next accident to render, or 0 when none is left (or the run was interrupted). */
    int take()
    {
        const int number = next.fetch_add (1);
        return number <= batch.options.accidents && ! wasInterrupted() ? number : 0;
    }

    void report (int number, Outcome outcome)
    {
        const std::lock_guard<std::mutex> hold (lock);
        outcomes[(size_t) number] = std::move (outcome);
        settled[(size_t) number] = true;
        bar.setLabel (juce::String (++done) + "/" + juce::String (batch.options.accidents) + " accidents");
        for (; told < batch.options.accidents && settled[(size_t) told + 1]; ++told)
            tell (outcomes[(size_t) told + 1]);
    }

    /** Once every worker has returned: the outcomes by number (index 0 unused). */
    const std::vector<Outcome>& getOutcomes() const { return outcomes; }

private:
    void tell (const Outcome& o)
    {
        if (o.error.isNotEmpty())
            bar.printLine ("marovane-render: " + o.error.replaceCharacters ("\r\n", "  "), true);
        else if (o.finished && ! batch.options.reportToStdout)
            bar.printLine (o.line);
    }

    const Batch& batch;
    ConsoleProgress& bar;
    std::atomic<int> next { 1 };
    std::mutex lock;
    std::vector<Outcome> outcomes;
    std::vector<bool> settled;
    int done = 0, told = 0;
};

/** One worker: its own reader of the input (a reader is not shared between threads), then
    accident after accident until none is left. */
void work (const Batch& batch, Dispatcher& dispatcher, ConsoleProgress& bar)
{
    InputWav input;
    const auto opened = input.open (batch.options.input);
    for (int number = dispatcher.take(); number != 0; number = dispatcher.take())
    {
        if (opened.failed())
        {
            Outcome outcome;
            outcome.error = batch.nameOf (number) + ": " + opened.getErrorMessage();
            dispatcher.report (number, std::move (outcome));
            continue;
        }
        dispatcher.report (number, renderAccident (batch, input, number, bar));
    }
}

/** index.html and the report, over the accidents that finished. */
juce::Result writeSummaries (const Batch& batch, const std::vector<Outcome>& outcomes)
{
    const auto& o = batch.options;
    std::vector<JsonObject> reports;
    std::vector<ContactSheetRow> rows;
    for (const auto& outcome : outcomes)
        if (outcome.finished)
        {
            reports.push_back (outcome.report);
            rows.push_back (outcome.row);
        }

    StagedFile sheet (o.outDir.getChildFile ("index.html"));
    const ContactSheetHeading heading { o.input.getFileName(), o.bpm, describeFormat (o.format), o.accidents };
    if (auto r = sheet.writeText (contactSheetHtml (heading, rows)); r.failed())
        return r;

    JsonObject all;
    all.add ("accidents", reports);
    return deliverWithReport (o, all, [&sheet] { return sheet.commit(); });
}

juce::Result prepareOutDir (const RenderOptions& o)
{
    if (o.outDir.existsAsFile())
        return fail ("--out-dir " + o.outDir.getFullPathName() + " is a file, not a folder");
    if (auto r = checkReportTarget (o); r.failed())
        return r;
    if (! o.outDir.isDirectory())
        if (auto r = o.outDir.createDirectory(); r.failed())
            return fail ("cannot create " + o.outDir.getFullPathName() + ": " + r.getErrorMessage());
    return juce::Result::ok();
}
} // namespace

int runAccidentBatch (const RenderOptions& o)
{
    InputWav input;
    if (auto r = openInput (input, o.input); r.failed())
        return exitFor (r);
    if (auto r = prepareOutDir (o); r.failed())
        return exitFor (r);

    const auto inputFrames = input.getNumFrames();
    const auto totalFrames = inputFrames + tailFrames (o, input);
    Batch batch { o, o.seed ? *o.seed : (uint32_t) juce::Random().nextInt(), totalFrames,
                  WaveformPeaks (waveformWidth, totalFrames) };
    if (auto r = readInputPeaks (input, batch.inputPeaks); r.failed())
        return exitFor (r);

    ConsoleProgress bar ((juce::int64) o.accidents * (inputFrames + totalFrames));
    Dispatcher dispatcher (batch, bar);
    {
        std::vector<std::thread> workers;
        for (int w = 0; w < juce::jmin (o.jobs, o.accidents); ++w)
            workers.emplace_back ([&] { work (batch, dispatcher, bar); });
        for (auto& worker : workers)
            worker.join();
    }
    bar.finish();

    if (wasInterrupted())
        return exitFor (fail ("interrupted"));

    const auto& outcomes = dispatcher.getOutcomes();
    const bool someFailed = std::any_of (outcomes.begin() + 1, outcomes.end(), [] (const Outcome& x) { return ! x.finished; });
    const auto summaries = writeSummaries (batch, outcomes);
    const int status = exitFor (summaries);
    return someFailed ? exitSomeFailed : status;
}
} // namespace marovane::render
