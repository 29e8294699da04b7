// The contact sheet in a real browser: headless Chromium opens index.html from the disk,
// with no network, and the tests check what a user would see: every picture decoded,
// every player able to play its WAV, every recipe link pointing at a file, each row saying
// what the report says, the waveforms on the screen, and a page that fits the window from a
// phone to a wide screen.
#include "RenderToolSupport.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace
{
using namespace marovane::rendertest;

juce::File findChromium()
{
    for (const auto& dir : juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", ""))
        for (const char* name : { "chromium", "chromium-browser" })
            if (const auto candidate = juce::File (dir).getChildFile (name); dir.isNotEmpty() && candidate.existsAsFile())
                return candidate;
    return {};
}

/** The page the browser loads to look into the sheet: the sheet in a frame as wide as a
    browser window, and a script (the sheet has none) that writes what it finds as JSON into
    #result, once every player has its audio's header or an error: each row's facts and
    files, where its picture and player landed, and how wide the page is beside the window.
    File pages may read each other only with --allow-file-access-from-files. */
constexpr const char* probePage = R"(<!DOCTYPE html>
<html><body><pre id="result">not loaded</pre>
<iframe id="sheet" src="SHEET" width="WIDTH" height="900"></iframe>
<script>
const settle = (element, ok, bad) => new Promise (done => {
  element.addEventListener (ok, () => done (true));
  element.addEventListener (bad, () => done (false));
});
const resolves = url => new Promise (done => {
  const request = new XMLHttpRequest();
  request.onload = () => done (request.responseText.length > 0);
  request.onerror = () => done (false);
  request.open ('GET', url);
  request.send();
});
const box = element => {
  const r = element.getBoundingClientRect();
  return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width, height: r.height };
};
document.getElementById ('sheet').onload = async () => {
  const sheet = document.getElementById ('sheet').contentDocument;
  const page = sheet.documentElement;
  const rows = [];
  for (const row of sheet.querySelectorAll ('li.accident')) {
    const cells = {};
    for (const name of ['number', 'chain', 'seed', 'wild', 'source', 'key'])
      cells[name] = row.querySelector ('.' + name)?.textContent;
    const images = [...row.querySelectorAll ('img')].map (img => ({
      src: img.getAttribute ('src'), ok: img.complete && img.naturalWidth > 0, width: img.naturalWidth, height: img.naturalHeight }));
    const audio = [];
    for (const player of row.querySelectorAll ('audio')) {
      const ok = player.readyState >= 1 ? true : player.error ? false : await settle (player, 'loadedmetadata', 'error');
      audio.push ({ src: player.getAttribute ('src'), ok, duration: ok ? player.duration : -1 });
    }
    const links = [];
    for (const link of row.querySelectorAll ('a[href]'))
      links.push ({ href: link.getAttribute ('href'), ok: await resolves (link.href) });
    const layout = { picture: box (row.querySelector ('img')), player: box (row.querySelector ('audio')) };
    rows.push ({ id: row.id, cells, images, audio, links, layout });
  }
  const beyondRightEdge = [...sheet.body.querySelectorAll ('*')]
    .filter (element => element.getBoundingClientRect().right > page.clientWidth + 0.5)
    .map (element => element.tagName.toLowerCase() + (element.className ? '.' + element.className : ''));
  document.getElementById ('result').textContent = JSON.stringify ({
    title: sheet.title, heading: sheet.querySelector ('h1').textContent, rows,
    page: { clientWidth: page.clientWidth, scrollWidth: page.scrollWidth, beyondRightEdge } });
};
</script></body></html>
)";

constexpr juce::uint32 outputInk = 0xffb0321f;   // the output lane of the waveform pictures
constexpr juce::uint32 inputInk = 0xff2f5d66;    // the input lane

class ContactSheetInBrowser : public RenderTool
{
protected:
    void SetUp() override
    {
        RenderTool::SetUp();
        chromium = findChromium();
        ASSERT_TRUE (chromium.existsAsFile()) << "chromium is not installed; scripts/install-deps.sh installs it";
        // A name that HTML would take for markup if the sheet did not escape it.
        makeLoop (loopName, 1);
        const auto run = render ({ "--input", path (loopName), "--accidents", "3", "--out-dir", path ("set"), "--seed", "2024",
                                   "--tail", "0.5", "--bits", "24", "--report", path ("set.json") });
        expectSilentSuccess (run);
        report = parseJson (file ("set.json").loadFileAsString());
    }

