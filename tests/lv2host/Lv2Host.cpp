// marovane_lv2host: a minimal LV2 host for testing the built plug-in bundle.
//
// It supplies what a JUCE-built LV2 asks for (urid:map and urid:unmap, options:options with
// the block lengths and the sample rate, bufs:boundedBlockLength), gives the atom input an
// empty sequence on every block, starts each control input at its default (the "enabled"
// port at 1: 0 would mean bypass) and streams a constant signal through the plug-in.
// With --expect it checks the value both output channels settle at.
//
// With --reopen it plays a reopened project: a state the plug-in could have saved (a recipe,
// with the "engaged" attribute as 1, 0 or absent) is restored through the plug-in's LV2 state
// interface, music-like input is played, and the output is compared with that of a fresh
// instance given no state (the dry path). The state the restored instance saves is then
// restored into one more fresh instance, as a host reopening its own project would, and
// compared the same way. --expect-sound says whether both must sound wet or dry.
#include "Lv2HostSupport.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

namespace
{
using namespace lv2host;


struct Settings
{
    std::string bundle, uri;
    double rate = 44100.0;
    int block = 512;
    double seconds = 2.0;
    float constant = 0.5f;
    bool expect = false;
    float expected = 0.0f, tolerance = 1.0e-3f;
    std::string reopen;          // "1", "0" or "absent": the saved "engaged" attribute
    std::string expectSound;     // "wet" or "dry"
};

int usage (const char* message)
{
    std::fprintf (stderr,
                  "marovane_lv2host: %s\n"
                  "usage: marovane_lv2host --bundle DIR --uri URI [--rate HZ] [--block N] [--seconds S]\n"
                  "                        [--constant X] [--expect V [--tolerance T]]\n"
                  "                        [--reopen 1|0|absent --expect-sound wet|dry]\n",
                  message);
    return 2;
}

bool parse (int argc, char** argv, Settings& s)
{
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--bundle") s.bundle = value;
        else if (name == "--uri") s.uri = value;
        else if (name == "--rate") s.rate = std::atof (value);
        else if (name == "--block") s.block = std::atoi (value);
        else if (name == "--seconds") s.seconds = std::atof (value);
        else if (name == "--constant") s.constant = (float) std::atof (value);
        else if (name == "--expect") { s.expect = true; s.expected = (float) std::atof (value); }
        else if (name == "--tolerance") s.tolerance = (float) std::atof (value);
        else if (name == "--reopen") s.reopen = value;
        else if (name == "--expect-sound") s.expectSound = value;
        else return false;
    }
    const bool reopenValid = s.reopen.empty() ? s.expectSound.empty()
                                              : (s.reopen == "1" || s.reopen == "0" || s.reopen == "absent")
                                                    && (s.expectSound == "wet" || s.expectSound == "dry");
    return argc % 2 == 1 && ! s.bundle.empty() && ! s.uri.empty() && s.rate > 0 && s.block > 0 && s.seconds > 0 && reopenValid;
}


/** A saved project's state: a recipe that plays FRACTURE > MEMORY > AGE with CLOUD, and
    "engaged" as given ("absent": a state written before the flag was stored). */
std::string savedProjectState (const std::string& engaged)
{
    std::string xml = "<MAROVANE_ACCIDENT name=\"Reopened\" dna=\"0\" seed=\"4242\" primary=\"6\" secondary=\"8\""
                      " tertiary=\"4\" count=\"3\" mix=\"0.7\" intensity=\"0.6\" feedback=\"0.3\" sliceDiv=\"8\""
                      " rotation=\"1\" cloud=\"1\" shimmer=\"0\" fluke=\"0\" wild=\"0.6\" keptSeed=\"4242\""
                      " keptActive=\"0\"";
    if (engaged != "absent")
        xml += " engaged=\"" + engaged + "\"";
    return frameworkBase64 (binaryXml (xml + "/>"));
}

/** Music-like input: a decaying pluck every half second over a quiet pad. */
float musicLike (long frame, int channel, double rate)
{
    const long beat = (long) (rate / 2.0);
    const double t = (double) (frame % beat) / rate;
    const double pi = 3.14159265358979323846;
    const double pluck = 0.45 * std::exp (-t * 9.0) * std::sin (2.0 * pi * (220.0 + 55.0 * (double) ((frame / beat) % 4)) * t);
    const double pad = 0.08 * std::sin (2.0 * pi * (110.0 + channel * 0.5) * (double) frame / rate);
    return (float) (pluck + pad);
}


/** What one run asks for and gives back. */
struct Run
{
    const std::string* restoreState = nullptr;   // a state to restore before playing
    bool music = false;                          // music-like input instead of the constant
    std::vector<float> output;                   // every output sample, channel after channel per block
    std::string savedState;                      // what the plug-in saved after playing
    float lastLeft = 0.0f, lastRight = 0.0f;
};

