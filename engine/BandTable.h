#pragma once

#include <array>

#include "BandSpec.h"

// The 64 bands as stored. Only the delays of the odd rows 1 to 61 are data:
// their centre and Q are derived from their neighbours when the bank is built.
class BandTable
{
public:
    static constexpr int numBands = 64;
    static const std::array<BandSpec, numBands> rows;
};
