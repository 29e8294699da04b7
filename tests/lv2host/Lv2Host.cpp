// marovane_lv2host: a minimal LV2 host for testing the built plug-in bundle.
//
// It supplies what a JUCE-built LV2 asks for (urid:map and urid:unmap, options:options with
// the block lengths and the sample rate, bufs:boundedBlockLength), gives the atom input an
// empty sequence on every block, starts each control input at its default (the "enabled"
// port at 1: 0 would mean bypass) and streams a constant signal through the plug-in.
// With --expect it checks the value both output channels settle at.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
/** urid:map and urid:unmap over one growing table. */
struct UridTable
{
    std::vector<std::string> uris;

    LV2_URID map (const char* uri)
    {
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID) (i + 1);
        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    const char* unmap (LV2_URID urid) const
    {
        return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
    }

    static LV2_URID mapCallback (LV2_URID_Map_Handle handle, const char* uri)
    {
        return static_cast<UridTable*> (handle)->map (uri);
    }

    static const char* unmapCallback (LV2_URID_Unmap_Handle handle, LV2_URID urid)
    {
        return static_cast<UridTable*> (handle)->unmap (urid);
    }
};

struct Settings
{
    std::string bundle, uri;
    double rate = 44100.0;
    int block = 512;
    double seconds = 2.0;
    float constant = 0.5f;
    bool expect = false;
    float expected = 0.0f, tolerance = 1.0e-3f;
};

int usage (const char* message)
{
    std::fprintf (stderr,
                  "marovane_lv2host: %s\n"
                  "usage: marovane_lv2host --bundle DIR --uri URI [--rate HZ] [--block N] [--seconds S]\n"
                  "                        [--constant X] [--expect V [--tolerance T]]\n",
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
        else return false;
    }
    return argc % 2 == 1 && ! s.bundle.empty() && ! s.uri.empty() && s.rate > 0 && s.block > 0 && s.seconds > 0;
}

/** Lilv nodes freed at scope end. */
struct Node
{
    LilvNode* node;
    explicit Node (LilvNode* n) : node (n) {}
    ~Node() { lilv_node_free (node); }
    Node (const Node&) = delete;
    Node& operator= (const Node&) = delete;
    operator const LilvNode*() const { return node; }
};
/** Loads, runs and checks the plug-in; every node and instance is gone before the world is. */
int host (LilvWorld* world, const Settings& s)
{
    std::string bundleDir = s.bundle;
    if (bundleDir.empty() || bundleDir.back() != '/')
        bundleDir += '/';
    {
        Node bundleUri (lilv_new_file_uri (world, nullptr, bundleDir.c_str()));
        lilv_world_load_bundle (world, bundleUri);
    }

    Node pluginUri (lilv_new_uri (world, s.uri.c_str()));
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri);
    if (plugin == nullptr)
    {
        std::fprintf (stderr, "marovane_lv2host: no plug-in %s in %s\n", s.uri.c_str(), bundleDir.c_str());
        return 1;
    }

    Node name (lilv_plugin_get_name (plugin));
    std::printf ("name: %s\n", lilv_node_as_string (name));
    std::fflush (stdout);

    // Features.
    UridTable urids;
    LV2_URID_Map mapData { &urids, UridTable::mapCallback };
    LV2_URID_Unmap unmapData { &urids, UridTable::unmapCallback };
    const auto blockLength = (int32_t) s.block;
    const auto sampleRateOption = (float) s.rate;
    const LV2_URID intType = urids.map (LV2_ATOM__Int), floatType = urids.map (LV2_ATOM__Float);
    const LV2_Options_Option options[] = {
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &blockLength },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &blockLength },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType, &blockLength },
        { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float), floatType, &sampleRateOption },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature mapFeature { LV2_URID__map, &mapData };
    const LV2_Feature unmapFeature { LV2_URID__unmap, &unmapData };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    // Every feature the plug-in requires must be one of ours.
    int missing = 0;
    if (LilvNodes* required = lilv_plugin_get_required_features (plugin))
    {
        LILV_FOREACH (nodes, it, required)
        {
            const char* featureUri = lilv_node_as_uri (lilv_nodes_get (required, it));
            bool supplied = false;
            for (const auto* f : features)
                supplied = supplied || (f != nullptr && std::strcmp (f->URI, featureUri) == 0);
            if (! supplied)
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

    lilv_instance_activate (instance);
    const long total = (long) (s.seconds * s.rate);
    float lastLeft = 0.0f, lastRight = 0.0f;
    for (long done = 0; done < total;)
    {
        const int n = (int) std::min<long> (s.block, total - done);
        for (auto p : audioIns)
            std::fill (audio[p].begin(), audio[p].begin() + n, s.constant);
        resetAtomPorts();
        lilv_instance_run (instance, (uint32_t) n);
        if (audioOuts.size() >= 2)
        {
            lastLeft = audio[audioOuts[0]][(size_t) n - 1];
            lastRight = audio[audioOuts[1]][(size_t) n - 1];
        }
        done += n;
    }
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);

    std::printf ("settled: %.6f %.6f\n", (double) lastLeft, (double) lastRight);

    if (audioIns.size() != 2 || audioOuts.size() != 2)
    {
        std::fprintf (stderr, "marovane_lv2host: expected a stereo plug-in\n");
        return 1;
    }
    if (s.expect && (std::fabs (lastLeft - s.expected) > s.tolerance || std::fabs (lastRight - s.expected) > s.tolerance))
    {
        std::fprintf (stderr, "marovane_lv2host: expected both channels to settle at %.6f (within %.6f)\n",
                      (double) s.expected, (double) s.tolerance);
        return 1;
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    Settings s;
    if (! parse (argc, argv, s))
        return usage ("bad arguments");

    LilvWorld* world = lilv_world_new();
    const int result = host (world, s);
    lilv_world_free (world);
    return result;
}
