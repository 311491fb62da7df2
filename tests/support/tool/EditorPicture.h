#pragma once

#include <juce_graphics/juce_graphics.h>

// The real editor, drawn off screen as the standalone application shows it.
namespace EditorPicture
{
// Draws the editor of a new processor after StateText::apply of the
// assignments, at the editor size they give (512 x 512 by default), after one
// tick of its timer. A null image, with the error, when an assignment fails.
juce::Image render(const juce::StringArray& assignments, juce::String& error);

// Writes the picture as PNG, replacing the file.
juce::String writePng(const juce::Image& image, const juce::File& file);
} // namespace EditorPicture
