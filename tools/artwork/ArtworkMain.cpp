// Writes the window skin and the maker's logo as PNG files into the folder given on the
// command line (the repository's resources/ folder).
#include "SkinArtwork.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

static bool writePng (const juce::Image& image, const juce::File& file)
{
    // Written beside the target and moved over it, so a failure never leaves half a PNG.
    juce::TemporaryFile temp (file);
    {
        juce::FileOutputStream out (temp.getFile());
        juce::PNGImageFormat png;
        if (! out.openedOk() || ! png.writeImageToStream (image, out))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: marovane_artwork <resources folder>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (! folder.isDirectory())
    {
        std::cerr << "marovane_artwork: no such folder: " << folder.getFullPathName() << "\n";
        return 2;
    }

    const std::pair<juce::Image, const char*> outputs[] = {
        { marovane::artwork::renderSkin(), "bauhaus_skin.png" },
        { marovane::artwork::renderLogo(), "veskaro_logo_transparent.png" },
    };

    for (const auto& [image, name] : outputs)
    {
        const auto file = folder.getChildFile (name);
        if (! writePng (image, file))
        {
            std::cerr << "marovane_artwork: could not write " << file.getFullPathName() << "\n";
            return 2;
        }
        std::cout << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight() << ", "
                  << file.getSize() << " bytes)\n";
    }
    return 0;
}
