// marovane_lv2uihost: opens the built LV2 bundle's window as an LV2 host on X11 does, to
// check the window size the host is asked for.
//
// It instantiates the plug-in (with the features marovane_lv2host gives it), restores a state
// whose "windowScale" attribute is given (or absent: a state written before the choice), and
// instantiates the plug-in's UI inside an X11 window of its own with what a JUCE-built UI
// requires: ui:parent, instance-access, urid:map and ui:idleInterface, plus ui:resize (unless
// --no-resize: a host that cannot follow the plug-in's size) and, with --host-scale, the
// options:options entry ui:scaleFactor. It then calls the UI's idle function as a host does
// and checks the size the UI asked for through ui:resize and the size of the UI's own X11
// window (--expect WxH). With --then-window-scale it restores a second state while the window
// is open and checks the sizes again (--then-expect WxH).
//
// Needs a display; its tests run under xvfb-run.
#include "Lv2HostSupport.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{
using namespace lv2host;

struct Settings
{
    std::string bundle, uri;
    std::string windowScale, thenWindowScale;   // "absent": no attribute
    float hostScale = 0.0f;                     // 0: no ui:scaleFactor option
    bool resizeFeature = true;
    int expectWidth = 0, expectHeight = 0, thenWidth = 0, thenHeight = 0;
};

int usage (const char* message)
{
    std::fprintf (stderr,
                  "marovane_lv2uihost: %s\n"
                  "usage: marovane_lv2uihost --bundle DIR --uri URI --window-scale PERCENT|absent --expect WxH\n"
                  "                          [--host-scale F] [--no-resize 1]\n"
                  "                          [--then-window-scale PERCENT|absent --then-expect WxH]\n",
                  message);
    return 2;
}

bool parseSize (const char* text, int& width, int& height)
{
    return std::sscanf (text, "%dx%d", &width, &height) == 2 && width > 0 && height > 0;
}

bool parse (int argc, char** argv, Settings& s)
{
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--bundle") s.bundle = value;
        else if (name == "--uri") s.uri = value;
        else if (name == "--window-scale") s.windowScale = value;
        else if (name == "--then-window-scale") s.thenWindowScale = value;
        else if (name == "--host-scale") s.hostScale = (float) std::atof (value);
        else if (name == "--no-resize") s.resizeFeature = false;
        else if (name == "--expect") { if (! parseSize (value, s.expectWidth, s.expectHeight)) return false; }
        else if (name == "--then-expect") { if (! parseSize (value, s.thenWidth, s.thenHeight)) return false; }
        else return false;
    }
    return argc % 2 == 1 && ! s.bundle.empty() && ! s.uri.empty() && ! s.windowScale.empty() && s.expectWidth > 0
        && s.thenWindowScale.empty() == (s.thenWidth == 0);
}

/** A saved state whose only setting of interest is the window size. */
std::string stateWithWindowScale (const std::string& percent)
{
    std::string xml = "<MAROVANE_ACCIDENT name=\"Window\" dna=\"0\" seed=\"7\"";
    if (percent != "absent")
        xml += " windowScale=\"" + percent + "\"";
    return frameworkBase64 (binaryXml (xml + "/>"));
}

/** The sizes the UI asked the host for through ui:resize, the last one kept. */
struct ResizeRequests
{
    int count = 0, width = 0, height = 0;

    static int request (LV2UI_Feature_Handle handle, int width, int height)
    {
        auto& self = *static_cast<ResizeRequests*> (handle);
        ++self.count;
        self.width = width;
        self.height = height;
        return 0;
    }
};

/** The plug-in, its state interface and a store to restore states through. */
struct Plugin
{
    LilvInstance* instance = nullptr;
    const LV2_State_Interface* state = nullptr;
    StateStore store;

    bool restore (const std::string& text, const LV2_Feature* const* features)
    {
        store.text = text;
        return state != nullptr
            && state->restore (lilv_instance_get_handle (instance), StateStore::retrieve, &store, 0, features) == LV2_STATE_SUCCESS;
    }
};

