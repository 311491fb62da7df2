#pragma once

#include <atomic>

#include "IApplySampleRate.h"

template <typename T, int N>
class AudioResonanceFilter;

// Chamberlin state-variable low-pass on a pair of channels, run four times per
// sample on the held input. freq and g may be set from another thread while
// the audio thread runs process(); each is read and written whole.
template <>
class AudioResonanceFilter<double, 2> : public IApplySampleRate
{
public:
    void applySampleRate(float sampleRate) override;

    // Before any rate is known (0) only the cut-off is kept.
    void setFrequency(double newFreq, double sampleRate) noexcept;

    // g for a cut-off at a rate. The iterated filter is stable only while g
    // stays below about 1.488 (a cut-off under 0.947 of the rate), which 22 kHz
    // breaks below 23.2 kHz; so the cut-off is held at 11/16 of the rate at
    // most. 22 kHz reaches that bound only below 32 kHz: from 32 kHz up nothing
    // changes.
    static double coefficientFor(double cutoff, double rate) noexcept;

    void reset() noexcept
    {
        for (int c = 0; c < 2; ++c)
        {
            lpState[c] = 0.0;
            bpState[c] = 0.0;
        }
    }

    void process(double (&x)[2]) noexcept
    {
        const double gNow = g.load(std::memory_order_relaxed);
        for (int c = 0; c < 2; ++c)
        {
            double lp = lpState[c];
            double bp = bpState[c];
            for (int i = 0; i < 4; ++i)
            {
                lp = gNow * bp + lp;
                const double hp = (x[c] - k * bp) - lp;
                bp = gNow * hp + bp;
            }
            lpState[c] = lp;
            bpState[c] = bp;
            x[c] = lp;
        }
    }

    std::atomic<double> freq { 0.0 };
    std::atomic<double> g { 0.5 };
    // The single-precision 0.6, widened.
    const double k = static_cast<double>(0.6f);
    double lpState[2] = { 0.0, 0.0 };
    double bpState[2] = { 0.0, 0.0 };

    static_assert(std::atomic<double>::is_always_lock_free);
};
