// Takes arbitrary bytes as a preset file and, when the reader accepts them,
// loads them as the preset box does. Nothing may crash. The state must then
// save as a preset file that reads back, unless an element whose first line
// the writer drops (a tag beginning with "editor", "preset" or "settings")
// had children; and from that file on, loading and saving again must give
// the same text.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Afx.h"
#include "FuzzSupport.h"
#include "PresetFile.h"
#include "Processor.h"

namespace
{
// One processor for the whole run; before each input it gets the tree of a
// new processor back, type included.
AfxProcessor* processor = nullptr;
juce::ValueTree pristine;
juce::File input, saved;

[[noreturn]] void fail(const char* what, const std::string& text)
{
    std::fprintf(stderr, "fuzz_preset: %s\n%s\n", what, text.c_str());
    std::abort();
}

// The writer keeps the end tag and the children of such an element, so the
// file it writes no longer holds one document.
bool holdsCutElement(const juce::ValueTree& tree)
{
    const auto type = tree.getType().toString();
    const bool cut = type.startsWith("editor") || type.startsWith("preset") || type.startsWith("settings");
    if (cut && (tree.getNumChildren() > 0 || ! tree.getParent().isValid()))
        return true;
    for (const auto& child : tree)
        if (holdsCutElement(child))
            return true;
    return false;
}

// Each "PARAM" child that names the randomizer runs it when its value differs
// from the current one: with two that differ, every load randomizes anew.
bool namesRandomizerTwice(const juce::ValueTree& tree)
{
    int count = 0;
    for (const auto& child : tree)
        count += child.getProperty("id").toString() == Afx::Params::boolRandomTreeName ? 1 : 0;
    return count > 1;
}

// Loads the file as the preset box does; false when the reader refuses it.
bool load(const juce::File& file)
{
    const auto tree = PresetFile::read(file);
    if (tree)
        processor->replaceParameterState(*tree);
    return tree.has_value();
}

std::string saveState()
{
    const auto text = PresetFile::textOf(processor->apvts.state);
    if (const auto result = PresetFile::write(saved, text); ! result.wasOk())
        fail(("cannot write " + result.failure).toRawUTF8(), text);
    return text;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::initialise();
    processor = new AfxProcessor();
    pristine = processor->apvts.copyState();
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    input = home.getChildFile("input" + Afx::PRESET_EXT);
    saved = home.getChildFile("saved" + Afx::PRESET_EXT);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    juce::Random::getSystemRandom().setSeed(0x5eed);
    processor->replaceParameterState(pristine.createCopy());

    if (! input.replaceWithData(data, size))
        fail("cannot write the input file", {});
    if (! load(input))
        return 0;

    const auto first = saveState();
    if (! load(saved))
    {
        if (! holdsCutElement(processor->apvts.state))
            fail("a saved preset does not read back", first);
        return 0;
    }

    const auto second = saveState();
    if (namesRandomizerTwice(processor->apvts.state))
        return 0;
    if (! load(saved))
        fail("a preset saved from a saved preset does not read back", second);
    const auto third = saveState();
    if (third != second)
        fail("loading and saving again changed the preset", second + "\n---\n" + third);

    // The plugin state of whatever was loaded still saves.
    juce::MemoryBlock block;
    processor->getStateInformation(block);
    return 0;
}
