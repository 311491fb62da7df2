#pragma once

#include <cstdint>

struct ChannelState;
struct CoefSet;

// What one sample of the filter bank works on. The per-band loops come in a
// two-lane build (any x86-64) and a four-lane AVX2 build that gives the same
// bits; both take and fill this.
struct FilterBankFrame
{
    const double* delayBuffer; // stereo frames, left then right
    const uint32_t* tapIndex;  // per band, where in delayBuffer its tap's left value is
    const CoefSet* coefSets;   // sets A to E
    ChannelState* states;      // left, right
    bool stereo;               // false: the right channel is left as it is
    // Per channel, the sums over the bands of stages B, C, D and E.
    double sums[2][4];
};

void runFilterBankSse2(FilterBankFrame& frame) noexcept;
void runFilterBankAvx2(FilterBankFrame& frame) noexcept;
