#pragma once

#include "BandTable.h"

// One set of band-pass coefficients, one entry per band; b1 is always 0 and
// not stored. A band outside the set's range keeps zeros and outputs nothing.
struct alignas(32) CoefSet
{
    // The bank's sets: A splits the input into the bands, B and C give the
    // octaves up, D and E the octaves down.
    enum Set { setA = 0, setB, setC, setD, setE, numSets };

    // The bands each set fills; the others stay zero.
    static constexpr int firstBand[numSets] = { 0, 0, 0, 0, 1 };
    static constexpr int lastBand[numSets] = { 63, 59, 44, 63, 56 };

    alignas(32) double b0[numBands];
    alignas(32) double b2[numBands];
    alignas(32) double negA1[numBands];
    alignas(32) double negA2[numBands];
};
