#pragma once

// Measurements on recorded signals.
namespace SignalAnalysis
{
// Amplitude of the component at freq over x[0..n): a Hann-windowed single
// DFT bin, scaled so that a steady sine of amplitude A reads about A.
double amplitudeAt(const float* x, int n, double sampleRate, double freq);

double rms(const float* x, int n);

struct Alignment
{
    int lag = -1;
    double maxDifference = 0.0;
};

// Finds the lag in [0, maxLag] at which test[i + lag] best matches ref[i]
// over i in [0, n): the one with the smallest largest difference. test must
// hold n + maxLag values.
Alignment align(const float* ref, const float* test, int n, int maxLag);
} // namespace SignalAnalysis