/** The UI's own X11 window size. */
bool windowSize (Display* display, LV2UI_Widget widget, int& width, int& height)
{
    XSync (display, False);
    Window root;
    int x, y;
    unsigned w, h, border, depth;
    if (XGetGeometry (display, (Window) (uintptr_t) widget, &root, &x, &y, &w, &h, &border, &depth) == 0)
        return false;
    width = (int) w;
    height = (int) h;
    return true;
}

/** Idles the UI for up to `seconds`, until it has asked for the expected size (or, without
    ui:resize, for the whole time), then checks the request and the UI's own window. */
int idleAndCheck (const char* when, const LV2UI_Idle_Interface* idle, LV2UI_Handle ui, Display* display,
                  LV2UI_Widget widget, const ResizeRequests& requests, bool resizeFeature, int width, int height)
{
    for (int tick = 0; tick < 150; ++tick)
    {
        idle->idle (ui);
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        if (resizeFeature && tick > 20 && requests.width == width && requests.height == height)
            break;
    }

    int shownWidth = 0, shownHeight = 0;
    if (! windowSize (display, widget, shownWidth, shownHeight))
    {
        std::fprintf (stderr, "marovane_lv2uihost: %s: the UI has no window\n", when);
        return 1;
    }
    std::printf ("%s: asked for %d x %d (%d requests), window %d x %d\n", when, requests.width, requests.height,
                 requests.count, shownWidth, shownHeight);

    int result = 0;
    if (resizeFeature && (requests.width != width || requests.height != height))
    {
        std::fprintf (stderr, "marovane_lv2uihost: %s: expected the UI to ask for %d x %d\n", when, width, height);
        result = 1;
    }
    if (shownWidth != width || shownHeight != height)
    {
        std::fprintf (stderr, "marovane_lv2uihost: %s: expected the UI's window at %d x %d\n", when, width, height);
        result = 1;
    }
    return result;
}

const LV2UI_Descriptor* findUiDescriptor (void* library, const char* uiUri)
{
    const auto entry = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor"));
    if (entry == nullptr)
        return nullptr;
    for (uint32_t i = 0;; ++i)
    {
        const auto* descriptor = entry (i);
        if (descriptor == nullptr || std::strcmp (descriptor->URI, uiUri) == 0)
            return descriptor;
    }
}

