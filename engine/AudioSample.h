#pragma once

#include <array>
#include <cstddef>

// One frame of N channels; the engine passes stereo frames of doubles.
template <typename T, int N>
struct AudioSample
{
    std::array<T, static_cast<std::size_t>(N)> channels {};
};
