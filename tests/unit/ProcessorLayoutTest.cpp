// Parameters, buses and programs of the processor as a host sees them.

#include <gtest/gtest.h>

#include "Afx.h"
#include "MetaParameter.h"
#include "Processor.h"
#include "ProcessorTestSupport.h"

using namespace testsupport;

namespace
{
// The three shapes of parameter checked below: on/off switches, 0 to 100 levels that are also
// meta-parameters, and lists of three choices.
enum class Kind { boolean, level, choice };

// One row per host parameter. The fields max and defaultValue are plain values, so they are
// compared after convertFrom0to1 and not as normalised 0 to 1 values.
struct ExpectedParameter
{
    const char* id;
    const char* name;
    Kind kind;
    float max;
    float defaultValue;
};

// The host's order, which is also the declaration order.
const ExpectedParameter expectedParameters[] = {
    { "bp", "BYPASS", Kind::boolean, 1.0f, 0.0f },
    { "m24", "-2", Kind::level, 100.0f, 50.0f },
    { "m12", "-1", Kind::level, 100.0f, 50.0f },
    { "dry", "DRY", Kind::level, 100.0f, 50.0f },
    { "p12", "+1", Kind::level, 100.0f, 50.0f },
    { "p24", "+2", Kind::level, 100.0f, 50.0f },
    { "ramdomBtn", "RANDOMIZE", Kind::boolean, 1.0f, 0.0f },
    { "lpfCombo", "LPF", Kind::choice, 2.0f, 0.0f },
    { "hpfCombo", "HPF", Kind::choice, 2.0f, 0.0f },
};
} // namespace

TEST(ProcessorParameters, HostSeesNineParametersInDeclarationOrder)
{
    AfxProcessor processor;
    const auto& params = processor.getParameters();
    // Asserted rather than expected: the loop below indexes params and expectedParameters up to 8,
    // so a shorter list must stop the test here.
    ASSERT_EQ(params.size(), 9);

    for (int i = 0; i < 9; ++i)
    {
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE(expected.id);
        // Every parameter must be a RangedAudioParameter. An ASSERT inside the loop leaves the
        // whole test at the first parameter that is not.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(params[i]);
        ASSERT_NE(ranged, nullptr);
        EXPECT_EQ(ranged->getParameterIndex(), i);
        EXPECT_EQ(ranged->paramID, expected.id);
        // A maximum length of 100 is longer than any expected name, so no name is shortened before
        // the comparison.
        EXPECT_EQ(ranged->getName(100), expected.name);
        EXPECT_EQ(ranged->getVersionHint(), 0);
        EXPECT_EQ(ranged->getLabel(), "");
        // The lookup by ID must return the very object found at index i, so an ID and its index
        // always name one parameter.
        EXPECT_EQ(processor.apvts.getParameter(expected.id), ranged);

        const auto& range = ranged->getNormalisableRange();
        EXPECT_EQ(range.start, 0.0f);
        EXPECT_EQ(range.end, expected.max);
        EXPECT_EQ(range.skew, 1.0f);
        // Worked in plain units: a level's normalised default of 0.5 over the range 0 to 100 gives
        // 50. A switch's 0 stays 0.
        EXPECT_EQ(ranged->convertFrom0to1(ranged->getDefaultValue()), expected.defaultValue);
        // Right after construction the current value still equals the default.
        EXPECT_EQ(ranged->convertFrom0to1(ranged->getValue()), expected.defaultValue);

        // Only the five levels can move other parameters (the randomizer).
        EXPECT_EQ(ranged->isMetaParameter(), expected.kind == Kind::level);

        switch (expected.kind)
        {
            case Kind::boolean:
                EXPECT_NE(dynamic_cast<juce::AudioParameterBool*>(ranged), nullptr);
                break;
            case Kind::level:
                EXPECT_NE(dynamic_cast<MetaParameter<juce::AudioParameterFloat>*>(ranged), nullptr);
                // FLOAT_EQ is used because 0.01 has no exact float form, and the stored interval
                // may differ from the literal in its last bits.
                EXPECT_FLOAT_EQ(range.interval, 0.01f);
                EXPECT_EQ(ranged->getDefaultValue(), 0.5f);
                // The current value is shown with two decimals, matching the 0.01 step.
                EXPECT_EQ(ranged->getCurrentValueAsText(), "50.00");
                break;
            case Kind::choice:
                EXPECT_NE(dynamic_cast<juce::AudioParameterChoice*>(ranged), nullptr);
                // A step of 1 over 0 to 2 lets a choice take only the whole indices 0, 1 and 2.
                EXPECT_EQ(range.interval, 1.0f);
                break;
        }
    }

    // No groups: every parameter sits directly in the root of the tree.
    EXPECT_TRUE(processor.getParameterTree().getSubgroups(false).isEmpty());
    // "bp" is an ordinary parameter and is not reported to the host as the bypass parameter.
    EXPECT_EQ(processor.getBypassParameter(), nullptr);
}

