#pragma once

// One set of band-pass coefficients, one entry per band; b1 is always 0 and
// not stored. A band outside the set's range keeps zeros and outputs nothing.
struct alignas(32) CoefSet
{
    static constexpr int numBands = 64;

    alignas(32) double b0[numBands];
    alignas(32) double b2[numBands];
    alignas(32) double negA1[numBands];
    alignas(32) double negA2[numBands];
};
