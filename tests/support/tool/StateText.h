#pragma once

#include <juce_core/juce_core.h>

class AfxProcessor;

// The plugin state in the text form that the standalone shell keeps under
// "filterState": JUCE's memory-block text (byte count, ".", six-bit code).
namespace StateText
{
// Applies each "NAME=VALUE" to the processor: a parameter id with a value in
// the parameter's own range, or one of the fields presetName, presetSubdir,
// presetChanged, editorWidth, editorHeight, monoInput. Parameters go first,
// so the listener's change marker does not overwrite a presetChanged given
// here. False, with the error, for a name or value it cannot take.
bool apply(AfxProcessor& processor, const juce::StringArray& assignments, juce::String& error);

// The state block of a new AfxProcessor after apply.
juce::String encode(const juce::StringArray& assignments, juce::String& error);

// The text form of a state block that holds this XML text, laid out as the
// processor lays its blocks out, whatever the text holds.
juce::String wrap(const juce::String& xmlText);

// Checks the block inside a "filterState" text and lists what it holds, one
// line each: "root TAG", "order NAME...", "param ID VALUE", "field NAME VALUE".
juce::StringArray describe(const juce::String& text, juce::String& error);
} // namespace StateText
