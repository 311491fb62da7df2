/*
 * Ring reads by phase: slot phase holds two samples ago, its partner the latest; clear zeroes
 * everything, phase included.
 */
#include "ChannelState.h"

#include <cstring>

void ChannelState::clear() noexcept
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

double ChannelState::latest(const double (&ring)[2][length], int band) const noexcept
{
    return ring[phase ^ 1u][band];
}

double ChannelState::previous(const double (&ring)[2][length], int band) const noexcept
{
    return ring[phase][band];
}

double ChannelState::multiplier(int64_t counter) noexcept
{
    // A counter of 2^61 (s = 1) gives 0.25.
    return static_cast<double>(counter) * 0x1p-63;
}
