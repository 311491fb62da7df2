#pragma once

#include <atomic>

#include "IApplySampleRate.h"

template <typename T, int N>
class AudioHpf1;

// One-pole high-pass on a pair of channels: the input less its one-pole
// low-pass. Its coefficient glides towards the target with a 100 Hz corner,
// so a new cut-off never clicks. freq and the two coefficients may be set
// from another thread while the audio thread runs process(); each is read
// and written whole.
template <>
class AudioHpf1<double, 2> : public IApplySampleRate
{
public:
    void applySampleRate(float sampleRate) override;

    // Before any rate is known (0) only the cut-off is kept: the coefficients
    // are computed again when the filter bank is built.
    void setFrequency(double newFreq, double sampleRate) noexcept;

    void reset() noexcept
    {
        lpState[0] = 0.0;
        lpState[1] = 0.0;
    }

    // Filters both channels in place; the coefficient glide runs once for both.
    void process(double (&x)[2]) noexcept
    {
        const double target = targetCoef.load(std::memory_order_relaxed);
        const double smooth = smoothCoef.load(std::memory_order_relaxed);
        curCoef = (target - curCoef) * smooth + curCoef;
        for (int c = 0; c < 2; ++c)
        {
            lpState[c] = curCoef * (x[c] - lpState[c]) + lpState[c];
            x[c] = x[c] - lpState[c];
        }
    }

    std::atomic<double> freq { 0.0 };
    std::atomic<double> targetCoef { 0.0 };
    double curCoef = 0.0;
    // 1 - exp(-2 pi 100 / 48000)
    std::atomic<double> smoothCoef { 0.013004668342324832 };
    double lpState[2] = { 0.0, 0.0 };

    static_assert(std::atomic<double>::is_always_lock_free);

private:
    void computeCoefficients(double rate) noexcept;
};