//==============================================================================
/** Loads and runs the plug-in once; every node and instance is gone before the world is. */
int host (LilvWorld* world, const Settings& s, Run& run)
{
    const LilvPlugin* plugin = loadPlugin (world, s.bundle, s.uri, "marovane_lv2host");
    if (plugin == nullptr)
        return 1;

    Node name (lilv_plugin_get_name (plugin));
    std::printf ("name: %s\n", lilv_node_as_string (name));
    std::fflush (stdout);

    // Features.
    const PluginFeatures supplied (s.rate, s.block);
    auto& urids = supplied.urids;
    const LV2_Feature* const* features = supplied.features;

    // Every feature the plug-in requires must be one of ours.
    int missing = 0;
    if (LilvNodes* required = lilv_plugin_get_required_features (plugin))
    {
        LILV_FOREACH (nodes, it, required)
        {
            const char* featureUri = lilv_node_as_uri (lilv_nodes_get (required, it));
            if (! supplied.supplies (featureUri))
            {
                std::fprintf (stderr, "marovane_lv2host: the plug-in requires %s\n", featureUri);
                ++missing;
            }
        }
        lilv_nodes_free (required);
    }
    if (missing > 0)
        return 1;

    // Ports.
    Node audioClass (lilv_new_uri (world, LV2_CORE__AudioPort));
    Node controlClass (lilv_new_uri (world, LV2_CORE__ControlPort));
    Node atomClass (lilv_new_uri (world, LV2_ATOM__AtomPort));
    Node inputClass (lilv_new_uri (world, LV2_CORE__InputPort));
    Node outputClass (lilv_new_uri (world, LV2_CORE__OutputPort));

    const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<float> minimums (numPorts), maximums (numPorts), defaults (numPorts);
    lilv_plugin_get_port_ranges_float (plugin, minimums.data(), maximums.data(), defaults.data());

    std::vector<float> controls (numPorts, 0.0f);
    std::vector<uint32_t> audioIns, audioOuts, atomIns, atomOuts;
    int controlIns = 0;
    for (uint32_t p = 0; p < numPorts; ++p)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);
        const bool isInput = lilv_port_is_a (plugin, port, inputClass);
        if (lilv_port_is_a (plugin, port, audioClass))
            (isInput ? audioIns : audioOuts).push_back (p);
        else if (lilv_port_is_a (plugin, port, atomClass))
            (isInput ? atomIns : atomOuts).push_back (p);
        else if (lilv_port_is_a (plugin, port, controlClass) && isInput)
        {
            ++controlIns;
            const char* symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
            controls[p] = std::isnan (defaults[p]) ? (std::isnan (minimums[p]) ? 0.0f : minimums[p]) : defaults[p];
            if (std::strcmp (symbol, "enabled") == 0)
                controls[p] = 1.0f;
        }
    }
    std::printf ("ports: audio in %zu, audio out %zu, control in %d, atom in %zu, atom out %zu\n",
                 audioIns.size(), audioOuts.size(), controlIns, atomIns.size(), atomOuts.size());

    LilvInstance* instance = lilv_plugin_instantiate (plugin, s.rate, features);
    if (instance == nullptr)
    {
        std::fprintf (stderr, "marovane_lv2host: the plug-in did not instantiate\n");
        return 1;
    }

    // Buffers: one per audio port, an empty sequence for each atom input, room for the
    // plug-in's messages on each atom output.
    std::vector<std::vector<float>> audio (numPorts);
    constexpr uint32_t atomCapacity = 8192;
    std::vector<std::vector<uint64_t>> atoms (numPorts);   // 64-bit aligned
    const LV2_URID sequenceType = urids.map (LV2_ATOM__Sequence), chunkType = urids.map (LV2_ATOM__Chunk);

    for (uint32_t p = 0; p < numPorts; ++p)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);
        if (lilv_port_is_a (plugin, port, audioClass))
        {
            audio[p].assign ((size_t) s.block, 0.0f);
            lilv_instance_connect_port (instance, p, audio[p].data());
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            atoms[p].assign (atomCapacity / sizeof (uint64_t), 0);
            lilv_instance_connect_port (instance, p, atoms[p].data());
        }
        else
        {
            lilv_instance_connect_port (instance, p, &controls[p]);
        }
    }

    const auto resetAtomPorts = [&]
    {
        for (auto p : atomIns)
        {
            auto* seq = reinterpret_cast<LV2_Atom_Sequence*> (atoms[p].data());
            seq->atom.size = sizeof (LV2_Atom_Sequence_Body);
            seq->atom.type = sequenceType;
            seq->body.unit = 0;
            seq->body.pad = 0;
        }
        for (auto p : atomOuts)
        {
            auto* seq = reinterpret_cast<LV2_Atom_Sequence*> (atoms[p].data());
            seq->atom.size = atomCapacity - sizeof (LV2_Atom);
            seq->atom.type = chunkType;
        }
    };

    // The project's state, through the state interface, as a host restores and saves it.
    const auto* state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
    StateStore stateStore;
    stateStore.key = urids.map ((s.uri + ":StateString").c_str());
    stateStore.stringType = urids.map (LV2_ATOM__String);
    if (run.restoreState != nullptr)
    {
        stateStore.text = *run.restoreState;
        if (state == nullptr
            || state->restore (lilv_instance_get_handle (instance), StateStore::retrieve, &stateStore, 0, features) != LV2_STATE_SUCCESS)
        {
            std::fprintf (stderr, "marovane_lv2host: the plug-in did not restore the state\n");
            lilv_instance_free (instance);
            return 1;
        }
    }

    lilv_instance_activate (instance);
    const long total = (long) (s.seconds * s.rate);
    for (long done = 0; done < total;)
    {
        const int n = (int) std::min<long> (s.block, total - done);
        for (size_t i = 0; i < audioIns.size(); ++i)
            for (int k = 0; k < n; ++k)
                audio[audioIns[i]][(size_t) k] = run.music ? musicLike (done + k, (int) i, s.rate) : s.constant;
        resetAtomPorts();
        lilv_instance_run (instance, (uint32_t) n);
        for (auto p : audioOuts)
            run.output.insert (run.output.end(), audio[p].begin(), audio[p].begin() + n);
        if (audioOuts.size() >= 2)
        {
            run.lastLeft = audio[audioOuts[0]][(size_t) n - 1];
            run.lastRight = audio[audioOuts[1]][(size_t) n - 1];
        }
        done += n;
    }
    lilv_instance_deactivate (instance);

    stateStore.text.clear();
    if (state != nullptr && state->save (lilv_instance_get_handle (instance), StateStore::store, &stateStore, 0, features) == LV2_STATE_SUCCESS
        && stateStore.stored)
        run.savedState = stateStore.text;
    lilv_instance_free (instance);

    if (audioIns.size() != 2 || audioOuts.size() != 2)
    {
        std::fprintf (stderr, "marovane_lv2host: expected a stereo plug-in\n");
        return 1;
    }
    return 0;
}

