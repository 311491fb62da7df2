#pragma once

namespace juce { class RangedAudioParameter; }

// One smoothed control input: the block's target and the per-sample value.
struct ControlSlot
{
    // 1 - exp(-2 pi 40 / 48000) in single precision: a 40 Hz one-pole at
    // 48 kHz, deliberately the same number of samples at every rate.
    static constexpr float smoothingCoef = 0.005222320556640625f;

    float target = 0.0f;
    float current = 0.0f;
    float coef = smoothingCoef;
    juce::RangedAudioParameter* param = nullptr;
};