TEST(ProcessorParameters, LevelsSnapToHundredthsAndMapLinearly)
{
    AfxProcessor processor;
    auto& dry = param(processor, "dry");

    setPlain(processor, "dry", 25.0f);
    EXPECT_EQ(dry.getValue(), 0.25f);
    EXPECT_EQ(dry.getCurrentValueAsText(), "25.00");

    // 33.337 is snapped to the 0.01 grid, giving 33.34. The check uses NEAR because 33.34 itself
    // is not exact in float.
    setPlain(processor, "dry", 33.337f);
    EXPECT_NEAR(plain(processor, "dry"), 33.34f, 1e-4f);

    EXPECT_EQ(dry.getValueForText("75"), 0.75f);
}

TEST(ProcessorParameters, ChoiceTextsComeFromTheFilterLists)
{
    AfxProcessor processor;
    // Each case is a choice parameter, a list index and the text expected for it.
    struct Case
    {
        const char* id;
        int index;
        const char* text;
    };
    const Case cases[] = {
        { "lpfCombo", 0, "OFF" }, { "lpfCombo", 1, "2560 HZ" }, { "lpfCombo", 2, "3400 HZ" },
        { "hpfCombo", 0, "OFF" }, { "hpfCombo", 1, "100 HZ" },  { "hpfCombo", 2, "300 HZ" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.id) + " " + juce::String(c.index));
        auto& p = param(processor, c.id);
        // The index is normalised first: over 0 to 2, index 1 becomes 0.5, and getText maps it
        // back to the list entry.
        EXPECT_EQ(p.getText(p.convertTo0to1(static_cast<float>(c.index)), 100), c.text);
        // The maximum length that a caller asks for is not applied.
        EXPECT_EQ(p.getText(p.convertTo0to1(static_cast<float>(c.index)), 1), c.text);
        // Text back to value: the position in the list.
        EXPECT_EQ(p.convertFrom0to1(p.getValueForText(c.text)), static_cast<float>(c.index));
    }

    // choiceText takes an index into a name list and returns an empty string for indices outside
    // it, whether past the end (3) or negative (-1).
    for (const auto* list : { &Afx::Params::lpfComboNames, &Afx::Params::hpfComboNames })
    {
        EXPECT_EQ(AfxProcessor::choiceText(*list, 1), (*list)[1]);
        EXPECT_EQ(AfxProcessor::choiceText(*list, 3), "");
        EXPECT_EQ(AfxProcessor::choiceText(*list, -1), "");
    }
}

TEST(ProcessorBuses, OneStereoInputAndOutputEnabledByDefault)
{
    AfxProcessor processor;
    ASSERT_EQ(processor.getBusCount(true), 1);
    ASSERT_EQ(processor.getBusCount(false), 1);

    const struct
    {
        bool isInput;
        const char* name;
    } buses[] = { { true, "Input" }, { false, "Output" } };
    for (const auto& b : buses)
    {
        auto* bus = processor.getBus(b.isInput, 0);
        EXPECT_EQ(bus->getName(), b.name);
        EXPECT_EQ(bus->getDefaultLayout(), juce::AudioChannelSet::stereo());
        EXPECT_EQ(bus->getCurrentLayout(), juce::AudioChannelSet::stereo());
        EXPECT_TRUE(bus->isEnabledByDefault());
    }
}

// Only the first input and first output bus are judged. Each must be mono or stereo. A missing
// bus, a disabled bus or any other set is refused, including discrete sets with the same channel
// count, so sets are compared and not counts.
TEST(ProcessorBuses, LayoutSupportTable)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* what;
        std::vector<Set> inputs, outputs;
        bool supported;
    };
    const Case cases[] = {
        { "mono to mono", { Set::mono() }, { Set::mono() }, true },
        { "mono to stereo", { Set::mono() }, { Set::stereo() }, true },
        { "stereo to mono", { Set::stereo() }, { Set::mono() }, true },
        { "stereo to stereo", { Set::stereo() }, { Set::stereo() }, true },
        { "only the first bus counts", { Set::stereo(), Set::create5point1() }, { Set::mono() }, true },
        { "no input bus", {}, { Set::stereo() }, false },
        { "no output bus", { Set::stereo() }, {}, false },
        { "disabled input", { Set::disabled() }, { Set::stereo() }, false },
        { "disabled output", { Set::stereo() }, { Set::disabled() }, false },
        { "six-channel output", { Set::stereo() }, { Set::create5point1() }, false },
        { "three-channel input", { Set::createLCR() }, { Set::stereo() }, false },
        { "two discrete channels in", { Set::discreteChannels(2) }, { Set::stereo() }, false },
        { "two discrete channels out", { Set::stereo() }, { Set::discreteChannels(2) }, false },
        { "one discrete channel out", { Set::mono() }, { Set::discreteChannels(1) }, false },
    };

    AfxProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh layout per case. Adding a count of 0 from an empty vector leaves that side with
        // no buses at all.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.addArray(c.inputs.data(), static_cast<int>(c.inputs.size()));
        layout.outputBuses.addArray(c.outputs.data(), static_cast<int>(c.outputs.size()));
        EXPECT_EQ(processor.isBusesLayoutSupported(layout), c.supported);
    }
}

