#pragma once

#include <cstdint>

#include "BandTable.h"

// Running state of the filter bank for one channel, one array entry per band.
//
// Every history is a two-deep ring: a biquad needs x[n-2], y[n-1] and y[n-2]
// only, so at each processed sample the slot [phase] (holding the value of two
// samples ago) is read and then takes the new value, while [phase ^ 1] holds
// the previous sample's; then the phase flips. The inputs of the octave-up
// stages are not kept: they are the absolute values of w and yB.
struct alignas(32) ChannelState
{
    // Arrays are a little longer than the bands so that no two of them lie a
    // multiple of 4 KiB apart: a load there would wait for an unrelated store
    // to the same low address bits.
    static constexpr int length = numBands + 8;

    alignas(32) double tap[2][length]; // band taps read from the delay memory
    alignas(32) double mid[2][length]; // stage A, first section
    alignas(32) double w[2][length];   // stage A output, the band signal
    alignas(32) double yB[2][length];
    alignas(32) double yC[2][length];
    alignas(32) double xD[2][length];
    alignas(32) double yD[2][length];
    alignas(32) double xE[2][length];
    alignas(32) double yE[2][length];
    // Sign-step counters: s * 2^61 with s from -4 to 3.
    alignas(32) int64_t counterD[length];
    alignas(32) int64_t counterE[length];
    // Scratch within one sample: w[n-2] and yB[n-2], which one pass over the
    // bands replaces by the new value while the next pass still needs them.
    // Nothing in them carries from one sample to the next.
    alignas(32) double wBefore[length];
    alignas(32) double yBBefore[length];
    uint32_t phase;

    // Defined out of line, so that the filter bank kernels, which include
    // this header, compile no copy of them for their own instruction set.
    void clear() noexcept;

    // The value stored by the latest processed sample, and the one before.
    double latest(const double (&ring)[2][length], int band) const noexcept;
    double previous(const double (&ring)[2][length], int band) const noexcept;

    // The multiplier of a counter: counter * 2^-63, exactly s / 4.
    static double multiplier(int64_t counter) noexcept;
};
