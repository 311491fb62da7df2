#include "AudioResonanceFilter.h"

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
    const double usable = cutoff > highest ? highest : cutoff;
    return usable * 0.25 * 6.283185307179586 / rate;
}
