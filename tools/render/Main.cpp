// marovane-render: plays a WAV file through the Marovane processor offline, block by
// block as a host would, and writes the result (see --help).
#include "Console.h"
#include "RenderOptions.h"
#include "Renderer.h"

#include <cstdio>

int main (int argc, char* argv[])
{
    using namespace marovane::render;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto parsed = parseRenderOptions (args);
    if (parsed.options.help)
    {
        std::fputs (renderUsage().toRawUTF8(), stdout);
        return 0;
    }
    if (parsed.options.version)
    {
        std::fputs (renderVersion().toRawUTF8(), stdout);
        return 0;
    }
    if (parsed.error.isNotEmpty())
    {
        printError (parsed.error + " (see --help)");
        return 2;
    }

    // The processor and the XML reader expect the framework's singletons.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    installInterruptHandlers();
    return runRender (parsed.options);
}