int openWindow (LilvWorld* world, Display* display, const Settings& s)
{
    const LilvPlugin* lilvPlugin = loadPlugin (world, s.bundle, s.uri, "marovane_lv2uihost");
    if (lilvPlugin == nullptr)
        return 1;

    const PluginFeatures supplied (48000.0, 512);
    Plugin plugin;
    plugin.instance = lilv_plugin_instantiate (lilvPlugin, 48000.0, supplied.features);
    if (plugin.instance == nullptr)
    {
        std::fprintf (stderr, "marovane_lv2uihost: the plug-in did not instantiate\n");
        return 1;
    }
    plugin.state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (plugin.instance, LV2_STATE__interface));
    plugin.store.key = supplied.urids.map ((s.uri + ":StateString").c_str());
    plugin.store.stringType = supplied.urids.map (LV2_ATOM__String);

    int result = 1;
    LilvUIs* uis = lilv_plugin_get_uis (lilvPlugin);
    const LilvUI* lilvUi = uis != nullptr && lilv_uis_size (uis) > 0 ? lilv_uis_get (uis, lilv_uis_begin (uis)) : nullptr;
    char* binary = lilvUi != nullptr ? lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (lilvUi)), nullptr) : nullptr;
    char* uiBundle = lilvUi != nullptr ? lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (lilvUi)), nullptr) : nullptr;
    void* library = binary != nullptr ? dlopen (binary, RTLD_NOW | RTLD_LOCAL) : nullptr;
    const LV2UI_Descriptor* descriptor = library != nullptr ? findUiDescriptor (library, lilv_node_as_uri (lilv_ui_get_uri (lilvUi))) : nullptr;

    if (descriptor == nullptr)
        std::fprintf (stderr, "marovane_lv2uihost: the bundle offers no UI that loads\n");
    else if (! plugin.restore (stateWithWindowScale (s.windowScale), supplied.features))
        std::fprintf (stderr, "marovane_lv2uihost: the plug-in did not restore the state\n");
    else
    {
        const Window parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 300, 200, 0, 0, 0);
        XMapWindow (display, parent);
        XSync (display, False);

        ResizeRequests requests;
        LV2UI_Resize resize { &requests, ResizeRequests::request };
        const LV2_URID floatType = supplied.urids.map (LV2_ATOM__Float);
        const LV2_Options_Option uiOptions[] = {
            { LV2_OPTIONS_INSTANCE, 0, supplied.urids.map (LV2_UI__scaleFactor), sizeof (float), floatType, &s.hostScale },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        const LV2_Feature parentFeature { LV2_UI__parent, (void*) (uintptr_t) parent };
        const LV2_Feature resizeFeature { LV2_UI__resize, &resize };
        const LV2_Feature instanceFeature { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (plugin.instance) };
        const LV2_Feature idleFeature { LV2_UI__idleInterface, nullptr };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (s.hostScale > 0.0f ? uiOptions : uiOptions + 1) };
        const LV2_Feature* uiFeatures[] = { &supplied.mapFeature, &supplied.unmapFeature, &parentFeature, &instanceFeature,
                                            &idleFeature, &optionsFeature, s.resizeFeature ? &resizeFeature : nullptr, nullptr };

        LV2UI_Widget widget = nullptr;
        LV2UI_Handle ui = descriptor->instantiate (descriptor, s.uri.c_str(), uiBundle, [] (LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) {},
                                                   nullptr, &widget, uiFeatures);
        const auto* idle = ui != nullptr ? static_cast<const LV2UI_Idle_Interface*> (descriptor->extension_data (LV2_UI__idleInterface)) : nullptr;
        if (ui == nullptr || widget == nullptr || idle == nullptr)
            std::fprintf (stderr, "marovane_lv2uihost: the UI did not open\n");
        else
        {
            result = idleAndCheck ("opened", idle, ui, display, widget, requests, s.resizeFeature, s.expectWidth, s.expectHeight);
            if (! s.thenWindowScale.empty())
            {
                if (! plugin.restore (stateWithWindowScale (s.thenWindowScale), supplied.features))
                {
                    std::fprintf (stderr, "marovane_lv2uihost: the plug-in did not restore the second state\n");
                    result = 1;
                }
                else
                {
                    result |= idleAndCheck ("restored while open", idle, ui, display, widget, requests, s.resizeFeature,
                                            s.thenWidth, s.thenHeight);
                }
            }
        }
        if (ui != nullptr)
            descriptor->cleanup (ui);
        XDestroyWindow (display, parent);
        XSync (display, False);
    }

    // The UI's library stays loaded: the framework it carries keeps threads and singletons
    // until the process ends.
    lilv_free (binary);
    lilv_free (uiBundle);
    lilv_uis_free (uis);
    lilv_instance_free (plugin.instance);
    return result;
}
} // namespace

int main (int argc, char** argv)
{
    Settings s;
    if (! parse (argc, argv, s))
        return usage ("bad arguments");

    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return usage ("no X display: run it under xvfb-run");
    // Xlib's own error handler ends the process at the first error, even a harmless one (a
    // window property naming an atom only a window manager creates; none runs on the virtual
    // display). Hosts' toolkits install handlers that carry on; so does this one.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    LilvWorld* world = lilv_world_new();
    const int result = openWindow (world, display, s);
    lilv_world_free (world);
    XCloseDisplay (display);
    return result;
}
