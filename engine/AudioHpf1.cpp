/*
 * Derives the high-pass's target coefficient and glide rate from the stored cut-off and a rate;
 * applySampleRate recomputes both from whatever cut-off setFrequency last kept.
 */
#include "AudioHpf1.h"

#include <cmath>
#include <numbers>

void AudioHpf1<double, 2>::applySampleRate(float sampleRate)
{
    computeCoefficients(static_cast<double>(sampleRate));
}

void AudioHpf1<double, 2>::setFrequency(double newFreq, double sampleRate) noexcept
{
    freq.store(newFreq);
    if (sampleRate > 0.0)
        computeCoefficients(sampleRate);
}

void AudioHpf1<double, 2>::computeCoefficients(double rate) noexcept
{
    // The coefficient's glide: a one-pole at 100 Hz.
    smoothCoef.store(1.0 - std::exp(-(2.0 * std::numbers::pi * 100.0) / rate));
    // At 48 kHz a 20 Hz cut-off gives about 0.0026.
    targetCoef.store(1.0 - std::exp(freq.load() * -(2.0 * std::numbers::pi) / rate));
}
