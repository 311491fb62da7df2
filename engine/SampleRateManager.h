#pragma once

#include <array>
#include <cstdint>

class IApplySampleRate;

// The sample-rate clients in registration order, and the cursor from which
// the delay memory is handed out as the clients claim their spans.
class SampleRateManager
{
public:
    static constexpr uint32_t capacity = 100;

    void registerClient(IApplySampleRate* client) noexcept;

    // Rewinds the cursor and tells every client the rate, in index order;
    // afterwards allocCursor is the size the delay memory needs.
    void applySampleRate(float sampleRate);

    std::array<IApplySampleRate*, capacity> clients {};
    uint32_t clientCount = 0;
    // Frame 0 of the delay memory belongs to no span.
    uint32_t allocCursor = 1;
};
