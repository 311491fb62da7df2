#include "SampleRateManager.h"

#include "IApplySampleRate.h"

void SampleRateManager::registerClient(IApplySampleRate* client) noexcept
{
    if (clientCount < capacity)
        clients[clientCount++] = client;
}

void SampleRateManager::applySampleRate(float sampleRate)
{
    allocCursor = 1;
    // clientCount is read again on every round: a client may register another.
    for (uint32_t i = 0; i < clientCount; ++i)
        clients[i]->applySampleRate(sampleRate);
}