// setBusesLayout keeps the current layout when the new one is refused. Mono in and stereo out
// therefore survive the failed 5.1 request.
TEST(ProcessorBuses, JuceAppliesOnlySupportedLayouts)
{
    AfxProcessor processor;
    juce::AudioProcessor::BusesLayout monoIn;
    monoIn.inputBuses.add(juce::AudioChannelSet::mono());
    monoIn.outputBuses.add(juce::AudioChannelSet::stereo());
    ASSERT_TRUE(processor.setBusesLayout(monoIn));
    EXPECT_EQ(processor.getMainBusNumInputChannels(), 1);
    EXPECT_EQ(processor.getMainBusNumOutputChannels(), 2);

    juce::AudioProcessor::BusesLayout sixOut;
    sixOut.inputBuses.add(juce::AudioChannelSet::stereo());
    sixOut.outputBuses.add(juce::AudioChannelSet::create5point1());
    EXPECT_FALSE(processor.setBusesLayout(sixOut));
    EXPECT_EQ(processor.getMainBusNumInputChannels(), 1);
    EXPECT_EQ(processor.getMainBusNumOutputChannels(), 2);

    // Disabling the output bus is refused, which matches the "disabled output" row of the support
    // table, so the bus stays enabled.
    EXPECT_FALSE(processor.getBus(false, 0)->enable(false));
    EXPECT_TRUE(processor.getBus(false, 0)->isEnabled());
}

// There is only one program. Selecting 3 leaves program 0 current, every index (even 7 or -1) is
// named "None", and renaming has no effect.
TEST(ProcessorPrograms, OneProgramNamedNoneThatNothingChanges)
{
    AfxProcessor processor;
    EXPECT_EQ(processor.getNumPrograms(), 1);
    processor.setCurrentProgram(3);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    for (int index : { 0, 1, 7, -1 })
        EXPECT_EQ(processor.getProgramName(index), "None") << index;
    processor.changeProgramName(0, "Renamed");
    EXPECT_EQ(processor.getProgramName(0), "None");
    EXPECT_EQ(processor.getNumPrograms(), 1);
}

TEST(ProcessorConstruction, SharedFieldsAndNoListenerCallDuringConstruction)
{
    // The processor is created on the heap so that the alignment check below covers heap
    // allocation as well.
    auto processor = std::make_unique<AfxProcessor>();
    EXPECT_EQ(processor->editorWidth, 512);
    EXPECT_EQ(processor->editorHeight, 512);
    EXPECT_EQ(processor->presetName, "Default");
    EXPECT_EQ(processor->presetSubdir, "Factory");
    EXPECT_EQ(processor->presetChangedSeen, 0);
    EXPECT_EQ(processor->presetChanged, 0);
    EXPECT_FALSE(processor->monoInput.load());
    EXPECT_EQ(processor->apvts.state.getType().toString(), "VornideIdentifier");
    // The state tree has no undo manager, so parameter changes are not recorded for undo.
    EXPECT_EQ(processor->apvts.undoManager, nullptr);
    // The engine's frame types want 32-byte alignment, also on the heap.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&processor->manager) % 32, 0u);
    // The manager holds a pointer back to the processor that owns it.
    EXPECT_EQ(processor->manager.afxProcessor, processor.get());
}

// Two processors from the factory share no parameter state. Changing "dry" on the first leaves the
// second at its default of 50, with presetChanged still 0.
TEST(ProcessorConstruction, FactoryMakesIndependentProcessors)
{
    std::unique_ptr<juce::AudioProcessor> a(createPluginFilter());
    std::unique_ptr<juce::AudioProcessor> b(createPluginFilter());
    auto* first = dynamic_cast<AfxProcessor*>(a.get());
    auto* second = dynamic_cast<AfxProcessor*>(b.get());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    setPlain(*first, "dry", 10.0f);
    EXPECT_EQ(plain(*second, "dry"), 50.0f);
    EXPECT_EQ(second->presetChanged, 0);
}
