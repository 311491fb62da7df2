#pragma once

#include <string_view>

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

// Checks of a stored state before JUCE's readers see it. The processor never
// writes what these refuse; a block holding it is damaged and is ignored, as
// JUCE's XML and number readers would otherwise overrun, hang, or read it as
// another state than the one saved.
class StateCheck
{
public:
    // The block's text is well-formed UTF-8 with no processing instruction
    // after the declaration. Reads only the bytes that JUCE takes as text.
    static bool holdsReadableText(const void* data, int sizeInBytes);

    // The same test on XML text itself, such as a preset file's.
    static bool holdsReadableXml(std::string_view text);

    // An attribute repeated within an element, or a number too long for JUCE's
    // readers in an attribute that is read as one.
    static bool holdsWhatJuceMisreads(const juce::XmlElement& root);

    // A "nan" value counts as missing, so its parameter takes its default.
    static juce::ValueTree withoutNanValues(juce::ValueTree tree);
};
