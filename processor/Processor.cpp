#include "Processor.h"

#include <cmath>

#include "Afx.h"
#include "Editor.h"
#include "MetaParameter.h"
#include "StateCheck.h"
#include "StateLayout.h"

namespace
{
std::unique_ptr<juce::RangedAudioParameter> makeToggle(const juce::String& id, const juce::String& name)
{
    return std::make_unique<juce::AudioParameterBool>(juce::ParameterID { id, 0 }, name, false);
}

std::unique_ptr<juce::RangedAudioParameter> makeLevel(const juce::String& id, const juce::String& name)
{
    return std::make_unique<MetaParameter<juce::AudioParameterFloat>>(juce::ParameterID { id, 0 }, name,
                                                                      0.0f, 100.0f, 50.0f);
}

std::unique_ptr<juce::RangedAudioParameter> makeChoice(const juce::String& id, const juce::String& name,
                                                       const juce::StringArray& choices)
{
    auto attributes = juce::AudioParameterChoiceAttributes().withStringFromValueFunction(
        [choices](int index, int) { return AfxProcessor::choiceText(choices, index); });
    return std::make_unique<juce::AudioParameterChoice>(juce::ParameterID { id, 0 }, name, choices, 0, attributes);
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter(const StateLayout::Parameter& parameter)
{
    switch (parameter.control)
    {
        case StateLayout::Control::toggle: return makeToggle(parameter.id, parameter.name);
        case StateLayout::Control::level: return makeLevel(parameter.id, parameter.name);
        case StateLayout::Control::choice: return makeChoice(parameter.id, parameter.name, parameter.choices);
    }
    return {};
}


// JUCE gives a parameter that a restored tree does not name its default; a
// state that says nothing about a parameter leaves it as it is, so it gets an
// element with its current value, appended in the order JUCE appends them.
juce::ValueTree withEveryParameter(juce::ValueTree tree, AfxProcessor& processor)
{
    juce::StringArray missing;
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
        if (ranged == nullptr)
            continue;
        const auto& id = ranged->paramID;
        bool named = false;
        for (const auto& child : tree)
            named = named || child.getProperty(StateLayout::idAttribute).toString() == id;
        if (! named)
            missing.add(id);
    }
    missing.sort(false);

    for (const auto& id : missing)
    {
        juce::ValueTree element(StateLayout::parameterTag);
        element.setProperty(StateLayout::idAttribute, id, nullptr);
        element.setProperty(StateLayout::valueAttribute, processor.apvts.getRawParameterValue(id)->load(), nullptr);
        tree.appendChild(element, nullptr);
    }
    return tree;
}


// A driver glitch or a broken upstream plugin can deliver NaN or infinity. In
// the engine's filters one such sample would stay for good, and the bypass
// crossfade would carry it too (NaN times 0 is NaN): it enters as silence.
double finiteOrSilence(float sample) noexcept
{
    return std::isfinite(sample) ? static_cast<double>(sample) : 0.0;
}
} // namespace

AfxProcessor::AfxProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, juce::Identifier(juce::String(JUCE_IDENT)), createParameterLayout()),
      presetName(Afx::PRESET_DEFAULT_NAME),
      presetSubdir(Afx::PRESET_DIR_FACTORY)
{
    manager.disk.initDiskAndDirs();
    manager.listenToParameters();
    manager.filteredControls.attachParameters(apvts, *this);
}

juce::AudioProcessorValueTreeState::ParameterLayout AfxProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& parameter : StateLayout::parameters())
        layout.add(makeParameter(parameter));
    return layout;
}

juce::String AfxProcessor::choiceText(const juce::StringArray& choices, int index)
{
    return juce::isPositiveAndBelow(index, choices.size()) ? choices[index] : juce::String();
}

const juce::String AfxProcessor::getName() const { return DAW_PLUGIN_NAME; }

void AfxProcessor::prepareToPlay(double, int)
{
    manager.filteredControls.updateTargets();
    manager.prepareEngine();
}

void AfxProcessor::releaseResources() {}

void AfxProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::FloatVectorOperations::disableDenormalisedNumberSupport(true);

    if (getBusCount(false) == 0)
        return;

    auto out = getBusBuffer(buffer, false, 0);
    // A caller that passes fewer channels than the bus has gets only those processed.
    const int numChannels = juce::jmin(out.getNumChannels(), buffer.getNumChannels());
    if (numChannels <= 0)
        return;

    manager.filteredControls.updateTargets();

    float* left = out.getWritePointer(0);
    float* right = numChannels >= 2 ? out.getWritePointer(1) : nullptr;
    const int numSamples = out.getNumSamples();

    for (int i = 0; i < numSamples; ++i)
    {
        AudioSample<double, 2> frame;
        frame.channels[0] = finiteOrSilence(left[i]);
        frame.channels[1] = right != nullptr ? finiteOrSilence(right[i]) : 0.0;

        if (juce::JUCEApplicationBase::isStandaloneApp() && monoInput.load(std::memory_order_relaxed))
        {
            const double mono = (frame.channels[0] + frame.channels[1]) * 0.5;
            frame.channels[0] = mono;
            frame.channels[1] = mono;
        }

        const auto result = manager.doAlgo(frame, numChannels);
        left[i] = static_cast<float>(result.channels[0]);
        if (right != nullptr)
            right[i] = static_cast<float>(result.channels[1]);
    }
}

double AfxProcessor::getTailLengthSeconds() const { return 0.0; }
bool AfxProcessor::acceptsMidi() const { return false; }
bool AfxProcessor::producesMidi() const { return false; }

juce::AudioProcessorEditor* AfxProcessor::createEditor()
{
    return new GenericEditor(*this, apvts);
}

bool AfxProcessor::hasEditor() const { return true; }
int AfxProcessor::getNumPrograms() { return 1; }
int AfxProcessor::getCurrentProgram() { return 0; }
void AfxProcessor::setCurrentProgram(int) {}
const juce::String AfxProcessor::getProgramName(int) { return "None"; }
void AfxProcessor::changeProgramName(int, const juce::String&) {}

void AfxProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    if (! apvts.state.isValid())
    {
        destData.reset();
        return;
    }

    StateLayout::write(apvts.state, StateLayout::valuesOf(*this));

    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary(*xml, destData);
    else
        destData.reset();
}

void AfxProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // The fields that a state without their child leaves are written with it.
    const auto xml = StateCheck::trustedXml(data, sizeInBytes, StateLayout::valuesOf(*this));
    if (xml == nullptr)
        return;

    if (xml->hasTagName(apvts.state.getType().toString()))
        replaceParameterState(juce::ValueTree::fromXml(*xml));

    // The fields come from the current tree either way: a foreign root still
    // leaves what the last save or restore put there.
    StateLayout::assign(*this, StateLayout::read(apvts.state, StateLayout::valuesOf(*this)));

    auto* openEditor = getActiveEditor();
    if (openEditor != nullptr && apvts.state.getChildWithName(StateLayout::editorTag).isValid())
    {
        // An open editor takes a restored size, each dimension kept inside
        // its limits as a new editor does with a stored size: the background
        // is drawn at the editor's size, so a hand-made huge one could not
        // be painted.
        int width = editorWidth, height = editorHeight;
        if (const auto* limits = openEditor->getConstrainer())
        {
            width = juce::jlimit(limits->getMinimumWidth(), limits->getMaximumWidth(), width);
            height = juce::jlimit(limits->getMinimumHeight(), limits->getMaximumHeight(), height);
        }
        openEditor->setBounds(openEditor->getX(), openEditor->getY(), width, height);
        // Also when the size did not change and the editor was not told.
        editorWidth = openEditor->getWidth();
        editorHeight = openEditor->getHeight();
    }
}

void AfxProcessor::replaceParameterState(const juce::ValueTree& newState)
{
    // The state keeps its own type whatever a loaded file's root is called:
    // a start restores only a state of this type. Where the program writes
    // attributes (its own children, the elements JUCE writes values into),
    // only those it reads stay, so that what it adds at the next save still
    // makes a state that the next start takes.
    juce::ValueTree state { juce::Identifier(juce::String(JUCE_IDENT)) };
    state.copyPropertiesAndChildrenFrom(newState, nullptr);
    apvts.replaceState(withEveryParameter(StateCheck::withOnlyWhatIsRead(StateCheck::withoutNanValues(state)), *this));
}

bool AfxProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto isMonoOrStereo = [](const juce::AudioChannelSet& set)
    { return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo(); };

    return isMonoOrStereo(layouts.getMainInputChannelSet()) && isMonoOrStereo(layouts.getMainOutputChannelSet());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new AfxProcessor();
}
