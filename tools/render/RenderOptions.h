#pragma once

#include <utility>
#include <vector>

#include <juce_core/juce_core.h>

// Command line of the render tool:
//   vornide-render [--block N] [--channels 1|2] IN.wav OUT.wav [ID=VALUE ...]
struct RenderOptions
{
    int blockSize = 512;
    int channels = 2;
    juce::File input;
    juce::File output;
    std::vector<std::pair<juce::String, float>> settings;

    // Fills the options, or returns a message saying what is wrong.
    static juce::String parse(const juce::StringArray& args, RenderOptions& options);
};
