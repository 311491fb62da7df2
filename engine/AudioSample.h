#pragma once

#include <array>

// One frame of N channels; the engine passes stereo frames of doubles.
template <typename T, int N>
struct AudioSample
{
    std::array<T, N> channels {};
};
