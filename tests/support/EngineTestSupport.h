#pragma once

// Helpers shared by the engine tests: a prepared processor, parameters in
// their own ranges, deterministic test signals and exact comparisons.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include <juce_audio_processors/juce_audio_processors.h>

#include "Processor.h"
#include "ReferenceEngine.h"

namespace enginetest
{
inline std::unique_ptr<AfxProcessor> makeProcessor(double rate, int block = 512, int channels = 2)
{
    auto processor = std::make_unique<AfxProcessor>();
    if (channels == 1)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(juce::AudioChannelSet::mono());
        layout.outputBuses.add(juce::AudioChannelSet::mono());
        processor->setBusesLayout(layout);
    }
    processor->setRateAndBufferSizeDetails(rate, block);
    processor->prepareToPlay(rate, block);
    return processor;
}

// A value in the parameter's own range (levels 0..100, choice index, 0/1).
inline void set(AfxProcessor& processor, const char* id, float value)
{
    auto* param = processor.apvts.getParameter(id);
    param->setValueNotifyingHost(param->convertTo0to1(value));
}

// All five levels at once: dry, m24, m12, p12, p24.
inline void setLevels(AfxProcessor& processor, float dry, float m24, float m12, float p12, float p24)
{
    set(processor, "dry", dry);
    set(processor, "m24", m24);
    set(processor, "m12", m12);
    set(processor, "p12", p12);
    set(processor, "p24", p24);
}

// What a block start hands the engine: bp, dry, m24, m12, p12, p24, normalised.
inline std::array<float, ReferenceEngine::numSlots> targetsOf(AfxProcessor& processor)
{
    std::array<float, ReferenceEngine::numSlots> t {};
    const char* ids[] = { "bp", "dry", "m24", "m12", "p12", "p24" };
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = processor.apvts.getParameter(ids[i])->getValue();
    return t;
}

inline uint64_t bitsOf(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

inline uint32_t bitsOf(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// A guitar-like test signal: two detuned partials, a slow swell and some
// noise, different on each channel; amplitude up to about `peak`.
class TestSignal
{
public:
    explicit TestSignal(double sampleRate, double peak = 0.5, int seed = 7)
        : rate(sampleRate), scale(peak), random(seed) {}

    std::array<double, 2> next()
    {
        const double t = static_cast<double>(n++) / rate;
        const double swell = 0.6 + 0.4 * std::sin(2.0 * 3.141592653589793 * 0.7 * t);
        const double left = 0.55 * std::sin(2.0 * 3.141592653589793 * 196.0 * t)
                            + 0.25 * std::sin(2.0 * 3.141592653589793 * 523.3 * t)
                            + 0.2 * (random.nextDouble() * 2.0 - 1.0);
        const double right = 0.6 * std::sin(2.0 * 3.141592653589793 * 82.4 * t + 0.3)
                             + 0.25 * std::sin(2.0 * 3.141592653589793 * 1244.5 * t)
                             + 0.15 * (random.nextDouble() * 2.0 - 1.0);
        // Through float, as a device delivers it.
        return { throughFloat(scale * swell * left), throughFloat(scale * swell * right) };
    }

    // GCC 12 at -O2 and up drops a pair of double-to-float-to-double round
    // trips when it vectorises them; the volatile keeps the rounding.
    static double throughFloat(double v)
    {
        volatile float f = static_cast<float>(v);
        return static_cast<double>(f);
    }

private:
    double rate;
    double scale;
    juce::Random random;
    int64_t n = 0;
};
} // namespace enginetest
