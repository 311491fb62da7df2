#pragma once

// One set of band-pass coefficients, one entry per band; b1 is always 0 and
// not stored. A band outside the set's range keeps zeros and outputs nothing.
struct alignas(32) CoefSet
{
    static constexpr int numBands = 64;
    // The bands each set fills, sets A to E; the others stay zero.
    static constexpr int firstBand[5] = { 0, 0, 0, 0, 1 };
    static constexpr int lastBand[5] = { 63, 59, 44, 63, 56 };

    alignas(32) double b0[numBands];
    alignas(32) double b2[numBands];
    alignas(32) double negA1[numBands];
    alignas(32) double negA2[numBands];
};
