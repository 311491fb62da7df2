#pragma once

#include <atomic>

#include <juce_audio_processors/juce_audio_processors.h>

#include "Manager.h"

// The plugin's audio processor: buses, the nine parameters, the engine, and
// the fields that the editor, the preset library and the saved state share.
class AfxProcessor : public juce::AudioProcessor
{
public:
    AfxProcessor();
    ~AfxProcessor() override = default;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    // Text of a filter choice's index: its entry in the list, empty outside it.
    static juce::String choiceText(const juce::StringArray& choices, int index);
    // apvts.replaceState for a restored state or preset: a parameter that the
    // tree does not name keeps its value (JUCE would give it its default), and
    // a "nan" value counts as missing. The state keeps its type, JUCE_IDENT,
    // whatever the tree's root is called, and only the attributes that the
    // program reads where it writes some (StateCheck::withOnlyWhatIsRead).
    void replaceParameterState(const juce::ValueTree& newState);

    Manager manager { this };
    juce::AudioProcessorValueTreeState apvts;
    int editorWidth = 512;
    int editorHeight = 512;
    juce::String presetName;
    juce::String presetSubdir;
    int presetChangedSeen = 0;
    int presetChanged = 0;
    // Written on the message thread, read by the audio thread every sample.
    std::atomic<bool> monoInput { false };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AfxProcessor)
};
