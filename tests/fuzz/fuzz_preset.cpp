// Takes arbitrary bytes as a preset file and, when the reader accepts them,
// loads them as the preset box does. Nothing may crash. Then, as the
// program goes on from there:
// - the state it writes at quit passes the next start's check, and a new
//   processor restoring it gets the same values and fields;
// - the state saves as a preset file (unless it is too large for one, which
//   the writer refuses) that reads back, and loading that file gives the
//   same values; from that file on, loading and saving again gives the same
//   text.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Afx.h"
#include "FuzzSupport.h"
#include "PresetFile.h"
#include "Processor.h"
#include "StateCheck.h"

namespace
{
// One processor for the whole run, and one for the next start; before each
// input they get the tree of a new processor back, type included.
AfxProcessor* processor = nullptr;
AfxProcessor* restarted = nullptr;
juce::ValueTree pristine;
juce::File input, saved;
juce::StringArray ids;

[[noreturn]] void fail(const char* what, const std::string& text)
{
    std::fprintf(stderr, "fuzz_preset: %s\n%s\n", what, text.c_str());
    std::abort();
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

struct Values
{
    std::vector<float> values;
    juce::String presetName, presetSubdir;
    int presetChanged = 0;
    bool monoInput = false;

    static Values of(AfxProcessor& p)
    {
        Values v;
        for (const auto& id : ids)
            v.values.push_back(p.apvts.getRawParameterValue(id)->load());
        v.presetName = p.presetName;
        v.presetSubdir = p.presetSubdir;
        v.presetChanged = p.presetChanged;
        v.monoInput = p.monoInput.load();
        return v;
    }

    bool operator==(const Values&) const = default;

    std::string text() const
    {
        juce::String t;
        for (size_t i = 0; i < values.size(); ++i)
            t << ids[static_cast<int>(i)] << "=" << values[i] << " ";
        t << "name=" << presetName << " subdir=" << presetSubdir << " changed=" << presetChanged
          << " mono=" << (monoInput ? 1 : 0);
        return t.toStdString();
    }
};

// A processor as a new one is, but for the randomizer's switch, set as the
// loaded one had it: a restore or load that names the switch with that value
// then leaves the levels as they are named.
void resetWithRandomizerAs(AfxProcessor& p, float randomizer)
{
    p.replaceParameterState(pristine.createCopy());
    p.presetName = Afx::PRESET_DEFAULT_NAME;
    p.presetSubdir = Afx::PRESET_DIR_FACTORY;
    p.presetChanged = 0;
    p.monoInput = false;
    auto* random = p.apvts.getParameter(Afx::Params::boolRandomTreeName);
    random->setValueNotifyingHost(random->convertTo0to1(randomizer));
}

float randomizerOf(const Values& v)
{
    return v.values[static_cast<size_t>(ids.indexOf(Afx::Params::boolRandomTreeName))];
}

// Loads the file as the preset box does; false when the reader refuses it.
bool load(const juce::File& file)
{
    const auto tree = PresetFile::read(file);
    if (tree)
        processor->replaceParameterState(*tree);
    return tree.has_value();
}

// Saves the state as a preset; false when it is too large for one, which the
// writer refuses.
bool saveState(std::string& text)
{
    text = PresetFile::textOf(processor->apvts.state);
    const auto result = PresetFile::write(saved, text);
    if (text.size() > PresetFile::maxBytes)
    {
        if (result.wasOk())
            fail("a preset above the reader's bound was written", text.substr(0, 2000));
        return false;
    }
    if (! result.wasOk())
        fail(("cannot write " + result.failure).toRawUTF8(), text);
    return true;
}

// The state written at quit is taken at the next start, which gets what the
// program had.
void checkNextStart(const Values& loaded)
{
    juce::MemoryBlock block;
    processor->getStateInformation(block);
    const auto stateText = std::string(static_cast<const char*>(block.getData()) + 8, block.getSize() - 9);
    if (block.getSize() - 9 > StateCheck::maxStateBytes)
        fail("the state after a load is larger than the bound", stateText.substr(0, 2000));
    if (StateCheck::trustedXml(block.getData(), static_cast<int>(block.getSize())) == nullptr)
        fail("the state after a load is refused at the next start", stateText);
    if (namesRandomizerTwice(processor->apvts.state))
        return;

    resetWithRandomizerAs(*restarted, randomizerOf(loaded));
    restarted->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    if (const auto next = Values::of(*restarted); ! (next == loaded))
        fail("the next start restores other values", loaded.text() + "\n" + next.text() + "\n" + stateText);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::initialise();
    processor = new AfxProcessor();
    restarted = new AfxProcessor();
    pristine = processor->apvts.copyState();
    for (auto* p : processor->getParameters())
        ids.add(dynamic_cast<juce::RangedAudioParameter&>(*p).paramID);
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    input = home.getChildFile("input" + Afx::PRESET_EXT);
    saved = home.getChildFile("saved" + Afx::PRESET_EXT);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    juce::Random::getSystemRandom().setSeed(0x5eed);
    resetWithRandomizerAs(*processor, 0.0f);

    if (! input.replaceWithData(data, size))
        fail("cannot write the input file", {});
    if (! load(input))
        return 0;
    // As the preset box leaves a load.
    processor->presetChanged = 0;
    const auto loaded = Values::of(*processor);

    std::string first;
    const bool fits = saveState(first);
    checkNextStart(loaded);
    if (! fits)
        return 0;

    const bool randomizesOnEveryLoad = namesRandomizerTwice(processor->apvts.state);
    resetWithRandomizerAs(*processor, randomizerOf(loaded));
    if (! load(saved))
        fail("a saved preset does not read back", first);
    processor->presetChanged = 0;
    if (randomizesOnEveryLoad)
        return 0;
    if (const auto again = Values::of(*processor); ! (again == loaded))
        fail("a saved preset loads other values", loaded.text() + "\n" + again.text() + "\n" + first);

    std::string second, third;
    if (! saveState(second))
        fail("a preset saved from a saved preset is too large", second.substr(0, 2000));
    if (! load(saved))
        fail("a preset saved from a saved preset does not read back", second);
    saveState(third);
    if (third != second)
        fail("loading and saving again changed the preset", second + "\n---\n" + third);
    return 0;
}
