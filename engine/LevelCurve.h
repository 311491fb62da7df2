#pragma once

// Knob level to gain: (6 - 4v) v^2 in single precision, so the default 0.5
// gives unity and the top gives 2. The evaluation order is part of the result.
inline double levelCurve(float v) noexcept
{
    const float squared = v * v;
    const float fourV = 4.0f * v;
    const float slope = 6.0f - fourV;
    return static_cast<double>(slope * squared);
}
