/*
 * Plain loops over raw float arrays: amplitudeAt correlates with a cosine and a sine at one
 * frequency, rms averages squares, and align slides test against ref, keeping the lag with the
 * smallest worst-case difference.
 */
#include "SignalAnalysis.h"

#include <cmath>
#include <numbers>

double SignalAnalysis::amplitudeAt(const float* x, int n, double sampleRate, double freq)
{
    // With fewer than two samples, the window's i / (n - 1) would divide by zero.
    if (n < 2)
        return 0.0;

    double re = 0.0;
    double im = 0.0;
    double windowSum = 0.0;
    const double step = 2.0 * std::numbers::pi * freq / sampleRate;
    for (int i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (n - 1));
        windowSum += w;
        re += w * x[i] * std::cos(step * i);
        im -= w * x[i] * std::sin(step * i);
    }
    // Doubling and dividing by the window sum undo the window's gain and the half of a sine that
    // falls at the negative frequency.
    return 2.0 * std::sqrt(re * re + im * im) / windowSum;
}

double SignalAnalysis::rms(const float* x, int n)
{
    if (n <= 0)
        return 0.0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / n);
}

SignalAnalysis::Alignment SignalAnalysis::align(const float* ref, const float* test, int n, int maxLag)
{
    Alignment best;
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double worst = 0.0;
        for (int i = 0; i < n; ++i)
        {
            worst = std::max(worst, std::abs(static_cast<double>(test[i + lag]) - ref[i]));
            // A lag already worse than the best one found cannot win.
            if (best.lag >= 0 && worst >= best.maxDifference)
                break;
        }
        // Strict less-than keeps the smallest lag among equally good ones.
        if (best.lag < 0 || worst < best.maxDifference)
            best = { lag, worst };
        // An exact match cannot be beaten, so later lags are skipped; with n of 0 this ends at lag
        // 0 with difference 0.
        if (best.maxDifference == 0.0)
            break;
    }
    return best;
}
