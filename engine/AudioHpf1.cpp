#include "AudioHpf1.h"

#include <cmath>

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
    smoothCoef.store(1.0 - std::exp(-628.3185307179587 / rate));
    targetCoef.store(1.0 - std::exp(freq.load() * (-6.283185307179586) / rate));
}
