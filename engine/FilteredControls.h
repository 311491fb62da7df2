#pragma once

#include <array>

#include <juce_audio_processors/juce_audio_processors.h>

#include "ControlSlot.h"

class AfxProcessor;

// The engine's control inputs: six smoothed slots read once per block, the
// two filter choices, and the randomizer of the five levels.
class FilteredControls
{
public:
    enum Slot { bpSlot = 0, drySlot, m24Slot, m12Slot, p12Slot, p24Slot, numSlots };

    void attachParameters(juce::AudioProcessorValueTreeState& tree, AfxProcessor& processor);
    void updateTargets();
    void randomizeKnobs();

    juce::AudioProcessorValueTreeState* apvts = nullptr;
    AfxProcessor* afxProcessor = nullptr;
    std::array<ControlSlot, numSlots> slots {};
    juce::RangedAudioParameter* lpfParam = nullptr;
    juce::RangedAudioParameter* hpfParam = nullptr;
};