/** One run in a world of its own, as a host process loading the bundle afresh. */
int hostInNewWorld (const Settings& s, Run& run)
{
    LilvWorld* world = lilv_world_new();
    const int result = host (world, s, run);
    lilv_world_free (world);
    return result;
}

int settle (const Settings& s)
{
    Run run;
    if (const int failed = hostInNewWorld (s, run))
        return failed;

    std::printf ("settled: %.6f %.6f\n", (double) run.lastLeft, (double) run.lastRight);
    if (s.expect && (std::fabs (run.lastLeft - s.expected) > s.tolerance || std::fabs (run.lastRight - s.expected) > s.tolerance))
    {
        std::fprintf (stderr, "marovane_lv2host: expected both channels to settle at %.6f (within %.6f)\n",
                      (double) s.expected, (double) s.tolerance);
        return 1;
    }
    return 0;
}

float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return INFINITY;
    float largest = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max (largest, std::fabs (a[i] - b[i]));
    return largest;
}

/** A reopened project: restored from the saved state, and once more from what the restored
    instance saves, each compared with a fresh instance that plays the dry path. */
int reopen (const Settings& s)
{
    Run dry, restored, reopenedAgain;
    dry.music = restored.music = reopenedAgain.music = true;
    const std::string saved = savedProjectState (s.reopen);
    restored.restoreState = &saved;
    if (const int failed = hostInNewWorld (s, dry))
        return failed;
    if (const int failed = hostInNewWorld (s, restored))
        return failed;
    if (restored.savedState.empty())
    {
        std::fprintf (stderr, "marovane_lv2host: the restored instance saved no state\n");
        return 1;
    }
    reopenedAgain.restoreState = &restored.savedState;
    if (const int failed = hostInNewWorld (s, reopenedAgain))
        return failed;

    const bool wanted = s.expectSound == "wet";
    int result = 0;
    for (const auto* r : { &restored, &reopenedAgain })
    {
        const float difference = largestDifference (r->output, dry.output);
        const bool wet = difference > 0.01f;
        const bool dryExactly = difference == 0.0f;
        std::printf ("%s: largest difference from the dry path %.6f\n",
                     r == &restored ? "restored" : "restored from its own save", (double) difference);
        if (wanted ? ! wet : ! dryExactly)
        {
            std::fprintf (stderr, "marovane_lv2host: expected the %s to sound %s\n",
                          r == &restored ? "restored instance" : "instance restored from its own save", s.expectSound.c_str());
            result = 1;
        }
    }
    return result;
}
} // namespace

int main (int argc, char** argv)
{
    Settings s;
    if (! parse (argc, argv, s))
        return usage ("bad arguments");

    return s.reopen.empty() ? settle (s) : reopen (s);
}
