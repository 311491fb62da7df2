#pragma once

#include <map>
#include <optional>

#include <juce_graphics/juce_graphics.h>

// Checks a screenshot of the application's window against what the panel
// must show, built from the embedded pictures alone: the background, each
// knob's film-strip frame for its level, and the toggles' pictures, all at
// their places on the 512 x 512 design grid; and whether the "*" mark shows.
namespace PanelCheck
{
struct Expectations
{
    int width = 512;
    // Level parameters ("m24", "m12", "dry", "p12", "p24") by their value 0..100.
    std::map<juce::String, float> levels;
    std::optional<bool> bypass, mono, mark;
};

// Reads "NAME=VALUE" items (the levels, "bp", "monoInput") into expectations.
bool parse(const juce::StringArray& assignments, Expectations& expectations, juce::String& error);

// One line per control seen; a line starting with "FAIL" for each control
// that shows something else than expected. Fails with an error when no
// editor of that width is found in the screenshot.
juce::StringArray check(const juce::Image& screenshot, const Expectations& expectations, juce::String& error);

// Mean absolute difference of the colour channels between the expected
// picture and the same-sized area of the screenshot at the given place.
double meanDifference(const juce::Image& shot, juce::Point<int> at, const juce::Image& expected);
} // namespace PanelCheck
