#include "Mem.h"

#include <cmath>

#include "SampleRateManager.h"

void Mem::applySampleRate(float sampleRate)
{
    spanStart = registry->allocCursor;
    // Single precision on purpose: the length must match to the frame.
    const float product = sampleRate * lengthAt48k;
    const float frames = product / 48000.0f;
    spanLength = static_cast<uint32_t>(std::ceil(frames));
    // One spare frame follows the span.
    registry->allocCursor = spanStart + spanLength + 1;
}
