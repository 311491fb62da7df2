#pragma once

// Cut-off of the output filters for each filter choice index; "OFF" and any
// unknown index still filter, at 5 Hz and 22000 Hz.
inline double highPassFrequencyForChoice(int index) noexcept
{
    return index == 2 ? 300.0 : index == 1 ? 100.0 : 5.0;
}

inline double lowPassFrequencyForChoice(int index) noexcept
{
    return index == 2 ? 3400.0 : index == 1 ? 2560.0 : 22000.0;
}