    /** Headless Chromium as root, offline, in a profile of its own; stops it if it hangs. */
    ToolRun browse (const juce::StringArray& extraArgs)
    {
        const auto profile = root.getChildFile ("profile-" + juce::String (++browsings));
        juce::StringArray args { "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                 "--user-data-dir=" + profile.getFullPathName() };
        args.addArray (extraArgs);
        const auto pid = spawnTool (chromium, args, capture);
        int status = 0;
        for (int i = 0; i < 1200 && waitpid (pid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        if (waitpid (pid, &status, WNOHANG) == 0)
        {
            kill (pid, SIGKILL);
            ADD_FAILURE() << "chromium did not finish within two minutes";
        }
        return finishTool (pid, capture);
    }

    /** What the probe found in the sheet, shown in a window of the given width. */
    juce::var probe (int windowWidth = 1280)
    {
        const auto page = file ("probe.html");
        page.replaceWithText (juce::String (probePage)
                                  .replace ("SHEET", juce::URL (file ("set/index.html")).toString (false))
                                  .replace ("WIDTH", juce::String (windowWidth)));
        const auto run = browse ({ "--allow-file-access-from-files", "--virtual-time-budget=20000", "--dump-dom",
                                   juce::URL (page).toString (false) });
        const auto json = run.out.fromFirstOccurrenceOf ("<pre id=\"result\">", false, false)
                                 .upToFirstOccurrenceOf ("</pre>", false, false)
                                 .replace ("&lt;", "<").replace ("&gt;", ">").replace ("&quot;", "\"").replace ("&amp;", "&");
        juce::var found;
        EXPECT_TRUE (juce::JSON::parse (json, found).wasOk()) << "the probe wrote no result: " << run.out << run.err;
        return found;
    }

    /** A screenshot of the sheet as a browser window of the given size shows it. */
    juce::Image screenshot()
    {
        const auto shot = file ("sheet.png");
        browse ({ "--hide-scrollbars", "--window-size=1440,900", "--screenshot=" + shot.getFullPathName(),
                  juce::URL (file ("set/index.html")).toString (false) });
        return juce::ImageFileFormat::loadFrom (shot);
    }

    const juce::String loopName { "take <b>1<b> &lt; \"dry\".wav" };
    juce::File chromium;
    juce::var report;
    int browsings = 0;
};

/** The y ranges (first, last) of the screen rows that hold at least minPixels pixels of
    the colour; separate ranges are at least one pixel row apart. */
std::vector<std::pair<int, int>> bandsOf (const juce::Image& image, juce::uint32 argb, int minPixels)
{
    const auto target = juce::Colour (argb);
    const auto near = [&] (juce::Colour c)
    {
        return std::abs (c.getRed() - target.getRed()) <= 6 && std::abs (c.getGreen() - target.getGreen()) <= 6
            && std::abs (c.getBlue() - target.getBlue()) <= 6;
    };
    std::vector<std::pair<int, int>> bands;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
    {
        int count = 0;
        for (int x = 0; x < image.getWidth(); ++x)
            count += near (pixels.getPixelColour (x, y)) ? 1 : 0;
        if (count < minPixels)
            continue;
        if (! bands.empty() && bands.back().second == y - 1)
            bands.back().second = y;
        else
            bands.push_back ({ y, y });
    }
    return bands;
}

TEST_F (ContactSheetInBrowser, EveryRowShowsItsAccidentAndEveryFileResolves)
{
    const auto found = probe();
    const auto rows = found["rows"];
    ASSERT_EQ (rows.size(), 3) << juce::JSON::toString (found);
    EXPECT_EQ (found["title"].toString(), "Marovane accidents of " + loopName);
    EXPECT_EQ (found["heading"].toString(), "Marovane accidents of " + loopName);

    const auto inputSeconds = (double) readWav (file (loopName))->samples.getNumSamples() / 44100.0;
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i + 1);
        const auto row = rows[i];
        const auto accident = report["accidents"][i];
        const auto name = "accident-0" + juce::String (i + 1);
        const auto cells = row["cells"];

        EXPECT_EQ (row["id"].toString(), name);
        EXPECT_EQ (cells["number"].toString(), juce::String (i + 1));
        EXPECT_EQ (cells["chain"].toString(), accident["chain"].toString());
        EXPECT_EQ (cells["seed"].toString(), juce::String (2024 + i));
        EXPECT_NEAR (cells["wild"].toString().getDoubleValue(), (double) accident["wild"], 0.005);
        EXPECT_EQ (cells["source"].toString(), accident["source"].toString());
        EXPECT_EQ (cells["key"].toString(), accident["key"].toString());

        ASSERT_EQ (row["images"].size(), 1);
        EXPECT_EQ (row["images"][0]["src"].toString(), name + ".png");
        EXPECT_TRUE ((bool) row["images"][0]["ok"]) << "broken picture";
        EXPECT_EQ ((int) row["images"][0]["width"], 480);
        EXPECT_EQ ((int) row["images"][0]["height"], 120);

        ASSERT_EQ (row["audio"].size(), 1);
        EXPECT_EQ (row["audio"][0]["src"].toString(), name + ".wav");
        EXPECT_TRUE ((bool) row["audio"][0]["ok"]) << "the player cannot read its WAV";
        EXPECT_NEAR ((double) row["audio"][0]["duration"], inputSeconds + 0.5, 0.001);

        ASSERT_EQ (row["links"].size(), 1);
        EXPECT_EQ (row["links"][0]["href"].toString(), name + ".marovane");
        EXPECT_TRUE ((bool) row["links"][0]["ok"]) << "broken link";
    }
}

TEST_F (ContactSheetInBrowser, ScreenshotShowsInputAndOutputWaveformsOnEveryRow)
{
    const auto shot = screenshot();
    ASSERT_TRUE (shot.isValid()) << "no screenshot";

    // A lane spans 480 pixels; a drum loop fills a good part of each pixel row near its
    // axis. Three rows of the sheet: three bands of each ink, the input above the output.
    const auto outputs = bandsOf (shot, outputInk, 100);
    const auto inputs = bandsOf (shot, inputInk, 100);
    ASSERT_EQ (outputs.size(), 3u);
    ASSERT_EQ (inputs.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_LT (inputs[i].second, outputs[i].first) << "input above output";
        EXPECT_LT (outputs[i].first - inputs[i].first, 120) << "both in one picture";
    }
}

/** Where a row's picture and player landed, as the probe measured them. */
struct Box
{
    double left, right, top, bottom, width, height;
};

Box boxOf (const juce::var& found)
{
    return { found["left"], found["right"], found["top"], found["bottom"], found["width"], found["height"] };
}

struct WindowCase
{
    int width;
    bool playerBesidePicture;   // else below it
};

TEST_F (ContactSheetInBrowser, FitsTheWindowWithoutScrollingSideways)
{
    // A wide screen has room for a row on one line, the picture at its own size; a phone
    // has not: the picture shrinks to the width, the player goes below it.
    for (const auto window : { WindowCase { 1280, true }, WindowCase { 500, false }, WindowCase { 360, false } })
    {
        SCOPED_TRACE ("window " + juce::String (window.width) + " px");
        const auto found = probe (window.width);
        const auto page = found["page"];
        const auto viewport = (int) page["clientWidth"];
        ASSERT_GT (viewport, window.width - 40) << juce::JSON::toString (found);
        EXPECT_LE ((int) page["scrollWidth"], viewport) << "the page scrolls sideways";
        EXPECT_EQ (page["beyondRightEdge"].size(), 0) << juce::JSON::toString (page["beyondRightEdge"]);

        const auto rows = found["rows"];
        ASSERT_EQ (rows.size(), 3);
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE (i + 1);
            const auto picture = boxOf (rows[i]["layout"]["picture"]);
            const auto player = boxOf (rows[i]["layout"]["player"]);
            EXPECT_GT (picture.width, 200.0);
            EXPECT_NEAR (picture.width, 4.0 * picture.height, 1.0) << "the picture keeps its shape";
            if (window.playerBesidePicture)
            {
                EXPECT_EQ (picture.width, 480.0) << "room enough for the picture at its own size";
                EXPECT_GE (player.left, picture.right);
                EXPECT_LT (player.top, picture.bottom);
                EXPECT_GT (player.bottom, picture.top);
            }
            else
            {
                EXPECT_LE (picture.right, viewport);
                EXPECT_GE (player.top, picture.bottom) << "the player below the picture";
            }
        }
    }
}

TEST_F (ContactSheetInBrowser, MissingFilesShowAsBrokenInTheBrowser)
{
    // The checks above can fail: a sheet whose files are gone is caught by the same probe.
    ASSERT_TRUE (file ("set/accident-02.png").deleteFile());
    ASSERT_TRUE (file ("set/accident-03.wav").deleteFile());
    ASSERT_TRUE (file ("set/accident-01.marovane").deleteFile());

    const auto rows = probe()["rows"];
    ASSERT_EQ (rows.size(), 3);
    EXPECT_FALSE ((bool) rows[1]["images"][0]["ok"]);
    EXPECT_FALSE ((bool) rows[2]["audio"][0]["ok"]);
    EXPECT_FALSE ((bool) rows[0]["links"][0]["ok"]);
    EXPECT_TRUE ((bool) rows[0]["images"][0]["ok"]);
    EXPECT_TRUE ((bool) rows[1]["audio"][0]["ok"]);

    EXPECT_EQ (bandsOf (screenshot(), outputInk, 100).size(), 2u);
}
} // namespace
