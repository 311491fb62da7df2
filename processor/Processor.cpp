#include "Processor.h"

#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "Afx.h"
#include "MetaParameter.h"

namespace
{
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

// A "nan" value would reach its parameter as NaN, which no range clamps and
// which the smoothers would then carry for good: such a value counts as
// missing, so the parameter takes its default as JUCE gives it.
juce::ValueTree withoutNanValues(juce::ValueTree tree)
{
    static const juce::Identifier valueAttribute { "value" };
    for (auto child : tree)
        if (std::isnan(static_cast<float>(child.getProperty(valueAttribute))))
            child.removeProperty(valueAttribute, nullptr);
    return tree;
}

// JUCE gives a parameter that a restored tree does not name its default; a
// state that says nothing about a parameter leaves it as it is, so it gets an
// element with its current value, appended in the order JUCE appends them.
juce::ValueTree withEveryParameter(juce::ValueTree tree, AfxProcessor& processor)
{
    static const juce::Identifier paramTag { "PARAM" }, idAttribute { "id" }, valueAttribute { "value" };

    juce::StringArray missing;
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p);
        if (ranged == nullptr)
            continue;
        const auto& id = ranged->paramID;
        bool named = false;
        for (const auto& child : tree)
            named = named || child.getProperty(idAttribute).toString() == id;
        if (! named)
            missing.add(id);
    }
    missing.sort(false);

    for (const auto& id : missing)
    {
        juce::ValueTree element(paramTag);
        element.setProperty(idAttribute, id, nullptr);
        element.setProperty(valueAttribute, processor.apvts.getRawParameterValue(id)->load(), nullptr);
        tree.appendChild(element, nullptr);
    }
    return tree;
}

// Ten or more significant digits right after a sign or an exponent mark:
// JUCE's number readers then overflow an int (an exponent beyond int, or the
// negation of the lowest int) and give whatever the wrap makes of it.
bool holdsOverlongNumber(const juce::String& text)
{
    bool afterMark = false;
    bool significant = false;
    int digits = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c >= '0' && c <= '9')
        {
            significant = significant || c != '0';
            if (afterMark && significant && ++digits >= 10)
                return true;
            continue;
        }
        afterMark = c == '-' || c == '+' || c == 'e' || c == 'E';
        significant = false;
        digits = 0;
    }
    return false;
}

// What JUCE reads other than it was written. XML allows an attribute once
// per element; JUCE's reader keeps repeats, and its tree then answers with the
// first and writes back the last, so the block is read and saved as two
// different states. And an attribute that is read as a number ("value" of
// the parameters, the sizes, the marker, the mono flag) must not hold an
// overlong one. The processor writes neither, so such a block is damaged.
bool holdsWhatJuceMisreads(const juce::XmlElement& root)
{
    static const juce::StringArray numeric { "value", "changed", "sizeX", "sizeY", "monoInState" };
    std::vector<const juce::XmlElement*> pending { &root };
    while (! pending.empty())
    {
        const auto* element = pending.back();
        pending.pop_back();
        const int count = element->getNumAttributes();
        for (int i = 0; i < count; ++i)
        {
            const auto& name = element->getAttributeName(i);
            for (int j = 0; j < i; ++j)
                if (element->getAttributeName(j) == name)
                    return true;
            if (numeric.contains(name) && holdsOverlongNumber(element->getAttributeValue(i)))
                return true;
        }
        for (const auto* child : element->getChildIterator())
            pending.push_back(child);
    }
    return false;
}

const juce::Identifier presetTag { "preset" };
const juce::Identifier editorTag { "editor" };
const juce::Identifier monoInTag { "monoIn" };

// UTF-8 in its shortest forms, without surrogates, up to U+10FFFF. JUCE's own
// check lets overlong forms through, which its reader then cuts differently
// on every save and restore.
bool isWellFormedUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xbf;
        if (lead < 0x80)
            extra = 0;
        else if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            extra = 2;
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            extra = 3;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;

        if (text.size() - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xbf))
                return false;
        }
        i += extra + 1;
    }
    return true;
}

