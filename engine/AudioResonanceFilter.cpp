/*
 * Turns a cut-off into g, clamped so the four-times iterated filter stays stable; setFrequency
 * keeps the cut-off so applySampleRate can redo g later.
 */
#include "AudioResonanceFilter.h"

#include <numbers>

void AudioResonanceFilter<double, 2>::applySampleRate(float sampleRate)
{
    g.store(coefficientFor(freq.load(), static_cast<double>(sampleRate)));
}

void AudioResonanceFilter<double, 2>::setFrequency(double newFreq, double sampleRate) noexcept
{
    freq.store(newFreq);
    if (sampleRate > 0.0)
        g.store(coefficientFor(newFreq, sampleRate));
}

double AudioResonanceFilter<double, 2>::coefficientFor(double cutoff, double rate) noexcept
{
    const double highest = rate * 0.6875;
    // At 48 kHz, 1 kHz passes unclamped and gives about 0.0327.
    const double usable = cutoff > highest ? highest : cutoff;
    // A quarter of 2 pi f / rate: the filter runs four times per sample.
    return usable * 0.25 * (2.0 * std::numbers::pi) / rate;
}
