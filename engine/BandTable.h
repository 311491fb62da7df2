#pragma once

#include <array>

// The filter bank's bands: every per-band array of the engine has this many
// entries.
inline constexpr int numBands = 64;

// One band of the filter bank: centre, quality, and how far behind the newest
// input frame the band reads the delay memory at 48 kHz.
struct BandSpec
{
    double freq;
    double q;
    double delayAt48k;
};

// The 64 bands as stored. Only the delays of the odd rows 1 to 61 are data:
// their centre and Q are derived from their neighbours when the bank is built.
class BandTable
{
public:
    static const std::array<BandSpec, numBands> rows;
};