// What JUCE's XML reader cannot be handed: text that is not well-formed UTF-8
// (it reads past the end of a text that stops inside a sequence), and a
// processing instruction after the XML declaration (one followed by text
// inside an element makes it loop for ever). The processor writes neither, so
// a block holding one is damaged. Reads only the bytes that JUCE takes as text.
bool holdsReadableText(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return true;
    const auto length = static_cast<int>(juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4)));
    if (length <= 0)
        return true;

    // JUCE's copy of the text ends at its first zero byte.
    const auto* text = static_cast<const char*>(data) + 8;
    const std::string_view view(text, ::strnlen(text, static_cast<size_t>(juce::jmin(sizeInBytes - 8, length))));
    if (! isWellFormedUtf8(view))
        return false;

    auto rest = view.find_first_not_of(" \t\r\n");
    if (rest == std::string_view::npos || view.compare(rest, 5, "<?xml") != 0)
        rest = 0;
    else if (const auto declarationEnd = view.find("?>", rest); declarationEnd != std::string_view::npos)
        rest = declarationEnd + 2;
    else
        rest += 2;
    return view.find("<?", rest) == std::string_view::npos;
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
    manager.listenToParameters();
    manager.filteredControls.attachParameters(apvts, *this);
}

juce::AudioProcessorValueTreeState::ParameterLayout AfxProcessor::createParameterLayout()
{
    using namespace Afx::Params;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID { boolBpTreeName, 0 }, boolBpScreenName, false));
    layout.add(makeLevel(potM24TreeName, potM24ScreenName));
    layout.add(makeLevel(potM12TreeName, potM12ScreenName));
    layout.add(makeLevel(potDryTreeName, potDryScreenName));
    layout.add(makeLevel(potP12TreeName, potP12ScreenName));
    layout.add(makeLevel(potP24TreeName, potP24ScreenName));
    layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID { boolRandomTreeName, 0 },
                                                          boolRandomScreenName, false));
    layout.add(makeChoice(comboLpfTreeName, comboLpfScreenName, lpfComboNames));
    layout.add(makeChoice(comboHpfTreeName, comboHpfScreenName, hpfComboNames));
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
        frame.channels[0] = static_cast<double>(left[i]);
        frame.channels[1] = right != nullptr ? static_cast<double>(right[i]) : 0.0;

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
    return new juce::GenericAudioProcessorEditor(*this);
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

    auto preset = apvts.state.getOrCreateChildWithName(presetTag, nullptr);
    preset.setProperty("name", presetName, nullptr);
    preset.setProperty("subdir", presetSubdir, nullptr);
    preset.setProperty("changed", presetChanged, nullptr);

    auto editor = apvts.state.getOrCreateChildWithName(editorTag, nullptr);
    editor.setProperty("sizeX", editorWidth, nullptr);
    editor.setProperty("sizeY", editorHeight, nullptr);

    auto mono = apvts.state.getOrCreateChildWithName(monoInTag, nullptr);
    mono.setProperty("monoInState", monoInput.load(), nullptr);

    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary(*xml, destData);
    else
        destData.reset();
}

void AfxProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (! holdsReadableText(data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary(data, sizeInBytes);
    if (xml == nullptr || holdsWhatJuceMisreads(*xml))
        return;

    if (xml->hasTagName(apvts.state.getType().toString()))
        replaceParameterState(juce::ValueTree::fromXml(*xml));

    // The fields come from the current tree either way: a foreign root still
    // leaves what the last save or restore put there.
    if (const auto editor = apvts.state.getChildWithName(editorTag); editor.isValid())
    {
        editorWidth = static_cast<int>(editor.getProperty("sizeX", 512));
        editorHeight = static_cast<int>(editor.getProperty("sizeY", 512));

        if (auto* openEditor = getActiveEditor())
            openEditor->setBounds(openEditor->getX(), openEditor->getY(), editorWidth, editorHeight);
    }

    if (const auto preset = apvts.state.getChildWithName(presetTag); preset.isValid())
    {
        presetName = preset.getProperty("name", Afx::PRESET_DEFAULT_NAME).toString();
        presetSubdir = preset.getProperty("subdir", Afx::PRESET_DIR_FACTORY).toString();
        presetChanged = static_cast<int>(preset.getProperty("changed", 2));
    }

    if (const auto mono = apvts.state.getChildWithName(monoInTag); mono.isValid())
        monoInput.store(static_cast<bool>(mono.getProperty("monoInState", false)));
}

void AfxProcessor::replaceParameterState(const juce::ValueTree& newState)
{
    apvts.replaceState(withEveryParameter(withoutNanValues(newState), *this));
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
