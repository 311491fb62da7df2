#pragma once

#include <cstdint>

#include "IApplySampleRate.h"

class SampleRateManager;

// A span of the delay memory, as long as 600 frames are at 48 kHz.
class Mem : public IApplySampleRate
{
public:
    explicit Mem(SampleRateManager& owner) noexcept : registry(&owner) {}

    void applySampleRate(float sampleRate) override;

    SampleRateManager* registry;
    float lengthAt48k = 600.0f;
    uint32_t spanStart = 0;
    uint32_t spanLength = 0;
};
