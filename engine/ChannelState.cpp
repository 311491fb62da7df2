#include "ChannelState.h"

#include <cstring>

void ChannelState::clear() noexcept
{
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}
