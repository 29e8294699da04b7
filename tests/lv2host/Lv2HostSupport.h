#pragma once

// What the test hosts of the LV2 bundle share: the features a JUCE-built plug-in asks for,
// the framework's form of a saved state, the state interface's store, lilv nodes.
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace lv2host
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

/** What the plug-in is instantiated with: urid:map and urid:unmap, options:options with the
    block lengths and the sample rate, bufs:boundedBlockLength. */
struct PluginFeatures
{
    PluginFeatures (double rate, int block)
        : blockLength ((int32_t) block), sampleRate ((float) rate)
    {
        const LV2_URID intType = urids.map (LV2_ATOM__Int), floatType = urids.map (LV2_ATOM__Float);
        options[0] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), intType, &blockLength };
        options[1] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (int32_t), intType, &blockLength };
        options[2] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), intType, &blockLength };
        options[3] = { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float), floatType, &sampleRate };
        options[4] = { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr };
    }

    PluginFeatures (const PluginFeatures&) = delete;
    PluginFeatures& operator= (const PluginFeatures&) = delete;

    bool supplies (const char* uri) const
    {
        for (const auto* f : features)
            if (f != nullptr && std::strcmp (f->URI, uri) == 0)
                return true;
        return false;
    }

    mutable UridTable urids;
    LV2_URID_Map mapData { &urids, UridTable::mapCallback };
    LV2_URID_Unmap unmapData { &urids, UridTable::unmapCallback };
    int32_t blockLength;
    float sampleRate;
    LV2_Options_Option options[5];
    const LV2_Feature mapFeature { LV2_URID__map, &mapData };
    const LV2_Feature unmapFeature { LV2_URID__unmap, &unmapData };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, options };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[5] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };
};

//==============================================================================
// The state a project holds. A JUCE plug-in's LV2 state is one string property: its
// processor's state blob (the framework's XML in binary: a tag, the text's length, the text
// and a zero) in the framework's own base-64 form (the byte count, a dot, then six bits
// per character, least significant first, from its own alphabet).

inline std::vector<uint8_t> binaryXml (const std::string& text)
{
    std::vector<uint8_t> blob;
    const auto put32 = [&] (uint32_t v)
    {
        for (int b = 0; b < 4; ++b)
            blob.push_back ((uint8_t) (v >> (8 * b)));
    };
    put32 (0x21324356u);
    put32 ((uint32_t) text.size());
    blob.insert (blob.end(), text.begin(), text.end());
    blob.push_back (0);
    return blob;
}

inline std::string frameworkBase64 (const std::vector<uint8_t>& bytes)
{
    static const char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    std::string text = std::to_string (bytes.size()) + ".";
    const size_t numChars = (bytes.size() * 8 + 5) / 6;
    for (size_t i = 0; i < numChars; ++i)
    {
        int value = 0;
        for (size_t bit = 0; bit < 6; ++bit)
        {
            const size_t k = i * 6 + bit;
            if (k / 8 < bytes.size())
                value |= ((bytes[k / 8] >> (k % 8)) & 1) << bit;
        }
        text += alphabet[value];
    }
    return text;
}

/** The string the plug-in's state interface stores and retrieves under its state key. */
struct StateStore
{
    LV2_URID key = 0, stringType = 0;
    std::string text;
    bool stored = false;

    static LV2_State_Status store (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t)
    {
        auto& self = *static_cast<StateStore*> (handle);
        if (key != self.key || type != self.stringType)
            return LV2_STATE_ERR_NO_PROPERTY;
        self.text.assign (static_cast<const char*> (value), strnlen (static_cast<const char*> (value), size));
        self.stored = true;
        return LV2_STATE_SUCCESS;
    }

    static const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
    {
        auto& self = *static_cast<StateStore*> (handle);
        if (key != self.key)
            return nullptr;
        *size = self.text.size() + 1;
        *type = self.stringType;
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return self.text.c_str();
    }
};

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

/** Loads the bundle at `bundle` into `world` and finds the plug-in `uri` in it; null, with a
    line naming `tool` on stderr, when it is not there. */
inline const LilvPlugin* loadPlugin (LilvWorld* world, std::string bundle, const std::string& uri, const char* tool)
{
    if (bundle.empty() || bundle.back() != '/')
        bundle += '/';
    {
        Node bundleUri (lilv_new_file_uri (world, nullptr, bundle.c_str()));
        lilv_world_load_bundle (world, bundleUri);
    }
    Node pluginUri (lilv_new_uri (world, uri.c_str()));
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri);
    if (plugin == nullptr)
        std::fprintf (stderr, "%s: no plug-in %s in %s\n", tool, uri.c_str(), bundle.c_str());
    return plugin;
}
} // namespace lv2host
