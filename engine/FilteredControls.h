#pragma once

#include <array>

#include <juce_audio_processors/juce_audio_processors.h>

#include "ControlSlot.h"

class AfxProcessor;

// Knob level to gain: (6 - 4v) v^2 in single precision, so the default 0.5
// gives unity and the top gives 2. The evaluation order is part of the result.
inline double levelCurve(float v) noexcept
{
    const float squared = v * v;
    const float fourV = 4.0f * v;
    const float slope = 6.0f - fourV;
    return static_cast<double>(slope * squared);
}

// Cut-off of the output filters for each filter choice index; "OFF" and any
// unknown index still filter, at 5 Hz and 22000 Hz.
inline double highPassFrequencyForChoice(int index) noexcept
{
    return index == 2 ? 300.0 : index == 1 ? 100.0 : 5.0;
}

inline double lowPassFrequencyForChoice(int index) noexcept
{
    return index == 2 ? 3400.0 : index == 1 ? 2560.0 : 22000.0;
}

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
